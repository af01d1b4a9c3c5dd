#!/usr/bin/env bash
# fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
#
# Builds the fuzz targets with clang into BUILD_DIR, makes their seeds with the asset
# generator, and runs every target (or the ones named) for SECONDS each, all at once. Each
# run first replays the kept regression cases in fuzz/regressions/TARGET, then the seeds and
# what earlier runs found (BUILD_DIR/corpus/TARGET), then fuzzes. A crash, a hang (an input
# taking over 10 s), a sanitizer report or a failed check fails the run; its input is left in
# BUILD_DIR/artifacts. Prints the executions and the outcome of every target.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]}
seconds=${2:?usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]}
shift 2
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(hiscore bmp wav archive midi input_script)
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || { echo "SECONDS must be a whole number above 0" >&2; exit 2; }

cc=$(command -v clang-14 || command -v clang) || { echo "fuzzing needs clang (scripts/install-deps)" >&2; exit 1; }
cxx=$(command -v clang++-14 || command -v clang++) || { echo "fuzzing needs clang++" >&2; exit 1; }

mkdir -p "$build"
build=$(cd "$build" && pwd)
exec 9>"$build/.lock"
flock 9  # one build and run at a time per folder

if ! (cd "$root" && cmake --preset fuzz -B "$build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    >"$build/configure.log" 2>&1); then
  cat "$build/configure.log" >&2
  exit 1
fi
if ! cmake --build "$build" >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  exit 1
fi

seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
"$build/make_assets" "$seeds/assets" --zip "$seeds/assets.dat" && "$build/make_seeds" "$seeds" ||
  { echo "cannot make the seeds" >&2; exit 1; }
mkdir -p "$seeds/bmp" "$seeds/wav" "$seeds/midi"
cp "$seeds"/assets/*.bmp "$seeds/bmp/"
cp "$seeds"/assets/*.[wW][aA][vV] "$seeds/wav/"
cp "$seeds"/assets/*.[mM][iI][dD] "$seeds/midi/"

mkdir -p "$build/artifacts" "$build/logs"
for t in "${targets[@]}"; do
  [[ -x $build/fuzz_$t ]] || { echo "no fuzz target '$t'" >&2; exit 2; }
done
declare -A pids
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  dirs=("$corpus" "$seeds/$t")
  [[ -d $root/fuzz/regressions/$t ]] && dirs+=("$root/fuzz/regressions/$t")
  (cd "$build" && exec "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "${dirs[@]}") \
      >"$build/logs/$t.log" 2>&1 9>&- &
  pids[$t]=$!
done

failed=0
printf '%-14s %12s  %s\n' target executions result
for t in "${targets[@]}"; do
  wait "${pids[$t]}"
  rc=$?
  log=$build/logs/$t.log
  runs=$(awk '/stat::number_of_executed_units/{print $2}' "$log" | tail -n 1)
  if [[ $rc -eq 0 ]]; then
    result="ok"
  else
    failed=1
    artifact=$(grep -o "Test unit written to [^ ]*" "$log" | tail -n 1 | sed 's/Test unit written to //')
    result="FAILED (exit $rc)${artifact:+, input in $artifact}; see $log"
  fi
  printf '%-14s %12s  %s\n' "$t" "${runs:-?}" "$result"
done
if [[ $failed -ne 0 ]]; then
  for t in "${targets[@]}"; do
    grep -q -E "ERROR|runtime error|check failed|Test unit written" "$build/logs/$t.log" || continue
    echo "---- $t"
    grep -E -m 20 -A 12 "ERROR|runtime error|check failed" "$build/logs/$t.log"
  done
fi
exit $failed

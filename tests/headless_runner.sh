#!/usr/bin/env bash
# The headless runner end to end: traces, the high-score file, screenshots, repeatable
# seeded runs, and its exit codes. $1 is the build folder.
set -u
build=$(cd "$1" && pwd)
runner="$build/korvandel-headless"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

fresh_folder() {  # a new folder holding a copy of the generated assets
    local dir="$work/$1"
    mkdir -p "$dir" && cp -r "$build/run/SaveData" "$dir/SaveData"
    echo "$dir"
}

# --frames N: N trace lines, frames 0 .. N-1 in order, and the loop ends like a closed window
# (the high score is saved).
dir=$(fresh_folder frames)
(cd "$dir" && "$runner" --frames 10 --trace t.jsonl) 2>"$work/err"
rc=$?
[ $rc -eq 0 ] || fail "--frames 10 exited $rc: $(cat "$work/err")"
[ "$(wc -l <"$dir/t.jsonl")" -eq 10 ] || fail "--frames 10 wrote $(wc -l <"$dir/t.jsonl") trace lines"
for f in $(seq 0 9); do
    sed -n "$((f + 1))p" "$dir/t.jsonl" | grep -q "^{\"frame\":$f,\"scene\":0,\"wait_ms\":20," ||
        fail "trace line $((f + 1)) is not frame $f on the title: $(sed -n "$((f + 1))p" "$dir/t.jsonl")"
done
for key in sounds music play_state score hiscore '"ship":{"x"' stage_frame player_shots enemies enemy_bullets effects shock_waves; do
    grep -q "$key" "$dir/t.jsonl" || fail "trace has no $key"
done
[ "$(stat -c %s "$dir/HiScore.dat" 2>/dev/null)" = 4 ] || fail "HiScore.dat is not 4 bytes after --frames"

# A seeded run with input into play is repeatable, records sounds and music, and takes a
# screenshot; paths are taken from where the runner started, also with --dir.
cat >"$work/play.txt" <<'EOF'
# skip the intro, start, then fly and fire
5 enter
30 enter
60-300 z        # held: one shot per press
100 x
120-160 UP right
EOF
for run in a b; do
    dir=$(fresh_folder "seeded_$run")
    (cd "$work" && "$runner" --dir "$dir" --seed 1234 --frames 300 --input play.txt --trace "seeded_$run.jsonl" \
        --shot "299:seeded_$run.png") 2>"$work/err" || fail "seeded run $run failed: $(cat "$work/err")"
done
cmp -s "$work/seeded_a.jsonl" "$work/seeded_b.jsonl" || fail "two runs with one seed and one input differ"
grep -q '"sounds":\["confirm"\]' "$work/seeded_a.jsonl" || fail "the confirm sound is missing from the trace"
grep -q '"music":"SaveData\\\\KONTYU.mid"' "$work/seeded_a.jsonl" || fail "the stage music is missing from the trace"
grep -q '"scene":1,' "$work/seeded_a.jsonl" || fail "the script did not reach the play scene"
[ "$(head -c 8 "$work/seeded_a.png" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    fail "--shot did not write a PNG"
cmp -s "$work/seeded_a.png" "$work/seeded_b.png" || fail "screenshots of one seeded run differ"

# A game that ends by itself (Escape on the title quits in that same frame) still gets that
# frame's trace line, and saves the high score.
dir=$(fresh_folder quit)
echo "0 esc" >"$work/quit.txt"
(cd "$dir" && "$runner" --frames 1000 --input "$work/quit.txt" --trace t.jsonl) 2>"$work/err"
rc=$?
[ $rc -eq 0 ] || fail "Escape on the title exited $rc"
[ "$(wc -l <"$dir/t.jsonl")" -eq 1 ] && grep -q '^{"frame":0,"scene":0,' "$dir/t.jsonl" ||
    fail "quitting on frame 0 should leave exactly frame 0's line: $(cat "$dir/t.jsonl")"
[ -f "$dir/HiScore.dat" ] || fail "no HiScore.dat after the game ended"

# A bad input file: exit 2, the file and line named, nothing run.
dir=$(fresh_folder bad_input)
printf '0-10 z\n# fine so far\n20 jump\n30 x\n' >"$dir/bad.txt"
(cd "$dir" && "$runner" --frames 10 --input bad.txt --trace t.jsonl) 2>"$work/err"
rc=$?
[ $rc -eq 2 ] || fail "a bad input file exited $rc"
grep -q "bad.txt:3:.*jump" "$work/err" || fail "the bad line is not named: $(cat "$work/err")"
[ ! -e "$dir/HiScore.dat" ] && [ ! -e "$dir/t.jsonl" ] || fail "the game ran despite the bad input file"

# The exit codes, one run each in a folder with the assets: CODE|ARGUMENTS|what stderr says.
# Command-line errors print the usage after their line; an output that cannot be written or a
# frame never reached is one line alone.
dir=$(fresh_folder exit_codes)
exit_cases=(
    "0|--frames 10|"
    "0|--help|"
    "2|--frames|'--frames' needs a value"
    "2|--frames -1|bad value '-1' for --frames"
    "2|--frames 10x|bad value '10x' for --frames"
    "2|--seed abc|bad value 'abc' for --seed"
    "2|--shot 5|bad value '5' for --shot"
    "2|--shot x:a.png|bad value 'x:a.png' for --shot"
    "2|--bogus 1|unknown option '--bogus'"
    "2|--frames 10 --input /no/such/input.txt|cannot read input file /no/such/input.txt: No such file or directory"
    "2|--frames 10 --trace /no/such/dir/t.jsonl|cannot write /no/such/dir/t.jsonl: No such file or directory"
    "2|--frames 10 --trace /dev/full|cannot write /dev/full: No space left on device"
    "2|--frames 10 --shot 5:/no/such/dir/x.png|cannot write /no/such/dir/x.png: No such file or directory"
    "2|--frames 10 --shot 3:/dev/full|cannot write /dev/full: No space left on device"
    "2|--frames 10 --shot 50:late.png|frame 50 was never presented (the run ended after 10 frames); $dir/late.png not written"
)
for row in "${exit_cases[@]}"; do
    IFS='|' read -r code args said <<<"$row"
    (cd "$dir" && "$runner" $args) >"$work/out" 2>"$work/err"
    rc=$?
    [ $rc -eq "$code" ] || fail "'$args' exited $rc, not $code: $(cat "$work/err")"
    if [ -z "$said" ]; then
        [ ! -s "$work/err" ] || fail "'$args' printed on stderr: $(cat "$work/err")"
    elif grep -q '^usage:' "$work/err"; then
        [ "$(head -n 1 "$work/err")" = "korvandel-headless: $said" ] || fail "'$args' said: $(head -n 1 "$work/err")"
    else
        [ "$(cat "$work/err")" = "korvandel-headless: $said" ] || fail "'$args' did not say just '$said': $(cat "$work/err")"
    fi
    case $args in
        --frames|--frames\ -1|--frames\ 10x|--seed*|--shot\ 5|--shot\ x*|--bogus*)
            grep -q '^usage:' "$work/err" || fail "'$args' printed no usage" ;;
    esac
done
(cd "$dir" && "$runner" --help) >"$work/out" 2>/dev/null
grep -q '^usage: korvandel-headless' "$work/out" && grep -q 'until the game quits' "$work/out" ||
    fail "--help did not print the usage on stdout: $(cat "$work/out")"
[ ! -e "$dir/late.png" ] || fail "a frame never reached left a screenshot"
# The run stops at the first output that fails: frames 0 to 3 traced, not the 100 asked for.
(cd "$dir" && "$runner" --frames 100 --shot 3:/dev/full --trace stop.jsonl) 2>/dev/null
[ "$(wc -l <"$dir/stop.jsonl")" -eq 4 ] || fail "a failed screenshot did not stop the run: $(wc -l <"$dir/stop.jsonl") lines"

# No SaveData: the game's failed start, exit 1, the file named, no high-score file.
mkdir -p "$work/empty"
(cd "$work/empty" && "$runner" --frames 10) 2>"$work/err"
rc=$?
[ $rc -eq 1 ] || fail "a missing SaveData exited $rc"
grep -q "SHOOT.wav" "$work/err" || fail "a missing SaveData did not name the file: $(cat "$work/err")"
[ ! -e "$work/empty/HiScore.dat" ] || fail "HiScore.dat written after a failed start"

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all runner checks passed"

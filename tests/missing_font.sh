#!/usr/bin/env bash
# Start-up with no usable font, on both programs: one line on stderr naming what is missing,
# the failed start's exit code (-1), and "HiScore.dat" as it was. fontconfig is pointed at a
# configuration with no fonts in it. $1 is the build folder.
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/fonts" "$work/run"
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<fontconfig><dir>$work/fonts</dir><cachedir>$work/cache</cachedir></fontconfig>
CONF
cp -r "$build/run/SaveData" "$work/run/SaveData"
printf '\x39\x30\x00\x00' >"$work/run/HiScore.dat"
cp "$work/run/HiScore.dat" "$work/hiscore.before"

export FONTCONFIG_FILE="$work/fonts.conf" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
for program in korvandel-headless korvandel; do
    (cd "$work/run" && timeout 20 "$build/$program" </dev/null) 2>"$work/err" >/dev/null
    rc=$?
    [ $rc -eq 255 ] || fail "$program: exit code $rc, not 255; stderr: $(cat "$work/err")"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$program: not one line on stderr: $(cat "$work/err")"
    grep -q 'no font.*IPAGothic.*fonts-ipafont-gothic' "$work/err" ||
        fail "$program: the line does not name the missing font: $(cat "$work/err")"
    cmp -s "$work/run/HiScore.dat" "$work/hiscore.before" || fail "$program: HiScore.dat changed"
    echo "$program: $(cat "$work/err")"
done
[ $failures -eq 0 ] && echo "PASS" || exit 1

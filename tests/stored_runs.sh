#!/usr/bin/env bash
# Replays every recorded run in tests/runs and compares its trace and screenshots byte for
# byte with the stored ones. $1 is the build folder. A mismatch names the run, the first
# frame and field that differ, or the screenshot.
set -u
build=$(cd "$1" && pwd)
runs=$(cd "$(dirname "$0")/runs" && pwd)
[ -x "$build/korvandel-headless" ] || { echo "FAIL: no korvandel-headless in $build"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The first field that differs between two trace lines, as `"key": stored A, now B`; an
# object's fields are named key.field.
first_field_difference() {
    awk -v stored="$1" -v now="$2" '
    # Splits one flat JSON object into names[1..n] and values[1..n]; returns n.
    function fields(text, names, values,    n, i, c, depth, quoted, start, key, value, prefix, inner, m, j, sub_names, sub_values) {
        n = 0
        text = substr(text, 2, length(text) - 2)  # without the outer braces
        depth = 0; quoted = 0; start = 1
        for (i = 1; i <= length(text) + 1; i++) {
            c = i <= length(text) ? substr(text, i, 1) : ","
            if (quoted) {
                if (c == "\\") i++
                else if (c == "\"") quoted = 0
                continue
            }
            if (c == "\"") quoted = 1
            else if (c == "[" || c == "{") depth++
            else if (c == "]" || c == "}") depth--
            else if (c == "," && depth == 0) {
                m = index(substr(text, start), "\":")
                key = substr(text, start + 1, m - 2)
                value = substr(text, start + m + 1, i - start - m - 1)
                if (substr(value, 1, 1) == "{") {
                    inner = fields(value, sub_names, sub_values)
                    for (j = 1; j <= inner; j++) { names[++n] = key "." sub_names[j]; values[n] = sub_values[j] }
                } else {
                    names[++n] = key; values[n] = value
                }
                start = i + 1
            }
        }
        return n
    }
    BEGIN {
        a = fields(stored, an, av)
        b = fields(now, bn, bv)
        for (i = 1; i <= (a > b ? a : b); i++) {
            if (an[i] != bn[i]) { printf "field %d: stored \"%s\", now \"%s\"\n", i, an[i], bn[i]; exit }
            if (av[i] != bv[i]) { printf "\"%s\": stored %s, now %s\n", an[i], av[i], bv[i]; exit }
        }
        print "the line: stored " stored ", now " now
    }'
}

compare_trace() {
    local name=$1 stored=$2 now=$3
    cmp -s "$stored" "$now" && return 0
    local report line stored_line now_line frame
    report=$(cmp "$stored" "$now" 2>&1)
    if [[ "$report" == *EOF* ]]; then  # one is the other cut short: the line after the shorter
        line=$(($(wc -l <"$stored") < $(wc -l <"$now") ? $(wc -l <"$stored") + 1 : $(wc -l <"$now") + 1))
    else
        line=$(sed -n 's/.* line \([0-9]*\).*/\1/p' <<<"$report")
    fi
    stored_line=$(sed -n "${line}p" "$stored")
    now_line=$(sed -n "${line}p" "$now")
    frame=$(printf '%s\n%s\n' "$stored_line" "$now_line" | sed -n 's/^{"frame":\([0-9]*\).*/\1/p' | head -n 1)
    [ -n "$frame" ] || frame="(line $line)"
    if [ -z "$now_line" ]; then
        fail "$name: the trace now ends before frame $frame"
    elif [ -z "$stored_line" ]; then
        fail "$name: the trace now goes on past its stored end, to frame $frame"
    else
        fail "$name: frame $frame differs in $(first_field_difference "$stored_line" "$now_line")"
    fi
}

shopt -s nullglob
count=0
for input in "$runs"/*.input; do
    name=$(basename "$input" .input)
    count=$((count + 1))
    mkdir -p "$work/$name"
    if ! "$runs/record" --build "$build" --out "$work/$name" "$name" >"$work/$name.log" 2>&1; then
        fail "$name: the replay failed: $(cat "$work/$name.log")"
        continue
    fi
    if [ -f "$runs/$name.trace.jsonl" ]; then
        compare_trace "$name" "$runs/$name.trace.jsonl" "$work/$name/$name.trace.jsonl"
    else
        fail "$name: no stored trace $name.trace.jsonl"
    fi
    for shot in "$runs/$name".*.png; do
        file=$(basename "$shot")
        if [ ! -e "$work/$name/$file" ]; then
            fail "$name: screenshot $file is stored but no longer taken"
        elif ! cmp -s "$shot" "$work/$name/$file"; then
            fail "$name: screenshot $file differs"
        fi
    done
    for shot in "$work/$name/$name".*.png; do
        [ -e "$runs/$(basename "$shot")" ] || fail "$name: screenshot $(basename "$shot") is taken but not stored"
    done
done
[ $count -gt 0 ] || fail "no runs in $runs"

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all $count stored runs replayed alike"

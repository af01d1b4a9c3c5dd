#!/usr/bin/env bash
# A start-up failure that a player can see: with an asset missing, the real program under an
# X server of its own shows the stderr line in an error box over its window, waits for it to be
# dismissed, then exits 1 with the high-score file untouched.
set -uo pipefail

build=$(cd "${1:?usage: e2e_failure_box.sh BUILD_DIR}" && pwd)
exe=$build/korvandel
savedata=$build/run/SaveData

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x $exe ]] || fail "no program at $exe"
[[ -d $savedata ]] || fail "no generated SaveData at $savedata"
if ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: no Xvfb"
  exit 77
fi
for tool in xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [[ -n $game_pid ]] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../scripts/x_server.sh"
start_x_server 1280 720

# wait_for SECONDS COMMAND...: runs the command until it prints something, while the game runs.
wait_for() {
  local deadline=$((SECONDS + $1)) out
  shift
  while ((SECONDS < deadline)); do
    out=$("$@")
    [[ -n $out ]] && { echo "$out"; return 0; }
    kill -0 "$game_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# The error box: a dialog named KORVANDEL, held over the game's window.
failure_box() {
  local id
  for id in $(windows KORVANDEL); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR 2>/dev/null |
      grep -q '_NET_WM_WINDOW_TYPE_DIALOG' && { echo "$id"; return; }
  done
}

press_in() {  # WINDOW KEY
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers "$2"
}

run=$work/missing
mkdir -p "$run"
cp -r "$savedata" "$run/SaveData"
rm "$run/SaveData/PON.wav"
printf '\x01\x02\x03\x04' >"$run/HiScore.dat"
touch -d '2001-01-01' "$run/HiScore.dat"
before=$(stat -c '%s %Y' "$run/HiScore.dat")

(cd "$run" && SDL_AUDIODRIVER=dummy exec timeout -k 5 120 "$exe" >"$work/out" 2>"$work/err") &
game_pid=$!

question=$(wait_for 60 windows "画面の設定") || fail "no question box; stderr: $(cat "$work/err")"
press_in "$question" Escape

box=$(wait_for 30 failure_box) || fail "no error box appeared; stderr: $(cat "$work/err")"
line='korvandel: cannot load SaveData\PON.wav: not found'
[[ $(cat "$work/err") == "$line" ]] || fail "stderr is not the one line '$line': $(cat "$work/err")"
game_window=$(windows KORVANDEL | grep -v "^$box\$" | head -n 1)
xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "${game_window#0x}" ||
  fail "the box is not held over the game's window ($(xprop -id "$box" WM_TRANSIENT_FOR))"
echo "error box $box over $game_window: $line"

# The program waits on the box: still running a moment later, and ends once it is dismissed.
sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "the program ended with the box still up"
press_in "$box" Return
deadline=$((SECONDS + 20))
while kill -0 "$game_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.2; done
kill -0 "$game_pid" 2>/dev/null && fail "the program did not end once the box was dismissed"
wait "$game_pid"
rc=$?
game_pid=""
[[ $rc -eq 1 ]] || fail "exit code $rc, not 1"
[[ $(stat -c '%s %Y' "$run/HiScore.dat") == "$before" ]] &&
  cmp -s "$run/HiScore.dat" <(printf '\x01\x02\x03\x04') || fail "HiScore.dat was touched"

echo "e2e failure box: all checks passed"

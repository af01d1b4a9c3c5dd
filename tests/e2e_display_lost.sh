#!/usr/bin/env bash
# The real program losing its display mid-run: the X server stopped (the player logs out), and
# the game's window destroyed by another program. Xlib ends the program with exit() from inside
# a frame; the best score must still be saved, once, and the exit code must not say all is well.
set -uo pipefail

build=$(cd "${1:?usage: e2e_display_lost.sh BUILD_DIR}" && pwd)
exe=$build/korvandel
saver=$build/hiscore_saver
savedata=$build/run/SaveData

fail() { echo "FAIL: $*" >&2; exit 1; }
if ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: Xvfb is missing (scripts/install-deps installs it)"
  exit 77
fi
for tool in xdotool xwininfo cc; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done
[[ -x $exe && -x $saver ]] || fail "no program at $exe or $saver"

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [[ -n $game_pid ]] && kill -9 "$game_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Every rename the program makes, logged: the save's last step, so the log counts the saves.
cat >"$work/log_renames.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
int rename(const char* from, const char* to) {
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    FILE* log = fopen(getenv("RENAME_LOG"), "a");
    if (log) {
        fprintf(log, "%s -> %s\n", from, to);
        fclose(log);
    }
    return real(from, to);
}
C
cat >"$work/destroy_window.c" <<'C'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    XDestroyWindow(d, (Window)strtoul(argv[1], NULL, 0));
    XCloseDisplay(d);
    return 0;
}
C
cc -shared -fPIC -o "$work/log_renames.so" "$work/log_renames.c" -ldl || fail "cannot build the rename logger"
cc -o "$work/destroy_window" "$work/destroy_window.c" -lX11 || fail "cannot build the window destroyer"
# The logger comes before a sanitizer build's runtime.
export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

source "$(dirname "$0")/../scripts/x_server.sh"

# hiscore_in FILE: the score the game reads from a high-score file (0 for a damaged one).
hiscore_in() {
  local probe=$work/probe
  rm -rf "$probe" && mkdir -p "$probe" && cp "$1" "$probe/HiScore.dat"
  (cd "$probe" && "$saver" 0 2>/dev/null)
}

# run_until_lost NAME HOW: a run that starts from a best score of 5000 and plays into the stage
# with the fire key held, until HOW (stop_server or destroy_window) takes its display away.
run_until_lost() {
  local name=$1 how=$2 run=$work/$1
  mkdir -p "$run" && cp -r "$savedata" "$run/SaveData"
  (cd "$run" && "$saver" 5000 >/dev/null) || fail "$name: cannot write the starting HiScore.dat"
  touch -d '2001-01-01' "$run/HiScore.dat"
  # -noreset: the server must not restart between the question box's connection and the window's.
  start_x_server 1280 720 -noreset
  (cd "$run" && SDL_AUDIODRIVER=dummy LD_PRELOAD=$work/log_renames.so RENAME_LOG=$work/$name.renames \
     exec timeout -k 5 120 "$exe" >"$work/$name.out" 2>"$work/$name.err") &
  game_pid=$!
  local box win
  box=$(wait_for_window "画面の設定" 60) || fail "$name: no question box; stderr: $(cat "$work/$name.err")"
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers Escape
  win=$(wait_for_window KORVANDEL 20) || fail "$name: no KORVANDEL window; stderr: $(cat "$work/$name.err")"
  sleep 1
  win=$(wait_for_window KORVANDEL 5) || fail "$name: the KORVANDEL window went away"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool keydown z
  sleep 6  # through the title's opening, START, and into the stage firing
  case $how in
    stop_server) kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid="" ;;
    destroy_window) "$work/destroy_window" "$win" || fail "$name: cannot destroy the window" ;;
  esac
  local deadline=$((SECONDS + 20))
  while kill -0 "$game_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.2; done
  kill -0 "$game_pid" 2>/dev/null && fail "$name: the program did not end once its display was gone"
  wait "$game_pid"
  rc=$?
  game_pid=""
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""; fi

  [[ $rc -ne 0 ]] || fail "$name: exit code 0 after losing the display"
  [[ $rc -ne 124 && $rc -ne 137 ]] || fail "$name: the program hung and was stopped (exit code $rc)"
  # The save ran, once, through the temporary file: a fresh file, one rename, nothing left over.
  [[ $(stat -c %Y "$run/HiScore.dat") -gt $(date -d '2002-01-01' +%s) ]] ||
    fail "$name: HiScore.dat was not rewritten; stderr: $(cat "$work/$name.err")"
  local renames
  renames=$(grep -c -- '-> HiScore.dat$' "$work/$name.renames" 2>/dev/null)
  [[ $renames -eq 1 ]] || fail "$name: the score was saved ${renames:-0} times, not once"
  [[ ! -e $run/HiScore.dat.tmp ]] || fail "$name: the temporary file was left behind"
  [[ $(stat -c %s "$run/HiScore.dat") -eq 4 ]] || fail "$name: HiScore.dat is not 4 bytes"
  local score
  score=$(hiscore_in "$run/HiScore.dat")
  [[ $score -ge 5000 ]] || fail "$name: HiScore.dat holds $score, below the 5000 it started with"
  echo "$name: exit code $rc, HiScore.dat saved once with $score; stderr: $(grep -v CRITICAL "$work/$name.err" | head -n 1)"
}

run_until_lost server_stopped stop_server
grep -q 'X connection to .* broken' "$work/server_stopped.err" ||
  fail "server_stopped: the program did not end through Xlib's lost connection: $(cat "$work/server_stopped.err")"
run_until_lost window_destroyed destroy_window
grep -q 'X Error of failed request' "$work/window_destroyed.err" ||
  fail "window_destroyed: the program did not end through Xlib's error handler: $(cat "$work/window_destroyed.err")"

echo "e2e display lost: all checks passed"

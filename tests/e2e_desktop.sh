#!/usr/bin/env bash
# The real program in an X server of its own: the start-up question answered both ways,
# synthetic keys, the window, a screenshot, the recorded sound, the high-score file, and a
# start without any display.
set -uo pipefail

build=$(cd "${1:?usage: e2e_desktop.sh BUILD_DIR}" && pwd)
exe=$build/korvandel
savedata=$build/run/SaveData
screen_w=1280
screen_h=720

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x $exe ]] || fail "no program at $exe"
[[ -d $savedata ]] || fail "no generated SaveData at $savedata"
for tool in Xvfb xdotool xwininfo import convert sox cc fc-match pgrep; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs it)"
done

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
stop_game() {
  [[ -n $game_pid ]] || return 0
  kill "$game_pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$game_pid" 2>/dev/null
  wait "$game_pid" 2>/dev/null
  game_pid=""
}
cleanup() {
  stop_game  # before the X server goes, so the program never outlives its display
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Closing a window the way a window manager does: WM_DELETE_WINDOW, not a kill.
cat >"$work/close_window.c" <<'C'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    Window w = (Window)strtoul(argv[1], NULL, 0);
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XCloseDisplay(d);
    return 0;
}
C
cc -O1 -o "$work/close_window" "$work/close_window.c" -lX11 || fail "cannot build the window closer"

source "$(dirname "$0")/../scripts/x_server.sh"
start_x_server "$screen_w" "$screen_h"

# ---- helpers -------------------------------------------------------------------------

# start_game NAME [AUDIO_DRIVER]: runs the program in a fresh run folder with a copy of the
# assets, its sound recorded to NAME.raw.
start_game() {
  local run=$work/$1
  current_run=$1
  mkdir -p "$run"
  cp -r "$savedata" "$run/SaveData"
  (cd "$run" && SDL_AUDIODRIVER=${2:-disk} SDL_DISKAUDIOFILE=$work/$1.raw \
     exec timeout -k 5 120 "$exe" >"$work/$1.out" 2>"$work/$1.err") &
  game_pid=$!
}

# finish_game SECONDS: waits for the program to end; its exit code goes to rc.
finish_game() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$game_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.2; done
  kill -0 "$game_pid" 2>/dev/null && { echo "the program did not end; stopping it" >&2; kill "$game_pid"; }
  wait "$game_pid"
  rc=$?
  game_pid=""
}

answer_question() {  # KEY: Escape = Cancel, Return = OK
  local box
  box=$(wait_for_window "画面の設定" 60) || {
    local state="still running"
    kill -0 "$game_pid" 2>/dev/null || state="ended"
    fail "no question box appeared (the program has $state; its stderr: $(cat "$work/$current_run.err" 2>/dev/null))"
  }
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers "$1"
}

hold() {  # KEY SECONDS
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}

size_of() {  # WINDOW: prints WIDTHxHEIGHT
  xwininfo -id "$1" | awk '/^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print w "x" h}'
}

brightest() {  # PNG [CROP]: the largest channel value (0 .. 65535) in the picture or a part
  if [[ -n ${2:-} ]]; then
    convert "$1" -crop "$2" +repage -format '%[max]' info:
  else
    convert "$1" -format '%[max]' info:
  fi
}

peak_amplitude() {  # RAW: the recorded sound's peak, 0 .. 1
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -n stat 2>&1 | awk '/^Maximum amplitude/{print $3}'
}

clipped() {  # RAW: succeeds when a sample reached full scale, where the mixer clips
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -n stat 2>&1 |
    awk '/^Maximum amplitude/{hi=$3} /^Minimum amplitude/{lo=$3} END{exit !(hi >= 0.9999 || lo <= -0.9999)}'
}

check_hiscore() {  # NAME
  local file=$work/$1/HiScore.dat
  [[ -f $file ]] || fail "$1: no HiScore.dat written"
  [[ $(stat -c %s "$file") -eq 4 ]] || fail "$1: HiScore.dat is $(stat -c %s "$file") bytes, not 4"
}

# ---- a window: Cancel, play a little, close the window ---------------------------------

start_game window
answer_question Escape
wait_for_window KORVANDEL 20 >/dev/null || fail "window: no KORVANDEL window; stderr: $(cat "$work/window.err")"
sleep 1
# Looked up again: SDL may replace the first window when it sets up the renderer.
win=$(wait_for_window KORVANDEL 5) || fail "window: the KORVANDEL window went away"
[[ $(size_of "$win") == 640x480 ]] || fail "window: client area is $(size_of "$win"), not 640x480"
# The text's face is the one fontconfig names for IPAGothic (SDL_ttf keeps it open).
face=$(readlink -f "$(fc-match -f '%{file}' IPAGothic)")
game=$(pgrep -P "$game_pid" -x korvandel || echo "$game_pid")
find "/proc/$game/fd" -lname "$face" 2>/dev/null | grep -q . ||
  fail "window: the program has not opened $face, fontconfig's IPAGothic"
xdotool windowfocus --sync "$win" 2>/dev/null || true

# Z held through the title's opening until the menu takes it as START.
hold z 5
sleep 1
hold Up 0.5
hold Right 0.5
for _ in 1 2 3 4 5; do hold z 0.1; sleep 0.1; done
hold Down 0.3
import -window root "$work/window.png" || fail "window: no screenshot"
[[ $(brightest "$work/window.png") -gt 0 ]] || fail "window: the screenshot is all black"
# Play has begun: the life bar (green, and red as it drains) fills x 20..100, y 20..24.
import -window "$win" "$work/window-client.png" || fail "window: no screenshot of the window"
bar=$(convert "$work/window-client.png" -crop 160x8+40+40 +repage -fx 'max(r,g)' -format '%[fx:mean]' info:)
awk -v m="$bar" 'BEGIN{exit !(m > 0.8)}' || fail "window: no life bar on the screen, play did not start ($bar)"
"$work/close_window" "$win" || fail "window: cannot send the close request"
finish_game 20
[[ $rc -eq 0 ]] || fail "window: exit code $rc; stderr: $(cat "$work/window.err")"
check_hiscore window
peak=$(peak_amplitude "$work/window.raw")
echo "window run: recorded $(stat -c %s "$work/window.raw") bytes of sound, peak amplitude $peak"
awk -v p="$peak" 'BEGIN{exit !(p > 0.01)}' || fail "window: the recorded sound is silent (peak $peak)"
! clipped "$work/window.raw" || fail "window: the recorded sound clipped (peak $peak)"

# ---- full screen: OK, the picture at 4:3 in the middle, Escape on the title quits -----

start_game full
answer_question Return
wait_for_window KORVANDEL 20 >/dev/null || fail "full: no KORVANDEL window; stderr: $(cat "$work/full.err")"
sleep 1.5
# Looked up again: SDL may replace the first window when it sets up the renderer.
win=$(wait_for_window KORVANDEL 5) || fail "full: the KORVANDEL window went away"
[[ $(size_of "$win") == ${screen_w}x${screen_h} ]] ||
  fail "full: window is $(size_of "$win"), not the ${screen_w}x${screen_h} screen"
import -window root "$work/full.png" || fail "full: no screenshot"
# 4:3 at 720 rows is 960 wide: 160 black columns on either side.
border=$((($screen_w - $screen_h * 4 / 3) / 2))
[[ $(brightest "$work/full.png" "$((border - 2))x${screen_h}+0+0") -eq 0 ]] ||
  fail "full: the left border is not black"
[[ $(brightest "$work/full.png" "$((border - 2))x${screen_h}+$((screen_w - border + 2))+0") -eq 0 ]] ||
  fail "full: the right border is not black"
[[ $(brightest "$work/full.png" "$((screen_w - 2 * border))x${screen_h}+${border}+0") -gt 0 ]] ||
  fail "full: the picture is all black"
xdotool windowfocus --sync "$win" 2>/dev/null || true
hold Escape 0.3
finish_game 20
[[ $rc -eq 0 ]] || fail "full: exit code $rc; stderr: $(cat "$work/full.err")"
check_hiscore full

# ---- no audio device: silent, said once, and the game goes on --------------------------

start_game silent no-such-driver
answer_question Escape
wait_for_window KORVANDEL 20 >/dev/null || fail "silent: no KORVANDEL window; stderr: $(cat "$work/silent.err")"
sleep 1
win=$(wait_for_window KORVANDEL 5) || fail "silent: the KORVANDEL window went away"
xdotool windowfocus --sync "$win" 2>/dev/null || true
hold z 5  # through the title and its sounds into play
sleep 1
"$work/close_window" "$win" || fail "silent: cannot send the close request"
finish_game 20
[[ $rc -eq 0 ]] || fail "silent: exit code $rc; stderr: $(cat "$work/silent.err")"
[[ $(wc -l <"$work/silent.err") -eq 1 ]] && grep -q 'without sound' "$work/silent.err" ||
  fail "silent: not one line about the sound on stderr: $(cat "$work/silent.err")"
echo "silent run: $(cat "$work/silent.err")"

# ---- frames a second: about 30 in a window and full screen, over 11 s each -----------

# Preloaded into the program: counts its presents; SIGUSR1 appends the count and the time.
cat >"$work/frame_counter.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
static atomic_ulong frames;
static int out = -1;
#define COUNTED(ret, name, params, args)                        \
    ret name params {                                           \
        static ret (*real) params;                              \
        if (!real) real = (ret (*) params)dlsym(RTLD_NEXT, #name); \
        atomic_fetch_add(&frames, 1);                           \
        return real args;                                       \
    }
COUNTED(void, SDL_RenderPresent, (void* r), (r))
COUNTED(int, SDL_UpdateWindowSurface, (void* w), (w))
COUNTED(int, SDL_UpdateWindowSurfaceRects, (void* w, const void* r, int n), (w, r, n))
static void report(int sig) {
    (void)sig;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[64];
    int n = snprintf(line, sizeof line, "%lu %.6f\n", (unsigned long)atomic_load(&frames),
                     t.tv_sec + t.tv_nsec / 1e9);
    if (out >= 0 && n > 0) (void)!write(out, line, (size_t)n);
}
__attribute__((constructor)) static void start(void) {
    const char* path = getenv("FRAME_COUNTS");
    if (path) out = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    struct sigaction a;
    memset(&a, 0, sizeof a);
    a.sa_handler = report;
    a.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &a, NULL);
}
C
cc -O1 -shared -fPIC -o "$work/frame_counter.so" "$work/frame_counter.c" -ldl ||
  fail "cannot build the frame counter"

# frames_a_second NAME KEY: plays the title untouched for 11 s and prints its frame rate.
frames_a_second() {
  FRAME_COUNTS=$work/$1.frames LD_PRELOAD=$work/frame_counter.so \
    ASAN_OPTIONS="verify_asan_link_order=0:$ASAN_OPTIONS" start_game "$1"
  answer_question "$2"
  local win
  wait_for_window KORVANDEL 20 >/dev/null || fail "$1: no KORVANDEL window; stderr: $(cat "$work/$1.err")"
  sleep 1
  win=$(wait_for_window KORVANDEL 5) || fail "$1: the KORVANDEL window went away"
  local program  # the game itself, under timeout
  program=$(pgrep -P "$game_pid" | head -n 1)
  [[ -n $program ]] || fail "$1: cannot find the program under timeout"
  kill -USR1 "$program"
  sleep 11
  kill -USR1 "$program"
  sleep 0.2
  "$work/close_window" "$win" || fail "$1: cannot send the close request"
  finish_game 20
  [[ $rc -eq 0 ]] || fail "$1: exit code $rc; stderr: $(cat "$work/$1.err")"
  [[ $(wc -l <"$work/$1.frames") -eq 2 ]] || fail "$1: the frame counter did not answer"
  awk 'NR == 1 {f = $1; t = $2} NR == 2 {printf "%.1f\n", ($1 - f) / ($2 - t)}' "$work/$1.frames"
}

for mode in "window Escape" "full Return"; do
  set -- $mode
  fps=$(frames_a_second "fps-$1" "$2") || exit 1
  echo "$1: $fps frames a second"
  awk -v f="$fps" 'BEGIN{exit !(f >= 27 && f <= 33)}' || fail "$1: $fps frames a second, not about 30"
done

# ---- no display: one line with the reason, exit code -1, the high score untouched -----

run=$work/nodisplay
mkdir -p "$run"
cp -r "$savedata" "$run/SaveData"
printf '\x01\x02\x03\x04' >"$run/HiScore.dat"
touch -d '2001-01-01' "$run/HiScore.dat"
before=$(stat -c '%s %Y' "$run/HiScore.dat")
(cd "$run" && env -u DISPLAY -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy \
   timeout -k 5 60 "$exe" >"$work/nodisplay.out" 2>"$work/nodisplay.err")
rc=$?
[[ $rc -eq 255 ]] || fail "no display: exit code $rc, not 255"
lines=$(wc -l <"$work/nodisplay.err")
[[ $lines -eq 1 ]] || fail "no display: $lines lines on stderr: $(cat "$work/nodisplay.err")"
echo "no display: $(cat "$work/nodisplay.err")"
[[ $(stat -c '%s %Y' "$run/HiScore.dat") == "$before" ]] &&
  cmp -s "$run/HiScore.dat" <(printf '\x01\x02\x03\x04') || fail "no display: HiScore.dat was touched"

echo "e2e desktop: all checks passed"

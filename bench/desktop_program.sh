#!/usr/bin/env bash
# The desktop program as a player runs it, under Xvfb at 1920 x 1080: frames a second, CPU of
# all threads, resident memory, threads and heap allocations per frame, in a window and full
# screen, and the time from answering the start-up question to the first game frame.
# Usage: bench/desktop_program.sh BUILD_DIR [START_UP_RUNS]
# DESKTOP_BENCH_STARTUP_ONLY=1 times the start-up alone; DESKTOP_BENCH_DEBUG=1 prints the counters.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: desktop_program.sh BUILD_DIR [START_UP_RUNS]}" && pwd)
startup_runs=${2:-9}
exe=$build/korvandel
savedata=$build/run/SaveData
screen_w=1920
screen_h=1080
measure_s=10

fail() { echo "desktop program: $*" >&2; exit 1; }
cmake --build "$build" --target korvandel assets >/dev/null || fail "cannot build the program"
for tool in Xvfb xdotool xwininfo cc; do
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
  stop_game
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -shared -fPIC -o "$work/alloc_counter.so" "$here/alloc_counter.c" -ldl ||
  fail "cannot build the allocation counter"

source "$here/../scripts/x_server.sh"
start_x_server "$screen_w" "$screen_h"

start_game() {  # NAME
  local run=$work/$1
  mkdir -p "$run"
  cp -r "$savedata" "$run/SaveData"
  : >"$work/$1.counts"
  (cd "$run" && ALLOC_COUNTER_OUT=$work/$1.counts LD_PRELOAD=$work/alloc_counter.so \
     SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null exec "$exe" >/dev/null 2>"$work/$1.err") &
  game_pid=$!
}

answer() {  # KEY: Escape plays in a window, Return full screen
  local box
  box=$(wait_for_window "画面の設定" 30 0.05) || fail "no question box; stderr: $(cat "$work"/*.err)"
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers "$1"
}

snapshot() {  # NAME: the counters, then the process's CPU ticks, memory and threads
  kill -USR1 "$game_pid"
  sleep 0.05
  local ticks rss threads
  ticks=$(awk '{print $14 + $15}' "/proc/$game_pid/stat")
  rss=$(awk '/^VmRSS:/{print $2}' "/proc/$game_pid/status")
  threads=$(awk '/^Threads:/{print $2}' "/proc/$game_pid/status")
  echo "$(tail -n 1 "$work/$1.counts") ticks=$ticks rss_kb=$rss threads=$threads"
}

field() { tr ' ' '\n' <<<"$1" | awk -F= -v k="$2" '$1 == k {print $2}'; }

hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }

declare -A fps fps_worst cpu rss threads allocs
rate() {  # FROM TO: frames a second between two snapshots
  awk -v f="$(($(field "$2" presents) - $(field "$1" presents)))" -v a="$(field "$1" now_us)" \
    -v b="$(field "$2" now_us)" 'BEGIN{printf "%.1f", f * 1e6 / (b - a)}'
}
# measure NAME KEY: the title untouched, then keys into play, then play untouched. Frames a
# second and allocations come from the untouched stretches (each key event costs the X
# libraries allocations of their own), CPU from the whole run.
measure() {
  start_game "$1"
  answer "$2"
  local win
  win=$(wait_for_window KORVANDEL 20 0.05) || fail "$1: no window; stderr: $(cat "$work/$1.err")"
  sleep 2
  win=$(wait_for_window KORVANDEL 5 0.05) || fail "$1: the window went away"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  local a b c d
  a=$(snapshot "$1")
  sleep $((measure_s / 2))
  b=$(snapshot "$1")
  hold z 5  # through the title into play
  hold Up 1
  hold Right 1
  c=$(snapshot "$1")
  sleep $((measure_s / 2))
  d=$(snapshot "$1")
  stop_game
  [[ -n ${DESKTOP_BENCH_DEBUG:-} ]] && printf '%s\n' "$1" "$a" "$b" "$c" "$d" >&2
  local title play
  title=$(rate "$a" "$b")
  play=$(rate "$c" "$d")
  fps[$1]="$title / $play"
  fps_worst[$1]=$(awk -v t="$title" -v p="$play" 'BEGIN{d1 = t - 30; d2 = p - 30; if (d1 < 0) d1 = -d1;
    if (d2 < 0) d2 = -d2; print (d1 > d2) ? t : p}')
  local seconds
  seconds=$(awk -v a="$(field "$a" now_us)" -v d="$(field "$d" now_us)" 'BEGIN{print (d - a) / 1e6}')
  cpu[$1]=$(awk -v t="$(($(field "$d" ticks) - $(field "$a" ticks)))" -v hz="$(getconf CLK_TCK)" \
    -v s="$seconds" 'BEGIN{printf "%.1f", 100 * t / hz / s}')
  rss[$1]=$(awk -v k="$(field "$d" rss_kb)" 'BEGIN{printf "%.0f", k / 1024}')
  threads[$1]=$(field "$d" threads)
  local n=$(($(field "$b" allocations) - $(field "$a" allocations) + $(field "$d" allocations) - $(field "$c" allocations)))
  local f=$(($(field "$b" presents) - $(field "$a" presents) + $(field "$d" presents) - $(field "$c" presents)))
  allocs[$1]=$(awk -v n="$n" -v f="$f" 'BEGIN{printf "%.1f", (f > 0 ? n / f : -1)}')
}

declare -A startups=([window]="" [full]="")
startup() {  # NAME KEY MODE: one start, the time to its first game frame in ms
  start_game "$1"
  answer "$2"
  local line us=0
  for _ in $(seq 100); do
    sleep 0.1
    line=$(snapshot "$1")
    us=$(field "$line" startup_us)
    [[ $us != 0 ]] && break
  done
  stop_game
  [[ $us != 0 ]] || fail "$1: no first game frame; stderr: $(cat "$work/$1.err")"
  startups[$3]+="$(awk -v u="$us" 'BEGIN{printf "%.1f", u / 1000}') "
}

median() {  # VALUES...
  printf '%s\n' "$@" | sort -g |
    awk '{v[NR] = $1} END{print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

only_startup=${DESKTOP_BENCH_STARTUP_ONLY:-}
[[ -n $only_startup ]] || measure window Escape
[[ -n $only_startup ]] || measure full Return
for i in $(seq "$startup_runs"); do
  if ((i % 2)); then startup "start$i" Escape window; else startup "start$i" Return full; fi
done
[[ -n ${DESKTOP_BENCH_DEBUG:-} ]] && echo "start-ups: window ${startups[window]}/ full ${startups[full]}" >&2
# shellcheck disable=SC2086  # the lists split into values
{
  all=$(median ${startups[window]} ${startups[full]})
  in_window=$(median ${startups[window]})
  in_full=$(median ${startups[full]})
  worst=$(printf '%s\n' ${startups[window]} ${startups[full]} | sort -g | tail -n 1)
}

verdict() { awk "BEGIN{exit !($1)}" && echo ok || echo MISSED; }
row() { printf '%-40s %14s %18s  %s\n' "$@"; }
echo
echo "Desktop program under Xvfb ${screen_w}x${screen_h}: title and play, ${measure_s} s untouched and 7 s of keys"
row "figure" "measured" "goal" ""
if [[ -z $only_startup ]]; then
  row "frames a second (title / play), window" "${fps[window]}" "30 +-5 %" "$(verdict "${fps_worst[window]} >= 28.5 && ${fps_worst[window]} <= 31.5")"
  row "frames a second (title / play), full" "${fps[full]}" "30 +-5 %" "$(verdict "${fps_worst[full]} >= 28.5 && ${fps_worst[full]} <= 31.5")"
  row "CPU of one core %, window" "${cpu[window]}" "<= 5" "$(verdict "${cpu[window]} <= 5")"
  row "CPU of one core %, full screen" "${cpu[full]}" "<= 10" "$(verdict "${cpu[full]} <= 10")"
  row "resident MB (threads), window" "${rss[window]} (${threads[window]})" "<= 60" "$(verdict "${rss[window]} <= 60")"
  row "resident MB (threads), full screen" "${rss[full]} (${threads[full]})" "<= 60" "$(verdict "${rss[full]} <= 60")"
  row "heap allocations a frame, window" "${allocs[window]}" "0" "$(verdict "${allocs[window]} == 0")"
  row "heap allocations a frame, full screen" "${allocs[full]}" "0" "$(verdict "${allocs[full]} == 0")"
fi
row "start-up ms, median of $startup_runs (worst)" "$all ($worst)" "<= 80 median" "$(verdict "$all <= 80")"
row "  of which window / full screen" "$in_window / $in_full" "" ""

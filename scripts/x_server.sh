# Sourced by the end-to-end scripts and the desktop benchmark: an X server of their own for the
# real program, and its windows found by name.

# start_x_server WIDTH HEIGHT [XVFB_OPTION...]: Xvfb with a black root window on a display number
# it picks itself, its pid in xvfb_pid and DISPLAY exported; exits 77 (skipped) when it cannot
# start. Needs $work. May be called again once the last server has gone.
start_x_server() {
  local width=$1 height=$2
  shift 2
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -br -nolisten tcp "$@" 3>"$work/display" \
    2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ ! -s $work/display ]]; then
    echo "SKIPPED: Xvfb could not start: $(tail -n 3 "$work/xvfb.log")"
    exit 77
  fi
  export DISPLAY=:$(head -n 1 "$work/display")
  # The number is written once the server listens; still, wait until it answers a client.
  for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
  unset SDL_VIDEODRIVER
  # In a sanitizer build, the leaks at exit are the X, Mesa and D-Bus libraries' own.
  [[ ${ASAN_OPTIONS:-} == *detect_leaks=0* ]] ||
    export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
}

# windows NAME: the ids of the top-level windows of exactly that name.
windows() { xwininfo -root -tree 2>/dev/null | grep -F "\"$1\":" | awk '{print $1}'; }

# wait_for_window NAME SECONDS [POLL]: prints the id of the first window of that name, while the
# program ($game_pid) runs; POLL seconds between looks (0.2).
wait_for_window() {
  local deadline=$((SECONDS + $2)) id
  while ((SECONDS < deadline)); do
    id=$(windows "$1" | head -n 1)
    [[ -n $id ]] && { echo "$id"; return 0; }
    kill -0 "$game_pid" 2>/dev/null || return 1
    sleep "${3:-0.2}"
  done
  return 1
}

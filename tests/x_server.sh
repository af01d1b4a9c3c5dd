# Sourced by the end-to-end scripts: an X server of their own for the real program.

# start_x_server WIDTH HEIGHT: Xvfb with a black root window on a display number it picks itself,
# its pid in xvfb_pid and DISPLAY exported; exits 77 (skipped) when it cannot start. Needs $work.
start_x_server() {
  Xvfb -displayfd 3 -screen 0 "$1x$2x24" -br -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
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
  export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
}

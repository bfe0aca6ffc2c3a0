# Sourced by the scripts that run the window program: start_xvfb starts a private Xvfb
# display, away from the low numbers that other tools take, waits until it answers,
# exports DISPLAY and leaves the server's process id in xvfb_pid (the caller kills it).
# HALDRIX_XVFB_DISPLAY=n asks for display :n alone.
start_xvfb() {
  local n candidates
  candidates=$(seq $((200 + RANDOM % 300)) 520)
  [ -n "${HALDRIX_XVFB_DISPLAY:-}" ] && candidates=${HALDRIX_XVFB_DISPLAY#:}
  for n in $candidates; do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 640x480x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      if DISPLAY=":$n" xwininfo -root >/dev/null 2>&1; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill "$xvfb_pid" 2>/dev/null || true
  done
  echo "${0##*/}: no display could be started" >&2
  return 1
}

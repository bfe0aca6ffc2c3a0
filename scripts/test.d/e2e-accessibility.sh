#!/usr/bin/env bash
# End to end: what a screen reader hears of a write in the real window program, under Xvfb
# on the simulated target, through AT-SPI (its own session bus and accessibility bus). A
# listener (scripts/lib/atspi-listen.py) records the program's name and value changes; a
# command job writes the file at 512 KiB/s. The status line's result ("Wrote firmware.hex
# ...") must arrive as a name change and the progress bar's positions as value changes.
# Uses HALDRIX_BUILD (default build/release); needs Xvfb, dbus-run-session, at-spi2-core
# and python3-pyatspi (Debian's python3).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=e2e-accessibility
if [ -z "${HALDRIX_OWN_SESSION_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "$suite: dbus-run-session is missing" >&2; exit 1; }
  HALDRIX_OWN_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
# shellcheck source=scripts/lib/e2e.sh
source "$root/scripts/lib/e2e.sh"
e2e_programs haldrix libFT9DebugLib-simulated.so
e2e_begin Xvfb xwininfo
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "$suite: $launcher is missing (at-spi2-core)" >&2; exit 1; }
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "$suite: python3-pyatspi is missing" >&2; exit 1; }

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb
unset QT_QPA_PLATFORM XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID || true
row=write-heard
mkdir -p "$work/$row"
private_target
export FT9SIM_KIBPS=512 HALDRIX_TEST_STATUS_LOG=$work/$row/status.log
# shellcheck source=scripts/lib/firmware.sh
source "$root/scripts/lib/firmware.sh"
make_test_firmware "$work/firmware.hex" "$work/expected.bin"

"$launcher" --launch-immediately >"$work/$row/bus.log" 2>&1 &
pids+=("$!")
heard=$work/$row/heard.txt
/usr/bin/python3 "$root/scripts/lib/atspi-listen.py" "$heard" "Haldrix For FT90x" >"$work/$row/listener.log" 2>&1 &
pids+=("$!")
wait_until 20 grep -qs '^ready$' "$heard" || { fail "the listener did not start: $(cat "$work/$row/listener.log")"; exit 1; }

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_bg "F$work/firmware.hex" W
app=$started
wait_until 30 grep -qs '^Wrote firmware\.hex' "$HALDRIX_TEST_STATUS_LOG" || fail "the write did not end"
wait_until 10 grep -qs '^name: Wrote firmware\.hex' "$heard" ||
  fail "the result was not heard (names heard: $(grep -c '^name: ' "$heard" || true))"
values=$(grep -c '^value: ' "$heard" || true)
[ "$values" -ge 2 ] || fail "the progress was not heard ($values value changes)"
echo "$suite: $row: heard $(grep '^name: Wrote' "$heard" | head -1) and $values progress values"
touch "$heard.stop"
"$bin/haldrix" Q >>"$work/$row/out.log" 2>&1 || true
wait_end "$app" 20
[ "$status" = 0 ] || fail "the program did not end with 0 on Q (status '${status:-running}')"
if [ "$failures" -gt 0 ]; then
  echo "$suite: $failures failures" >&2
  exit 1
fi
echo "$suite: passed"

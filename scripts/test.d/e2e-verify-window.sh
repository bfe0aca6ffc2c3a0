#!/usr/bin/env bash
# End to end: Verify and Blank check in the real window program under Xvfb, with real
# clicks and keys. The program is started as an IDE starts it (F<file> W) on the simulated
# target with FT9SIM_CRC=CRC-16/MODBUS; its write teaches it the library's CRC (the state
# file appears). Then a right click opens the popup menu and V picks Verify, and the File
# menu's Blank check runs by its mnemonic: each reads the flash CRC (the call log shows
# open, identity, CRC, close) and writes nothing. Keeps a screenshot of the status line as
# artifacts/main-window-verify.png; a second start (Q) closes the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=e2e-verify-window
# shellcheck source=scripts/lib/e2e.sh
source "$root/scripts/lib/e2e.sh"
e2e_programs haldrix libFT9DebugLib-simulated.so
e2e_begin Xvfb xdotool xwininfo
row=verify-and-blank
mkdir -p "$work/$row"
private_target
export FT9SIM_KIBPS=0 FT9SIM_CRC=CRC-16/MODBUS HALDRIX_TEST_STATUS_LOG=$work/$row/status.log

# shellcheck source=scripts/lib/firmware.sh
source "$root/scripts/lib/firmware.sh"
make_test_firmware "$work/firmware.hex" "$work/expected.bin"
# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb
unset QT_QPA_PLATFORM

# Waits until the status line has shown a line matching the pattern (an operation's result).
wait_for_status() {
  wait_until 30 grep -Eqs "$1" "$HALDRIX_TEST_STATUS_LOG" ||
    { fail "no status '$1' (last: $(tail -1 "$HALDRIX_TEST_STATUS_LOG" 2>/dev/null))"; exit 1; }
}
menu_opened() { [ "$(xdotool search --onlyvisible --name '.*' 2>/dev/null | wc -l)" -gt "$1" ]; }
# Clicks at x y with button b, then waits until one more window is mapped (the menu).
click_for_menu() {
  local before
  before=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | wc -l)
  xdotool mousemove "$1" "$2" click "$3"
  wait_until 10 menu_opened "$before" || { fail "no menu opened"; exit 1; }
}
# The entry points of the calls after the first n lines of the log.
calls_after() {
  tail -n +$(($1 + 1)) "$FT9SIM_LOG" | cut -d' ' -f1 | tr '\n' ' '
}

start_bg "F$work/firmware.hex" W
app_pid=$started
wait_for_status '^Wrote firmware\.hex'
ls "$XDG_STATE_HOME"/haldrix/crc-*.txt >/dev/null 2>&1 || fail "no learned CRC was stored"
grep -qs '^candidates CRC-16/MODBUS$' "$XDG_STATE_HOME"/haldrix/crc-*.txt ||
  fail "the write did not teach the library's CRC"

wait_window '^Haldrix Suite for FT900' 10 || { fail "no main window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"

# Verify: a right click on the window's buttons panel, then V in the popup menu.
lines=$(wc -l <"$FT9SIM_LOG")
click_for_menu $((X + 80)) $((Y + 150)) 3
xdotool key v
wait_for_status '^Flash matches firmware\.hex'
[ "$(calls_after "$lines")" = "FT9_OpenProg FT9_GetChipID FT9_GetFlashCRC FT9_CloseProg " ] ||
  fail "Verify made the calls $(calls_after "$lines")"
mkdir -p "$root/artifacts"
if command -v import >/dev/null; then
  import -window root -crop 170x430+0+0 +repage "$root/artifacts/main-window-verify.png"
  echo "e2e-verify-window: screenshot in artifacts/main-window-verify.png"
fi

# Blank check from the File menu (a click on File, then B): the flash holds the firmware.
lines=$(wc -l <"$FT9SIM_LOG")
click_for_menu $((X + 20)) $((Y + 8)) 1
xdotool key b
wait_for_status '^Flash is not blank'
[ "$(calls_after "$lines")" = "FT9_OpenProg FT9_GetChipID FT9_GetFlashCRC FT9_CloseProg " ] ||
  fail "Blank check made the calls $(calls_after "$lines")"
[ "$(grep -c '^FT9_LoadBinArray' "$FT9SIM_LOG")" = 1 ] || fail "a check wrote the flash"

"$bin/haldrix" Q >"$work/$row/second.log" 2>&1
wait_end "$app_pid" 10
case "$status" in
"") fail "the program did not close after the hand-off" ;;
0) ;;
*) fail "exit status $status" ;;
esac
if [ "$failures" -gt 0 ]; then
  echo "e2e-verify-window: $failures failure(s)" >&2
  exit 1
fi
echo "e2e-verify-window: passed"

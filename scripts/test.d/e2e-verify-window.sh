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
build=${HALDRIX_BUILD:-$root/build/release}
bin=$build/bin
[ -x "$bin/haldrix" ] && [ -e "$bin/libFT9DebugLib-simulated.so" ] || {
  echo "e2e-verify-window: $bin/haldrix or the simulator is missing (build the release preset first)" >&2
  exit 1
}
for tool in xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "e2e-verify-window: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "e2e-verify-window: $*" >&2
  exit 1
}

export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
export FT9SIM_FLASH=$work/flash.bin FT9SIM_KIBPS=0 FT9SIM_LOG=$work/calls.log FT9SIM_CRC=CRC-16/MODBUS
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
unset FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID FT9SIM_PRESENT || true
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# shellcheck source=scripts/lib/firmware.sh
source "$root/scripts/lib/firmware.sh"
make_test_firmware "$work/firmware.hex" "$work/expected.bin"
# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb
unset QT_QPA_PLATFORM

# Waits until the call log holds n calls of FT9_CloseProg (an operation has ended).
wait_for_closes() {
  local n=$1 count
  for _ in $(seq 600); do
    count=$(grep -c '^FT9_CloseProg' "$FT9SIM_LOG" 2>/dev/null || true)
    [ "${count:-0}" -ge "$n" ] && return 0
    sleep 0.05
  done
  fail "operation $n did not end (call log: $(cut -d' ' -f1 "$FT9SIM_LOG" 2>/dev/null | tr '\n' ' '))"
}
# Clicks at x y with button b, then waits until one more window is mapped (the menu).
click_for_menu() {
  local before
  before=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | wc -l)
  xdotool mousemove "$1" "$2" click "$3"
  for _ in $(seq 200); do
    [ "$(xdotool search --onlyvisible --name '.*' 2>/dev/null | wc -l)" -gt "$before" ] && return 0
    sleep 0.05
  done
  fail "no menu opened"
}
# The entry points of the calls after the first n lines of the log.
calls_after() {
  tail -n +$(($1 + 1)) "$FT9SIM_LOG" | cut -d' ' -f1 | tr '\n' ' '
}

"$bin/haldrix" "F$work/firmware.hex" W >"$work/first.log" 2>&1 &
app_pid=$!
wait_for_closes 1
for _ in $(seq 200); do
  ls "$XDG_STATE_HOME"/haldrix/crc-*.txt >/dev/null 2>&1 && break
  sleep 0.05
done
grep -q '^candidates CRC-16/MODBUS$' "$XDG_STATE_HOME"/haldrix/crc-*.txt ||
  fail "the write did not teach the library's CRC"

window=""
for _ in $(seq 200); do
  window=$(xdotool search --name '^Haldrix Suite for FT900' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || fail "no main window"
eval "$(xdotool getwindowgeometry --shell "$window")"

# Verify: a right click on the window's buttons panel, then V in the popup menu.
lines=$(wc -l <"$FT9SIM_LOG")
click_for_menu $((X + 80)) $((Y + 150)) 3
xdotool key v
wait_for_closes 2
[ "$(calls_after "$lines")" = "FT9_OpenProg FT9_GetChipID FT9_GetFlashCRC FT9_CloseProg " ] ||
  fail "Verify made the calls $(calls_after "$lines")"
mkdir -p "$root/artifacts"
if command -v import >/dev/null; then
  sleep 0.3 # for the picture only: the status line repaints after the operation ends
  import -window root -crop 170x380+0+0 +repage "$root/artifacts/main-window-verify.png"
  echo "e2e-verify-window: screenshot in artifacts/main-window-verify.png"
fi

# Blank check from the File menu (a click on File, then B): the flash holds the firmware.
lines=$(wc -l <"$FT9SIM_LOG")
click_for_menu $((X + 20)) $((Y + 8)) 1
xdotool key b
wait_for_closes 3
[ "$(calls_after "$lines")" = "FT9_OpenProg FT9_GetChipID FT9_GetFlashCRC FT9_CloseProg " ] ||
  fail "Blank check made the calls $(calls_after "$lines")"
[ "$(grep -c '^FT9_LoadBinArray' "$FT9SIM_LOG")" = 1 ] || fail "a check wrote the flash"

"$bin/haldrix" Q >"$work/second.log" 2>&1
wait "$app_pid"
status=$?
app_pid=""
[ "$status" = 0 ] || fail "exit status $status"
echo "e2e-verify-window: passed"

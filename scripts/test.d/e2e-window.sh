#!/usr/bin/env bash
# End to end: the real window program under Xvfb on the simulated target. It is started
# as an IDE starts it (F<file> W), loads a HEX file, writes it with a moving progress bar,
# and is closed by a second start (Q) through the single-instance hand-off. Checks the
# simulator's flash, the exit statuses and the stored recent file; keeps a screenshot of
# the window as artifacts/main-window.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${HALDRIX_BUILD:-$root/build/release}
bin=$build/bin
[ -x "$bin/haldrix" ] && [ -e "$bin/libFT9DebugLib-simulated.so" ] || {
  echo "e2e-window: $bin/haldrix or the simulator is missing (build the release preset first)" >&2
  exit 1
}

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private settings store, runtime folder and simulated flash.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
export FT9SIM_FLASH=$work/flash.bin FT9SIM_KIBPS=256 FT9SIM_LOG=$work/calls.log
unset FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID || true
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# The firmware: 256 bytes (i*7+3) mod 256 at address 0, as sixteen HEX records.
hex=$work/firmware.hex
expected=$work/expected.bin
# shellcheck source=scripts/lib/firmware.sh
source "$root/scripts/lib/firmware.sh"
make_test_firmware "$hex" "$expected"

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb
unset QT_QPA_PLATFORM

"$bin/haldrix" "F$hex" W >"$work/first.log" 2>&1 &
app_pid=$!

# The write takes about a second at 256 KiB/s; the flash file is replaced when it ends.
written=0
for _ in $(seq 100); do
  if [ -e "$FT9SIM_FLASH" ] && cmp -s -n 256 "$FT9SIM_FLASH" "$expected"; then
    written=1
    break
  fi
  sleep 0.1
done
[ "$written" = 1 ] || { echo "e2e-window: the simulator's flash does not hold the file" >&2; exit 1; }
[ "$(stat -c %s "$FT9SIM_FLASH")" = 262144 ] || { echo "e2e-window: flash size" >&2; exit 1; }
# The rest of the flash is the erased buffer that the load left: 0xFF.
if [ -n "$(tail -c +257 "$FT9SIM_FLASH" | tr -d '\377' | head -c 1)" ]; then
  echo "e2e-window: flash beyond the file is not 0xFF" >&2
  exit 1
fi
# The reset and the CRC comparison follow; the operation has ended when the programmer is closed.
for _ in $(seq 100); do
  grep -qs "^FT9_CloseProg" "$FT9SIM_LOG" && break
  sleep 0.1
done
grep -qs "^FT9_CloseProg" "$FT9SIM_LOG" || { echo "e2e-window: the write did not end" >&2; exit 1; }

mkdir -p "$root/artifacts"
if command -v import >/dev/null; then
  import -window root -crop 170x430+0+0 +repage "$root/artifacts/main-window.png"
  echo "e2e-window: screenshot in artifacts/main-window.png"
fi

# A second start with Q hands its command line over and ends; the first one closes.
"$bin/haldrix" Q >"$work/second.log" 2>&1
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "e2e-window: the first instance did not close after the hand-off" >&2
  exit 1
fi
wait "$app_pid"
status=$?
app_pid=""
[ "$status" = 0 ] || { echo "e2e-window: exit status $status" >&2; exit 1; }

settings=$(find "$XDG_CONFIG_HOME" -name '*.conf' | head -1)
grep -q "firmware.hex" "$settings" || { echo "e2e-window: the recent file was not stored" >&2; exit 1; }
echo "e2e-window: passed"

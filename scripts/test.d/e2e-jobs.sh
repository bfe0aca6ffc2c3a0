#!/usr/bin/env bash
# End to end: command jobs of the real window program under Xvfb on the simulated target,
# started as an IDE or a console starts it. Each row has its own settings, runtime folder,
# simulated flash and call log:
#   first-start-job   -e -w F<file> -q loads, erases, writes and ends with 0
#   handed-over-job   -e -q given to a later start runs in the idle first instance, which
#                     erases and closes; the later start ends at once with 0
#   quit-alone        -q alone closes at once, without a device call
#   reload-only       no options and a stored recent file: the file is loaded and nothing
#                     else (Alt+W then writes that buffer; a later -q closes the program)
#   bad-checksum      -w F<file with a checksum error> -q: the error box is shown, nothing
#                     is written before or after OK, and the job still ends with Q
#   elf-job           -w F<an FT32 executable named .bin> -q: the window knows it by its
#                     content and writes its segments' bytes at their load addresses, never
#                     the file's header
#   other-chip        -w F<a build for another chip: all its data at 0x08000000> -q: the
#                     "No data for the 256 KiB program memory" box names the file (screenshot
#                     artifacts/e2e-jobs-other-chip.png), the programmer is never opened, the
#                     write is dropped, and the job still ends with Q
# Uses HALDRIX_BUILD (default build/release); needs Xvfb, xwininfo and xdotool.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=e2e-jobs
# shellcheck source=scripts/lib/e2e.sh
source "$root/scripts/lib/e2e.sh"
e2e_programs haldrix libFT9DebugLib-simulated.so
e2e_begin Xvfb xwininfo xdotool

# ---- the display

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb
unset QT_QPA_PLATFORM FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID || true

# ---- the files

# firmware.hex: 256 bytes (i*7+3) mod 256 at address 0 as sixteen records; expected.bin the
# flash that writing it gives (the bytes, then 0xFF to 256 KiB). Its folder name holds a
# space and a hyphen, which end an option word unless the path is quoted.
mkdir -p "$work/My Firmware-1"
hex="$work/My Firmware-1/firmware.hex"
: >"$hex"
python3 - "$hex" "$work/expected.bin" "$work/pattern.bin" <<'EOF'
import sys
data = bytes((i * 7 + 3) & 255 for i in range(256))
with open(sys.argv[1], "w", newline="") as f:
    for off in range(0, 256, 16):
        rec = bytes([16, off >> 8, off & 255, 0]) + data[off:off + 16]
        f.write(":" + rec.hex().upper() + "%02X\r\n" % (-sum(rec) & 255))
    f.write(":00000001FF\r\n")
open(sys.argv[2], "wb").write(data + b"\xff" * (0x40000 - 256))
# A flash that no row's operations can produce: every byte 0x5A.
open(sys.argv[3], "wb").write(b"\x5a" * 0x40000)
EOF
erased=$work/erased.bin
head -c 262144 /dev/zero | tr '\0' '\377' >"$erased"
# The same file with the checksum of its third record one off.
bad="$work/My Firmware-1/bad-checksum.hex"
python3 - "$hex" "$bad" <<'EOF'
import sys
lines = open(sys.argv[1], newline="").read().split("\r\n")
lines[2] = lines[2][:-2] + "%02X" % ((int(lines[2][-2:], 16) + 1) & 255)
open(sys.argv[2], "w", newline="").write("\r\n".join(lines))
EOF
cmp -s "$hex" "$bad" && { echo "e2e-jobs: the bad file equals the good one" >&2; exit 1; }
# A build for an STM32: every record at 0x08000000, nothing for this chip's 256 KiB.
other="$work/My Firmware-1/Template.hex"
printf ':020000040800F2\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n' >"$other"

# An FT32 executable as its linker lays it out: 256 bytes of code at 0, 16 bytes of
# initialised data that run at 0x800000 and load after the code, 32 bytes of zeroed data.
# Named .bin: the window goes by the content. elf-expected.bin: the flash it gives.
elf="$work/My Firmware-1/linked-elf.bin"
python3 - "$elf" "$work/elf-expected.bin" <<'EOF'
import struct, sys
code = bytes((i * 5 + 1) & 255 for i in range(256))
data = bytes(range(0xC0, 0xD0))
segments = [(0, 0, code, 256), (0x100, 0x800000, data, 16), (0x110, 0x800010, b"", 32)]
out = bytearray(52 + 32 * len(segments))
out[0:7] = b"\x7fELF\x01\x01\x01"
struct.pack_into("<HHIIIIIHHHHHH", out, 16, 2, 222, 1, 0, 52, 0, 0, 52, 32, len(segments), 40, 0, 0)
for i, (paddr, vaddr, body, memsz) in enumerate(segments):
    struct.pack_into("<IIIIIIII", out, 52 + 32 * i, 1, len(out), vaddr, paddr, len(body), memsz, 6, 4)
    out += body
open(sys.argv[1], "wb").write(out)
open(sys.argv[2], "wb").write(code + data + b"\xff" * (0x40000 - 272))
EOF

# ---- helpers

# A fresh private world for one row.
new_row() {
  row=$1
  private_target "$work/$row"
  export FT9SIM_KIBPS=0
  cp "$work/pattern.bin" "$FT9SIM_FLASH"
  : >"$FT9SIM_LOG"
}

main_title='^Haldrix Suite for FT900'
box_title='^Haldrix For FT90x$'

# ---- rows

new_row first-start-job
start_bg -e -w "F$hex" -q
wait_end "$started" 20
if [ "$status" != 0 ]; then
  fail "did not end with 0 (status '${status:-still running}')"
else
  cmp -s "$FT9SIM_FLASH" "$work/expected.bin" || fail "the flash does not hold the file"
  erase=$(first_line FT9_EraseChip)
  write=$(first_line FT9_LoadBinArray)
  if [ -z "$erase" ] || [ -z "$write" ] || [ "$erase" -ge "$write" ]; then
    fail "no erase before the write in the call log"
  fi
fi

new_row handed-over-job
start_bg
first=$started
if ! wait_window "$main_title" 15; then
  fail "the first instance shows no window"
else
  t0=$(date +%s%N)
  set +e
  # As a desktop launcher starts it: with an activation token, which travels with the message.
  XDG_ACTIVATION_TOKEN=e2e-launcher_TIME42 timeout 10 "$bin/haldrix" -e -q >>"$work/$row/out.log" 2>&1
  later=$?
  set -e
  ms=$((($(date +%s%N) - t0) / 1000000))
  [ "$later" = 0 ] || fail "the later start ended with $later"
  echo "e2e-jobs: the later start ended after $ms ms" >&2
  wait_end "$first" 15
  [ "$status" = 0 ] || fail "the first instance did not close with 0 (status '${status:-still running}')"
  [ "$(calls FT9_EraseChip)" = 1 ] || fail "the first instance did not erase once"
  [ "$(calls FT9_LoadBinArray)" = 0 ] || fail "the first instance wrote"
  cmp -s "$FT9SIM_FLASH" "$erased" || fail "the flash is not erased"
fi

new_row quit-alone
t0=$(date +%s%N)
start_bg -q
wait_end "$started" 15
ms=$((($(date +%s%N) - t0) / 1000000))
[ "$status" = 0 ] || fail "did not close with 0 (status '${status:-still running}')"
[ -s "$FT9SIM_LOG" ] && fail "device calls: $(tr '\n' ' ' <"$FT9SIM_LOG")"
echo "e2e-jobs: quit-alone closed after $ms ms" >&2

new_row reload-only
# The recent file is stored by a first job that only loads it and closes.
start_bg "F$hex" -q
wait_end "$started" 15
[ "$status" = 0 ] || fail "the storing run did not close with 0"
grep -rqs "firmware.hex" "$XDG_CONFIG_HOME" || fail "the recent file was not stored"
statuslog=$work/$row/status.log
HALDRIX_TEST_STATUS_LOG=$statuslog start_bg
first=$started
if ! wait_window "$main_title" 15; then
  fail "no window"
else
  # The job has loaded the stored file once the window says the buffer holds it.
  path_shown() { grep -qs '^buffer: .*firmware\.hex' "$statuslog"; }
  for _ in $(seq 300); do
    path_shown && break
    sleep 0.1
  done
  path_shown || fail "the job did not load the stored file"
  # Alt+W writes whatever the job loaded: the stored file.
  xdotool windowfocus --sync "$window" key alt+w
  for _ in $(seq 100); do
    cmp -s "$FT9SIM_FLASH" "$work/expected.bin" && break
    sleep 0.1
  done
  cmp -s "$FT9SIM_FLASH" "$work/expected.bin" || fail "Alt+W did not write the reloaded file"
  [ "$(calls FT9_LoadBinArray)" = 1 ] || fail "not exactly one write"
  [ "$(calls FT9_EraseChip)" = 0 ] || fail "Alt+W erased"
fi
"$bin/haldrix" -q >>"$work/$row/out.log" 2>&1 || fail "the later -q start failed"
wait_end "$first" 15
[ "$status" = 0 ] || fail "the later -q did not close the program with 0"
# The program has ended: the job made no device calls of its own, only Alt+W's write did.
[ "$(calls FT9_OpenProg)" = 1 ] || fail "device calls without options: $(tr '\n' ' ' <"$FT9SIM_LOG")"

new_row bad-checksum
start_bg -w "F$bad" -q
if ! wait_window "$box_title" 15; then
  fail "no error box"
  kill "$started" 2>/dev/null || true
else
  [ -s "$FT9SIM_LOG" ] && fail "device calls while the box is shown"
  xdotool windowfocus --sync "$window" key Return
  wait_end "$started" 15
  if [ -z "$status" ]; then
    fail "the job did not go on to its end after OK"
    kill "$started" 2>/dev/null || true
  else
    [ "$status" = 0 ] || fail "exit status $status"
  fi
  [ "$(calls FT9_LoadBinArray)" = 0 ] || fail "the job wrote after its load failed"
  cmp -s "$FT9SIM_FLASH" "$work/pattern.bin" || fail "the flash changed"
fi

new_row elf-job
start_bg -w "F$elf" -q
wait_end "$started" 20
if [ "$status" != 0 ]; then
  fail "did not end with 0 (status '${status:-still running}')"
else
  cmp -s "$FT9SIM_FLASH" "$work/elf-expected.bin" || fail "the flash does not hold the executable's segments"
  [ "$(calls FT9_LoadBinArray)" = 1 ] || fail "not exactly one write"
fi

new_row other-chip
start_bg -w "F$other" -q
if ! wait_window "$box_title" 15; then
  fail "no error box"
  kill "$started" 2>/dev/null || true
else
  mkdir -p "$root/artifacts"
  import -window "$window" "$root/artifacts/e2e-jobs-other-chip.png" 2>/dev/null || true
  [ -s "$FT9SIM_LOG" ] && fail "device calls while the box is shown: $(tr '\n' ' ' <"$FT9SIM_LOG")"
  xdotool windowfocus --sync "$window" key Return
  wait_end "$started" 15
  if [ -z "$status" ]; then
    fail "the job did not go on to its end after OK"
    kill "$started" 2>/dev/null || true
  else
    [ "$status" = 0 ] || fail "exit status $status"
  fi
  [ -s "$FT9SIM_LOG" ] && fail "device calls after the failed load: $(tr '\n' ' ' <"$FT9SIM_LOG")"
  cmp -s "$FT9SIM_FLASH" "$work/pattern.bin" || fail "the flash changed"
fi

if [ "$failures" -gt 0 ]; then
  echo "e2e-jobs: $failures failure(s)" >&2
  exit 1
fi
echo "e2e-jobs: passed"

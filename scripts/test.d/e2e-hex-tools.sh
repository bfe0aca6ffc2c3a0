#!/usr/bin/env bash
# End to end: HEX files made at test time from random images by GNU objcopy and srec_cat
# go through the real haldrix-cli as a script runs it. For each, `haldrix-cli convert`
# must give the source placed at its address in a 0xFF image of 256 KiB, and
# `haldrix-cli write` on the simulated target must leave exactly that in its flash. A
# file with 16 bytes at 0x40000 converts and writes with the warning on standard error;
# a clean file gives none. A build for another chip is refused by both, the programmer
# never opened. Uses HALDRIX_BUILD (default build/release).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${HALDRIX_BUILD:-$root/build/release}
cli=$build/bin/haldrix-cli
[ -x "$cli" ] && [ -e "$build/bin/libFT9DebugLib-simulated.so" ] || {
  echo "e2e-hex-tools: $cli or the simulator is missing (build haldrix-cli and ft9sim)" >&2
  exit 1
}
for tool in objcopy srec_cat; do
  command -v "$tool" >/dev/null || {
    echo "e2e-hex-tools: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
unset FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID FT9SIM_LOG || true
export FT9SIM_KIBPS=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state # the library's learned CRC stays here
cd "$work"
failures=0
fail() {
  echo "e2e-hex-tools: $row: $*" >&2
  failures=$((failures + 1))
}

# expected SIZE ADDRESS: the 256 KiB image with source.bin at ADDRESS, 0xFF elsewhere.
expected() {
  { head -c "$2" /dev/zero | tr '\0' '\377'
    cat source.bin
    head -c $((262144 - $2 - $1)) /dev/zero | tr '\0' '\377'; } >expected.bin
}

# check WARNING: converts and writes made.hex, compares both with expected.bin, and checks
# that standard error holds the warning line with the text WARNING (none when it is empty;
# the simulated library's own notice may stand there too).
check() {
  local warning=$1
  rm -f flash.bin converted.bin
  if ! "$cli" convert made.hex converted.bin 2>convert.err; then
    fail "convert failed: $(cat convert.err)"
  elif ! cmp -s converted.bin expected.bin; then
    fail "convert: the image differs from the source at its address ($(cmp converted.bin expected.bin | head -1))"
  fi
  if ! FT9SIM_FLASH="$work/flash.bin" "$cli" write made.hex >write.out 2>write.err; then
    fail "write failed: $(cat write.err)"
  elif ! cmp -s flash.bin expected.bin; then
    fail "write: the flash differs from the source at its address"
  fi
  for err in convert.err write.err; do
    if [ -z "$warning" ]; then
      ! grep -q 'warning' "$err" || fail "${err%.err}: unexpected warning: $(cat "$err")"
    else
      grep -qxF "haldrix-cli: warning: made.hex: $warning" "$err" || fail "${err%.err}: no warning: $(cat "$err")"
    fi
  done
}

while read -r row size address command; do
  [ -n "$row" ] || continue
  head -c "$size" /dev/urandom >source.bin
  eval "$command"
  expected "$size" "$address"
  check ""
done <<'ROWS'
objcopy-1-byte                  1      0       objcopy -I binary -O ihex source.bin made.hex
objcopy-65537-bytes             65537  0       objcopy -I binary -O ihex source.bin made.hex
objcopy-200000-bytes            200000 0       objcopy -I binary -O ihex source.bin made.hex
objcopy-1-byte-moved            1      4656    objcopy -I binary -O ihex --change-addresses 0x1230 source.bin made.hex
objcopy-65537-bytes-moved       65537  4656    objcopy -I binary -O ihex --change-addresses 0x1230 source.bin made.hex
objcopy-200000-bytes-moved      200000 4656    objcopy -I binary -O ihex --change-addresses 0x1230 source.bin made.hex
srec_cat-blocks-of-32           200000 4656    srec_cat source.bin -binary -offset 0x1230 -o made.hex -intel -Output_Block_Size 32
srec_cat-blocks-of-255          65537  131073  srec_cat source.bin -binary -offset 0x20001 -o made.hex -intel -Output_Block_Size 255
ROWS

# 16 bytes at 0x40000 beside one byte at 0: the byte loads, the 16 are reported.
row=outside-the-buffer
printf '\x42' >source.bin
printf ':020000040004F6\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n:020000040000FA\r\n:0100000042BD\r\n:00000001FF\r\n' >made.hex
expected 1 0
check "16 bytes outside the 256 KiB program memory were ignored (lowest address 0x40000)"

# A build for another chip (objcopy places it at 0x08000000): nothing for the 256 KiB, so
# convert and write fail with status 3 and the simulated programmer is never opened.
row=another-chip
head -c 100 /dev/urandom >source.bin
objcopy -I binary -O ihex --change-addresses 0x08000000 source.bin made.hex
rm -f flash.bin converted.bin
message="haldrix-cli: made.hex: No data for the 256 KiB program memory in made.hex (lowest address 0x08000000)"
for words in "convert made.hex converted.bin" "write made.hex"; do
  status=0
  # shellcheck disable=SC2086 # the words are split on purpose
  FT9SIM_FLASH="$work/flash.bin" FT9SIM_LOG="$work/calls.log" "$cli" $words >/dev/null 2>err.txt || status=$?
  [ "$status" = 3 ] || fail "${words%% *}: exit status $status, not 3"
  grep -qxF "$message" err.txt || fail "${words%% *}: $(cat err.txt)"
done
[ ! -e calls.log ] || fail "the programmer was opened: $(tr '\n' ' ' <calls.log)"
if [ -e flash.bin ] || [ -e converted.bin ]; then fail "something was written"; fi

[ "$failures" -eq 0 ] || { echo "e2e-hex-tools: $failures failure(s)" >&2; exit 1; }
echo "e2e-hex-tools: all rows passed"

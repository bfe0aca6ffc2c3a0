# Sourced by the end-to-end scripts: the small test firmware they program.
#
#   make_test_firmware HEX BYTES   writes HEX, 256 bytes (i*7+3) mod 256 at address 0 as
#                                  sixteen Intel HEX records and an end record (CR LF
#                                  lines), and BYTES, the same 256 bytes raw.
make_test_firmware() {
  local hex=$1 bytes=$2 off i b line sum
  : >"$hex"
  : >"$bytes"
  for ((off = 0; off < 256; off += 16)); do
    line=$(printf ':10%04X00' "$off")
    sum=$((16 + (off >> 8) + (off & 255)))
    for ((i = off; i < off + 16; i++)); do
      b=$(((i * 7 + 3) & 255))
      line+=$(printf '%02X' "$b")
      sum=$((sum + b))
      printf "\\$(printf '%03o' "$b")"
    done >>"$bytes"
    printf '%s%02X\r\n' "$line" $(((256 - sum % 256) % 256)) >>"$hex"
  done
  printf ':00000001FF\r\n' >>"$hex"
}

#!/usr/bin/env bash
# End to end: the POSIX command line of the real window program under Xvfb on the simulated
# target, and haldrix-cli, with the paths that users, IDEs and file managers pass.
#   separate-path      -F <path> -w -q, the path's folders named e, w, q and o: that file is
#                      written and nothing is erased
#   bare-path          a path as its own argument (as "Open with" passes it) is loaded
#   awkward-handoff    -F <path with a space, quotes, a hyphen and non-ASCII> -w handed to a
#                      running instance writes exactly that file
#   relative-handoff   cd projB && haldrix -w -Ffw.hex, while the instance runs from projA,
#                      writes projB/fw.hex; Reload later finds the same file
#   missing-file       -w F<missing> -q with a recent file at hand: "File not found !" is
#                      shown, nothing is written, the job still ends
#   fifo-handoff       F<FIFO> handed over: "Not a regular file !" at once, no history entry,
#                      and the instance still answers a later -q
#   cli-fifo           haldrix-cli convert and write on a FIFO fail at once with exit 3
#   missing-path       /…/e/fw.hex -w -q with fw.hex missing, started from a folder that holds
#                      w.hex: "File not found !" is shown, no device call, the flash unchanged;
#                      the same handed to a running instance
#   gone-folder        a later start from a folder removed after the cd, with -F rel.hex -w,
#                      while the instance runs from a folder that holds rel.hex: the later
#                      start says it cannot resolve rel.hex, nothing is handed over or written
# Uses HALDRIX_BUILD (default build/release); needs Xvfb, xwininfo and xdotool.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=e2e-cmdline
# shellcheck source=scripts/lib/e2e.sh
source "$root/scripts/lib/e2e.sh"
e2e_programs haldrix haldrix-cli libFT9DebugLib-simulated.so
e2e_begin Xvfb xwininfo xdotool python3

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb
unset QT_QPA_PLATFORM FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID || true

# ---- the files

# make_image HEX BIN SEED: a HEX file of 256 bytes (i*SEED+3) mod 256 at address 0, and
# the flash that writing it gives. Every seed gives another image.
make_image() {
  mkdir -p "$(dirname "$1")"
  python3 - "$1" "$2" "$3" <<'PY'
import sys
seed = int(sys.argv[3])
data = bytes((i * seed + 3) & 255 for i in range(256))
with open(sys.argv[1], "w", newline="") as f:
    for off in range(0, 256, 16):
        rec = bytes([16, off >> 8, off & 255, 0]) + data[off:off + 16]
        f.write(":" + rec.hex().upper() + "%02X\r\n" % (-sum(rec) & 255))
    f.write(":00000001FF\r\n")
open(sys.argv[2], "wb").write(data + b"\xff" * (0x40000 - 256))
PY
}
nested=$work/e/w/q/o/fw.hex
make_image "$nested" "$work/nested.bin" 7
awkward="$work/a \"b\" ü -q/it's fw.hex"
make_image "$awkward" "$work/awkward.bin" 11
make_image "$work/projA/fw.hex" "$work/projA.bin" 13
make_image "$work/projB/fw.hex" "$work/projB.bin" 17
head -c 262144 /dev/zero | tr '\0' '\132' >"$work/pattern.bin"
head -c 262144 /dev/zero | tr '\0' '\377' >"$work/erased.bin"
fifo=$work/p.hex
mkfifo "$fifo"

# ---- helpers

new_row() {
  row=$1
  private_target "$work/rows/$row"
  export FT9SIM_KIBPS=0
  cp "$work/pattern.bin" "$FT9SIM_FLASH"
  : >"$FT9SIM_LOG"
  log=$work/rows/$row/out.log
}

# start_bg FOLDER ARGS..: starts the program from FOLDER in the background; pid in $started.
start_bg() {
  local folder=$1
  shift
  (cd "$folder" && exec "$bin/haldrix" "$@") >>"$log" 2>&1 &
  started=$!
  pids+=("$started")
}

# later FOLDER ARGS..: a later start from FOLDER, which must end with 0 within 10 s.
later() {
  local folder=$1 status
  shift
  set +e
  (cd "$folder" && timeout 10 "$bin/haldrix" "$@") >>"$log" 2>&1
  status=$?
  set -e
  [ "$status" = 0 ] || fail "the later start $* ended with $status"
}

# Waits up to $2 seconds for the simulated flash to equal file $1.
wait_flash() {
  for _ in $(seq $(($2 * 10))); do
    cmp -s "$FT9SIM_FLASH" "$1" && return 0
    sleep 0.1
  done
  return 1
}

main_title='^Haldrix Suite for FT900'
box_title='^Haldrix For FT90x$'

# The text of the box shown now (its labels, through the accessibility-free way: a
# screenshot is kept for the reader; the title tells a box from the main window).
keep_screenshot() {
  mkdir -p "$root/artifacts"
  import -window root "$root/artifacts/e2e-cmdline-$1.png" 2>/dev/null || true
}

# Closes the first instance with a later -q from $1 and checks it ends with 0.
quit_instance() {
  later "$1" -q
  wait_end "$first" 15
  [ "$status" = 0 ] || fail "the instance did not close with 0 after -q (status '${status:-still running}')"
}

# ---- rows

new_row separate-path
mkdir -p "$work/elsewhere"
start_bg "$work/elsewhere" -F "$nested" -w -q
wait_end "$started" 20
[ "$status" = 0 ] || fail "did not end with 0 (status '${status:-still running}')"
cmp -s "$FT9SIM_FLASH" "$work/nested.bin" || fail "the flash does not hold $nested"
[ "$(calls FT9_EraseChip)" = 0 ] || fail "the folder names became option words: the chip was erased"
[ "$(calls FT9_LoadBinArray)" = 1 ] || fail "not exactly one write"

new_row bare-path
start_bg "$work/elsewhere" -w -q "$awkward"
wait_end "$started" 20
[ "$status" = 0 ] || fail "did not end with 0 (status '${status:-still running}')"
cmp -s "$FT9SIM_FLASH" "$work/awkward.bin" || fail "the flash does not hold the bare path's file"

new_row awkward-handoff
start_bg "$work/projA"
first=$started
if ! wait_window "$main_title" 15; then
  fail "the first instance shows no window"
else
  later "$work/elsewhere" -F "$awkward" -w
  wait_flash "$work/awkward.bin" 15 || fail "the handed-over path was not written"
  [ "$(calls FT9_EraseChip)" = 0 ] || fail "the path's parts became option words: the chip was erased"
  quit_instance "$work/elsewhere"
  grep -rqs "p.hex\|projA" "$XDG_CONFIG_HOME" && fail "another file entered the history"
fi

new_row relative-handoff
statuslog=$work/rows/$row/status.log
HALDRIX_TEST_STATUS_LOG=$statuslog start_bg "$work/projA"
first=$started
if ! wait_window "$main_title" 15; then
  fail "the first instance shows no window"
else
  later "$work/projB" -w -Ffw.hex
  wait_flash "$work/projB.bin" 15 || fail "projB/fw.hex was not written"
  cmp -s "$FT9SIM_FLASH" "$work/projA.bin" && fail "projA/fw.hex was written"
  # The relative path was kept absolute: Reload (Ctrl+R) then Alt+W writes projB's file again
  # after the flash was erased, although the instance's own folder is projA.
  later "$work/projB" -e
  wait_flash "$work/erased.bin" 15 || fail "the handed-over -e did not erase"
  # The window takes input again once the erase has shown its result.
  for _ in $(seq 150); do
    grep -qs '^Erased' "$statuslog" && break
    sleep 0.1
  done
  # The window takes the keys in order and reloads within Ctrl+R's handling.
  xdotool windowfocus --sync "$window" key ctrl+r
  xdotool windowfocus --sync "$window" key alt+w
  wait_flash "$work/projB.bin" 15 || fail "Reload and Alt+W did not write projB/fw.hex again"
  quit_instance "$work/projB"
fi

new_row missing-file
# A recent file to fall back on: stored by a run that only loads it.
start_bg "$work/projA" "F$work/projA/fw.hex" -q
wait_end "$started" 15
[ "$status" = 0 ] || fail "the storing run did not close with 0"
start_bg "$work/projA" -w "F$work/projA/missing.hex" -q
if ! wait_window "$box_title" 15; then
  fail "no error box for the missing file"
  kill "$started" 2>/dev/null || true
else
  keep_screenshot missing-file
  [ -s "$FT9SIM_LOG" ] && fail "device calls while the box is shown"
  xdotool windowfocus --sync "$window" key Return
  wait_end "$started" 15
  [ "$status" = 0 ] || fail "the job did not end with 0 after OK (status '${status:-still running}')"
  [ "$(calls FT9_LoadBinArray)" = 0 ] || fail "a missing file led to a write (of the recent file)"
  cmp -s "$FT9SIM_FLASH" "$work/pattern.bin" || fail "the flash changed"
fi

new_row fifo-handoff
start_bg "$work/projA"
first=$started
if ! wait_window "$main_title" 15; then
  fail "the first instance shows no window"
else
  later "$work" -w Fp.hex
  if ! wait_window "$box_title" 5; then
    fail "no error box for the FIFO (the load blocks?)"
  else
    keep_screenshot fifo
    xdotool windowfocus --sync "$window" key Return
  fi
  quit_instance "$work"
  [ -s "$FT9SIM_LOG" ] && fail "device calls: $(tr '\n' ' ' <"$FT9SIM_LOG")"
  grep -rqs "p.hex" "$XDG_CONFIG_HOME" && fail "the FIFO entered the history"
fi

new_row cli-fifo
for command in "convert $fifo $work/out.bin" "write $fifo"; do
  t0=$(date +%s%N)
  set +e
  # shellcheck disable=SC2086
  timeout 10 "$bin/haldrix-cli" $command >"$log" 2>&1
  status=$?
  set -e
  ms=$((($(date +%s%N) - t0) / 1000000))
  [ "$status" = 3 ] || fail "$command ended with $status, not 3"
  [ "$ms" -lt 5000 ] || fail "$command took $ms ms"
  grep -q "Not a regular file" "$log" || fail "$command did not say why: $(cat "$log")"
done
[ -e "$work/out.bin" ] && fail "convert wrote its output"
[ -s "$FT9SIM_LOG" ] && fail "write called the device: $(tr '\n' ' ' <"$FT9SIM_LOG")"

new_row missing-path
make_image "$work/withw/w.hex" "$work/withw.bin" 19
missing=$work/proj/e/fw.hex
mkdir -p "$work/proj/e"
start_bg "$work/withw" "$missing" -w -q
if ! wait_window "$box_title" 15; then
  fail "no error box for the missing bare path"
  kill "$started" 2>/dev/null || true
else
  keep_screenshot missing-path
  xdotool windowfocus --sync "$window" key Return
  wait_end "$started" 15
  [ "$status" = 0 ] || fail "the job did not end with 0 after OK (status '${status:-still running}')"
fi
[ -s "$FT9SIM_LOG" ] && fail "device calls for a missing path: $(tr '\n' ' ' <"$FT9SIM_LOG")"
cmp -s "$FT9SIM_FLASH" "$work/pattern.bin" || fail "the flash changed"
start_bg "$work/projA"
first=$started
if ! wait_window "$main_title" 15; then
  fail "the first instance shows no window"
else
  later "$work/withw" "$missing" -w
  if ! wait_window "$box_title" 15; then
    fail "no error box for the handed-over missing path"
  else
    xdotool windowfocus --sync "$window" key Return
  fi
  quit_instance "$work/withw"
  [ -s "$FT9SIM_LOG" ] && fail "device calls for a handed-over missing path: $(tr '\n' ' ' <"$FT9SIM_LOG")"
  cmp -s "$FT9SIM_FLASH" "$work/pattern.bin" || fail "the flash changed after the hand-off"
fi

new_row gone-folder
make_image "$work/projA/rel.hex" "$work/rel.bin" 23
start_bg "$work/projA"
first=$started
if ! wait_window "$main_title" 15; then
  fail "the first instance shows no window"
else
  mkdir "$work/gone"
  (cd "$work/gone" && rmdir "$work/gone" && exec "$bin/haldrix" -F rel.hex -w) >>"$log" 2>&1 &
  gone=$!
  pids+=("$gone")
  if ! wait_window "$box_title" 15; then
    fail "the start from the removed folder showed no box"
  else
    keep_screenshot gone-folder
    xdotool windowfocus --sync "$window" key Return
  fi
  wait_end "$gone" 15
  [ "$status" = 0 ] || fail "the start from the removed folder ended with '${status:-still running}'"
  grep -q "cannot resolve rel.hex: the current folder no longer exists" "$log" ||
    fail "the start from the removed folder did not say why: $(cat "$log")"
  quit_instance "$work/projA"
  [ "$(calls FT9_LoadBinArray)" = 0 ] || fail "the running instance wrote a file"
  cmp -s "$FT9SIM_FLASH" "$work/pattern.bin" || fail "the flash changed"
fi

if [ "$failures" -gt 0 ]; then
  echo "e2e-cmdline: $failures failure(s)" >&2
  exit 1
fi
echo "e2e-cmdline: passed"

#!/usr/bin/env bash
# End to end: how the real programs start and save, as a user, an IDE or a shell starts them.
# Each row has its own runtime folder and settings:
#   kept-gate        another process keeps the block's gate file locked: the first start
#                    goes on within about two seconds (its window appears, the reason is on
#                    standard error), and a later -q start still reaches it and ends
#   kept-text-lock   another process keeps the block's text lock while an instance runs: a
#                    later -w start ends within three seconds with the reason on standard
#                    error, and nothing is written
#   cut-block        another process cuts the block file short while hand-offs arrive: each
#                    is refused, the window never ends with SIGBUS, a later -q closes it
#   planted-library  LD_LIBRARY_PATH=/x: and a libFT9DebugLib.so in the current folder whose
#                    constructor leaves a marker: never loaded (the same library in an
#                    absolute folder of LD_LIBRARY_PATH is, which shows the marker works)
#   foreign-folder   the private folder belongs to another user: an error box says so
#                    (screenshot artifacts/private-folder-box.png), and OK ends the start
#   long-folder      a runtime folder too long for a socket: an error box says so
#   save-flushes     haldrix-cli convert: the new file is flushed before the rename and its
#                    folder after it (strace), and a link to a device node is refused; the
#                    simulator's flash file (haldrix-cli write) is stored the same way
# Uses HALDRIX_BUILD (default build/release) and HALDRIX_XVFB_DISPLAY (a display number to
# use, else one is picked); needs Xvfb, xwininfo, xdotool, flock, cc and strace.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=e2e-startup
# shellcheck source=scripts/lib/e2e.sh
source "$root/scripts/lib/e2e.sh"
e2e_programs haldrix haldrix-cli libFT9DebugLib-simulated.so
e2e_begin Xvfb xwininfo xdotool flock cc strace

# ---- the display

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb
unset QT_QPA_PLATFORM FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID \
  LD_LIBRARY_PATH || true
mkdir -p "$root/artifacts"

main_title='^Haldrix Suite for FT900'
box_title='^Haldrix For FT90x$'
block='Haldrix for FT900 Mem'

# ---- helpers

# A fresh row: its own settings, runtime folder (with the private folder in it), flash and log.
new_row() {
  row=$1
  mkdir -p "$work/$row/run/haldrix"
  chmod 700 "$work/$row/run" "$work/$row/run/haldrix"
  export XDG_CONFIG_HOME=$work/$row/config XDG_STATE_HOME=$work/$row/state XDG_RUNTIME_DIR=$work/$row/run
  export FT9SIM_FLASH=$work/$row/flash.bin FT9SIM_LOG=$work/$row/calls.log
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts the window program in the background with the given arguments; its pid in $started.
start_bg() {
  "$bin/haldrix" "$@" >>"$work/$row/first.log" 2>&1 &
  started=$!
  pids+=("$started")
}

# Holds an exclusive lock on file $1 from another process until the row kills $holder.
hold_lock() {
  # The holder is the sleeping process itself, so that killing it frees the lock.
  (
    exec 9>>"$1"
    flock -x 9
    exec sleep 600
  ) &
  holder=$!
  pids+=("$holder")
  for _ in $(seq 50); do
    flock -n -x "$1" true 2>/dev/null || return 0
    sleep 0.05
  done
  fail "the lock of $1 could not be taken"
}

# A later start, timed: its standard error in $work/$row/later.log, its time in $elapsed ms.
later_start() {
  local begin
  begin=$(now_ms)
  status=0
  timeout 20 "$bin/haldrix" "$@" >"$work/$row/later.log" 2>&1 || status=$?
  elapsed=$(($(now_ms) - begin))
}

# ---- rows

new_row kept-gate
hold_lock "$XDG_RUNTIME_DIR/haldrix/${block}_SMGate"
begin=$(now_ms)
start_bg
if ! wait_window "$main_title" 20; then
  fail "the first start did not go on to its window"
else
  waited=$(($(now_ms) - begin))
  grep -q "_SMGate for more than 2 s.*going on without it" "$work/$row/first.log" ||
    fail "no reason on standard error: $(cat "$work/$row/first.log")"
  first=$started
  later_start -q
  [ "$status" = 0 ] || fail "the later -q start ended with $status"
  wait_end "$first" 10
  [ "$status" = 0 ] || fail "the later -q did not close the first instance (status '${status:-running}')"
  echo "e2e-startup: $row: window after $waited ms, later start ended after $elapsed ms"
fi
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true

new_row kept-text-lock
printf ':10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n' >"$work/$row/fw.hex"
start_bg
first=$started
if ! wait_window "$main_title" 20; then
  fail "the first start did not show its window"
else
  hold_lock "$XDG_RUNTIME_DIR/haldrix/${block}_SMMutex"
  later_start -w "F$work/$row/fw.hex"
  [ "$status" = 0 ] || fail "the later start ended with $status"
  grep -q "_SMMutex for more than 2 s" "$work/$row/later.log" &&
    grep -q "not handed over" "$work/$row/later.log" ||
    fail "no reason on standard error: $(cat "$work/$row/later.log")"
  echo "e2e-startup: $row: later start ended after $elapsed ms"
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  later_start -q
  wait_end "$first" 10
  [ "$status" = 0 ] || fail "the first instance did not close (status '${status:-running}')"
  # The first instance has ended: it never wrote the file that was not handed over.
  grep -q FT9_LoadBinArray "$FT9SIM_LOG" 2>/dev/null && fail "the running instance wrote"
fi

new_row cut-block
# Another process of the user cuts the block file short and grows it again, over and over,
# while later starts hand their command lines over: each such hand-off is refused, the window
# never ends with SIGBUS, and once the file is whole again a later -q closes it with 0.
start_bg
first=$started
if ! wait_window "$main_title" 20; then
  fail "the first start did not show its window"
else
  file="$XDG_RUNTIME_DIR/haldrix/$block"
  (while :; do truncate -s 0 "$file"; truncate -s 4096 "$file"; done) 2>/dev/null &
  cutter=$!
  pids+=("$cutter")
  for _ in $(seq 20); do
    later_start -tx
    [ "$status" = 0 ] || fail "a later start ended with $status"
    cat "$work/$row/later.log" >>"$work/$row/later-all.log"
  done
  kill "$cutter" 2>/dev/null || true
  wait "$cutter" 2>/dev/null || true
  kill -0 "$first" 2>/dev/null || {
    wait_end "$first" 1
    fail "the window ended while the block was cut (status '$status')"
  }
  truncate -s 4096 "$file"
  later_start -q
  wait_end "$first" 10
  [ "$status" = 0 ] || fail "the first instance did not close with 0 (status '${status:-running}')"
  echo "e2e-startup: $row: $(grep -c "cut short" "$work/$row/later-all.log") of 20 later starts found the block cut short"
fi

new_row planted-library
# The program alone in a folder, so that nothing is found beside it; the planted library in
# the folder the user starts it from.
mkdir -p "$work/$row/app" "$work/$row/cwd"
cp "$bin/haldrix" "$work/$row/app/haldrix"
cat >"$work/$row/planted.c" <<EOF
#include <stdio.h>
__attribute__((constructor)) static void planted(void) {
    FILE *f = fopen("$work/$row/marker", "w");
    if (f) { fputs("loaded\n", f); fclose(f); }
}
EOF
cc -shared -fPIC -o "$work/$row/cwd/libFT9DebugLib.so" "$work/$row/planted.c"
for path_list in "/x:" ":" "." "/x::." "relative/dir:/x"; do
  (cd "$work/$row/cwd" && LD_LIBRARY_PATH=$path_list "$work/$row/app/haldrix" >>"$work/$row/first.log" 2>&1) &
  started=$!
  pids+=("$started")
  if wait_window "$box_title" 20; then
    [ "$path_list" = "/x:" ] && import -window "$window" "$root/artifacts/library-not-found-box.png"
    xdotool windowfocus --sync "$window" key Return
  else
    fail "LD_LIBRARY_PATH='$path_list': no box that the library was not found"
  fi
  wait_end "$started" 10
  [ "$status" = 0 ] || fail "LD_LIBRARY_PATH='$path_list': status '${status:-running}'"
  [ -e "$work/$row/marker" ] && fail "LD_LIBRARY_PATH='$path_list': the library in the current folder was loaded"
  rm -f "$work/$row/marker"
done
# The control: the same file in an absolute folder of LD_LIBRARY_PATH is loaded (and refused
# for its missing entry points).
(cd / && LD_LIBRARY_PATH=/x:$work/$row/cwd "$work/$row/app/haldrix" >>"$work/$row/first.log" 2>&1) &
started=$!
pids+=("$started")
wait_window "$box_title" 20 && xdotool windowfocus --sync "$window" key Return
wait_end "$started" 10
[ -e "$work/$row/marker" ] || fail "the library in an absolute folder of LD_LIBRARY_PATH was not loaded"

new_row foreign-folder
chown 65534:65534 "$XDG_RUNTIME_DIR/haldrix"
start_bg -w
if ! wait_window "$box_title" 20; then
  fail "no error box"
else
  # The screenshot once the box has painted its text (more than a handful of colours).
  for _ in $(seq 100); do
    import -window "$window" "$root/artifacts/private-folder-box.png"
    [ "$(convert "$root/artifacts/private-folder-box.png" -format %k info:)" -gt 8 ] && break
    sleep 0.1
  done
  xdotool windowfocus --sync "$window" key Return
  wait_end "$started" 10
  [ "$status" = 0 ] || fail "status '${status:-running}' after OK"
  grep -q "belongs to another user" "$work/$row/first.log" || fail "no reason on standard error"
  wait_window "$main_title" 1 && fail "a main window was opened"
fi

new_row long-folder
long=$work/$row/$(printf 'r%.0s' $(seq 120))
mkdir -p "$long" && chmod 700 "$long"
export XDG_RUNTIME_DIR=$long
start_bg
if ! wait_window "$box_title" 20; then
  fail "no error box"
else
  title_text=$(xdotool getwindowname "$window")
  xdotool windowfocus --sync "$window" key Return
  wait_end "$started" 10
  [ "$status" = 0 ] || fail "status '${status:-running}' after OK ($title_text)"
  grep -q "too long for a socket" "$work/$row/first.log" || fail "no reason on standard error"
fi

new_row save-flushes
printf ':10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n' >"$work/$row/in.hex"
mkdir -p "$work/$row/out"
strace -f -qq -y -e trace=fsync,fdatasync,rename,renameat,renameat2 -o "$work/$row/trace" \
  "$bin/haldrix-cli" convert "$work/$row/in.hex" "$work/$row/out/OUT.BIN" >/dev/null 2>&1 ||
  fail "convert failed"
[ "$(stat -c %s "$work/$row/out/OUT.BIN" 2>/dev/null)" = 262144 ] || fail "no 256 KiB image"
# fsync of the temporary file, the rename onto OUT.BIN, then fsync of the folder.
order=$(grep -E 'fsync|rename' "$work/$row/trace" | sed -E 's/^[0-9]+ +//' |
  sed -E -n "s#^fsync\([0-9]+<$work/$row/out/\.OUT\.BIN\.[0-9]+\.tmp>\).*#file#p;
             s#^rename(at2?)?\(.*OUT\.BIN\"?.*= 0\$#rename#p;
             s#^fsync\([0-9]+<$work/$row/out>\).*#folder#p" | tr '\n' ' ')
[ "$order" = "file rename folder " ] || fail "flushes and rename in the order '$order': $(cat "$work/$row/trace")"
# A link to a device node (a null device of the test's own) is refused, and the node stays.
if mknod "$work/$row/null" c 1 3 2>/dev/null; then
  ln -s "$work/$row/null" "$work/$row/out/DEV.BIN"
  "$bin/haldrix-cli" convert "$work/$row/in.hex" "$work/$row/out/DEV.BIN" >"$work/$row/dev.log" 2>&1 &&
    fail "the save through a link to a device succeeded"
  grep -q "not a regular file" "$work/$row/dev.log" || fail "no reason: $(cat "$work/$row/dev.log")"
  [ -c "$work/$row/null" ] || fail "the device node was replaced"
  # The simulator's flash file goes through the same writer.
  ln -s "$work/$row/null" "$work/$row/flash-link"
  FT9SIM_FLASH=$work/$row/flash-link "$bin/haldrix-cli" write "$work/$row/in.hex" >"$work/$row/sim.log" 2>&1 &&
    fail "the simulator wrote its flash through a link to a device"
  [ -c "$work/$row/null" ] || fail "the simulator replaced the device node"
fi
# The simulator flushes its flash file as a save does.
mkdir -p "$work/$row/sim"
FT9SIM_FLASH=$work/$row/sim/flash.bin strace -f -qq -y -e trace=fsync,rename,renameat,renameat2 \
  -o "$work/$row/sim-trace" "$bin/haldrix-cli" write "$work/$row/in.hex" >/dev/null 2>&1 ||
  fail "the simulated write failed"
order=$(grep -E 'fsync|rename' "$work/$row/sim-trace" | sed -E 's/^[0-9]+ +//' |
  sed -E -n "s#^fsync\([0-9]+<$work/$row/sim/\.flash\.bin\.[0-9]+\.tmp>\).*#file#p;
             s#^rename(at2?)?\(.*flash\.bin\"?.*= 0\$#rename#p;
             s#^fsync\([0-9]+<$work/$row/sim>\).*#folder#p" | tr '\n' ' ')
[[ "$order" =~ ^(file\ rename\ folder\ )+$ ]] || fail "the simulator's flash file: '$order'"

if [ "$failures" -ne 0 ]; then
  echo "e2e-startup: $failures failure(s)" >&2
  exit 1
fi
echo "e2e-startup: all rows passed"

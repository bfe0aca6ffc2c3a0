#!/usr/bin/env bash
# End to end: the real window program under Xvfb on the simulated target, with real pointer
# clicks and key presses through the X server. Each write is held by the simulator
# (FT9SIM_HOLD) until the script has done what it does during the write, so every check
# waits for an event (a line of the call log, the settings file, the window's pixels, the
# program's end) and none depends on how long anything takes.
#   busy-input   a double-click on Write starts one write; while it runs, clicks on Erase
#                and Write and Alt+E and Alt+W are given: nothing of it runs, before or after
#                the write (the simulator's call log holds one write and no erase), and the
#                flash holds the file. Meanwhile the progress bar moves and the window
#                repaints itself when it is unmapped and mapped again.
#   flood        30,000 hand-offs arrive while a job's write runs and again while the
#                window is idle: no further write runs, and afterwards the window still
#                answers a click and closes on a later start's Q with status 0.
# Keeps artifacts/busy-write.png, the window during the write. Uses HALDRIX_BUILD (default
# build/release) and HALDRIX_XVFB_DISPLAY (a display number; default: a free one).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=e2e-busy-input
# shellcheck source=scripts/lib/e2e.sh
source "$root/scripts/lib/e2e.sh"
e2e_programs haldrix haldrix-instance-probe libFT9DebugLib-simulated.so
probe=$bin/haldrix-instance-probe
e2e_begin Xvfb xwininfo xdotool import compare
row=start

# ---- the display

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb
unset QT_QPA_PLATFORM FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID || true

# ---- the program's surroundings: private settings, runtime folder, flash and call log

private_target
export FT9SIM_KIBPS=0 FT9SIM_HOLD=$work/hold

# firmware.hex: 256 bytes (i*7+3) mod 256 at address 0; expected.bin the flash it gives.
hex=$work/firmware.hex
expected=$work/expected.bin
# shellcheck source=scripts/lib/firmware.sh
source "$root/scripts/lib/firmware.sh"
make_test_firmware "$hex" "$expected"
head -c $((262144 - 256)) /dev/zero | tr '\0' '\377' >>"$expected"

calls() { # calls NAME: how many calls of that entry point the simulator logged
  grep -c "^FT9_$1\b" "$FT9SIM_LOG" 2>/dev/null || true
}
at_least() { [ "$(calls "$1")" -ge "$2" ]; }
held() { # held N: the simulator has held a write back N times
  [ "$(grep -c "^hold " "$FT9SIM_LOG" 2>/dev/null || true)" -ge "$1" ]
}
hold_writes() { echo 0x20000 >"$FT9SIM_HOLD"; } # writes stop at half the flash
release_writes() { rm -f "$FT9SIM_HOLD"; }
results() { # results N: the window has shown N operation results (it is idle again after each)
  [ "$(grep -c "^Wrote \|^Detected \|failed" "$work/status.log" 2>/dev/null || true)" -ge "$1" ]
}

# ---- start: the window loads the file

# The window logs each text of its status line (results, "buffer: " lines) for the checks.
log=$work/first.log HALDRIX_TEST_STATUS_LOG=$work/status.log start_bg "F$hex"
app_pid=$started
window=""
find_window() {
  window=$(xdotool search --onlyvisible --name "Haldrix Suite for FT900" 2>/dev/null | head -1 || true)
  [ -n "$window" ]
}
wait_until 20 find_window || {
  fail "the main window did not appear"
  exit 1
}
# The start-up job's load stores the file as the most recent one.
wait_until 20 grep -rqs "firmware.hex" "$XDG_CONFIG_HOME" || fail "the start-up job did not load the file"
eval "$(xdotool getwindowgeometry --shell "$window")"
# The button column's top: the column of 352 and the status line of 58 (four lines on the
# simulated target) end the window; above the column the menu bar and the simulated target's band.
menu=$((HEIGHT - 352 - 58))
# Button centres in the window (the button panel starts 4 pixels left of the client area).
write_x=$((X + 117)) write_y=$((Y + menu + 78))
erase_x=$((X + 45)) erase_y=$((Y + menu + 78))
detect_x=$((X + 81)) detect_y=$((Y + menu + 46))
shot() { # shot FILE: the window as it is on the screen
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}
gauge_crop="141x17+10+$((menu + 308))"
upper_crop="${WIDTH}x$((menu + 290))+0+0"

# ---- busy-input
row=busy-input

gauge_differs() { # gauge_differs A B: the progress bar differs between two shots
  local pixels
  pixels=$(compare -metric AE -extract "$gauge_crop" "$1" "$2" null: 2>&1 || true)
  [ "${pixels%% *}" != 0 ]
}
upper_equal() { # upper_equal A B: the window above the progress bar is the same in two shots
  local pixels
  pixels=$(compare -metric AE -extract "$upper_crop" "$1" "$2" null: 2>&1 || true)
  [ "${pixels%% *}" = 0 ]
}
bar_moved() { shot "$work/busy1.png" && gauge_differs "$work/idle.png" "$work/busy1.png"; }
repainted() { shot "$work/busy3.png" && upper_equal "$work/busy2.png" "$work/busy3.png"; }

hold_writes
xdotool windowfocus --sync "$window"
shot "$work/idle.png"
xdotool mousemove --sync "$write_x" "$write_y" click --repeat 2 --delay 120 1
wait_until 20 held 1 || fail "the write did not start"
# The bar shows the half that the held write reported while the library call still runs.
wait_until 20 bar_moved || fail "the progress bar did not move during the write"
xdotool mousemove --sync "$erase_x" "$erase_y" click 1
xdotool key alt+e
xdotool mousemove --sync "$write_x" "$write_y" click 1
xdotool key alt+w
shot "$work/busy2.png"
mkdir -p "$root/artifacts"
cp "$work/busy2.png" "$root/artifacts/busy-write.png"
echo "e2e-busy-input: screenshot in artifacts/busy-write.png"
# Unmapped and mapped again while the write runs: the window paints itself anew. The X
# server hands the window its input and then the exposure in that order, so once it has
# repainted it has also taken (and dropped) the clicks and keys above.
xdotool windowunmap --sync "$window"
xdotool windowmap --sync "$window"
wait_until 20 repainted || fail "the window was not repainted after mapping"
[ "$(calls LoadBinArray)" = 0 ] || fail "the write ended before the checks"
release_writes
wait_until 20 results 1 || fail "the write did not end"
# Detect MCU comes after all input given during the write: anything that input had started
# would run before it.
xdotool mousemove --sync "$detect_x" "$detect_y" click 1
wait_until 20 at_least CloseProg 2 || fail "Detect MCU after the write did not run"
[ "$(calls LoadBinArray)" = 1 ] || fail "$(calls LoadBinArray) writes ran, not one"
# (An erase logs its EraseChip only when it ends; its OpenProg comes at once.)
[ "$(calls OpenProg)" = 2 ] || fail "another operation started after the write"
[ "$(calls EraseChip)" = 0 ] || fail "an erase ran after the write"
cmp -s "$FT9SIM_FLASH" "$expected" || fail "the flash does not hold the file"
kill -0 "$app_pid" 2>/dev/null || fail "the window program ended"

# ---- flood
row=flood

flood() { # flood: 30,000 hand-off messages of another process, as fast as they go
  local started=$SECONDS
  HALDRIX_PROBE_MODE=post-only HALDRIX_PROBE_REPEAT=30000 HALDRIX_PROBE_LOG=$work/probe.log "$probe" &
  local probe_pid=$!
  pids+=("$probe_pid")
  wait "$probe_pid" || true
  forget "$probe_pid"
  # A sender waits only a moment for room in the window's queue, so on a busy machine a few
  # messages of the flood may find none; that is no failure, a probe that did not finish is.
  local outcome
  outcome=$(grep " outcome " "$work/probe.log" || true)
  [ -n "$outcome" ] || fail "the probe did not finish: $(tail -1 "$work/probe.log")"
  : >"$work/probe.log"
  echo "e2e-busy-input: 30,000 hand-offs sent in $((SECONDS - started)) s (${outcome##* outcome })"
}

# A later start hands over a write; while it runs (held), another later start hands over a
# job without device work (its text stays in the block), then the flood comes.
hold_writes
"$bin/haldrix" W
wait_until 20 held 2 || fail "the handed-over write did not start"
"$bin/haldrix" -PFT900
flood
release_writes
wait_until 20 results 3 || fail "the handed-over write did not end"
# And again while idle.
flood
kill -0 "$app_pid" 2>/dev/null || fail "the window program ended"

# The window still answers: a click on Detect MCU reads the chip, a later Q closes it.
chips=$(calls GetChipID)
xdotool mousemove --sync "$detect_x" "$detect_y" click 1
wait_until 20 at_least GetChipID $((chips + 1)) || fail "Detect MCU did not answer"
"$bin/haldrix" Q
wait_end "$app_pid" 20
case "$status" in
"") fail "the window did not close on Q" ;;
0) ;;
*) fail "exit status $status" ;;
esac
# The program has ended: whatever the input and the hand-offs could have started has run.
[ "$(calls LoadBinArray)" = 2 ] || fail "$(calls LoadBinArray) writes in all, not two"
[ "$(calls OpenProg)" = 4 ] || fail "$(calls OpenProg) operations in all, not two writes and two detects"
[ "$(calls EraseChip)" = 0 ] || fail "an erase ran"

if [ "$failures" -gt 0 ]; then
  echo "e2e-busy-input: $failures failure(s)" >&2
  exit 1
fi
echo "e2e-busy-input: passed"

#!/usr/bin/env bash
# End to end: what the real window program writes and says, under Xvfb on the simulated
# target, with keys from xdotool and close requests as a window manager sends them
# (WM_DELETE_WINDOW). The window's status lines are read from HALDRIX_TEST_STATUS_LOG.
#   empty-alt-w       nothing loaded, Alt+W, Enter (the default "No"): nothing is written
#   changed-on-disk   the loaded file is rebuilt, Alt+W, Enter (the default "Reload and
#                     write"): the flash holds the new build; the status line names the file
#                     and the CRC (screenshots of the question and of the window after the
#                     write are kept as artifacts/write-question.png and
#                     artifacts/main-window-after-write.png)
#   close-during-write  a close request during a slow write: the window says it closes when
#                     the write ends, the write completes, the program ends with 0
#   stuck-call        a write that does not end (1 KiB/s) and a second close request: the
#                     box says what runs; "End the program" (Alt+E) ends it at once with 0,
#                     and the next start comes up normally
#   questions-and-dialogs  Verify of a rebuilt file, Erase, Write after the dump window's
#                     Randomise, and Options and File Information above the dump window
#                     (under openbox; described at the row)
# Uses HALDRIX_BUILD (default build/release); needs Xvfb, xdotool and a C compiler with Xlib.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=e2e-write-guard
# shellcheck source=scripts/lib/e2e.sh
source "$root/scripts/lib/e2e.sh"
e2e_programs haldrix haldrix-cli libFT9DebugLib-simulated.so
e2e_begin Xvfb xwininfo xdotool xprop cc

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb
unset QT_QPA_PLATFORM FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID || true

# A close request as a window manager sends it (the close box): WM_DELETE_WINDOW.
cat >"$work/close-request.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    Display* d = XOpenDisplay(NULL);
    if (!d || argc < 2) return 1;
    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = (Window)strtoul(argv[1], NULL, 0);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
    XCloseDisplay(d);
    return 0;
}
EOF
cc -o "$work/close-request" "$work/close-request.c" -lX11

# firmware.hex and its bytes; the rebuild (every byte + 1) as new.bin, its HEX made by the cli.
# shellcheck source=scripts/lib/firmware.sh
source "$root/scripts/lib/firmware.sh"
hex=$work/firmware.hex
make_test_firmware "$hex" "$work/expected.bin"
python3 -c "import sys; d=open(sys.argv[1],'rb').read(); open(sys.argv[2],'wb').write(bytes((b+1)&255 for b in d))" \
  "$work/expected.bin" "$work/new.bin"
"$bin/haldrix-cli" convert "$work/new.bin" "$work/new.hex" >/dev/null

new_row() {
  row=$1
  private_target "$work/$row"
  export FT9SIM_KIBPS=0 HALDRIX_TEST_STATUS_LOG=$work/$row/status.log
  : >"$FT9SIM_LOG"
  : >"$HALDRIX_TEST_STATUS_LOG"
}
main_title='^Haldrix Suite for FT900'
box_title='^Haldrix For FT90x$'

# wait_status REGEX SECS: a status line matching REGEX (grep -E) was shown.
wait_status() {
  local tenths=$(($2 * 10))
  for _ in $(seq "$tenths"); do
    grep -Eq "$1" "$HALDRIX_TEST_STATUS_LOG" && return 0
    sleep 0.1
  done
  return 1
}
# wait_file_holds FILE TEXT SECS
wait_file_holds() {
  local tenths=$(($3 * 10))
  for _ in $(seq "$tenths"); do
    grep -qF "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
quit_instance() { # a later start's Q closes the idle instance
  "$bin/haldrix" Q >>"$work/$row/out.log" 2>&1 || true
  wait_end "$1" 20
  [ "$status" = 0 ] || fail "the instance did not end with 0 on Q (status '${status:-running}')"
}

# ---- empty-alt-w
new_row empty-alt-w
start_bg
app=$started
if wait_window "$main_title" 30; then
  main=$window
  xdotool windowfocus --sync "$main" key alt+w
  if wait_window "$box_title" 20; then
    xdotool windowfocus --sync "$window" key Return
    wait_status '^Write cancelled: nothing was written$' 20 || fail "no 'Write cancelled' status"
  else
    fail "Alt+W with nothing loaded asked nothing"
  fi
  [ "$(calls FT9_LoadBinArray)" = 0 ] || fail "the empty buffer was written"
  [ -e "$FT9SIM_FLASH" ] && cmp -s -n 16 "$FT9SIM_FLASH" /dev/zero && fail "the flash holds the empty buffer"
  quit_instance "$app"
else
  fail "no main window"
fi

# ---- changed-on-disk
new_row changed-on-disk
cp "$hex" "$work/$row/firmware.hex"
file=$work/$row/firmware.hex
start_bg "F$file"
app=$started
if wait_window "$main_title" 30 && wait_file_holds "$(find "$XDG_CONFIG_HOME" -name '*.conf' | head -1)" firmware.hex 20; then
  main=$window
  cp "$work/new.hex" "$file"
  touch -d "now + 5 seconds" "$file" # a rebuild
  xdotool windowfocus --sync "$main" key alt+w
  if wait_window "$box_title" 20; then
    if command -v import >/dev/null; then
      mkdir -p "$root/artifacts"
      import -window "$window" "$root/artifacts/write-question.png"
    fi
    xdotool windowfocus --sync "$window" key Return
  else
    fail "Alt+W of a changed file asked nothing"
  fi
  if wait_status '^Wrote firmware\.hex \(262144 bytes\), CRC 0x[0-9A-F]{4} verified, [0-9.]+ s \(simulated target\)$' 30; then
    echo "$suite: $row: $(tail -1 "$HALDRIX_TEST_STATUS_LOG")"
    cmp -s -n 256 "$FT9SIM_FLASH" "$work/new.bin" || fail "the flash does not hold the new build"
    crc=$(grep -o 'CRC 0x[0-9A-F]*' "$HALDRIX_TEST_STATUS_LOG" | tail -1)
    grep -q "FT9_GetFlashCRC" "$FT9SIM_LOG" || fail "no CRC read"
    if command -v import >/dev/null; then
      mkdir -p "$root/artifacts"
      sleep 0.3 # the last repaint of the status line
      import -window "$main" "$root/artifacts/main-window-after-write.png"
      echo "$suite: $row: screenshot in artifacts/main-window-after-write.png ($crc)"
    fi
  else
    fail "no 'Wrote firmware.hex ... CRC ... verified' status: $(tail -3 "$HALDRIX_TEST_STATUS_LOG")"
  fi
  quit_instance "$app"
else
  fail "the file was not loaded"
fi

# ---- close-during-write: 256 KiB at 32 KiB/s, about eight seconds
new_row close-during-write
export FT9SIM_KIBPS=32
start_bg "F$hex" W
app=$started
if wait_window "$main_title" 30 && wait_status '^Writing firmware\.hex: [0-9]+ %' 30; then
  "$work/close-request" "$window"
  wait_status 'The window closes when it ends\.$' 20 || fail "the close request was not remembered"
  wait_end "$app" 60
  [ "$status" = 0 ] || fail "the program did not end with 0 after the write (status '${status:-running}')"
  grep -q "FT9_CloseProg" "$FT9SIM_LOG" || fail "the write did not complete"
  cmp -s -n 256 "$FT9SIM_FLASH" "$work/expected.bin" || fail "the flash does not hold the file"
  grep -Eq '^Wrote firmware\.hex' "$HALDRIX_TEST_STATUS_LOG" || fail "no result before the close"
else
  fail "the write did not start"
fi

# ---- stuck-call: 256 KiB at 1 KiB/s does not end within the test
new_row stuck-call
export FT9SIM_KIBPS=1
start_bg "F$hex" W
app=$started
if wait_window "$main_title" 30 && wait_status '^Writing firmware\.hex: [0-9]+ %' 30; then
  main=$window
  "$work/close-request" "$main"
  wait_status 'The window closes when it ends\.$' 20 || fail "the first close request was not remembered"
  "$work/close-request" "$main"
  if wait_window "$box_title" 20; then
    xdotool windowfocus --sync "$window" key alt+e
    wait_end "$app" 20
    [ "$status" = 0 ] || fail "End the program: status '${status:-still running}'"
  else
    fail "a second close request offered nothing"
  fi
  [ "$(calls FT9_LoadBinArray)" = 0 ] || fail "the stuck write was logged as done"
  # The next start comes up and works.
  export FT9SIM_KIBPS=0
  : >"$HALDRIX_TEST_STATUS_LOG"
  start_bg
  app=$started
  wait_window "$main_title" 30 || fail "no window after the program was ended"
  quit_instance "$app"
else
  fail "the write did not start"
fi

# ---- questions-and-dialogs: under openbox, which keeps the dump window above the others.
# A job writes the file (teaching the library's CRC); the file is rebuilt; Alt+F V (Verify)
# asks and Enter ("Reload and verify") says the flash differs, naming the file and its load
# time. A click on Erase asks and Enter (No) erases nothing. CODE opens the dump window and
# its Randomise changes the buffer; Alt+W asks and Enter (No) writes nothing. With the dump
# window open, Options (a later start's O) and File Information (Alt+F I) stack above it.
# Screenshots: artifacts/verify-question.png, artifacts/dump-write-question.png,
# artifacts/options-above-dump.png, artifacts/main-window-simulated.png (the band).
new_row questions-and-dialogs
if command -v openbox >/dev/null; then
  openbox >"$work/$row/openbox.log" 2>&1 &
  pids+=("$!")
  wm_runs() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_until 10 wm_runs || fail "openbox did not start"
  cp "$hex" "$work/$row/firmware.hex"
  file=$work/$row/firmware.hex
  start_bg "F$file" W
  app=$started
  # on_top_of A B: window A is above window B in the window manager's stacking order.
  on_top_of() {
    local list
    list=$(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | tr ' ' '\n' | grep '^0x' | sed 's/^0x0*//')
    local a b
    a=$(grep -n "^$(printf '%x' "$1")$" <<<"$list" | cut -d: -f1)
    b=$(grep -n "^$(printf '%x' "$2")$" <<<"$list" | cut -d: -f1)
    [ -n "$a" ] && [ -n "$b" ] && [ "$a" -gt "$b" ]
  }
  # geometry WINDOW: X, Y, WIDTH, HEIGHT of its client area on the screen (xdotool's place
  # is off by the frame under a reparenting window manager).
  geometry() {
    local info
    info=$(xwininfo -id "$1")
    X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    WIDTH=$(awk '/Width:/ {print $2}' <<<"$info")
    HEIGHT=$(awk '/Height:/ {print $2}' <<<"$info")
  }
  shot() {
    command -v import >/dev/null || return 0
    mkdir -p "$root/artifacts" && import -window root "$root/artifacts/$1"
  }
  if wait_window "$main_title" 30 && wait_status '^Wrote firmware\.hex' 30; then
    main=$window
    geometry "$main"
    top=$((Y + HEIGHT - 352 - 58)) # the button column (below the menu bar and the band)
    echo "$suite: $row: main window at $X,$Y ${WIDTH}x$HEIGHT, column at $top"
    cp "$work/new.hex" "$file"
    touch -d "now + 5 seconds" "$file" # a rebuild
    xdotool windowfocus --sync "$main" key alt+f v
    if wait_window "$box_title" 20; then
      shot verify-question.png
      xdotool windowfocus --sync "$window" key Return
      wait_status '^Flash differs from firmware\.hex as loaded at [0-9]{2}:[0-9]{2} ' 20 ||
        fail "Reload and verify did not say the flash differs: $(tail -1 "$HALDRIX_TEST_STATUS_LOG")"
    else
      fail "Verify of a rebuilt file asked nothing"
    fi
    xdotool mousemove --sync $((X + 45)) $((top + 78)) click 1 # Erase
    if wait_window "$box_title" 20; then
      xdotool windowfocus --sync "$window" key Return
      wait_status '^Erase cancelled: the flash was not changed$' 20 || fail "no 'Erase cancelled' status"
    else
      fail "Erase asked nothing"
    fi
    [ "$(calls FT9_EraseChip)" = 0 ] || fail "the default answer erased the chip"
    xdotool mousemove --sync $((X + 81)) $((top + 272)) click 1 # CODE
    if wait_window '^Program Memory Dump' 20; then
      dump=$window
      geometry "$dump"
      xdotool mousemove --sync $((X + WIDTH - 48)) $((Y + 15)) click 1 # Randomise
      wait_status '^buffer: changed in the dump window$' 20 || fail "Randomise did not change the buffer"
      xdotool windowfocus --sync "$main" key alt+w
      if wait_window "$box_title" 20; then
        on_top_of "$window" "$dump" || fail "the write question is under the dump window"
        shot dump-write-question.png
        xdotool windowfocus --sync "$window" key Return
        wait_status '^Write cancelled: nothing was written$' 20 || fail "no 'Write cancelled' after Randomise"
      else
        fail "Write after Randomise asked nothing"
      fi
      [ "$(calls FT9_LoadBinArray)" = 1 ] || fail "the randomised buffer was written"
      "$bin/haldrix" O >>"$work/$row/out.log" 2>&1
      if wait_window '^Options$' 20; then
        on_top_of "$window" "$dump" || fail "Options opened under the dump window"
        shot options-above-dump.png
        xdotool windowfocus --sync "$window" key Escape
      else
        fail "no Options dialog"
      fi
      wait_until 10 sh -c "! xdotool search --onlyvisible --name '^Options\$' >/dev/null" || fail "Options stayed open"
      xdotool windowfocus --sync "$main" key alt+f i
      if wait_window '^File Information$' 20; then
        on_top_of "$window" "$dump" || fail "File Information opened under the dump window"
        xdotool windowfocus --sync "$window" key Escape
      else
        fail "no File Information dialog"
      fi
    else
      fail "CODE opened no dump window"
    fi
    command -v import >/dev/null && import -window "$main" "$root/artifacts/main-window-simulated.png"
    quit_instance "$app"
  else
    fail "the job did not write"
  fi
else
  echo "$suite: $row: skipped (no openbox; scripts/install-deps.sh installs it)"
fi

if [ "$failures" -gt 0 ]; then
  echo "$suite: $failures failures" >&2
  exit 1
fi
echo "$suite: passed"

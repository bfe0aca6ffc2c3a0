#!/usr/bin/env bash
# End to end: the real window program under Xvfb on the simulated target. It is started
# as an IDE starts it (F<file> W), loads a HEX file, writes it with a moving progress bar,
# and is closed by a second start (Q) through the single-instance hand-off. Checks the
# simulator's flash, the exit statuses and the stored recent file; keeps a screenshot of
# the window as artifacts/main-window.png. A later start then writes a file with a long
# name, which the status line shortens in its middle (artifacts/main-window-long-name.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=e2e-window
# shellcheck source=scripts/lib/e2e.sh
source "$root/scripts/lib/e2e.sh"
e2e_programs haldrix libFT9DebugLib-simulated.so
e2e_begin Xvfb xwininfo xdotool
row=write-and-close
mkdir -p "$work/$row"
private_target
export FT9SIM_KIBPS=256 HALDRIX_TEST_STATUS_LOG=$work/$row/status.log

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

start_bg "F$hex" W
app_pid=$started

# The write takes about a second at 256 KiB/s; the flash file is replaced when it ends.
flash_holds_file() { [ -e "$FT9SIM_FLASH" ] && cmp -s -n 256 "$FT9SIM_FLASH" "$expected"; }
wait_until 10 flash_holds_file ||
  { fail "the simulator's flash does not hold the file"; exit 1; }
[ "$(stat -c %s "$FT9SIM_FLASH")" = 262144 ] || fail "flash size"
# The rest of the flash is the erased buffer that the load left: 0xFF.
[ -z "$(tail -c +257 "$FT9SIM_FLASH" | tr -d '\377' | head -c 1)" ] || fail "flash beyond the file is not 0xFF"
# The reset and the CRC comparison follow; the window says the result when the write has ended.
wait_until 10 grep -qs "^Wrote firmware.hex" "$HALDRIX_TEST_STATUS_LOG" ||
  { fail "no result of the write: $(tail -1 "$HALDRIX_TEST_STATUS_LOG" 2>/dev/null)"; exit 1; }
grep -qs "^FT9_CloseProg" "$FT9SIM_LOG" || fail "the programmer was not closed"

mkdir -p "$root/artifacts"
if command -v import >/dev/null; then
  import -window root -crop 170x480+0+0 +repage "$root/artifacts/main-window.png"
  echo "e2e-window: screenshot in artifacts/main-window.png"
fi

# A later start writes a file with a long name: the status line shortens the name in its
# middle, and "verified" and the time still show (artifacts/main-window-long-name.png).
long=$work/firmware-for-the-production-line-board-rev-c-final-build.hex
cp "$hex" "$long"
"$bin/haldrix" "F$long" W >"$work/$row/long.log" 2>&1
if wait_until 10 grep -qs "^Wrote firmware-for-the-production" "$HALDRIX_TEST_STATUS_LOG"; then
  shown=$(grep '^shown: Wrote ' "$HALDRIX_TEST_STATUS_LOG" | tail -1)
  echo "e2e-window: long name: $shown"
  grep -Eq '^shown: Wrote firm.*build\.hex \(262144 bytes\), CRC 0x[0-9A-F]{4} verified, [0-9.]+ s' <<<"$shown" ||
    fail "the long name was not shortened in its middle: '$shown'"
  if command -v import >/dev/null; then
    import -window root -crop 170x480+0+0 +repage "$root/artifacts/main-window-long-name.png"
  fi
else
  fail "no result of the long name's write: $(tail -1 "$HALDRIX_TEST_STATUS_LOG" 2>/dev/null)"
fi

# A second start with Q hands its command line over and ends; the first one closes.
"$bin/haldrix" Q >"$work/$row/second.log" 2>&1
wait_end "$app_pid" 10
case "$status" in
"") fail "the first instance did not close after the hand-off" ;;
0) ;;
*) fail "exit status $status" ;;
esac

settings=$(find "$XDG_CONFIG_HOME" -name '*.conf' | head -1)
grep -q "firmware.hex" "$settings" || fail "the recent file was not stored"

# A dark desktop (GTK's dark Adwaita through Qt's GTK platform theme): the Default style
# follows it in the main window and in Options (a later start's O); the screenshot is kept
# as artifacts/dark-desktop.png.
row=dark-desktop
mkdir -p "$work/$row"
private_target "$work/$row"
if compgen -G "/usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so" >/dev/null && command -v convert >/dev/null; then
  QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark start_bg
  app_pid=$started
  if wait_window '^Haldrix Suite for FT900' 10; then
    main=$window
    QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark "$bin/haldrix" O >"$work/$row/second.log" 2>&1
    if wait_window '^Options$' 10; then
      import -window root "$work/$row/shot.png"
      cp "$work/$row/shot.png" "$root/artifacts/dark-desktop.png"
      # lightness WINDOW X Y: the grey level (0..255) of a pixel of the window
      lightness() {
        local info x y
        info=$(xwininfo -id "$1")
        x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
        y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
        convert "$work/$row/shot.png" -colorspace Gray -format "%[fx:int(255*p{$((x + $2)),$((y + $3))})]" info:
      }
      main_grey=$(lightness "$main" 3 150)
      options_grey=$(lightness "$window" 3 3)
      echo "e2e-window: $row: grey levels: main window $main_grey, Options $options_grey"
      [ "$main_grey" -lt 100 ] || fail "the main window stayed light on a dark desktop ($main_grey)"
      [ "$options_grey" -lt 100 ] || fail "Options stayed light on a dark desktop ($options_grey)"
      xdotool windowfocus --sync "$window" key Escape 2>/dev/null || true
    else
      fail "no Options dialog"
    fi
  else
    fail "no main window on the dark desktop"
  fi
  "$bin/haldrix" Q >>"$work/$row/second.log" 2>&1
  wait_end "$app_pid" 10
  [ "$status" = 0 ] || fail "the dark desktop's instance did not end with 0 (status '${status:-running}')"
else
  echo "e2e-window: $row: skipped (no Qt GTK platform theme or ImageMagick; scripts/install-deps.sh installs them)"
fi
if [ "$failures" -gt 0 ]; then
  echo "e2e-window: $failures failure(s)" >&2
  exit 1
fi
echo "e2e-window: passed"

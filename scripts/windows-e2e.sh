#!/usr/bin/env bash
# End to end: the Windows window program, haldrix.exe, under Wine. Run by
# scripts/windows-test.sh inside its virtual X display and Wine prefix (DISPLAY, WINEPREFIX
# and a running wineserver with the Wine desktop come from there); $1 is the build's bin/.
#
# The program starts from a folder of its own with the simulated FT9DebugLib-simulated.dll beside it,
# as a user installs it. Checks: the window shows " [SIMULATED TARGET]" (screenshot in
# artifacts/windows-main-window.png); -e -w F<file> -q writes the file into the simulated
# flash and exits 0; a later start with -e -q hands its line to an idle first instance
# through the named block and the registered broadcast and ends, and the first one erases
# and closes; the recent files land in the registry and a later start reads them back.
# Under Wine the window is drawn by Qt's FreeType font engine without a flag (the native one
# leaves out the capital I): its screenshot equals one taken with the engine asked for by hand.
# Prints the start-up time to a visible window beside a bare Qt window's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
title="Haldrix Suite for FT900 [SIMULATED TARGET]"
key='HKCU\Software\Tarvosyn\Haldrix Suite For FT90x\1.00'

fail() {
  echo "windows-e2e: $*" >&2
  exit 1
}

work=$(mktemp -d)
first_pid=""
cleanup() {
  [ -n "$first_pid" ] && kill "$first_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The installed program: its own folder, the library beside it, no other DLL.
app="$work/Haldrix For FT90x"
mkdir -p "$app"
cp "$bin/haldrix.exe" "$bin/FT9DebugLib-simulated.dll" "$bin/haldrix-window-probe.exe" "$app/"
cd "$app"
winpath() { winepath -w "$1" 2>/dev/null; }
# The probe prints milliseconds; a program it starts inherits its standard handles, so its
# output goes through a file, never a pipe that the started program would hold open.
probe() {
  wine "$app/haldrix-window-probe.exe" "$@" >"$work/probe.out" </dev/null || return 1
  tr -d '\r' <"$work/probe.out"
}
# Runs one command line exactly as written, as an IDE or a batch file starts the program
# (F"<path>" keeps its quotes), from a batch file; its status is the program's.
run_line() {
  printf '@%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$1" >"$work/run.bat"
  wine cmd /c "$(winpath "$work/run.bat")"
}
settings() { wine reg query "$key" 2>/dev/null | tr -d '\r'; }
wine reg delete "$key" /f >/dev/null 2>&1 || true
export FT9SIM_KIBPS=0
unset FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID FT9SIM_LOG || true

# The firmware: 256 bytes (i*7+3) mod 256 at address 0, as sixteen HEX records, in a
# folder whose name has a space.
mkdir -p "$work/fw dir"
hex="$work/fw dir/firmware.hex"
other="$work/fw dir/other.hex"
expected=$work/expected.bin
# shellcheck source=scripts/lib/firmware.sh
source "$root/scripts/lib/firmware.sh"
make_test_firmware "$hex" "$expected"
cp "$hex" "$other"

# 1. A start shows the window with the simulated target's caption; screenshot; it closes
#    on a later start's Q.
export FT9SIM_FLASH
FT9SIM_FLASH=$(winpath "$work/flash-idle.bin")
start_ms=$(probe "$title" 30000 haldrix.exe) || fail "no window \"$title\""
sleep 1 # the first paint
mkdir -p "$root/artifacts"
if command -v import >/dev/null; then
  import -window root -crop 170x400+0+0 +repage "$root/artifacts/windows-main-window.png"
  echo "windows-e2e: screenshot in artifacts/windows-main-window.png"
fi
close_window() {
  wine haldrix.exe -q || fail "a start with -q failed"
  for _ in $(seq 100); do
    probe "$title" 0 >/dev/null 2>&1 || break
    sleep 0.1
  done
  probe "$title" 0 >/dev/null 2>&1 && fail "the window did not close on a later start's -q"
  return 0
}
close_window

# 1b. Every letter shows under Wine without a flag: the captions ("HEX/BIN File", with its
#     capital I that Qt's own default font engine leaves out under Wine) look exactly as
#     with the FreeType engine asked for by hand; with Qt's default asked for ("windows"
#     without options), they do not.
if command -v import >/dev/null && command -v compare >/dev/null; then
  # shot NAME [PLATFORM]: a start (with -platform PLATFORM, which Qt reads before our own
  # choice; Wine does not pass QT_QPA_PLATFORM on), a screenshot of the window's column, a close.
  shot() {
    probe "$title" 30000 haldrix.exe ${2:+-platform "$2"} >/dev/null || fail "no window for the $1 screenshot"
    sleep 1 # the first paint
    import -window root -crop 170x400+0+0 +repage "$root/artifacts/windows-font-$1.png"
    close_window
  }
  shot default
  shot freetype "windows:fontengine=freetype"
  shot qt-default "windows"
  differing() { compare -metric AE "$root/artifacts/windows-font-$1.png" "$root/artifacts/windows-font-$2.png" null: 2>&1 || true; }
  same=$(differing default freetype)
  [ "$same" = 0 ] || fail "the window without a flag differs from the FreeType engine's in $same pixels (artifacts/windows-font-*.png)"
  qt_pixels=$(differing default qt-default)
  [ "$qt_pixels" != 0 ] || fail "Qt's default font engine draws the same pixels: the check cannot see the engine"
  echo "windows-e2e: the captions are drawn by the FreeType engine without a flag; Qt's default engine's differ in $qt_pixels pixels (artifacts/windows-font-*.png)"
else
  echo "windows-e2e: ImageMagick is missing, the font engine is not checked"
fi

# 2. -e -w F<file> -q: erase, write, quit; the flash holds the file byte for byte.
flash=$work/flash.bin
FT9SIM_FLASH=$(winpath "$flash")
run_line "haldrix.exe -e -w F\"$(winpath "$hex")\" -q" || fail "-e -w F<file> -q failed"
[ "$(stat -c %s "$flash")" = 262144 ] || fail "flash size after the write"
cmp -s -n 256 "$flash" "$expected" || fail "the simulator's flash does not hold the file"
[ -z "$(tail -c +257 "$flash" | tr -d '\377' | head -c 1)" ] || fail "flash beyond the file is not 0xFF"
echo "windows-e2e: -e -w F<file> -q wrote the file into the simulated flash"

# 3. The hand-off between two processes: the first idle (its simulated flash is flash-first),
#    the later start with -e -q and another simulated flash. The later start ends at once;
#    the first erases its own flash and closes; the later start's flash is never touched.
cp "$expected" "$work/flash-first.bin"
FT9SIM_FLASH=$(winpath "$work/flash-first.bin") wine haldrix.exe >"$work/first.log" 2>&1 &
first_pid=$!
probe "$title" 30000 >/dev/null || fail "the first instance shows no window"
FT9SIM_FLASH=$(winpath "$work/flash-later.bin")
later_start=$(date +%s%N)
wine haldrix.exe -e -q || fail "the later start failed"
later_ms=$((($(date +%s%N) - later_start) / 1000000))
for _ in $(seq 150); do
  kill -0 "$first_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$first_pid" 2>/dev/null && fail "the first instance did not close after the hand-off"
wait "$first_pid" || fail "the first instance ended with status $?"
first_pid=""
[ ! -e "$work/flash-later.bin" ] || fail "the later start programmed the target itself"
[ -z "$(tr -d '\377' <"$work/flash-first.bin" | head -c 1)" ] || fail "the first instance did not erase"
echo "windows-e2e: hand-off: the later start ended after $later_ms ms; the first instance erased and closed"

# 4. Settings in the registry; a later start reads the recent files back: it writes another
#    file, which goes in front of the one that only the registry remembers.
settings | grep -q 'LastFile1 *REG_SZ *.*FIRMWARE\.HEX' || { settings >&2; fail "LastFile1 not in the registry"; }
FT9SIM_FLASH=$(winpath "$flash")
run_line "haldrix.exe -w F\"$(winpath "$other")\" -q" || fail "the second write failed"
stored=$(settings)
grep -q 'LastFile1 *REG_SZ *.*OTHER\.HEX' <<<"$stored" &&
  grep -q 'LastFile2 *REG_SZ *.*FIRMWARE\.HEX' <<<"$stored" || {
  echo "$stored" >&2
  fail "the recent files were not read back from the registry"
}
echo "windows-e2e: settings under $key; recent files restored"

# Start-up to a visible window, beside a bare Qt window's (both measured inside Wine).
FT9SIM_FLASH=$(winpath "$work/flash-idle.bin")
again_ms=$(probe "$title" 30000 haldrix.exe) || fail "no window on the timed start"
wine haldrix.exe -q
bare=""
if [ -e "$bin/haldrix-bare-window.exe" ]; then
  bare_ms=$(probe "Bare Qt window" 30000 "$(winpath "$bin/haldrix-bare-window.exe")") || fail "no bare window"
  bare=", a bare Qt window $bare_ms ms"
  wine taskkill /im haldrix-bare-window.exe /f >/dev/null 2>&1 || true
fi
echo "windows-e2e: start to visible window under Wine: first $start_ms ms, again $again_ms ms$bare"
echo "windows-e2e: passed"

#!/usr/bin/env bash
# The Windows installer under Wine, end to end, and the programs as the user gets them. Run
# by scripts/windows-test.sh inside its virtual X display and fresh Wine prefix; $1 is the
# build folder (build/windows). Checks:
#   - the version resources of haldrix.exe, haldrix-cli.exe, FT9DebugLib-simulated.dll and the
#     installer read back with the project's version (wrestool), and --version prints it
#     (haldrix.exe without opening its window);
#   - haldrix-windows-x64-setup.exe /S installs for the current user without questions (into a
#     folder outside the ANSI code page, given by /D=): the
#     programs, the uninstaller, the Start-menu links, the uninstall entry, "Open with" for
#     .hex, .elf and .bin (never their default program);
#   - the installed haldrix.exe writes from a command job a file given alone (no F), in a
#     folder with blanks and in one outside the ANSI code page, byte for byte;
#   - a later start hands such a path to the running first instance, which writes it;
#   - haldrix-cli.exe converts, writes and keeps its records (--db, --log) in such a folder,
#     and keeps the case of the names it is given;
#   - the uninstaller removes what was installed and leaves the user's settings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
setup=$build/package/haldrix-windows-x64-setup.exe
key='HKCU\Software\Tarvosyn\Haldrix Suite For FT90x\1.00'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Haldrix'
fail() {
  echo "windows-installer: $*" >&2
  exit 1
}
work=$(mktemp -d)
first=""
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
winpath() { winepath -w "$1" 2>/dev/null; }
unixpath() { winepath -u "$1" 2>/dev/null; }
query() { wine reg query "$@" 2>/dev/null | tr -d '\r'; }
# A key's values in UTF-8 (reg query prints in the console's code page; reg export writes UTF-16).
exported() {
  rm -f "$work/export.reg"
  wine reg export "$1" "$(winpath "$work/export.reg")" /y >/dev/null 2>&1 || return 1
  iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r'
}

# Version resources (UTF-16 strings: the NULs dropped, a key runs into its value).
for file in "$build/bin/haldrix.exe" "$build/bin/haldrix-cli.exe" "$build/bin/FT9DebugLib-simulated.dll" "$setup"; do
  strings=$(wrestool -x --raw -t 16 "$file" | tr -d '\0')
  for field in FileVersion ProductVersion; do
    grep -aq "$field$version" <<<"$strings" || fail "${file##*/}: no $field $version in its version resource"
  done
done
[ "$(wine "$build/bin/haldrix.exe" --version | tr -d '\r')" = "haldrix $version" ] || fail "haldrix.exe --version"
[ "$(wine "$build/bin/haldrix-cli.exe" --version | tr -d '\r')" = "haldrix-cli $version" ] ||
  fail "haldrix-cli.exe --version"
echo "windows-installer: version resources and --version: $version"

# The silent install, for this user, into a folder outside the ANSI code page (the library
# search beside the program, its settings and recent files then go through that name).
mkdir -p "$work/Программы"
wine "$setup" /S "/D=$(winpath "$work/Программы")\Haldrix" 2>"$work/setup.err" || fail "the installer failed: $(cat "$work/setup.err")"
installed=$(exported "$uninstall_key" | sed -n 's/^"InstallLocation"="\(.*\)"$/\1/p' | sed 's/\\\\/\\/g') ||
  fail "no uninstall entry $uninstall_key"
[ -n "$installed" ] || fail "no uninstall entry"
[ "$installed" = "$(winpath "$work/Программы")\Haldrix" ] || fail "installed into $installed, not the folder given"
dir=$(unixpath "$installed")
for name in haldrix.exe haldrix-cli.exe FT9DebugLib-simulated.dll README.txt THIRD-PARTY.txt Uninstall.exe \
  licenses/Qt-LGPL-3.txt licenses/FreeType.txt licenses/mingw-w64.txt; do
  [ -f "$dir/$name" ] || fail "$name was not installed into $installed"
done
menu=$(unixpath "$(wine cmd /c echo %APPDATA% | tr -d '\r')")"/Microsoft/Windows/Start Menu/Programs/Haldrix for FT90x"
for link in "Haldrix for FT90x.lnk" "Haldrix command prompt.lnk" "Uninstall Haldrix for FT90x.lnk"; do
  [ -f "$menu/$link" ] || fail "no Start-menu link $link"
done
# The command prompt runs cmd.exe with the install folder in front of PATH (a link's texts
# are UTF-16: its NULs dropped, the ASCII parts read as they are).
tr -d '\0' <"$menu/Haldrix command prompt.lnk" | grep -aq 'cmd.exe' || fail "the command prompt link does not start cmd.exe"
tr -d '\0' <"$menu/Haldrix command prompt.lnk" | grep -aq '/k set "PATH=.*\\Haldrix;%PATH%" && haldrix-cli --version' ||
  fail "the command prompt link does not put haldrix-cli on PATH"
query "$uninstall_key" | grep -q 'UninstallString *REG_SZ *".*Uninstall.exe"' || fail "no UninstallString"
query 'HKCU\Software\Classes\.hex\OpenWithProgids' | grep -q 'Haldrix.Firmware' || fail "no Open with for .hex"
query 'HKCU\Software\Classes\.bin\OpenWithProgids' | grep -q 'Haldrix.Firmware' || fail "no Open with for .bin"
query 'HKCU\Software\Classes\.elf\OpenWithProgids' | grep -q 'Haldrix.Firmware' || fail "no Open with for .elf"
! query 'HKCU\Software\Classes\.bin' /ve | grep -q 'Haldrix' || fail ".bin files were given Haldrix as their default"
echo "windows-installer: installed into $installed: programs, Start-menu links, uninstall entry, Open with"

# The installed program writes a file given alone: in a folder with blanks, and in a folder
# outside the ANSI code page.
export FT9SIM_KIBPS=0
unset FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID FT9SIM_LOG FT9SIM_PRESENT || true
# shellcheck source=scripts/lib/firmware.sh
source "$root/scripts/lib/firmware.sh"
for folder in "My Firmware" "Прошивка 固件"; do
  mkdir -p "$work/$folder"
  make_test_firmware "$work/$folder/fw.hex" "$work/expected.bin"
  rm -f "$work/flash.bin"
  FT9SIM_FLASH=$(winpath "$work/flash.bin") wine "$installed\\haldrix.exe" -e -w "$(winpath "$work/$folder/fw.hex")" -q ||
    fail "the installed haldrix.exe failed to write $folder/fw.hex given alone"
  cmp -s -n 256 "$work/flash.bin" "$work/expected.bin" || fail "$folder/fw.hex given alone was not written"
  [ -z "$(tail -c +257 "$work/flash.bin" | tr -d '\377' | head -c 1)" ] || fail "flash beyond the file is not 0xFF"
done
# The window keeps recent files upper-cased, as it always did.
exported "$key" | grep -q '"LastFile1"=".*\\\\ПРОШИВКА 固件\\\\FW.HEX"' ||
  fail "the recent file in the registry lost its folder's name: $(exported "$key" | grep LastFile1)"
echo "windows-installer: the installed haldrix.exe wrote fw.hex given alone from \"My Firmware\" and \"Прошивка 固件\""

# The hand-off of such a path: a later start hands "-e -w <folder>\fw.hex -q" to the idle
# first instance, which writes that file into its own simulated flash and closes.
rm -f "$work/flash.bin" "$work/flash-later.bin"
FT9SIM_FLASH=$(winpath "$work/flash.bin") wine "$installed\\haldrix.exe" >"$work/first.log" 2>&1 &
first=$!
wine "$build/bin/haldrix-window-probe.exe" "Haldrix Suite for FT900 [SIMULATED TARGET]" 30000 >/dev/null ||
  fail "the installed haldrix.exe shows no window"
FT9SIM_FLASH=$(winpath "$work/flash-later.bin") wine "$installed\\haldrix.exe" -e -w \
  "$(winpath "$work/Прошивка 固件/fw.hex")" -q || fail "the later start failed"
for _ in $(seq 150); do
  kill -0 "$first" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$first" 2>/dev/null && fail "the first instance did not close after the hand-off"
wait "$first" || fail "the first instance ended with status $?"
first=""
[ ! -e "$work/flash-later.bin" ] || fail "the later start programmed the target itself"
cmp -s -n 256 "$work/flash.bin" "$work/expected.bin" || fail "the handed-over Прошивка 固件/fw.hex was not written"
echo "windows-installer: a later start handed \"Прошивка 固件\\fw.hex\" over; the first instance wrote it"

# haldrix-cli.exe in a folder outside the ANSI code page: convert, write with records.
folder=$(winpath "$work/Прошивка 固件")
cli() { FT9SIM_FLASH="$folder\\cli-flash.bin" wine "$installed\\haldrix-cli.exe" "$@"; }
cli -q convert "$folder\\fw.hex" "$folder\\Fw Out.bin" || fail "convert in a non-ASCII folder"
cmp -s -n 256 "$work/Прошивка 固件/Fw Out.bin" "$work/expected.bin" || fail "convert: Fw Out.bin (its case kept) is not the file"
cli -q write "$folder\\Fw Out.bin" --serial 0x3FF00:7 --db "$folder\\line.db" --log "$folder\\line.csv" ||
  fail "write with records in a non-ASCII folder"
grep -q ',7,' "$work/Прошивка 固件/line.csv" || fail "the CSV copy lacks serial 7"
cli --json units --db "$folder\\line.db" | grep -q '"serial": *7' || fail "the database lacks serial 7"
echo "windows-installer: haldrix-cli.exe converted, wrote and recorded in \"Прошивка 固件\""

# The uninstaller (it copies itself away and ends at once): everything it installed goes,
# the settings stay.
wine "$installed\\Uninstall.exe" /S || fail "the uninstaller failed"
for _ in $(seq 300); do
  [ -e "$dir" ] || break
  sleep 0.1
done
[ ! -e "$dir" ] || fail "the install folder is still there: $(ls -A "$dir")"
[ ! -e "$menu" ] || fail "the Start-menu folder is still there"
! query "$uninstall_key" >/dev/null || fail "the uninstall entry is still there"
! query 'HKCU\Software\Classes\.hex\OpenWithProgids' | grep -q Haldrix || fail "Open with for .hex is still there"
! query 'HKCU\Software\Classes\Haldrix.Firmware' >/dev/null || fail "the Haldrix.Firmware class is still there"
query "$key" | grep -q LastFile1 || fail "the uninstaller removed the user's settings"
echo "windows-installer: uninstalled; the settings under $key stay"

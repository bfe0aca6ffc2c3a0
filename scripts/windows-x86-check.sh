#!/usr/bin/env bash
# The 32-bit Windows build (windows-x86 preset, i686-w64-mingw32-g++-posix, static): builds
# the simulated FT9DebugLib-simulated.dll, haldrix-cli.exe and, when HALDRIX_QT_WINDOWS_X86 names a
# 32-bit Qt, haldrix.exe, then inspects them with objdump. 32-bit programs cannot run on a
# host whose kernel refuses i386 code, so nothing here is started.
#   - every file is PE32 for i386;
#   - the DLL exports the 27 entry points undecorated (FT9_OpenProg, not _FT9_OpenProg@0),
#     plus the simulator's own FT9SIM_SimulatorName, and nothing else;
#   - the entry points and the program's progress routine are stdcall (their object code
#     carries the @<bytes> decoration of that convention);
#   - the programs and the DLL import only system DLLs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${HALDRIX_JOBS:-$(nproc)}
objdump=i686-w64-mingw32-objdump
nm=i686-w64-mingw32-nm
for tool in i686-w64-mingw32-g++-posix $objdump $nm; do
  command -v "$tool" >/dev/null || { echo "windows-x86: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done
fail() {
  echo "windows-x86: $*" >&2
  exit 1
}

# shellcheck source=scripts/lib/sqlite-windows.sh
source "$root/scripts/lib/sqlite-windows.sh"
# shellcheck source=scripts/lib/libpq-windows.sh
source "$root/scripts/lib/libpq-windows.sh"
build=$root/build/windows-x86
cmake --preset windows-x86 >/dev/null
targets=(ft9sim haldrix-cli)
grep -q '^HALDRIX_QT_WINDOWS_X86:[A-Z]*=.\+' "$build/CMakeCache.txt" && targets+=(haldrix)
cmake --build --preset windows-x86 -j "$jobs" --target "${targets[@]}"

entry_points="FT9_CloseProg FT9_Continue FT9_EnableDebug FT9_EraseChip FT9_Execute FT9_GetChipID
  FT9_GetFlashCRC FT9_GetTube FT9_HWReset FT9_IsBinBtlZoneFree FT9_IsHexBtlZoneFree
  FT9_LoadBinArray FT9_LoadBinFile FT9_LoadHexFile FT9_OpenProg FT9_ReadEFuse FT9_ReadPM
  FT9_ReadRAMBlock FT9_ReadRegs FT9_Reset FT9_SetBrk FT9_SetLoadProgressClbk FT9_SetTube
  FT9_WriteEFuseBit FT9_WritePM FT9_WriteRAMBlock FT9_WriteReg"
system_dlls='^(kernel32|user32|gdi32|advapi32|secur32|shell32|ole32|oleaut32|comdlg32|imm32|winmm|ws2_32|version|uxtheme|dwmapi|shlwapi|shcore|userenv|netapi32|wtsapi32|authz|d3d9|d3d11|dxgi|dwrite|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$'

dll=$build/bin/FT9DebugLib-simulated.dll
files=("$dll" "$build/bin/haldrix-cli.exe")
[ -e "$build/bin/haldrix.exe" ] && files+=("$build/bin/haldrix.exe")
for file in "${files[@]}"; do
  name=${file##*/}
  header=$($objdump -f "$file")
  grep -q 'file format pei-i386' <<<"$header" || fail "$name is not PE32 for i386"
  grep -q 'architecture: i386' <<<"$header" || fail "$name is not for i386"
  while read -r import; do
    echo "$import" | tr 'A-Z' 'a-z' | grep -Eq "$system_dlls" || fail "$name imports $import, not a system DLL"
  done < <($objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done

exports=$($objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
wanted=$(printf '%s\n' $entry_points FT9SIM_SimulatorName | sort)
[ "$exports" = "$wanted" ] || {
  diff <(echo "$wanted") <(echo "$exports") >&2 || true
  fail "FT9DebugLib-simulated.dll does not export exactly the entry points, undecorated"
}

# stdcall: the callee pops its arguments; GCC names such a function _name@<bytes>.
symbols=$($nm "$build/simulator/CMakeFiles/ft9sim.dir/sim_entry_points.cpp.obj")
for decorated in _FT9_OpenProg@0 _FT9_SetLoadProgressClbk@4 _FT9_LoadBinArray@20 _FT9_GetFlashCRC@4; do
  grep -q " T $decorated\$" <<<"$symbols" || fail "the entry point $decorated (stdcall) is missing"
done
symbols=$($nm "$build/device/CMakeFiles/haldrix_device.dir/library_programmer.cpp.obj")
grep -q 'RouteProgressEi@4$' <<<"$symbols" || fail "the progress routine is not stdcall"

echo "windows-x86: built and inspected (not run): ${files[*]##*/}"
echo "windows-x86: PE32 i386, 27 entry points exported undecorated and stdcall, system DLLs only"

# The package: cpack's zip holds the programs, the simulated library and the read-me.
(cd "$build" && cpack >/dev/null)
listing=$(unzip -Z1 "$build/package/haldrix-windows-x86.zip")
for name in FT9DebugLib-simulated.dll haldrix-cli.exe README.txt; do
  grep -qx "$name" <<<"$listing" || fail "haldrix-windows-x86.zip lacks $name"
done
echo "windows-x86: package build/windows-x86/package/haldrix-windows-x86.zip: $(echo $listing)"

# The 32-bit installer: a PE32 program (NSIS's x86 stub) with the project's version, made
# from the 32-bit files (its staging folder holds the programs inspected above).
setup=$build/package/haldrix-windows-x86-setup.exe
[ -f "$setup" ] || fail "no installer haldrix-windows-x86-setup.exe"
$objdump -f "$setup" | grep -q 'file format pei-i386' || fail "haldrix-windows-x86-setup.exe is not PE32"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
wrestool -x --raw -t 16 "$setup" | tr -d '\0' | grep -aq "ProductVersion$version" ||
  fail "haldrix-windows-x86-setup.exe lacks the version $version"
staged=$build/package/_CPack_Packages/win32/NSIS
grep -q '^Target x86-unicode' "$staged/project.nsi" || fail "the 32-bit installer is not made for x86"
for name in "${files[@]##*/}" README.txt THIRD-PARTY.txt licenses/Qt-LGPL-3.txt; do
  [ -f "$staged/haldrix-windows-x86-setup/$name" ] || fail "the 32-bit installer lacks $name"
done
for name in "${files[@]##*/}"; do
  $objdump -f "$staged/haldrix-windows-x86-setup/$name" | grep -q 'file format pei-i386' ||
    fail "the 32-bit installer's $name is not PE32"
done
echo "windows-x86: installer build/windows-x86/package/haldrix-windows-x86-setup.exe (built and inspected, not run)"

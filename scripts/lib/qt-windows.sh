# Sourced by scripts/windows-test.sh: finds a static Qt for Windows for each word size.
# HALDRIX_QT_WINDOWS (64-bit) and HALDRIX_QT_WINDOWS_X86 (32-bit) are kept when set;
# otherwise the archives qt-<version>-mingw-<cpu>-static.tar.xz in ../shared/toolchains
# (beside the project, or beside its main checkout when this is a git worktree; or in
# HALDRIX_TOOLCHAINS) are unpacked once into a cache folder outside the tree
# (${XDG_CACHE_HOME:-~/.cache}/haldrix/) and the variables point there. A missing archive
# leaves its variable empty.

# shellcheck source=scripts/lib/toolchain-archive.sh
source "$root/scripts/lib/toolchain-archive.sh"

# unpack_qt_windows <cpu> <prefix folder in the archive>: prints the unpacked prefix.
unpack_qt_windows() {
  local cpu=$1 folder=$2 target
  target=$(unpack_toolchain_archive "qt-*-mingw-$cpu-static.tar.xz" 0)
  [ -n "$target" ] && [ -f "$target/$folder/lib/cmake/Qt6/Qt6Config.cmake" ] && echo "$target/$folder"
}

if [ -z "${HALDRIX_QT_WINDOWS:-}" ]; then
  HALDRIX_QT_WINDOWS=$(unpack_qt_windows x86_64 qt6-win64)
fi
if [ -z "${HALDRIX_QT_WINDOWS_X86:-}" ]; then
  HALDRIX_QT_WINDOWS_X86=$(unpack_qt_windows i686 qt6-win32)
fi
export HALDRIX_QT_WINDOWS HALDRIX_QT_WINDOWS_X86

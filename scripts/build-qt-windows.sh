#!/usr/bin/env bash
# Builds the static Qt 6.4.2 for Windows (Core, Gui, Widgets, Test and their static plugins)
# from the qtbase sources with Debian's mingw-w64 compilers, for 64-bit (x86_64) and 32-bit
# (i686) Windows, and packs each prefix as qt-6.4.2-mingw-<cpu>-static.tar.xz: the archives
# that scripts/windows-test.sh unpacks. About 35 minutes per target on 2 cores.
#
# The host tools (moc, rcc, uic) are the host's own Qt: Debian's qt6-base-dev-tools, which
# must be the same version (6.4.2).
set -euo pipefail

usage() {
  cat <<'TEXT'
Usage: scripts/build-qt-windows.sh [options]

  --target CPU     x86_64 or i686; repeat for both (default: both)
  --source PATH    qtbase sources: an unpacked qtbase-everywhere-src-6.4.2 folder or its
                   tarball (Debian's qt6-base_6.4.2+dfsg.orig.tar.xz, or Qt's own
                   qtbase-everywhere-src-6.4.2.tar.xz from
                   https://download.qt.io/archive/qt/6.4/6.4.2/submodules/).
                   Default: fetched with "apt-get source --download-only qt6-base"
                   (needs a deb-src entry).
  --work DIR       where the sources, the builds, the prefixes and the archives go
                   (default: ~/.cache/haldrix/qt-build)
  --jobs N         parallel compile jobs (default: number of cores)
  --dry-run        print the steps without running them
  --help           this text

Afterwards point the Windows presets at a prefix, for example:
  export HALDRIX_QT_WINDOWS=<work>/qt6-win64  HALDRIX_QT_WINDOWS_X86=<work>/qt6-win32
or copy the archives into ../shared/toolchains/ beside the project, where
scripts/windows-test.sh finds them.
TEXT
}

qt_version=6.4.2
targets=()
source_path=""
work="${HOME}/.cache/haldrix/qt-build"
jobs=$(nproc)
dry_run=0
while [ $# -gt 0 ]; do
  case "$1" in
    --target) targets+=("$2"); shift 2 ;;
    --source) source_path="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --dry-run) dry_run=1; shift ;;
    --help | -h) usage; exit 0 ;;
    *) echo "build-qt-windows: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -eq 0 ] && targets=(x86_64 i686)
for cpu in "${targets[@]}"; do
  case "$cpu" in x86_64 | i686) ;; *) echo "build-qt-windows: unknown target $cpu" >&2; exit 2 ;; esac
done

run() {
  echo "+ $*"
  [ "$dry_run" -eq 1 ] || "$@"
}

for tool in cmake ninja /usr/lib/qt6/libexec/moc; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] ||
    { [ "$dry_run" -eq 1 ] || { echo "build-qt-windows: $tool is missing (cmake, ninja-build, qt6-base-dev-tools)" >&2; exit 1; }; }
done

mkdir -p "$work"
work=$(cd "$work" && pwd)

# The sources.
src="$work/qtbase-everywhere-src-$qt_version"
if [ -n "$source_path" ] && [ -d "$source_path" ]; then
  src=$(cd "$source_path" && pwd)
elif [ ! -f "$src/configure" ]; then
  if [ -z "$source_path" ]; then
    (cd "$work" && run apt-get source --download-only "qt6-base=$qt_version+dfsg-10") || {
      echo "build-qt-windows: could not fetch the sources with apt-get; pass --source" >&2
      exit 1
    }
    source_path="$work/qt6-base_$qt_version+dfsg.orig.tar.xz"
  fi
  run tar -xf "$source_path" -C "$work"
fi

for cpu in "${targets[@]}"; do
  triple="$cpu-w64-mingw32"
  case "$cpu" in x86_64) folder=qt6-win64 ;; i686) folder=qt6-win32 ;; esac
  for tool in "$triple-gcc-posix" "$triple-g++-posix" "$triple-windres"; do
    command -v "$tool" >/dev/null || [ "$dry_run" -eq 1 ] ||
      { echo "build-qt-windows: $tool is missing (Debian g++-mingw-w64-${cpu/_/-}-posix)" >&2; exit 1; }
  done
  build="$work/build-$cpu"
  prefix="$work/$folder"
  toolchain="$work/mingw-$cpu.cmake"
  echo "== Qt $qt_version for $triple -> $prefix"
  if [ "$dry_run" -eq 0 ]; then
    mkdir -p "$build"
    cat >"$toolchain" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $cpu)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
  fi
  # Debian's sources lack the third-party wintab.h, hence no tablet events.
  (
    [ "$dry_run" -eq 1 ] || cd "$build"
    run "$src/configure" -prefix "$prefix" -release -static \
      -xplatform win32-g++ -qt-host-path /usr -nomake examples -nomake tests -no-opengl \
      -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-dbus \
      -no-feature-concurrent -no-feature-xml -no-feature-tabletevent \
      -qt-zlib -qt-libpng -no-libjpeg -qt-pcre -qt-freetype -qt-harfbuzz -qt-doubleconversion \
      -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    run cmake --build . --parallel "$jobs"
    run cmake --install .
  )
  run tar -C "$work" -cJf "$work/qt-$qt_version-mingw-$cpu-static.tar.xz" "$folder"
done
echo "build-qt-windows: done; prefixes and archives in $work"

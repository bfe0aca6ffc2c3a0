#!/usr/bin/env bash
# Cross-builds the Qt-free libraries, the Win32 platform layer, the simulated
# FT9DebugLib-simulated.dll, haldrix-cli.exe and their tests with mingw-w64 (the windows preset),
# then runs the tests under Wine in a private prefix made fresh for this run, inside a
# virtual X display (Wine needs one to create windows). With a static Qt for Windows
# (scripts/lib/qt-windows.sh finds one) it also builds the window program, haldrix.exe, and
# runs it end to end under Wine (scripts/windows-e2e.sh); haldrix-cli.exe's production
# records (SQLite for mingw, scripts/lib/sqlite-windows.sh) run end to end too
# (scripts/windows-cli-records.sh), the installer is installed, used and removed
# (scripts/windows-installer.sh), and on a PostgreSQL server of its own when libpq for mingw
# is there (scripts/lib/libpq-windows.sh, scripts/windows-cli-server-records.sh). Then the 32-bit build is made and
# inspected (scripts/windows-x86-check.sh). Installs nothing: the tools come from
# scripts/deps/windows.txt through scripts/install-deps.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

for tool in x86_64-w64-mingw32-g++-posix wine wineboot wineserver xvfb-run makensis wrestool; do
  if ! command -v "$tool" >/dev/null; then
    echo "windows-test: $tool is missing; run scripts/install-deps.sh" >&2
    exit 1
  fi
done
if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
  echo "windows-test: /usr/src/googletest is missing; run scripts/install-deps.sh" >&2
  exit 1
fi

jobs=${HALDRIX_JOBS:-$(nproc)}

# shellcheck source=scripts/lib/qt-windows.sh
source "$root/scripts/lib/qt-windows.sh"
# shellcheck source=scripts/lib/sqlite-windows.sh
source "$root/scripts/lib/sqlite-windows.sh"
if [ -z "$HALDRIX_SQLITE_WINDOWS" ] || [ -z "$HALDRIX_SQLITE_WINDOWS_X86" ]; then
  # A machine without the toolchains folder cannot make haldrix-cli.exe (its records link
  # SQLite): the Windows builds are skipped, loudly, as the window is without a Qt for Windows.
  echo "windows-test: SKIPPED: no SQLite for Windows (sqlite-*-mingw-<cpu>.tar.xz in ../shared/toolchains, or HALDRIX_SQLITE_WINDOWS and HALDRIX_SQLITE_WINDOWS_X86); haldrix-cli.exe needs it" >&2
  exit 0
fi
# shellcheck source=scripts/lib/libpq-windows.sh
source "$root/scripts/lib/libpq-windows.sh"
if [ -z "$HALDRIX_LIBPQ_WINDOWS" ]; then
  echo "windows-test: no libpq for Windows (libpq-*-mingw-<cpu>.tar.xz in ../shared/toolchains, or HALDRIX_LIBPQ_WINDOWS): haldrix-cli.exe will refuse postgresql:// records"
fi
if [ -z "$HALDRIX_QT_WINDOWS" ]; then
  echo "windows-test: no Qt for Windows (../shared/toolchains or HALDRIX_QT_WINDOWS), the window program is skipped; scripts/build-qt-windows.sh makes one"
fi

# Tests whose expectations do not hold on Windows yet, as a ctest -E pattern, each named
# with its reason; they still run on Linux. Empty when every test is expected to pass here.
known_failures=''
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
(cd build/windows && cpack >/dev/null)
echo "windows-test: package build/windows/package/haldrix-windows-x64.zip:" \
  $(unzip -Z1 build/windows/package/haldrix-windows-x64.zip)
[ -f build/windows/package/haldrix-windows-x64-setup.exe ] || {
  echo "windows-test: no installer haldrix-windows-x64-setup.exe (makensis missing? run scripts/install-deps.sh)" >&2
  exit 1
}

# Without a Qt for Windows the Win32 sources that need Qt are not part of the build. Check
# at least that they compile for Windows, against the host's Qt 6 headers.
qt_headers=/usr/include/x86_64-linux-gnu/qt6
qt_sources=$(grep -l '#include <Q' app/*_win32.cpp instance/*_win32.cpp ui/*_win32.cpp settings/*_win32.cpp 2>/dev/null || true)
if [ -z "$HALDRIX_QT_WINDOWS" ] && [ -n "$qt_sources" ] && [ -d "$qt_headers/QtCore" ]; then
  for src in $qt_sources; do
    echo "syntax check for Windows: $src"
    x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -fPIC -I. -isystem "$qt_headers" \
      -isystem "$qt_headers/QtCore" -isystem "$qt_headers/QtGui" -isystem "$qt_headers/QtWidgets" \
      -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wconversion -Wsign-conversion -Werror "$src"
  done
fi

export WINEPREFIX="$root/build/windows/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko installers in a fresh prefix
rm -rf "$WINEPREFIX"

# One X display and one persistent wineserver serve the whole run. The programs' windows
# live on a Wine virtual desktop, so activation and foreground changes happen inside Wine
# at once instead of waiting on an X window manager that is not there. The desktop
# setting takes effect when the first wineserver of the prefix has ended.
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  set -u
  wineboot -i
  wine reg add "HKCU\\Software\\Wine\\Explorer" /v Desktop /d Default /f >/dev/null
  wine reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v Default /d 1024x768 /f >/dev/null
  # A crashing program (a death test) ends at once instead of waiting on a crash dialog.
  wine reg add "HKCU\\Software\\Wine\\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
  wineserver -w
  wineserver -p
  wine cmd /c exit # starts the desktop, so that test discovery meets a warm Wine
  status=0
  ctest --preset windows -j "$1" ${2:+-E "$2"} || status=$?
  bash "$4/scripts/windows-cli-records.sh" "$3" || status=$?
  bash "$4/scripts/windows-cli-server-records.sh" "$3" || status=$?
  if [ "$status" = 0 ] && [ -n "$HALDRIX_QT_WINDOWS" ]; then
    bash "$4/scripts/windows-e2e.sh" "$3" || status=$?
  fi
  if [ "$status" = 0 ] && [ -n "$HALDRIX_QT_WINDOWS" ]; then
    bash "$4/scripts/windows-installer.sh" "$4/build/windows" || status=$?
  fi
  wineserver -k || true
  exit "$status"' windows-test "$jobs" "$known_failures" "$root/build/windows/bin" "$root"

bash "$root/scripts/windows-x86-check.sh"

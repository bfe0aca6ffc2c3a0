#!/usr/bin/env bash
# Builds the program and starts it; without a vendor programmer library it talks to the
# simulated target. Installs only what building and running need (scripts/deps/run.txt)
# and builds only the programs and the simulated library, in build/run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh run
build=$root/build/run
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALDRIX_BUILD_TESTS=OFF \
  -DHALDRIX_WITH_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target haldrix haldrix-cli ft9sim

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MESSAGE
run.sh: the program is built, but there is no display to show its window on
(neither DISPLAY nor WAYLAND_DISPLAY is set). Either
  - run scripts/run.sh from a terminal of a desktop session, or
  - run it on a virtual display:  xvfb-run -a scripts/run.sh $*
    (xvfb-run comes with the Debian package xvfb), or
  - use the program without a window:  $build/bin/haldrix-cli detect
MESSAGE
  exit 1
fi
exec "$build/bin/haldrix" "$@"

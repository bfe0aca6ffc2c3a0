#!/usr/bin/env bash
# Screenshots of the main window, the Options and File Information dialogs (all three in
# the eight visual styles), the dump window, About and History, taken under Xvfb.
# Usage: scripts/screenshots.sh [output folder, default artifacts/]
# HALDRIX_BUILD_DIR picks another build folder than the release preset's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/artifacts}
cd "$root"
if [ -n "${HALDRIX_BUILD_DIR:-}" ]; then
  build=$HALDRIX_BUILD_DIR
  [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
else
  build=$root/build/release
  cmake --preset release >/dev/null
fi
cmake --build "$build" --target haldrix-screenshots -j "$(nproc)"
mkdir -p "$out"
out=$(cd "$out" && pwd)
HALDRIX_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/haldrix-screenshots"
ls "$out"/*.png

#!/usr/bin/env bash
# Screenshots of the Options, File Information, dump, About and History windows (the
# first two in all eight visual styles), taken under Xvfb into artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HALDRIX_BUILD_DIR:-$root/build/release}
out=${1:-$root/artifacts}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ui_form_screenshots_test -j "$(nproc)"
mkdir -p "$out"
HALDRIX_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/ui_form_screenshots_test"
ls "$out"/*.png

#!/usr/bin/env bash
# Builds everything and runs every test: release build with all tests, a second
# build under ASan+UBSan, then the extra suites in scripts/test.d (fuzzing, Windows).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
jobs=$(nproc)

echo "== release build and tests"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
QT_QPA_PLATFORM=offscreen ctest --preset release -j "$jobs"

echo "== sanitizers build and tests"
cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen ctest --preset sanitizers -j "$jobs" -LE nosan

for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $extra"
  bash "$extra"
done
echo "All tests passed."

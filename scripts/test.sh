#!/usr/bin/env bash
# Builds everything and runs every test once, under ASan+UBSan (the sanitizers preset),
# then the extra suites in scripts/test.d against that build: the window program end to
# end, the command jobs end to end, fuzzing of the HEX reader, and the Windows build
# under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
jobs=$(nproc)
start=$(date +%s)

echo "== build (ASan+UBSan) and tests"
cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers -j "$jobs"
# Leak checking stays off for the programs the scripts start (the window program under
# Xvfb); every CTest program turns it back on for itself (cmake/HaldrixDefaults.cmake).
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
QT_QPA_PLATFORM=offscreen ctest --preset sanitizers -j "$jobs"

export HALDRIX_BUILD=$root/build/sanitizers
for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $extra"
  bash "$extra"
done
echo "All tests passed in $(($(date +%s) - start)) s."

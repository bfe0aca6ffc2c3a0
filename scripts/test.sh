#!/usr/bin/env bash
# Builds everything and runs every test once, under ASan+UBSan (the sanitizers preset),
# then the extra suites in scripts/test.d against that build: the window program end to
# end, the command jobs end to end, fuzzing of the HEX reader, and the Windows build
# under Wine.
#
# Usage: scripts/test.sh [--quick] [--skip suite,suite...]
#   --quick   the developer loop: builds the unit test programs of the sanitizers preset
#             incrementally and runs each of them once, in one process per program (the
#             window, end-to-end and script suites are left out). About a minute after a
#             one-file change.
#   --skip    leaves out the named suites of scripts/test.d (file names without .sh, e.g.
#             windows,fuzz,package), or "ctest" for the CTest run; HALDRIX_SKIP does the
#             same. CI (.ci/run) runs everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

quick=0
skip=${HALDRIX_SKIP:-}
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --skip) skip="$skip,${2:?--skip needs a list of suites}"; shift ;;
    --skip=*) skip="$skip,${1#--skip=}" ;;
    *) echo "test.sh: unknown argument $1 (see the usage at the top of the script)" >&2; exit 2 ;;
  esac
  shift
done
skipped() { [[ ",$skip," == *",$1,"* ]]; }

jobs=$(nproc)
start=$(date +%s)
build=$root/build/sanitizers
# Leak checking stays off for the programs the scripts start (the window program under
# Xvfb); every CTest program turns it back on for itself (cmake/HaldrixDefaults.cmake).
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [ "$quick" = 1 ]; then
  echo "== build (ASan+UBSan) and unit tests"
  cmake --preset sanitizers >/dev/null
  cmake --build --preset sanitizers -j "$jobs" --target unit-tests
  logs=$build/quick-logs
  rm -rf "$logs" && mkdir -p "$logs"
  tests=$(ctest --test-dir "$build" -L unit --show-only=json-v1)
  # GoogleTest programs: each program once, whatever the number of its tests.
  jq -r '.tests[] | select(any(.command[]; startswith("--gtest_filter")))
         | [((.properties // [])[] | select(.name == "WORKING_DIRECTORY") | .value), .command[0]]
         | @tsv' <<<"$tests" | sort -u |
    while IFS=$'\t' read -r dir program; do printf '%s\0%s\0' "$dir" "$program"; done |
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 xargs -0 -n 2 -P "$jobs" sh -c '
      name=$(basename "$2")
      if (cd "$1" && "$2" --gtest_brief=1) >"$0/$name.log" 2>&1; then
        echo "passed $name"
      else
        echo "FAILED $name (log: $0/$name.log)"
      fi' "$logs" | tee "$logs/summary.txt"
  # The other unit tests (the layering check) through CTest.
  others=$(jq -r '[.tests[] | select(any(.command[]; startswith("--gtest_filter")) | not)
                   | "^" + .name + "$"] | join("|")' <<<"$tests")
  if [ -n "$others" ]; then
    ctest --test-dir "$build" --output-on-failure -R "$others" >"$logs/others.log" 2>&1 ||
      echo "FAILED $others (log: $logs/others.log)" | tee -a "$logs/summary.txt"
  fi
  if grep -q '^FAILED' "$logs/summary.txt"; then
    for log in $(grep -o '(log: [^)]*)' "$logs/summary.txt" | sed 's/(log: //; s/)$//'); do
      echo "== $log" && tail -n 40 "$log"
    done
    echo "Unit tests FAILED in $(($(date +%s) - start)) s." >&2
    exit 1
  fi
  echo "Unit tests passed in $(($(date +%s) - start)) s."
  exit 0
fi

scripts/install-deps.sh
echo "== build (ASan+UBSan) and tests"
cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers -j "$jobs"
if skipped ctest; then
  echo "== ctest skipped"
else
  QT_QPA_PLATFORM=offscreen ctest --preset sanitizers -j "$jobs"
fi

export HALDRIX_BUILD=$build
for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  suite=$(basename "$extra" .sh)
  if skipped "$suite"; then
    echo "== $extra skipped"
    continue
  fi
  echo "== $extra"
  bash "$extra"
done
if [ -n "${skip//,/}" ]; then
  echo "The tests run passed in $(($(date +%s) - start)) s; skipped: ${skip#,}."
else
  echo "All tests passed in $(($(date +%s) - start)) s."
fi

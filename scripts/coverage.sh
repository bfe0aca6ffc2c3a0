#!/usr/bin/env bash
# Measures which lines and branches the tests run: builds the coverage preset (gcc
# --coverage, Debug, no sanitizers) in build/coverage, runs every CTest test once from fresh
# counts, and prints, for each top-level folder of the code, the lines and branches run,
# then the total. The tests' own code (tests/, testsupport/), bench/ and fuzz/ are not
# counted. Branches that only an exception or unreachable code would take are left out
# (gcovr --exclude-throw-branches --exclude-unreachable-branches). gcovr's table per file
# and a JSON summary are left in build/coverage/report/.
#
# Usage: scripts/coverage.sh [--programs REGEX]
#   --programs REGEX  builds only the test programs whose target names match REGEX (for
#                     example '^checksums_') and runs each once instead of the whole CTest
#                     run: a quick check that the route works, not a figure.
# HALDRIX_JOBS sets the build's and the tests' parallelism (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

programs=
while [ $# -gt 0 ]; do
  case "$1" in
    --programs) programs=${2:?--programs needs a regular expression}; shift ;;
    --programs=*) programs=${1#--programs=} ;;
    *) echo "coverage.sh: unknown argument $1 (see the usage at the top of the script)" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh coverage
jobs=${HALDRIX_JOBS:-$(nproc)}
build=$root/build/coverage
report=$build/report

echo "== build (coverage)"
cmake --preset coverage >/dev/null
if [ -n "$programs" ]; then
  targets=$(ninja -C "$build" -t targets all | sed 's/:.*//' | grep -v / | grep -E -- "$programs" | sort -u || true)
  [ -n "$targets" ] || { echo "coverage.sh: no test program matches $programs" >&2; exit 2; }
  # shellcheck disable=SC2086
  cmake --build --preset coverage -j "$jobs" --target $targets
else
  cmake --build --preset coverage -j "$jobs"
fi

# Fresh counts: the counts of an earlier run would add to this one.
find "$build" -name '*.gcda' -delete
echo "== tests"
export QT_QPA_PLATFORM=offscreen
if [ -n "$programs" ]; then
  for t in $targets; do
    (cd "$build" && "$build/bin/$t" --gtest_brief=1)
  done
else
  ctest --preset coverage -j "$jobs"
fi

echo "== coverage"
rm -rf "$report" && mkdir -p "$report"
esc=$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')
gcovr --root "$root" -j "$jobs" \
  --filter "$esc/" --exclude "$esc/build/" --exclude '.*/tests/' \
  --exclude "$esc/(testsupport|bench|fuzz)/" \
  --exclude-throw-branches --exclude-unreachable-branches \
  --txt "$report/files.txt" --json-summary-pretty --json-summary "$report/summary.json" \
  --print-summary "$build" >"$report/gcovr.log"

# One line per top-level folder, then the total, from gcovr's figures per file.
jq -r '
  def pct(a; b): if b == 0 then "-" else ((a * 1000 / b | round) / 10 | tostring) + "%" end;
  def row(n; l; lt; b; bt):
    [n, pct(l; lt), "\(l)/\(lt)", pct(b; bt), "\(b)/\(bt)"] | @tsv;
  (["folder", "lines", "", "branches", ""] | @tsv),
  (.files | group_by(.filename | split("/")[0])[]
   | row(.[0].filename | split("/")[0];
         (map(.line_covered) | add); (map(.line_total) | add);
         (map(.branch_covered) | add); (map(.branch_total) | add))),
  row("total"; .line_covered; .line_total; .branch_covered; .branch_total)
' "$report/summary.json" | column -t -s $'\t'
echo "Per file: $report/files.txt"

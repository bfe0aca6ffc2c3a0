#!/usr/bin/env bash
# The coverage route (scripts/coverage.sh) still works: the coverage preset configures and
# builds, and a report comes out. Only the checksums tests are built and run, so this is a
# check of the route, not a figure (scripts/coverage.sh alone measures the whole tree).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$("$root/scripts/coverage.sh" --programs '^checksums_' 2>&1) || { echo "$out"; exit 1; }
echo "$out" | tail -n 5
echo "$out" | grep -Eq '^checksums +[0-9.]+% +[0-9]+/[0-9]+ ' ||
  { echo "coverage: no line for checksums/ in the report" >&2; exit 1; }
echo "$out" | grep -Eq '^total +[0-9.]+% ' || { echo "coverage: no total in the report" >&2; exit 1; }
echo "coverage route: report produced"

#!/bin/sh
# Runs a Windows test program under Wine for CTest (the cross builds' emulator).
#
# Usage: wine-ctest.sh WINE PROGRAM [ARGUMENT...]
#
# On a loaded machine Wine itself now and then fails to start a process: it ends with a
# failure status before the program has printed a byte. Every test program prints to its
# standard output as soon as it runs (GoogleTest's first lines, a test listing), so a run
# that ends with a failure and printed nothing never ran: it is started again, at most three
# times in all, with a line on standard error saying so. A run that printed anything, or
# succeeded, is never repeated, so a test that fails still fails.
wine=$1
shift

output=$(mktemp) || exit 1
trap 'rm -f "$output"' EXIT
attempt=1
while :; do
  status=0
  "$wine" "$@" >"$output" || status=$?
  if [ "$status" = 0 ] || [ -s "$output" ] || [ "$attempt" -ge 3 ]; then
    break
  fi
  echo "wine-ctest: Wine ended with status $status before $1 printed anything; starting it again" >&2
  attempt=$((attempt + 1))
done
cat "$output"
exit "$status"

#!/bin/sh
# Runs a Windows test program under Wine for CTest (the cross builds' emulator).
#
# Listing a program's test cases (--gtest_list_tests, which CTest does before the run) is
# tried again, at most three times, when Wine ended with a failure before the program printed
# anything: on a loaded machine Wine itself now and then fails to start a process, and one
# such failure would otherwise drop every test of that program from the run. A program that
# prints anything, or succeeds, is never run twice; test runs are never repeated.
# Usage: wine-ctest.sh WINE PROGRAM [ARGUMENT...]
wine=$1
shift
case " $* " in
*" --gtest_list_tests "*) ;;
*) exec "$wine" "$@" ;;
esac

listing=$(mktemp) || exit 1
trap 'rm -f "$listing"' EXIT
attempt=1
while :; do
  status=0
  "$wine" "$@" >"$listing" || status=$?
  if [ "$status" = 0 ] || [ -s "$listing" ] || [ "$attempt" -ge 3 ]; then
    break
  fi
  echo "wine-ctest: Wine ended with status $status before $1 listed its tests; trying again" >&2
  attempt=$((attempt + 1))
done
cat "$listing"
exit "$status"

#!/usr/bin/env bash
# Times whole haldrix-cli processes against the simulated target at FT9SIM_KIBPS=0 (instant
# flash), so that what remains is the program's own cost plus its fixed waits:
#   write  100 ms after the reset + 10 ms before the CRC read = 110 ms of waits
#   erase   10 ms after the erase + 100 ms after the reset    = 110 ms of waits
#   detect no waits
# The budget for each is its waits + 50 ms. Prints a Markdown table (the figures in
# bench/RESULTS-device.md come from it) and fails when the write's median is over budget.
#
# Then a production run (write --repeat) over UNITS boards, swapped through the simulator's
# board file, with a serial number, the production records (--db) and a CSV copy per unit:
# for each unit, the time haldrix-cli adds to the library's own time (the library calls and
# the fixed waits:
# 100 ms after the reset, 10 ms before the CRC read), from the unit's --json object: duration_ms - library_ms. That time
# holds the records' commit that takes the serial before the write (bench/records_bench.cpp
# measures the records alone). Budget: 50 ms a unit.
# Usage: scripts/bench-device.sh [RUNS] [UNITS]   (BUILD_DIR defaults to build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-20}
units=${2:-20}
build=${BUILD_DIR:-build/release}
if [ ! -x "$build/bin/haldrix-cli" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target haldrix-cli ft9sim
fi
cli="$build/bin/haldrix-cli"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 262144 /dev/urandom >"$work/image.bin"
"$cli" convert "$work/image.bin" "$work/image.hex" >/dev/null
export FT9SIM_FLASH="$work/flash.bin" FT9SIM_KIBPS=0
unset FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID FT9SIM_LOG

# time_ms CMD...: wall time of one run in milliseconds (three decimals); the run must succeed.
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e6 }'
}

status=0
echo "| command | waits (ms) | budget (ms) | min (ms) | median (ms) | max (ms) | runs |"
echo "|---|---:|---:|---:|---:|---:|---:|"
bench() {
  local name=$1 waits=$2
  shift 2
  "$@" >/dev/null 2>&1 # warm the page cache
  local times
  times=$(for _ in $(seq "$runs"); do time_ms "$@"; done | sort -n)
  local min median max budget
  min=$(head -1 <<<"$times")
  max=$(tail -1 <<<"$times")
  median=$(awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }' <<<"$times")
  budget=$((waits + 50))
  echo "| $name | $waits | $budget | $min | $median | $max | $runs |"
  if [ "$name" != detect ] && [ "$name" != erase ] &&
    awk -v m="$median" -v b="$budget" 'BEGIN { exit !(m > b) }'; then
    echo "bench-device: $name median ${median} ms is over its ${budget} ms budget" >&2
    status=1
  fi
}
bench "write FILE.hex (256 KiB)" 110 "$cli" write "$work/image.hex"
bench "erase" 110 "$cli" erase
bench "detect" 0 "$cli" detect

# Unit after unit: the board file comes and goes as an operator swaps boards.
export FT9SIM_PRESENT="$work/board"
touch "$FT9SIM_PRESENT"
"$cli" --json write "$work/image.hex" --repeat --count "$units" --serial 0x3FFF0:1 --serial-overwrite \
  --db "$work/line.db" --log "$work/units.csv" >"$work/units.json" 2>/dev/null &
pid=$!
for unit in $(seq "$units"); do
  while [ "$(wc -l <"$work/units.json")" -lt "$unit" ]; do sleep 0.01; done
  rm -f "$FT9SIM_PRESENT"
  rm -f "$FT9SIM_FLASH" # the next board is a new one, blank (a board written before is recognised)
  sleep 0.4 # longer than the program's poll interval: it sees the board go
  touch "$FT9SIM_PRESENT"
done
wait "$pid" || true
echo
echo "| per unit (write --repeat, serial, records, CSV copy) | budget (ms) | min (ms) | median (ms) | max (ms) | units |"
echo "|---|---:|---:|---:|---:|---:|"
overheads=$(jq -r 'select(.command == "write" and .result == "ok") | .duration_ms - .library_ms' "$work/units.json" | sort -n)
count=$(wc -l <<<"$overheads")
if [ "$count" -ne "$units" ]; then
  echo "bench-device: $count of $units units succeeded" >&2
  status=1
fi
median=$(awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }' <<<"$overheads")
echo "| haldrix-cli's own time: duration_ms - library_ms | 50 | $(head -1 <<<"$overheads") | $median | $(tail -1 <<<"$overheads") | $count |"
if awk -v m="$median" 'BEGIN { exit !(m > 50) }'; then
  echo "bench-device: haldrix-cli adds ${median} ms a unit, over its 50 ms budget" >&2
  status=1
fi
exit $status

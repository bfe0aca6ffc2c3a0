#!/usr/bin/env bash
# haldrix-cli.exe's production records under Wine, end to end against the simulated
# FT9DebugLib.dll: serials from the SQLite database over restarts, two runs at once on one
# database (distinct serials), a run killed in the middle of a write (its row shown
# "interrupted", its serial never given again), records that cannot be written (nothing
# programmed). Run by scripts/windows-test.sh inside its Wine session; the argument is the
# folder of the Windows programs.
set -euo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cli() { wine "$bin/haldrix-cli.exe" "$@"; }
fail() {
  echo "windows-cli-records: $*" >&2
  exit 1
}
head -c 65536 /dev/urandom >fw.bin
cli convert fw.bin fw.hex >/dev/null
export FT9SIM_KIBPS=0 FT9SIM_LOG=calls.log
unset FT9SIM_PRESENT FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID
plan=(--serial 0x3FF00:1000)

# Records that cannot be written: the programmer is never opened.
rm -f calls.log
status=0
cli write fw.hex "${plan[@]}" --db 'Z:\nonexistent\line.db' 2>/dev/null || status=$?
[ "$status" = 3 ] || fail "an unwritable database gave exit $status, not 3"
[ ! -s calls.log ] || fail "the programmer was opened with unwritable records"

# Two runs at once, four units each, one database: eight distinct serials.
for station in a b; do
  (for n in 1 2 3 4; do # a board of its own for each unit: a board written before is recognised
    FT9SIM_FLASH="flash-$station-$n.bin" cli write fw.hex "${plan[@]}" --db line.db --station "$station" -q ||
      exit 1
  done) 2>"err-$station.txt" &
done
wait %1 || fail "run a failed: $(cat err-a.txt)"
wait %2 || fail "run b failed: $(cat err-b.txt)"
cli --json units --db line.db >units.json
[ "$(wc -l <units.json)" = 8 ] || fail "$(wc -l <units.json) rows, not 8"
[ "$(grep -o '"serial":[0-9]*' units.json | sort -u | wc -l)" = 8 ] || fail "a serial went to two boards"

# Killed in the middle of a write: the row shows "interrupted", the serial is not given again.
FT9SIM_KIBPS=128 FT9SIM_FLASH=flash-k.bin cli write fw.hex "${plan[@]}" --db line.db --repeat --station doomed \
  2>err-k.txt >/dev/null &
launcher=$!
for _ in $(seq 600); do
  grep -q 'progress: 30 %' err-k.txt && break
  sleep 0.05
done
grep -q 'progress: 30 %' err-k.txt || fail "the slow write never got going: $(cat err-k.txt)"
# The Windows process is not the launcher that $! names: find it by its words.
pid=$(pgrep -n -f 'haldrix-cli.exe write fw.hex .*--station doomed') || fail "the running write is not found"
kill -9 "$pid"
wait "$launcher" 2>/dev/null || true
while pgrep -f 'haldrix-cli.exe write fw.hex .*--station doomed' >/dev/null; do sleep 0.05; done
cli --json units --db line.db --serial 1008 | grep -q '"result":"interrupted"' ||
  fail "the killed run's row is not interrupted: $(cli --json units --db line.db --serial 1008)"
FT9SIM_FLASH=flash-r.bin cli write fw.hex "${plan[@]}" --db line.db 2>err-r.txt >out-r.txt
grep -q 'serial 1009,' out-r.txt || fail "the restart did not get 1009: $(cat out-r.txt err-r.txt)"
grep -q 'was interrupted during its write' err-r.txt || fail "the restart did not tell of the interrupted unit"
echo "windows-cli-records: records, two runs, kill -9 and restart, unwritable records: ok"

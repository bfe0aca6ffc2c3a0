#!/usr/bin/env bash
# haldrix-cli.exe's production records on a PostgreSQL server, under Wine: a server of this
# script's own (Debian's postgresql binaries, a new cluster in a temporary folder run by an
# unprivileged user, on a free port of 127.0.0.1 only), two runs of haldrix-cli.exe at once
# on one serial plan (distinct serials, each row with its station), then the server stopped
# and removed. Skipped with a message when the server binaries or a libpq build are
# missing. Run by scripts/windows-test.sh inside its Wine session; the argument is the
# folder of the Windows programs.
set -euo pipefail
bin=$1
pgbin=""
for dir in /usr/lib/postgresql/*/bin; do
  [ -x "$dir/initdb" ] && pgbin=$dir
done
if [ -z "$pgbin" ]; then
  echo "windows-cli-server-records: skipped: no PostgreSQL server binaries (Debian's postgresql package)"
  exit 0
fi
work=$(mktemp -d)
as=()
if [ "$(id -u)" = 0 ]; then
  chown nobody "$work"
  as=(runuser -u nobody --)
fi
stop() {
  (cd "$work" && "${as[@]}" "$pgbin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1) || true
  rm -rf "$work"
}
trap stop EXIT
fail() {
  echo "windows-cli-server-records: $*" >&2
  exit 1
}
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cd "$work"
"${as[@]}" "$pgbin/initdb" -D "$work/data" -U haldrix -A trust -E UTF8 --no-sync >initdb.log 2>&1 ||
  fail "initdb failed: $(cat initdb.log)"
"${as[@]}" "$pgbin/pg_ctl" -D "$work/data" -l "$work/server.log" -w start \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $work" >/dev/null || fail "the server did not start"
"$pgbin/createdb" -h 127.0.0.1 -p "$port" -U haldrix line
db=postgresql://haldrix@127.0.0.1:$port/line
mkdir runs && cd runs
cli() { wine "$bin/haldrix-cli.exe" "$@"; }

cli units --db "$db" >/dev/null 2>err.txt || true
if grep -q 'not supported by this build' err.txt; then
  echo "windows-cli-server-records: skipped: haldrix-cli.exe was built without libpq (scripts/lib/libpq-windows.sh)"
  exit 0
fi
head -c 65536 /dev/urandom >fw.bin
export FT9SIM_KIBPS=0 FT9SIM_LOG=calls.log
unset FT9SIM_PRESENT FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID
for station in a b; do
  (for n in 1 2 3 4; do # a board of its own for each unit: a board written before is recognised
    FT9SIM_FLASH="flash-$station-$n.bin" cli write fw.bin --serial 0x3FF00:1000 --db "$db" --station "bench-$station" -q ||
      exit 1
  done) 2>"err-$station.txt" &
done
wait %1 || fail "run a failed: $(cat err-a.txt)"
wait %2 || fail "run b failed: $(cat err-b.txt)"
cli --json units --db "$db" >units.json
[ "$(wc -l <units.json)" = 8 ] || fail "$(wc -l <units.json) rows, not 8"
[ "$(grep -o '"serial":[0-9]*' units.json | sort -u | wc -l)" = 8 ] || fail "a serial went to two boards"
[ "$(grep -c '"station":"bench-a"' units.json)" = 4 ] || fail "bench-a's rows: $(cat units.json)"
echo "windows-cli-server-records: two runs of haldrix-cli.exe on one PostgreSQL plan: ok"

#!/usr/bin/env bash
# The performance table of README.md, regenerated on the machine at hand: every figure side
# by side with its peer in one run, whole processes, medians of interleaved runs
# (bench/tools/bench_runner.c: the commands of a row take turns, so a change of the machine's
# load hits them alike), peak resident memory from the kernel (wait4), and the machine and its
# load named. A benchmark, not a test: nothing here has a budget and CI runs none of it.
# scripts/install-deps.sh bench installs what it needs.
#
#   scripts/bench.sh [RUNS]       RUNS interleaved runs of each command (default 20)
#
# HALDRIX_BENCH_ONLY names the groups of rows to run, e.g. "window cli" (default all: window,
# cli, device, records, later, run);
# BUILD_DIR chooses the build (default build/release, built here when it is missing);
# HALDRIX_BENCH_UNITS the length of the production run whose memory is followed (default
# 1000; each unit waits for the simulated board to go and come, about 0.7 s); HALDRIX_BENCH_ROWS
# the rows in the records for the records rows (default 100000). The peers: a bare Qt 6 window
# with one button (built here), objcopy, srec_cat, sqlite3, /bin/true; a PostgreSQL server of
# the script's own when Debian's server binaries are there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-20}
build=${BUILD_DIR:-build/release}
units=${HALDRIX_BENCH_UNITS:-1000}
rows=${HALDRIX_BENCH_ROWS:-100000}
only=${HALDRIX_BENCH_ONLY:-window cli device records later run}
want() { [[ " $only " == *" $1 "* ]]; }
for tool in objcopy srec_cat sqlite3 Xvfb pkg-config gcc g++ jq; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
if [ "$build" = build/release ] && [ ! -f build/release/CMakeCache.txt ]; then
  cmake --preset release >/dev/null
fi
cmake --build "$build" --target haldrix haldrix-cli ft9sim -j "${HALDRIX_BENCH_JOBS:-6}" >/dev/null
bin=$(cd "$build/bin" && pwd)
cli=$bin/haldrix-cli

# Files go to a RAM file system when there is one: the disk does not decide the figures.
place=${HALDRIX_BENCH_DIR:-/dev/shm}
[ -d "$place" ] && [ -w "$place" ] || place=${TMPDIR:-/tmp}
work=$(mktemp -d "$place/haldrix-bench.XXXXXX")
xvfb_pid="" first="" pgbin="" as=()
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$pgbin" ] && (cd "$work" && "${as[@]}" "$pgbin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1)
  rm -rf "$work"
}
trap cleanup EXIT
say() { echo "bench: $*" >&2; }

# The tools of the script: the runner and the bare window, built here with the machine's Qt.
gcc -O2 "$root/bench/tools/bench_runner.c" -o "$work/bench_runner" -lX11
cat >"$work/bare.cpp" <<'CPP'
#include <QApplication>
#include <QPushButton>
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QPushButton button("Button");
    button.setWindowTitle("Bare Qt window");
    button.resize(163, 352);
    button.show();
    return app.exec();
}
CPP
g++ -O2 -fPIC "$work/bare.cpp" -o "$work/bare" $(pkg-config --cflags --libs Qt6Widgets)
runner=$work/bench_runner

export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run HOME=$work
export FT9SIM_FLASH=$work/flash.bin FT9SIM_KIBPS=0
unset FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID FT9SIM_LOG FT9SIM_PRESENT QT_QPA_PLATFORM
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$work"
head -c 262144 /dev/urandom >image.bin
"$cli" convert image.bin full.hex
[ "$(stat -c %s full.hex)" = 737361 ] || { say "full.hex is not 737361 bytes"; exit 1; }
"$cli" convert full.hex haldrix.bin && objcopy -I ihex -O binary full.hex objcopy.bin &&
  srec_cat full.hex -intel -o srec.bin -binary
cmp haldrix.bin image.bin && cmp objcopy.bin image.bin && cmp srec.bin image.bin

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb

# Rows of the table, gathered in rows.md; ms and kib format the runner's figures.
: >rows.md
row() { echo "| $1 | $2 | $3 | $4 |" >>rows.md; }
ms() { awk -v v="$1" 'BEGIN { printf (v < 10 ? "%.2f ms" : "%.1f ms"), v }'; }
mib() { awk -v v="$1" 'BEGIN { printf "%.1f MiB", v / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
field() { awk -v n="$2" -v f="$3" 'NR == n { print $f }' <<<"$1"; }

if want window; then
say "window start ($runs interleaved starts each)"
out=$("$runner" "$runs" 2 --window="Haldrix Suite" "$bin/haldrix" ';;' --window="Bare Qt window" "$work/bare")
row "start → window mapped (Xvfb, no window manager)" "$(ms "$(field "$out" 1 1)")" \
  "bare Qt 6 window with one button: $(ms "$(field "$out" 2 1)")" "$(ratio "$(field "$out" 1 1)" "$(field "$out" 2 1)")"
row "peak RSS, start → window mapped → closed" "$(mib "$(field "$out" 1 4)")" \
  "bare Qt 6 window: $(mib "$(field "$out" 2 4)")" "$(ratio "$(field "$out" 1 4)" "$(field "$out" 2 4)")"
fi

if want cli; then
say "haldrix-cli --help and convert"
libs=$(ldd "$cli" | grep -c '=>' || true)
out=$("$runner" "$runs" 3 "$cli" --help ';;' /bin/true ';;' "$cli" convert full.hex haldrix.bin ';;' \
  objcopy -I ihex -O binary full.hex objcopy.bin ';;' srec_cat full.hex -intel -o srec.bin -binary)
row "\`haldrix-cli --help\` ($libs shared libraries)" "$(ms "$(field "$out" 1 1)")" \
  "\`/bin/true\`: $(ms "$(field "$out" 2 1)")" "$(ratio "$(field "$out" 1 1)" "$(field "$out" 2 1)")"
row "\`haldrix-cli convert\` full 256 KiB HEX → BIN" "$(ms "$(field "$out" 3 1)"), $(mib "$(field "$out" 3 4)")" \
  "objcopy $(ms "$(field "$out" 4 1)") ($(mib "$(field "$out" 4 4)")), srec_cat $(ms "$(field "$out" 5 1)") ($(mib "$(field "$out" 5 4)"))" \
  "objcopy $(ratio "$(field "$out" 4 1)" "$(field "$out" 3 1)")× slower, srec_cat $(ratio "$(field "$out" 5 1)" "$(field "$out" 3 1)")×"
fi

if want device; then
say "write and verify on the simulated target (FT9SIM_KIBPS=0: its flash takes no time)"
out=$("$runner" "$runs" 1 "$cli" -q write full.hex ';;' "$cli" -q verify full.hex)
row "\`haldrix-cli write\` full image, simulated target" "$(ms "$(field "$out" 1 1)")" \
  "its fixed waits: 110 ms (100 ms after the reset, 10 ms before the CRC read)" "$(ratio "$(field "$out" 1 1)" 110)"
row "\`haldrix-cli verify\` full image, simulated target" "$(ms "$(field "$out" 2 1)")" "" ""
fi

if want records; then
say "records: a write with --db on an empty table and on $rows rows"
"$cli" -q write full.hex --db empty.db
cp empty.db full.db
# The rows copy the first one, each with its own serial and start.
sqlite3 full.db "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
  INSERT INTO units (run, station, unit, started, finished, file, image_sha256, chip, chip_id, serial,
                     image_crc, flash_crc, result, error, duration_ms)
  SELECT u.run, u.station, n.i, strftime('%Y-%m-%dT%H:%M:%fZ', '2026-01-01', '+' || n.i || ' seconds'),
         u.finished, u.file, u.image_sha256, u.chip, u.chip_id, 1000000 + n.i, u.image_crc, u.flash_crc,
         u.result, u.error, u.duration_ms
  FROM n, (SELECT * FROM units LIMIT 1) u;"
out=$("$runner" "$runs" 1 "$cli" -q write full.hex --db empty.db ';;' "$cli" -q write full.hex --db full.db)
row "\`haldrix-cli write --db\` (SQLite), $rows rows in the table" "$(ms "$(field "$out" 2 1)")" \
  "empty table: $(ms "$(field "$out" 1 1)")" "$(ratio "$(field "$out" 2 1)" "$(field "$out" 1 1)")"

for dir in /usr/lib/postgresql/*/bin; do
  [ -x "$dir/initdb" ] && pgbin=$dir
done
if [ -n "$pgbin" ]; then
  say "records on a PostgreSQL server of this script's own ($pgbin)"
  if [ "$(id -u)" = 0 ]; then
    chown nobody "$work"
    as=(runuser -u nobody --)
  fi
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "${as[@]}" "$pgbin/initdb" -D "$work/pg" -U haldrix -A trust -E UTF8 --no-sync >pg-init.log 2>&1
  "${as[@]}" "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w start \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $work -c fsync=off" >/dev/null
  "$pgbin/createdb" -h 127.0.0.1 -p "$port" -U haldrix empty
  "$pgbin/createdb" -h 127.0.0.1 -p "$port" -U haldrix full
  pg=postgresql://haldrix@127.0.0.1:$port
  "$cli" -q write full.hex --db "$pg/empty"
  "$cli" -q write full.hex --db "$pg/full"
  "$pgbin/psql" -q -h 127.0.0.1 -p "$port" -U haldrix full -c "
    INSERT INTO units (run, station, unit, started, finished, file, image_sha256, chip, chip_id, serial,
                       image_crc, flash_crc, result, error, duration_ms)
    SELECT u.run, u.station, n, to_char(timestamp '2026-01-01' + n * interval '1 second', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'),
           u.finished, u.file, u.image_sha256, u.chip, u.chip_id, 1000000 + n, u.image_crc, u.flash_crc,
           u.result, u.error, u.duration_ms
    FROM generate_series(1, $rows) n, (SELECT * FROM units LIMIT 1) u; ANALYZE units;" >/dev/null
  out=$("$runner" "$runs" 1 "$cli" -q write full.hex --db "$pg/empty" ';;' "$cli" -q write full.hex --db "$pg/full")
  row "\`haldrix-cli write --db\` (PostgreSQL, local, fsync off), $rows rows" "$(ms "$(field "$out" 2 1)")" \
    "empty table: $(ms "$(field "$out" 1 1)")" "$(ratio "$(field "$out" 2 1)" "$(field "$out" 1 1)")"
else
  row "\`haldrix-cli write --db\` (PostgreSQL)" "not measured" "no PostgreSQL server binaries here" ""
fi

say "units --csv of $rows rows"
columns=$(sqlite3 full.db "SELECT group_concat(name, ', ') FROM pragma_table_info('units')")
units_runs=$(((runs + 1) / 2))
out=$("$runner" "$units_runs" 1 "$cli" units --db full.db --csv ';;' sqlite3 -csv -header full.db "SELECT $columns FROM units ORDER BY started, id")
row "\`haldrix-cli units --csv\`, $rows rows" "$(ms "$(field "$out" 1 1)"), $(mib "$(field "$out" 1 4)")" \
  "sqlite3 -csv: $(ms "$(field "$out" 2 1)"), $(mib "$(field "$out" 2 4)")" \
  "$(ratio "$(field "$out" 1 1)" "$(field "$out" 2 1)") (memory $(ratio "$(field "$out" 1 4)" "$(field "$out" 2 4)"))"
fi

if want later; then
say "a later start while one runs"
"$bin/haldrix" >/dev/null 2>&1 &
first=$!
until [ -S "$XDG_RUNTIME_DIR/haldrix/handoff.sock" ]; do sleep 0.01; done
out=$(env -u DISPLAY "$runner" "$runs" 2 "$bin/haldrix" -x ';;' /bin/true)
row "later start of \`haldrix\` while one runs (whole process)" "$(ms "$(field "$out" 1 1)")" \
  "\`/bin/true\`: $(ms "$(field "$out" 2 1)")" "$(ratio "$(field "$out" 1 1)" "$(field "$out" 2 1)")"
kill "$first" && wait "$first" 2>/dev/null || true
first=""
fi

if want run; then
say "a production run of $units units with --db (about $((units * 7 / 10)) s)"
export FT9SIM_PRESENT=$work/board
touch "$FT9SIM_PRESENT"
# One unit more than measured: the last figure is read while the run still goes on.
"$cli" --json write full.hex --repeat --count $((units + 1)) --serial 0x3FFF0:1 --serial-overwrite \
  --db run.db --log units.csv >units.json 2>run.err &
pid=$!
rss_at() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
declare -A rss
for ((unit = 1; unit <= units + 1; unit++)); do
  while [ "$(wc -l <units.json)" -lt "$unit" ]; do
    kill -0 "$pid" 2>/dev/null || { say "the production run ended early: $(cat run.err)"; exit 1; }
    sleep 0.01
  done
  case $unit in 10 | 100 | 250 | 500 | "$units") rss[$unit]=$(rss_at) ;; esac
  rm -f "$FT9SIM_PRESENT"
  rm -f "$FT9SIM_FLASH" # the next board is a new one, blank (a board written before is recognised)
  sleep 0.3 # longer than the program's poll interval: it sees the board go
  touch "$FT9SIM_PRESENT"
done
wait "$pid"
ok=$(jq -r 'select(.command == "write" and .result == "ok") | .unit' units.json | wc -l)
[ "$ok" = $((units + 1)) ] || { say "$ok of $units units were written"; exit 1; }
row "memory of a $units-unit run with --db (VmRSS after unit $units)" "$(mib "${rss[$units]}")" \
  "after unit 10: $(mib "${rss[10]}"), unit 100: $(mib "${rss[100]:-${rss[10]}}"), unit 500: $(mib "${rss[500]:-${rss[10]}}")" \
  "$((${rss[$units]} - ${rss[10]})) KiB growth from unit 10, $((${rss[$units]} - ${rss[250]:-${rss[10]}})) KiB from unit 250"
fi

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "Machine: $(nproc) of $(nproc --all) cores given, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(uname -sr);"
echo "load average $load_before at the start, $load_after at the end; $(date -u +%Y-%m-%d), $runs interleaved runs each"
source=$(git -C "$bin/.." rev-parse --short HEAD 2>/dev/null || echo "not a git tree")
[ -n "$(git -C "$bin/.." status --porcelain --untracked-files=no 2>/dev/null)" ] && source="$source with changes"
echo "(\`scripts/bench.sh $runs\`, programs of $build from $source, files on $(df -T . | awk 'NR == 2 { print $2 }'))."
echo
echo "| What | Haldrix | Peer | Ratio |"
echo "|---|---|---|---|"
cat rows.md

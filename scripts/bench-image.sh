#!/usr/bin/env bash
# Measures the firmware image core on a full 256 KiB image of random bytes (a 737361-byte
# HEX file): the image_files_bench programme (ReadHexFile, WriteHexFile, ...), then the
# whole process `haldrix-cli convert full.hex full.bin` side by side with
# `objcopy -I ihex -O binary` and `srec_cat -intel -o -binary` on the same file, and the
# peak memory of each. Usage: scripts/bench-image.sh [BUILD_DIR]  (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build/release}

if [ "${HALDRIX_SKIP_DEPS:-0}" != 1 ]; then
  scripts/install-deps.sh
fi
if [ "$build" = build/release ]; then
  cmake --preset release >/dev/null
fi
cmake --build "$build" --target haldrix-cli image_files_bench -j "$(nproc)" >/dev/null
cli="$root/$build/bin/haldrix-cli"

# Files go to a RAM file system when there is one, so that the disk (and its discard or
# journal settings) does not decide the figures; HALDRIX_BENCH_DIR chooses another place.
place=${HALDRIX_BENCH_DIR:-/dev/shm}
[ -d "$place" ] && [ -w "$place" ] || place=${TMPDIR:-/tmp}
work=$(mktemp -d "$place/haldrix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 262144 /dev/urandom >random.bin
"$cli" convert random.bin full.hex
[ "$(stat -c %s full.hex)" = 737361 ] || { echo "full.hex is not 737361 bytes" >&2; exit 1; }

echo "## Machine"
echo
echo "$(nproc) x $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(uname -sr)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg), temporary files on $(df -T . | awk 'NR==2 {print $2}')"
echo

echo "## Library (Google Benchmark, median of 9 runs)"
echo
echo '```'
TMPDIR="$work" "$root/$build/bin/image_files_bench" --benchmark_min_time=0.2 2>/dev/null | grep -E 'Benchmark|median'
echo '```'
echo

# The three converters must agree before their times mean anything.
"$cli" convert full.hex haldrix.bin
objcopy -I ihex -O binary full.hex objcopy.bin
srec_cat full.hex -intel -o srec.bin -binary
cmp haldrix.bin random.bin && cmp objcopy.bin random.bin && cmp srec.bin random.bin

echo "## Whole process, same file, side by side"
echo
commands=("$cli convert full.hex haldrix.bin"
          "objcopy -I ihex -O binary full.hex objcopy.bin"
          "srec_cat full.hex -intel -o srec.bin -binary")
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 10 --min-runs 100 --export-json times.json "${commands[@]}" /bin/true >/dev/null
  python3 - "$cli" <<'PY'
import json, statistics, sys
results = json.load(open("times.json"))["results"]
base = statistics.median(results[0]["times"])
print("| Command | Median [ms] | Mean ± σ [ms] | User + System [ms] | Median vs haldrix-cli |")
print("|:---|---:|---:|---:|---:|")
for r in results:
    median = statistics.median(r["times"])
    name = r["command"].replace(sys.argv[1], "haldrix-cli")
    note = " (process start alone)" if name == "/bin/true" else ""
    print(f"| `{name}`{note} | {median * 1e3:.2f} | {r['mean'] * 1e3:.2f} ± {r['stddev'] * 1e3:.2f} "
          f"| {(r['user'] + r['system']) * 1e3:.2f} | {median / base:.2f}x |")
PY
else
  echo "| Command | Median [ms] |"
  echo "|:---|---:|"
  for cmd in "${commands[@]}"; do
    runs=()
    for _ in $(seq 50); do
      start=$(date +%s%N); $cmd; end=$(date +%s%N)
      runs+=($(( (end - start) / 1000 )))
    done
    median=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 25p)
    printf '| `%s` | %d.%03d |\n' "${cmd/$cli/haldrix-cli}" $((median / 1000)) $((median % 1000))
  done
fi
echo

echo "## Peak memory (maximum resident set size)"
echo
echo "| Command | Peak RSS [KiB] |"
echo "|:---|---:|"
for cmd in "$cli --help" "${commands[@]}"; do
  rss=$(/usr/bin/time -v $cmd 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
  printf '| `%s` | %s |\n' "${cmd/$cli/haldrix-cli}" "$rss"
done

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
  hyperfine -N --warmup 20 --min-runs 300 --export-json times.json "${commands[@]}" "$cli --help" /bin/true \
    >/dev/null
  python3 - "$cli" <<'PY'
import json, statistics, sys
results = json.load(open("times.json"))["results"]
medians = [statistics.median(r["times"]) for r in results]
base = medians[0]
print("| Command | Median [ms] | Mean ± σ [ms] | User + System [ms] | Median vs haldrix-cli |")
print("|:---|---:|---:|---:|---:|")
for r, median in zip(results, medians):
    name = r["command"].replace(sys.argv[1], "haldrix-cli")
    note = {"/bin/true": " (process start alone)", "haldrix-cli --help": " (its own start)"}.get(name, "")
    print(f"| `{name}`{note} | {median * 1e3:.2f} | {r['mean'] * 1e3:.2f} ± {r['stddev'] * 1e3:.2f} "
          f"| {(r['user'] + r['system']) * 1e3:.2f} | {median / base:.2f}x |")
print()
print(f"objcopy / haldrix-cli: {medians[1] / base:.2f}x (target 2x); "
      f"srec_cat / haldrix-cli: {medians[2] / base:.2f}x (target 4x)")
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

echo "## Peak memory (maximum resident set size) and page faults"
echo
echo "| Command | Peak RSS [KiB] | Minor page faults |"
echo "|:---|---:|---:|"
for cmd in "$cli --help" "${commands[@]}" /bin/true; do
  read -r rss faults < <(/usr/bin/time -f '%M %R' $cmd 2>&1 >/dev/null | tail -1)
  printf '| `%s` | %s | %s |\n' "${cmd/$cli/haldrix-cli}" "$rss" "$faults"
done

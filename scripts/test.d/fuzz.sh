#!/usr/bin/env bash
# Fuzzes the firmware readers for about a minute (HALDRIX_FUZZ_SECONDS), the Intel HEX reader
# and the ELF reader side by side: a separate clang build with libFuzzer, ASan and UBSan in
# build/fuzz. Each HEX input must read or fail with one of the reader's messages, leave the
# buffer unchanged on failure, and agree with a plain reading of the same rules; each ELF
# input must be refused or store exactly its segments' bytes inside the program memory. A
# crash, a hang or runaway memory fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DHALDRIX_WITH_FUZZERS=ON -DHALDRIX_WITH_QT=OFF -DHALDRIX_BUILD_TESTS=OFF \
  -DHALDRIX_WITH_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target hex_reader_fuzz elf_reader_fuzz -j "$(nproc)"

# One reader: its target on the kept corpus and a working one, its log in build/fuzz.
fuzz() {
  local reader=$1
  shift
  mkdir -p "$build/corpus/$reader"
  "$build/bin/${reader}_reader_fuzz" -max_total_time="${HALDRIX_FUZZ_SECONDS:-60}" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$@" "$build/corpus/$reader" "$root/fuzz/corpus/$reader" \
    2>"$build/${reader}_reader_fuzz.log"
}
fuzz hex -max_len=4096 -dict="$root/fuzz/hex.dict" &
hex=$!
fuzz elf -max_len=8192 &
elf=$!
failed=0
for reader in hex elf; do
  pid=$hex
  [ "$reader" = elf ] && pid=$elf
  if wait "$pid"; then
    echo "$reader reader: $(grep -E '^Done' "$build/${reader}_reader_fuzz.log" || true)"
  else
    echo "$reader reader FAILED:"
    tail -60 "$build/${reader}_reader_fuzz.log"
    failed=1
  fi
done
exit "$failed"

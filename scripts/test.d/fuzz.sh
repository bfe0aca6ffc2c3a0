#!/usr/bin/env bash
# Fuzzes the Intel HEX reader for about a minute (HALDRIX_FUZZ_SECONDS): a separate clang
# build with libFuzzer, ASan and UBSan in build/fuzz. Each input must read or fail with
# one of the reader's messages, leave the buffer unchanged on failure, and agree with a
# plain reading of the same rules; a crash, a hang or runaway memory fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DHALDRIX_WITH_FUZZERS=ON -DHALDRIX_WITH_QT=OFF -DHALDRIX_BUILD_TESTS=OFF \
  -DHALDRIX_WITH_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target hex_reader_fuzz -j "$(nproc)"

corpus="$build/corpus/hex"
mkdir -p "$corpus"
"$build/bin/hex_reader_fuzz" -max_total_time="${HALDRIX_FUZZ_SECONDS:-60}" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -dict="$root/fuzz/hex.dict" -print_final_stats=1 "$corpus" "$root/fuzz/corpus/hex" \
  2>"$build/hex_reader_fuzz.log" || { tail -60 "$build/hex_reader_fuzz.log"; exit 1; }
grep -E '^(Done|stat::number_of_executed_units)' "$build/hex_reader_fuzz.log" || true

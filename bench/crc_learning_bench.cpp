// The costs of the flash checks and of learning the library's CRC, on a 256 KiB image:
// one catalogue CRC (what verify, blank and --skip-identical compute), learning from a
// first good write (all 31 catalogue CRCs), and the SHA-256 of a 3 MiB library file (once
// per run, to name what was learned). Results: bench/RESULTS-crc.md.
#include "checksums/crc_learning.h"
#include "checksums/learned_crc_store.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

std::vector<std::uint8_t> RandomImage() {
    std::vector<std::uint8_t> image(0x40000);
    std::mt19937 random(24);
    for (auto& byte : image) {
        byte = static_cast<std::uint8_t>(random());
    }
    return image;
}

void BM_OneCatalogueCrc(benchmark::State& state) {
    const auto image = RandomImage();
    const haldrix::Crc16Algorithm& algorithm = *haldrix::FindCrc16("CRC-16/IBM-3740");
    for (auto _ : state) {
        benchmark::DoNotOptimize(haldrix::ComputeCrc16(algorithm, image));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_OneCatalogueCrc)->Unit(benchmark::kMillisecond);

void BM_LearnFromFirstGoodWrite(benchmark::State& state) {
    const auto image = RandomImage();
    const std::uint16_t crc = haldrix::ComputeCrc16(*haldrix::FindCrc16("CRC-16/MODBUS"), image);
    for (auto _ : state) {
        benchmark::DoNotOptimize(haldrix::LearnFromGoodWrite({}, image, crc));
    }
}
BENCHMARK(BM_LearnFromFirstGoodWrite)->Unit(benchmark::kMillisecond);

void BM_LibraryFileSha256(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "haldrix-crc-bench-library.bin";
    {
        std::vector<std::uint8_t> bytes(3u << 20);
        std::mt19937 random(25);
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(haldrix::FileSha256(path.string()));
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LibraryFileSha256)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Speed and memory of the image files on a full 256 KiB image of random bytes (a
// 737361-byte HEX file), with the file in the page cache.
//
// Besides time, the read benchmarks report the heap allocations made per read and the
// peak heap in use during one read, counted by this program's operator new.
#include "image/image_files.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <unistd.h> // sync(): this programme runs on POSIX systems

namespace {

// Heap accounting: every block carries its size in a header.
std::size_t gAllocations = 0;
std::size_t gLiveBytes = 0;
std::size_t gPeakBytes = 0;
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* CountedAlloc(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *reinterpret_cast<std::size_t*>(block) = size;
    ++gAllocations;
    gLiveBytes += size;
    gPeakBytes = std::max(gPeakBytes, gLiveBytes);
    return block + kHeader;
}

void CountedFree(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    gLiveBytes -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) {
    return CountedAlloc(size);
}
void* operator new[](std::size_t size) {
    return CountedAlloc(size);
}
void operator delete(void* pointer) noexcept {
    CountedFree(pointer);
}
void operator delete[](void* pointer) noexcept {
    CountedFree(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    CountedFree(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    CountedFree(pointer);
}

namespace {

using namespace haldrix;

std::string FilePath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// An image of the bench's own, off the stack, filled with the same bytes every run.
std::unique_ptr<CodeImage> RandomImage() {
    auto image = std::make_unique<CodeImage>();
    std::mt19937 random(2026);
    for (auto& byte : *image) {
        byte = static_cast<std::uint8_t>(random());
    }
    return image;
}

// Runs the read in the loop, reporting allocations per read and the peak heap of a read.
template <typename Read> void MeasureRead(benchmark::State& state, Read read) {
    std::size_t allocations = 0;
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = gAllocations;
        const std::size_t baseline = gLiveBytes;
        gPeakBytes = gLiveBytes;
        const bool ok = read();
        allocations += gAllocations - before;
        peak = std::max(peak, gPeakBytes - baseline);
        if (!ok) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.counters["allocs_per_read"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024.0;
}

void BM_ReadHexFile(benchmark::State& state) {
    const auto code = RandomImage();
    const std::string path = FilePath("haldrix-bench-full.hex");
    (void)WriteHexFile(path, *code);
    MeasureRead(state, [&] { return ReadHexFile(path, true, *code).ok(); });
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kHexFileSize));
    std::filesystem::remove(path);
}

void BM_ApplyHexText(benchmark::State& state) {
    const auto code = RandomImage();
    const std::string text = FormatHexText(*code);
    CodeImage image{};
    MeasureRead(state, [&] { return ApplyHexText(text, image).ok(); });
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kHexFileSize));
}

void BM_WriteHexFile(benchmark::State& state) {
    const auto code = RandomImage();
    const std::string path = FilePath("haldrix-bench-out.hex");
    for (auto _ : state) {
        if (!WriteHexFile(path, *code).ok()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kHexFileSize));
    std::filesystem::remove(path);
}

// The same, replacing a file that was saved earlier and is already on disk. (Saving
// back to back over a file that the file system is still flushing waits for that flush:
// BM_WriteHexFile above.)
void BM_WriteHexFileOverSettledFile(benchmark::State& state) {
    const auto code = RandomImage();
    const std::string path = FilePath("haldrix-bench-settled.hex");
    for (auto _ : state) {
        state.PauseTiming();
        (void)WriteHexFile(path, *code);
        ::sync();
        state.ResumeTiming();
        if (!WriteHexFile(path, *code).ok()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kHexFileSize));
    std::filesystem::remove(path);
}

// The same, saving under a name that does not exist yet (no old file to replace).
void BM_WriteNewHexFile(benchmark::State& state) {
    const auto code = RandomImage();
    const std::string path = FilePath("haldrix-bench-new.hex");
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
        if (!WriteHexFile(path, *code).ok()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kHexFileSize));
    std::filesystem::remove(path);
}

void BM_FormatHexText(benchmark::State& state) {
    const auto code = RandomImage();
    std::string text(kHexFileSize, '\0');
    for (auto _ : state) {
        FormatHexTextInto(*code, text.data());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kHexFileSize));
}

void BM_ReadBinFile(benchmark::State& state) {
    const auto code = RandomImage();
    const std::string path = FilePath("haldrix-bench-full.bin");
    (void)WriteBinFile(path, *code);
    MeasureRead(state, [&] { return ReadBinFile(path, true, *code).ok(); });
    std::filesystem::remove(path);
}

void BM_WriteBinFile(benchmark::State& state) {
    const auto code = RandomImage();
    const std::string path = FilePath("haldrix-bench-out.bin");
    for (auto _ : state) {
        if (!WriteBinFile(path, *code).ok()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::filesystem::remove(path);
}

constexpr int kRepetitions = 9;

#define HALDRIX_IMAGE_BENCHMARK(fn)                                                                          \
    BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)

HALDRIX_IMAGE_BENCHMARK(BM_ReadHexFile);
HALDRIX_IMAGE_BENCHMARK(BM_ApplyHexText);
HALDRIX_IMAGE_BENCHMARK(BM_WriteHexFile);
HALDRIX_IMAGE_BENCHMARK(BM_WriteHexFileOverSettledFile)->Iterations(40);
HALDRIX_IMAGE_BENCHMARK(BM_WriteNewHexFile);
HALDRIX_IMAGE_BENCHMARK(BM_FormatHexText);
HALDRIX_IMAGE_BENCHMARK(BM_ReadBinFile);
HALDRIX_IMAGE_BENCHMARK(BM_WriteBinFile);

} // namespace

BENCHMARK_MAIN();

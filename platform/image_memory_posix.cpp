// POSIX image region: an anonymous mapping trimmed to 2 MiB alignment, advised for huge pages.
#include "platform/image_memory.h"

#include <cstdint>
#include <sys/mman.h>

namespace haldrix::platform {
namespace {

alignas(4096) std::byte gStandIn[kImageRegionSize];

std::byte* MapRegion() {
    // Twice the size, then the unaligned head and the tail go back: what stays is aligned.
    constexpr std::size_t span = 2 * kImageRegionSize;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t region = (start + kImageRegionSize - 1) & ~std::uintptr_t{kImageRegionSize - 1};
    if (region > start) {
        ::munmap(mapped, region - start);
    }
    const std::uintptr_t regionEnd = region + kImageRegionSize;
    if (start + span > regionEnd) {
        ::munmap(reinterpret_cast<void*>(regionEnd), start + span - regionEnd);
    }
#if defined(MADV_HUGEPAGE)
    ::madvise(reinterpret_cast<void*>(region), kImageRegionSize, MADV_HUGEPAGE); // a hint: failure is fine
#endif
    return reinterpret_cast<std::byte*>(region);
}

} // namespace

std::byte* ImageRegion() noexcept {
    static std::byte* const region = [] {
        std::byte* mapped = MapRegion();
        return mapped != nullptr ? mapped : gStandIn;
    }();
    return region;
}

} // namespace haldrix::platform

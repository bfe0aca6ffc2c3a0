// Win32 image region: committed with VirtualAlloc in one call (large pages need a privilege
// that ordinary users lack, so the region uses ordinary pages).
#include "platform/image_memory.h"

#include <windows.h>

namespace haldrix::platform {
namespace {

alignas(4096) std::byte gStandIn[kImageRegionSize];

} // namespace

std::byte* ImageRegion() noexcept {
    static std::byte* const region = [] {
        void* mapped = ::VirtualAlloc(nullptr, kImageRegionSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        return mapped != nullptr ? static_cast<std::byte*>(mapped) : gStandIn;
    }();
    return region;
}

} // namespace haldrix::platform

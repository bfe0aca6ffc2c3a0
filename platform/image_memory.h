// The process's image region: one block of memory for the code buffer and for the working
// space of the image readers and writers, placed so that the system can back it with a
// single huge page.
//
// Each fresh 4 KiB page costs a fault on its first touch, and inside a virtual machine a
// nested page walk besides: 5-13 us a page where we measured, so the code buffer, a scratch
// image and a file's text (some 150-300 pages) cost more than converting the file. A 2 MiB
// region, 2 MiB-aligned and marked for huge pages, is made present by one fault. Where the
// system offers no huge page, the region is backed by ordinary pages, each made present when
// first touched, as any other memory.
#pragma once

#include <cstddef>

namespace haldrix::platform {

inline constexpr std::size_t kImageRegionSize = std::size_t{2} << 20;

// The region: kImageRegionSize bytes, all 0x00 at first, page-aligned, at one address for
// the life of the process. Made on the first call (thread-safe); never fails: when the
// system refuses the mapping, static storage of the same size stands in.
std::byte* ImageRegion() noexcept;

} // namespace haldrix::platform

// ELF input: the loadable segments of an FT32 executable (ELF32, little-endian, machine 222),
// each segment's file bytes at its load address (p_paddr, as objcopy -O binary places them).
// The FT32 linker puts the code at 0 and the initialised data, whose run address is in data
// memory (0x800000 up), at a load address after the code: the image the chip boots.
//
// Refused with their reason ("Not an FT32 program: an ELF file for ARM, not FT32"): a file
// that is not ELF, a 64-bit or big-endian ELF, another machine's, a relocatable object or
// any other file type but an executable, headers or segments that run past the end of the
// file ("The ELF file is cut short: ..."), a segment with more bytes in the file than in
// memory, and two segments that load bytes at the same address. Bytes outside the 256 KiB
// program memory are counted as a HEX file's are (a warning); a file whose segments put no
// byte inside is NoData.
#pragma once

#include "image/image_files.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace haldrix {

// The file the reader reads: its size, and a read of n bytes at offset, always inside the
// file, that returns 0 or the system's error number (-1 when it gave none).
struct ElfSource {
    std::uint64_t size = 0;
    std::function<int(std::uint64_t offset, std::uint8_t* out, std::size_t n)> read;
};

// True when the bytes begin with 0x7F "ELF".
bool StartsWithElfMagic(const std::uint8_t* bytes, std::size_t size);

// Applies the ELF file that source reads to image, which is modified even on failure. On
// success the result lists the loadable segments (ReadResult::segments). fileName, when
// given, is named in a no-data failure.
ReadResult ApplyElf(const ElfSource& source, CodeImage& image, std::string_view fileName = {});

// ApplyElf on a file already in memory.
ReadResult ApplyElfBytes(const std::uint8_t* bytes, std::size_t size, CodeImage& image,
                         std::string_view fileName = {});

} // namespace haldrix

// The ELF reader: the loadable segments of an FT32 executable, as the chip boots them.
//
// Only the ELF header and the program headers are read; each loadable segment's bytes go
// from the file straight to their load address in the image. Every number in the headers
// is checked against the file's size before anything is read through it, so no header can
// make the reader read outside the file or write outside the image.
#include "image/elf_reader.h"

#include "image/file_input.h"
#include "image/image_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace haldrix {
namespace {

constexpr std::size_t kHeaderSize = 52;        // Elf32_Ehdr
constexpr std::size_t kProgramHeaderSize = 32; // Elf32_Phdr
constexpr unsigned kMachineFt32 = 222;
constexpr std::uint32_t kLoadSegment = 1; // PT_LOAD

constexpr std::uint64_t kBufferEnd = std::uint64_t{CodeBufferBase} + CodeBufferSize;

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The machines an ELF file given by mistake is most often built for.
const char* MachineName(unsigned machine) {
    switch (machine) {
    case 2:
        return "SPARC";
    case 3:
        return "x86";
    case 8:
        return "MIPS";
    case 20:
        return "PowerPC";
    case 40:
        return "ARM";
    case 62:
        return "x86-64";
    case 83:
        return "AVR";
    case 94:
        return "Xtensa";
    case 105:
        return "MSP430";
    case 183:
        return "AArch64";
    case 243:
        return "RISC-V";
    default:
        return nullptr;
    }
}

std::string MachineText(unsigned machine) {
    const char* name = MachineName(machine);
    return name != nullptr ? std::string(name) : "machine " + std::to_string(machine);
}

std::string TypeRefusal(unsigned type) {
    switch (type) {
    case 1:
        return "a relocatable object, not a linked program: link it into an executable first";
    case 3:
        return "a shared object, not a firmware executable";
    case 4:
        return "a core dump, not a firmware executable";
    default:
        return "ELF file type " + std::to_string(type) + ", not an executable";
    }
}

ReadResult Refuse(std::string reason) {
    return {ReadStatus::BadFormat, "Not an FT32 program: " + std::move(reason)};
}

ReadResult Truncated(const std::string& what, std::uint64_t end, std::uint64_t size) {
    return {ReadStatus::BadFormat, "The ELF file is cut short: " + what + " ends at byte " +
                                       std::to_string(end) + ", the file has " + std::to_string(size)};
}

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%05llX", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

bool StartsWithElfMagic(const std::uint8_t* bytes, std::size_t size) {
    return size >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
}

ReadResult ApplyElf(const ElfSource& source, CodeImage& image, std::string_view fileName) {
    std::array<std::uint8_t, kHeaderSize> header{};
    const std::uint64_t size = source.size;
    if (size < kHeaderSize) {
        if (int error = source.read(0, header.data(), static_cast<std::size_t>(size)); error != 0) {
            return detail::ReadFailure(error);
        }
        if (!StartsWithElfMagic(header.data(), static_cast<std::size_t>(size))) {
            return Refuse("not an ELF file");
        }
        return Truncated("the ELF header", kHeaderSize, size);
    }
    if (int error = source.read(0, header.data(), kHeaderSize); error != 0) {
        return detail::ReadFailure(error);
    }
    if (!StartsWithElfMagic(header.data(), header.size())) {
        return Refuse("not an ELF file");
    }
    if (header[4] == 2) {
        return Refuse("a 64-bit ELF file; FT32 programs are 32-bit");
    }
    if (header[4] != 1) {
        return Refuse("an ELF file of unknown class " + std::to_string(header[4]));
    }
    if (header[5] == 2) {
        return Refuse("a big-endian ELF file; FT32 programs are little-endian");
    }
    if (header[5] != 1 || header[6] != 1) {
        return Refuse("an ELF file of unknown encoding or version");
    }
    const unsigned type = U16(&header[16]);
    const unsigned machine = U16(&header[18]);
    if (machine != kMachineFt32) {
        return Refuse("an ELF file for " + MachineText(machine) + ", not FT32");
    }
    if (type != 2) {
        return Refuse(TypeRefusal(type));
    }
    const std::uint64_t tableOffset = U32(&header[28]);
    const unsigned entrySize = U16(&header[42]);
    const unsigned entries = U16(&header[44]);
    if (entries == 0xFFFF) {
        return Refuse("more than 65534 program headers");
    }
    if (entries != 0 && entrySize < kProgramHeaderSize) {
        return Refuse("program headers of " + std::to_string(entrySize) + " bytes, fewer than 32");
    }
    const std::uint64_t tableEnd = tableOffset + std::uint64_t{entries} * entrySize;
    if (tableEnd > size) {
        return Truncated("the program header table", tableEnd, size);
    }

    std::vector<ElfSegment> segments;
    for (unsigned i = 0; i < entries; ++i) {
        std::array<std::uint8_t, kProgramHeaderSize> entry{};
        if (int error = source.read(tableOffset + std::uint64_t{i} * entrySize, entry.data(), entry.size());
            error != 0) {
            return detail::ReadFailure(error);
        }
        if (U32(&entry[0]) != kLoadSegment) {
            continue;
        }
        ElfSegment segment;
        segment.index = i;
        segment.offset = U32(&entry[4]);
        segment.runAddress = U32(&entry[8]);
        segment.loadAddress = U32(&entry[12]);
        segment.fileSize = U32(&entry[16]);
        segment.memorySize = U32(&entry[20]);
        segment.flags = U32(&entry[24]);
        const std::string name = "segment " + std::to_string(i);
        if (segment.offset + segment.fileSize > size) {
            return Truncated(name, segment.offset + segment.fileSize, size);
        }
        if (segment.fileSize > segment.memorySize) {
            return Refuse(name + " has " + std::to_string(segment.fileSize) + " bytes in the file but only " +
                          std::to_string(segment.memorySize) + " in memory");
        }
        segments.push_back(segment);
    }

    // Two segments that load bytes at the same address cannot both be what the chip holds.
    std::vector<const ElfSegment*> byAddress;
    for (const ElfSegment& segment : segments) {
        if (segment.fileSize != 0) {
            byAddress.push_back(&segment);
        }
    }
    std::sort(byAddress.begin(), byAddress.end(), [](const ElfSegment* a, const ElfSegment* b) {
        return a->loadAddress != b->loadAddress ? a->loadAddress < b->loadAddress : a->index < b->index;
    });
    for (std::size_t k = 1; k < byAddress.size(); ++k) {
        const ElfSegment& before = *byAddress[k - 1];
        const ElfSegment& after = *byAddress[k];
        if (after.loadAddress < before.loadAddress + before.fileSize) {
            const auto [first, second] = std::minmax(before.index, after.index);
            return Refuse("segments " + std::to_string(first) + " and " + std::to_string(second) +
                          " both load bytes at " + Hex(after.loadAddress));
        }
    }

    ReadResult result;
    std::uint64_t stored = 0;
    std::uint64_t lowest = UINT64_MAX;
    std::uint64_t lowestDropped = UINT64_MAX;
    for (const ElfSegment* segment : byAddress) {
        const std::uint64_t first = segment->loadAddress;
        const std::uint64_t end = first + segment->fileSize;
        lowest = std::min(lowest, first);
        // The part inside the program memory is stored; the rest is told, as a HEX file's is.
        const std::uint64_t from = std::max<std::uint64_t>(first, CodeBufferBase);
        const std::uint64_t to = std::min(end, kBufferEnd);
        if (from < to) {
            if (int error =
                    source.read(segment->offset + (from - first), image.data() + (from - CodeBufferBase),
                                static_cast<std::size_t>(to - from));
                error != 0) {
                return detail::ReadFailure(error);
            }
            stored += to - from;
        }
        const std::uint64_t outside = segment->fileSize - (from < to ? to - from : 0);
        if (outside != 0) {
            result.droppedBytes += outside;
            lowestDropped =
                std::min(lowestDropped, first < CodeBufferBase ? first : std::max(first, kBufferEnd));
        }
    }
    if (stored == 0) {
        return {ReadStatus::NoData,
                NoDataMessage(fileName,
                              lowest != UINT64_MAX ? std::optional<std::uint64_t>(lowest) : std::nullopt,
                              DataKind::ElfSegments)};
    }
    result.lowestDroppedAddress = result.droppedBytes != 0 ? lowestDropped : 0;
    result.segments = std::move(segments);
    return result;
}

ReadResult ApplyElfBytes(const std::uint8_t* bytes, std::size_t size, CodeImage& image,
                         std::string_view fileName) {
    const ElfSource source{size, [bytes](std::uint64_t offset, std::uint8_t* out, std::size_t n) {
                               if (n != 0) {
                                   std::memcpy(out, bytes + offset, n);
                               }
                               return 0;
                           }};
    return ApplyElf(source, image, fileName);
}

} // namespace haldrix

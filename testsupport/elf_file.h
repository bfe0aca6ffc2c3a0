// A small ELF writer for the tests: an ELF32 file with the segments a test gives, in the
// shape the FT32 toolchain links (header, program headers, then each segment's bytes), and
// every header field a test may want wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace haldrix::testing {

struct ElfSegmentSpec {
    std::uint32_t loadAddress = 0; // p_paddr
    std::vector<std::uint8_t> bytes{};
    std::uint32_t runAddress = UINT32_MAX; // p_vaddr; UINT32_MAX: the load address
    std::uint32_t memorySize = UINT32_MAX; // p_memsz; UINT32_MAX: the bytes' size
    std::uint32_t type = 1;                // PT_LOAD
};

struct ElfSpec {
    std::vector<ElfSegmentSpec> segments{};
    std::uint8_t elfClass = 1;    // 1: 32-bit, 2: 64-bit
    std::uint8_t encoding = 1;    // 1: little-endian, 2: big-endian
    std::uint16_t type = 2;       // 1 relocatable, 2 executable
    std::uint16_t machine = 222;  // FT32
    std::size_t cutTo = SIZE_MAX; // the file ends after this many bytes
};

inline void PutU16(std::string& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

inline void PutU32(std::string& out, std::size_t at, std::uint32_t value) {
    PutU16(out, at, value & 0xFFFF);
    PutU16(out, at + 2, value >> 16);
}

// n bytes: first, first + 1, ...
inline std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return bytes;
}

inline std::string MakeElf(const ElfSpec& spec) {
    const std::size_t headerSize = 52;
    const std::size_t entrySize = 32;
    std::string out(headerSize + entrySize * spec.segments.size(), '\0');
    out[0] = '\x7F';
    out[1] = 'E';
    out[2] = 'L';
    out[3] = 'F';
    out[4] = static_cast<char>(spec.elfClass);
    out[5] = static_cast<char>(spec.encoding);
    out[6] = 1; // version
    PutU16(out, 16, spec.type);
    PutU16(out, 18, spec.machine);
    PutU32(out, 20, 1);                              // e_version
    PutU32(out, 24, 0);                              // e_entry
    PutU32(out, 28, spec.segments.empty() ? 0 : 52); // e_phoff
    PutU16(out, 40, static_cast<std::uint32_t>(headerSize));
    PutU16(out, 42, static_cast<std::uint32_t>(entrySize));
    PutU16(out, 44, static_cast<std::uint32_t>(spec.segments.size()));
    for (std::size_t i = 0; i < spec.segments.size(); ++i) {
        const ElfSegmentSpec& segment = spec.segments[i];
        while (out.size() % 4 != 0) {
            out += '\0';
        }
        const std::size_t entry = headerSize + entrySize * i;
        const auto size = static_cast<std::uint32_t>(segment.bytes.size());
        PutU32(out, entry, segment.type);
        PutU32(out, entry + 4, static_cast<std::uint32_t>(out.size()));
        PutU32(out, entry + 8, segment.runAddress == UINT32_MAX ? segment.loadAddress : segment.runAddress);
        PutU32(out, entry + 12, segment.loadAddress);
        PutU32(out, entry + 16, size);
        PutU32(out, entry + 20, segment.memorySize == UINT32_MAX ? size : segment.memorySize);
        PutU32(out, entry + 24, 5); // read + execute
        PutU32(out, entry + 28, 4);
        out.append(segment.bytes.begin(), segment.bytes.end());
    }
    const char names[] = "\0.shstrtab\0.text\0.data"; // where a linker puts its section names
    out.append(names, sizeof names);
    if (spec.cutTo < out.size()) {
        out.resize(spec.cutTo);
    }
    return out;
}

} // namespace haldrix::testing

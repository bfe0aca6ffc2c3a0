// libFuzzer target for the ELF reader.
//
// The input is the ELF file. Whatever the headers say, the reader must stay inside the file
// and the image (ASan), and either refuse the file or store exactly the bytes of its loadable
// segments that lie inside the 256 KiB program memory: every stored byte is the file's byte
// at its segment's offset, every other byte keeps the value it had, and the bytes outside are
// counted as dropped.
#include "image/elf_reader.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

haldrix::CodeImage image;
haldrix::CodeImage owner; // 1 where a segment put a byte

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    image.fill(0x5A);
    const haldrix::ReadResult result = haldrix::ApplyElfBytes(data, size, image);
    if (!result.ok()) {
        Check(!result.message.empty());
        return 0;
    }
    Check(!result.segments.empty());
    owner.fill(0);
    std::uint64_t stored = 0;
    std::uint64_t outside = 0;
    for (const haldrix::ElfSegment& segment : result.segments) {
        Check(segment.offset + segment.fileSize <= size);
        Check(segment.fileSize <= segment.memorySize);
        for (std::uint64_t i = 0; i < segment.fileSize; ++i) {
            const std::uint64_t address = segment.loadAddress + i;
            if (address >= haldrix::CodeBufferSize) {
                ++outside;
                continue;
            }
            Check(owner[address] == 0); // segments that overlap are refused
            owner[address] = 1;
            Check(image[address] == data[segment.offset + i]);
            ++stored;
        }
    }
    Check(stored != 0);
    Check(result.droppedBytes == outside);
    for (std::size_t a = 0; a < haldrix::CodeBufferSize; ++a) {
        Check(owner[a] != 0 || image[a] == 0x5A);
    }
    return 0;
}

// The code image: a 256 KiB picture of the target's program memory, and what acts on one.
//
// Byte i of a CodeImage is the target's program-memory byte at CodeBufferBase + i; the
// erased value is 0xFF. Each program owns its image and hands it to what reads, writes or
// shows it; there is no shared one. Readers never write an image partially: they fill a
// scratch image and replace the whole image in one step only when the whole file was good
// (see image_files.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace haldrix {

inline constexpr std::uint32_t CodeBufferSize = 0x40000;
inline constexpr std::uint32_t CodeBufferBase = 0;
inline constexpr std::uint8_t ErasedByte = 0xFF;

using CodeImage = std::array<std::uint8_t, CodeBufferSize>;

struct CodeImageRelease {
    void operator()(CodeImage* image) const noexcept;
};
using OwnedCodeImage = std::unique_ptr<CodeImage, CodeImageRelease>;

// A heap image of 0x00 bytes, for a program's top to own. Taken with calloc: the system's
// zeroed pages are used as they come, so a run that never touches its image (haldrix-cli
// --help, units) pays neither the 64 page faults nor the memory. Throws std::bad_alloc.
OwnedCodeImage NewCodeImage();

// Every byte of image becomes 0xFF.
void Erase(CodeImage& image);

// Every byte of image, from index 0 upward, becomes the low 8 bits of a draw uniform in
// [0, 16383].
void Randomise(CodeImage& image);

} // namespace haldrix

// The code buffer: the program's one 256 KiB image of the target's program memory.
//
// Byte i of CodeBuffer is the target's program-memory byte at CodeBufferBase + i.
// The buffer holds 0x00 in every byte at process start; the erased value is 0xFF.
// Readers never write it partially: they fill a scratch image and replace the whole
// buffer in one step only when the whole file was good (see image_files.h).
#pragma once

#include <array>
#include <cstdint>

namespace haldrix {

inline constexpr std::uint32_t CodeBufferSize = 0x40000;
inline constexpr std::uint32_t CodeBufferBase = 0;
inline constexpr std::uint8_t ErasedByte = 0xFF;

using CodeImage = std::array<std::uint8_t, CodeBufferSize>;

// The one instance, a static array for the life of the process. Main thread only.
extern CodeImage CodeBuffer;

// Every byte becomes 0xFF.
void EraseCodeBuffer();

// Every byte, from index 0 upward, becomes the low 8 bits of a draw uniform in [0, 16383].
void RandomiseCodeBuffer();

} // namespace haldrix

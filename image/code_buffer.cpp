// The code buffer and its erase and randomise operations.
#include "code_buffer.h"

#include "image/working_memory.h"
#include "platform/image_memory.h"

#include <new>
#include <random>

namespace haldrix {
namespace {

CodeImage& PlaceCodeBuffer() {
    std::byte* region = platform::ImageRegion();
    detail::PoisonBytes(region + CodeBufferSize, detail::kGap);
    return *new (region) CodeImage; // the region starts all 0x00
}

} // namespace

CodeImage& CodeBuffer = PlaceCodeBuffer();

void EraseCodeBuffer() {
    CodeBuffer.fill(ErasedByte);
}

void RandomiseCodeBuffer() {
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> draw(0, 16383);
    for (auto& byte : CodeBuffer) {
        byte = static_cast<std::uint8_t>(draw(generator) & 0xFF);
    }
}

} // namespace haldrix

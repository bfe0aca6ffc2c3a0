// The code buffer and its erase and randomise operations.
#include "code_buffer.h"

#include <random>

namespace haldrix {

CodeImage CodeBuffer{}; // all 0x00 at process start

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

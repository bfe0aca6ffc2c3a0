// Erasing and randomising a code image.
#include "code_buffer.h"

#include <cstdlib>
#include <new>
#include <random>

namespace haldrix {

void CodeImageRelease::operator()(CodeImage* image) const noexcept {
    std::free(image);
}

OwnedCodeImage NewCodeImage() {
    void* zeroed = std::calloc(1, sizeof(CodeImage));
    if (zeroed == nullptr) {
        throw std::bad_alloc();
    }
    return OwnedCodeImage(static_cast<CodeImage*>(zeroed));
}

void Erase(CodeImage& image) {
    image.fill(ErasedByte);
}

void Randomise(CodeImage& image) {
    std::mt19937 generator{std::random_device{}()}; // seeded anew: no generator outlives a call
    std::uniform_int_distribution<int> draw(0, 16383);
    for (auto& byte : image) {
        byte = static_cast<std::uint8_t>(draw(generator) & 0xFF);
    }
}

} // namespace haldrix

// Digits of numbers written in ASCII: a digit's value, and a run of digits in a base as a
// 32-bit number (serial plans, MAC addresses, the simulator's settings, URI escapes).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace haldrix::platform {

// The value of a decimal or hexadecimal digit (either case), or -1 for any other byte.
constexpr int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// digits (no sign, no prefix, not empty) in base (2..16) as a number of at most 32 bits;
// nothing for any other byte, a digit outside the base, or a larger value.
constexpr std::optional<std::uint32_t> ParseDigits32(std::string_view digits, unsigned base) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digit = DigitValue(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            return std::nullopt;
        }
        value = value * base + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace haldrix::platform

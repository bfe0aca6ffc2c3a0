// SHA-256 (FIPS 180-4) of a byte range, as the 64 lower-case hexadecimal digits that
// sha256sum prints. Small and allocation-free; haldrix-cli hashes one 256 KiB image per
// run, and the programmer library file names what was learned about its CRC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace haldrix {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(const std::uint8_t* data, std::size_t size);

// The digest in lower-case hexadecimal.
std::string Sha256Hex(const std::uint8_t* data, std::size_t size);

} // namespace haldrix

// The image files the simulated library programs from (FT9_LoadHexFile, FT9_LoadBinFile and
// the boot-loader zone checks): Intel HEX text or a raw binary, read into an erased 256 KiB
// image. The answers are the library's statuses.
#pragma once

#include "simulator/sim_target.h"

#include <cstdint>
#include <string>

namespace ft9sim {

inline constexpr std::uint32_t kFileReadError = 0x300;
inline constexpr std::uint32_t kHexFileInvalidCrc = 0x400;
inline constexpr std::uint32_t kFileNotExist = 0xA00;
inline constexpr std::uint32_t kInvalidImageSize = 0xB00;

// Reads Intel HEX text (records 00, 01, 02, 04; others are skipped) into an erased image.
// 0 on success; kFileReadError for a malformed line (also a 02 or 04 record with fewer than
// two data bytes), kHexFileInvalidCrc for a wrong checksum, kInvalidImageSize for data
// outside the flash.
std::uint32_t ParseHex(const std::string& text, Flash& image);

// Reads the file at path as HEX or as a raw binary (at most 256 KiB) into an erased image.
std::uint32_t LoadImageFile(const char* path, bool hex, Flash& image);

} // namespace ft9sim

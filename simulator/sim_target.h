// The simulated FT900's surroundings: its settings from the environment, the file that
// holds its 256 KiB of flash, and the call log.
//
//   FT9SIM_FLASH   the flash file (262144 bytes; created all 0xFF when missing; replaced
//                  through a temporary file, so a crash never leaves it half-written).
//                  Default: $XDG_STATE_HOME/haldrix/ft9sim-flash.bin (~/.local/state/...)
//                  or %LOCALAPPDATA%\Haldrix\ft9sim-flash.bin.
//   FT9SIM_CHIPID  the identity FT9_GetChipID reports (C integer literal); 0x09000002.
//   FT9SIM_FAIL    NAME=STATUS[,NAME=STATUS...]: that entry point returns STATUS (decimal,
//                  or hexadecimal after 0x) and does nothing else.
//   FT9SIM_CORRUPT 1: a write stores one wrong bit.
//   FT9SIM_LOG     a file to which each call appends one line: name, arguments, status.
//   FT9SIM_KIBPS   write speed in KiB/s, 0 for instant; default 128 (two seconds a image).
//   FT9SIM_PRESENT a file that stands for the board on the bench: while it is set, a target is
//                  attached only while the file exists (the programmer stays plugged in).
//                  Lines NAME=VALUE in the file set FT9SIM_CHIPID, FT9SIM_FAIL, FT9SIM_CORRUPT,
//                  FT9SIM_FLASH or FT9SIM_KIBPS for that board alone.
// The settings are read at every call, so a process may change them between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ft9sim {

inline constexpr std::uint32_t kFlashSize = 0x40000;
inline constexpr std::uint32_t kDefaultChipId = 0x09000002;
inline constexpr unsigned kDefaultKibPerSecond = 128;

using Flash = std::vector<std::uint8_t>;

// Parses a C integer literal (decimal, 0x hex, 0 octal, optional minus sign) into 32 bits.
std::optional<std::uint32_t> ParseCLiteral(std::string_view text);
// Parses a status: decimal or 0x hex (optional minus sign), 32 bits.
std::optional<std::uint32_t> ParseStatus(std::string_view text);
// The status that a NAME=STATUS list assigns to entryPoint, if any (the first match).
std::optional<std::uint32_t> FailureIn(std::string_view list, std::string_view entryPoint);

// False while FT9SIM_PRESENT names a file that does not exist: no board on the bench.
bool TargetAttached();
std::optional<std::uint32_t> ConfiguredFailure(std::string_view entryPoint);
std::uint32_t ConfiguredChipId();
bool ConfiguredCorrupt();
unsigned ConfiguredKibPerSecond();
std::string FlashPath();

// Reads the flash; a missing file is created all 0xFF. False when it cannot be read.
bool LoadFlash(Flash& flash);
// Replaces the flash file in one step. False when it cannot be written.
bool StoreFlash(const Flash& flash);

// Appends one line to the call log, when FT9SIM_LOG is set.
void Log(const std::string& line);

} // namespace ft9sim

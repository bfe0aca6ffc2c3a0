// Serial numbers for a production run: where they go in the image, which one comes next,
// and the state file that carries the next number over a restart.
//
// --serial ADDR:FIRST[:STEP] (each number decimal or 0x hexadecimal): before each unit's
// write the serial is put into the image at ADDR as a 32-bit little-endian number; the
// next unit gets serial + STEP (STEP 1 when left out). ADDR must lie inside the image, be a
// multiple of 4 and, unless overwriting is asked for, cover four erased (0xFF) bytes.
//
// The state file holds the next serial number as one decimal line. It is replaced in one
// step and only after a unit succeeded, so a restarted run neither reuses nor skips one.
#pragma once

#include "image/code_buffer.h"
#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace haldrix::cli {

struct SerialPlan {
    std::uint32_t address = 0;
    std::uint32_t first = 0;
    std::uint32_t step = 1;
};

// Parses ADDR:FIRST[:STEP]; a failure says why.
Result<SerialPlan> ParseSerialPlan(std::string_view text);

// Whether the serial may go at plan.address in image; a refusal says why.
Status CheckSerialPlace(const SerialPlan& plan, const CodeImage& image, bool overwrite);

// Puts serial at address (inside the image, checked before) as 32-bit little-endian.
void StampSerial(CodeImage& image, std::uint32_t address, std::uint32_t serial);

// serial + step, or nothing when that passes 0xFFFFFFFF.
std::optional<std::uint32_t> NextSerial(std::uint32_t serial, std::uint32_t step);

// The number kept in a state file; nothing when the file does not exist, a failure when it
// cannot be read or does not hold one number.
Result<std::optional<std::uint32_t>> ReadSerialState(const std::string& path);

// Replaces the state file with next; a failure names the path and the reason.
Status WriteSerialState(const std::string& path, std::uint32_t next);

} // namespace haldrix::cli

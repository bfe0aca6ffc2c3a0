// Serial numbers for a production run: the plan's words and where the number goes in the
// image. Which number comes next is kept by the production records (records/).
//
// --serial ADDR:FIRST[:STEP[:LAST]] (each number decimal or 0x hexadecimal): before each
// unit's write the serial is put into the image at ADDR as a 32-bit little-endian number;
// the next unit gets serial + STEP (STEP 1 when left out), up to LAST (0xFFFFFFFF when left
// out). ADDR must lie inside the image, be a multiple of 4 and, unless overwriting is asked
// for, cover four erased (0xFF) bytes.
#pragma once

#include "image/code_buffer.h"
#include "platform/result.h"
#include "records/serial_plan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace haldrix::production {

// The plan is the records' own (records/serial_plan.h): what is parsed here is what they keep.
using records::SerialPlan;

// A 32-bit number, decimal or 0x hexadecimal, nothing else around it.
std::optional<std::uint32_t> ParseNumber32(std::string_view text);

// An address or value as the refusals show it: "0x" and upper-case hex digits, no padding.
std::string HexText(std::uint32_t value);

// Parses ADDR:FIRST[:STEP[:LAST]]; a failure says why.
Result<SerialPlan> ParseSerialPlan(std::string_view text);

// Whether the serial may go at plan.address in image; a refusal says why.
Status CheckSerialPlace(const SerialPlan& plan, const CodeImage& image, bool overwrite);

// Puts serial at address (inside the image, checked before) as 32-bit little-endian.
void StampSerial(CodeImage& image, std::uint32_t address, std::uint32_t serial);

} // namespace haldrix::production

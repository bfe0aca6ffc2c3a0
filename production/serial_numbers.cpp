// Serial number plan parsing, placement checks and stamping.
#include "production/serial_numbers.h"

#include "platform/ascii_digits.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace haldrix::production {

// Reads 32-bit numbers and counter plans from option text, and checks and writes a four-byte
// serial in the image. ParseNumber32 reads each field of a plan and also serves the encoding and
// list parsers, so a change to what it accepts reaches them all. CheckSerialPlace has to pass
// before StampSerial, which tests no bounds itself.
std::optional<std::uint32_t> ParseNumber32(std::string_view text) {
    unsigned base = 10;
    // A prefix needs at least one character after it. Leading zeros do not mean octal: 010 is read
    // in base 10.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    return platform::ParseDigits32(text, base);
}

std::string HexText(std::uint32_t value) {
    char text[16];
    // Upper-case digits without padding; the longest text, 0xFFFFFFFF, needs 11 bytes with its
    // ending zero.
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

Result<SerialPlan> ParseSerialPlan(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t colon; (colon = text.find(':')) != std::string_view::npos;) {
        parts.push_back(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    parts.push_back(text);
    const std::size_t count = parts.size();
    if (count < 2 || count > 4) {
        return Fail("--serial takes ADDR:FIRST, ADDR:FIRST:STEP or ADDR:FIRST:STEP:LAST");
    }
    SerialPlan plan;
    const char* names[4] = {"ADDR", "FIRST", "STEP", "LAST"};
    // Matches names by index. Only the parts given are written, so a missing STEP or LAST keeps
    // SerialPlan's own default.
    std::uint32_t* fields[4] = {&plan.address, &plan.first, &plan.step, &plan.last};
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = ParseNumber32(parts[i]);
        if (!value) {
            return Fail(std::string("--serial: ") + names[i] +
                        " is not a 32-bit number (decimal or 0x hexadecimal)");
        }
        *fields[i] = *value;
    }
    if (plan.step == 0) {
        return Fail("--serial: STEP must not be 0 (every unit would get the same serial number)");
    }
    // LAST equal to FIRST passes: a plan for a single serial.
    if (plan.last < plan.first) {
        return Fail("--serial: LAST is below FIRST");
    }
    return plan;
}

Status CheckSerialPlace(const SerialPlan& plan, const CodeImage& image, bool overwrite) {
    // The serial takes 4 bytes, so size - 4 is the last address that fits.
    if (plan.address > image.size() - 4) {
        return Fail("--serial: ADDR " + HexText(plan.address) + " lies outside the image (0x0 to " +
                    HexText(static_cast<std::uint32_t>(image.size() - 4)) + ")");
    }
    if (plan.address % 4 != 0) {
        return Fail("--serial: ADDR " + HexText(plan.address) + " is not a multiple of 4");
    }
    if (!overwrite) {
        for (std::uint32_t i = 0; i < 4; ++i) {
            if (image[plan.address + i] != ErasedByte) {
                return Fail("--serial: the file holds data at " + HexText(plan.address + i) +
                            " (not erased, 0xFF); --serial-overwrite puts the serial number there anyway");
            }
        }
    }
    return {};
}

void StampSerial(CodeImage& image, std::uint32_t address, std::uint32_t serial) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Lowest byte first: 1000 (0x3E8) is stored as E8 03 00 00.
        image[address + i] = static_cast<std::uint8_t>(serial >> (8 * i));
    }
}

} // namespace haldrix::production

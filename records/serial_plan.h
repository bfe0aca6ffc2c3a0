// A production run's serial plan, --serial ADDR:FIRST[:STEP[:LAST]]: each unit's serial
// number goes into the image at address as a 32-bit little-endian number; the first unit
// gets first, each next one the serial before + step, up to last. The production records keep
// the plan and which number comes next; production/ parses the words and stamps the image.
#pragma once

#include <cstdint>

namespace haldrix::records {

inline constexpr std::uint32_t kLastSerial = 0xFFFFFFFFu;

struct SerialPlan {
    std::uint32_t address = 0;
    std::uint32_t first = 0;
    std::uint32_t step = 1;
    std::uint32_t last = kLastSerial;
    bool operator==(const SerialPlan&) const = default;
};

} // namespace haldrix::records

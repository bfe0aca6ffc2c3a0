// Parts of the hand-off channel that are the same on every system.
#include "platform/handoff_channel.h"

namespace haldrix::platform {

unsigned MessageNumberForName(const std::string& name) {
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return 0xC000u + hash % 0x4000u;
}

} // namespace haldrix::platform

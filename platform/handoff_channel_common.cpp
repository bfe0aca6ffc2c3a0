// Parts of the hand-off channel that are the same on every system.
#include "platform/handoff_channel.h"

#include <cstdlib>

namespace haldrix::platform {

// Gives both systems the same message number for a name and the same test for tokens, and feeds
// the token found in the environment to the Post overload that each system defines for itself.
unsigned MessageNumberForName(const std::string& name) {
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return 0xC000u + hash % 0x4000u;
}

bool IsActivationTokenValue(std::string_view value) {
    if (value.empty() || value.size() > kMaxActivationTokenLength) {
        return false;
    }
    for (const char c : value) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned they fail the second.
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

ActivationToken ActivationTokenFromEnvironment() {
    for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(variable);
        // A value that fails the test is passed over, so a malformed first variable still lets the
        // second one count.
        if (value != nullptr && IsActivationTokenValue(value)) {
            return {variable, value};
        }
    }
    return {};
}

bool HandOffChannel::Post() {
    return Post(ActivationTokenFromEnvironment());
}

} // namespace haldrix::platform

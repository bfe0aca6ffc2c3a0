// A test's hand on a running write: FT9SIM_HOLD.
#include "simulator/sim_write_hold.h"

#include "simulator/sim_target.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace ft9sim {

// Lets a test stop a running write at a chosen position. WaitWhileWriteHeld asks this function for
// the limit again on every round, so changing or removing the file takes effect while the write
// waits.
std::optional<std::uint32_t> ConfiguredHoldLimit() {
    const char* path = std::getenv("FT9SIM_HOLD");
    if (path == nullptr || *path == '\0') {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return ParseCLiteral(text).value_or(0);
}

void WaitWhileWriteHeld(std::uint32_t reported, std::uint32_t next) {
    bool logged = false;
    // The limit itself may be reported: with 0x1000 in the file, next 0x1000 passes and 0x1001
    // waits.
    for (auto limit = ConfiguredHoldLimit(); limit && next > *limit; limit = ConfiguredHoldLimit()) {
        if (!logged) {
            char line[32];
            std::snprintf(line, sizeof line, "hold 0x%X", reported);
            Log(line);
            logged = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10)); // then looks at the file again
    }
}

} // namespace ft9sim

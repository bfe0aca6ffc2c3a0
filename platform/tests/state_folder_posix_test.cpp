// The user's state folder on POSIX: XDG_STATE_HOME when absolute, else under HOME.
#include "platform/state_folder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace haldrix::platform {
namespace {

TEST(UserStateFolder, FollowsXdgStateHomeThenHome) {
    struct Case {
        const char* state; // nullptr: unset
        const char* home;
        std::string folder;
    };
    // A relative, empty or unset XDG_STATE_HOME falls back to HOME. With HOME unset or relative as
    // well there is no folder to name, and the result is an empty string.
    for (const Case& c :
         {Case{"/s", "/h", "/s/haldrix"}, Case{"relative", "/h", "/h/.local/state/haldrix"},
          Case{"", "/h", "/h/.local/state/haldrix"}, Case{nullptr, "/h", "/h/.local/state/haldrix"},
          Case{nullptr, nullptr, ""}, Case{nullptr, "h", ""}}) {
        // nullptr must remove the variable, since an empty value is a case of its own; the 1
        // overwrites what the previous case left.
        c.state != nullptr ? setenv("XDG_STATE_HOME", c.state, 1) : unsetenv("XDG_STATE_HOME");
        c.home != nullptr ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(UserStateFolder(), c.folder)
            << (c.state ? c.state : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

} // namespace
} // namespace haldrix::platform

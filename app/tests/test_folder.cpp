// A fresh runtime folder per test.
#include "test_folder.h"

#include <cstdlib>
#include <filesystem>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace haldrix::testing {

ScopedRuntimeFolder::ScopedRuntimeFolder() {
#ifndef _WIN32
    if (const char* saved = std::getenv("XDG_RUNTIME_DIR")) {
        saved_ = saved;
        // A flag of its own, because a variable that was set but empty must come back as empty
        // rather than unset, and saved_ alone looks the same in both cases.
        hadSaved_ = true;
    }
    scratch_.emplace("runtime");
    runtime_ = scratch_->path().string();
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
#endif
}

ScopedRuntimeFolder::~ScopedRuntimeFolder() {
#ifndef _WIN32
    if (hadSaved_) {
        ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
#endif
}

} // namespace haldrix::testing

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
        hadSaved_ = true;
    }
    char pattern[] = "/tmp/haldrix-test-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) {
        runtime_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
#endif
}

ScopedRuntimeFolder::~ScopedRuntimeFolder() {
#ifndef _WIN32
    if (hadSaved_) {
        ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    if (!runtime_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
    }
#endif
}

} // namespace haldrix::testing

// A private runtime folder of the test's own (POSIX: a fresh XDG_RUNTIME_DIR), so that tests
// never meet a running program or each other. Windows keeps the system's namespace.
#pragma once

#include "testsupport/scratch_folder.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace haldrix::testing {

class ScopedRuntimeFolder {
  public:
    ScopedRuntimeFolder() {
#ifndef _WIN32
        if (const char* saved = std::getenv("XDG_RUNTIME_DIR")) {
            saved_ = saved;
            hadSaved_ = true;
        }
        scratch_.emplace("runtime");
        runtime_ = scratch_->path().string();
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
#endif
    }
    ~ScopedRuntimeFolder() {
#ifndef _WIN32
        if (hadSaved_) {
            ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
#endif
    }
    ScopedRuntimeFolder(const ScopedRuntimeFolder&) = delete;
    ScopedRuntimeFolder& operator=(const ScopedRuntimeFolder&) = delete;

    const std::string& runtime() const {
        return runtime_;
    } // the XDG_RUNTIME_DIR
    std::string folder() const {
        return runtime_ + "/haldrix";
    } // the private folder in it

  private:
    std::optional<ScratchFolder> scratch_;
    std::string runtime_;
    std::string saved_;
    bool hadSaved_ = false;
};

} // namespace haldrix::testing

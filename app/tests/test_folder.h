// A private runtime folder of the test's own (POSIX: a fresh XDG_RUNTIME_DIR), so that tests
// never meet a running program or each other. Windows keeps the system's namespace.
#pragma once

#include "testsupport/scratch_folder.h"

#include <optional>
#include <string>

namespace haldrix::testing {

class ScopedRuntimeFolder {
  public:
    ScopedRuntimeFolder();
    ~ScopedRuntimeFolder();
    ScopedRuntimeFolder(const ScopedRuntimeFolder&) = delete;
    ScopedRuntimeFolder& operator=(const ScopedRuntimeFolder&) = delete;

    const std::string& runtime() const { return runtime_; }      // the XDG_RUNTIME_DIR
    std::string folder() const { return runtime_ + "/haldrix"; } // the private folder in it

  private:
    std::optional<ScratchFolder> scratch_;
    std::string runtime_;
    std::string saved_;
    bool hadSaved_ = false;
};

} // namespace haldrix::testing

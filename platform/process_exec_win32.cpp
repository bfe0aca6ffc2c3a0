// Process replacement on Windows: there is none (the Windows build is one program).
#include "platform/process_exec.h"

namespace haldrix::platform {

std::string ProgramBesideSelf(const std::string& /*fileName*/) {
    return std::string();
}

void ReplaceProcess(const std::string& /*path*/, char** /*argv*/, std::string& error) {
    error = "not supported on this system";
}

} // namespace haldrix::platform

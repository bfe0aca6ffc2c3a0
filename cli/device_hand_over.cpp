// The static front's hand-over of a device command to haldrix-cli-device.
#include "cli/cli_dispatch.h"
#include "platform/process_exec.h"

#include <cstdio>

namespace haldrix::cli {

int HandToDeviceProgram(char** argv) {
    std::string path = platform::ProgramBesideSelf(kDeviceProgramName);
    std::string error = "the folder of haldrix-cli is unknown";
    if (!path.empty()) {
        platform::ReplaceProcess(path, argv, error);
    } else {
        path = kDeviceProgramName;
    }
    std::fprintf(stderr, "haldrix-cli: cannot start the device program %s: %s\n", path.c_str(),
                 error.c_str());
    return ExitNoDevice;
}

} // namespace haldrix::cli

// haldrix-cli reset [--hardware]: reset the target by software, or by hardware.
#include "cli/device_command.h"
#include "cli/device_commands.h"

namespace haldrix::cli {

int ResetCommand(const std::vector<std::string>& args) {
    ResetMode mode = ResetMode::Software;
    if (args.size() == 1 && args[0] == "--hardware") {
        mode = ResetMode::Hardware;
    } else if (!args.empty()) {
        std::fputs("usage: haldrix-cli reset [--hardware]\n", stderr);
        return ExitUsageError;
    }
    return WithProgrammer(mode,
                          [](ProgrammingOperations& operations) { return ExitCodeFor(operations.Reset()); });
}

} // namespace haldrix::cli

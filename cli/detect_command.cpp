// haldrix-cli detect: open the programmer, read and show the chip identity, close.
#include "cli/device_command.h"
#include "cli/device_commands.h"

namespace haldrix::cli {

int DetectCommand(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fputs("usage: haldrix-cli detect\n", stderr);
        return ExitUsageError;
    }
    return WithProgrammer(ResetMode::Software,
                          [](ProgrammingOperations& operations) { return ExitCodeFor(operations.Detect()); });
}

} // namespace haldrix::cli

// haldrix-cli erase: erase the target's flash and reset it by software.
#include "cli/device_command.h"
#include "cli/device_commands.h"

namespace haldrix::cli {

int EraseCommand(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fputs("usage: haldrix-cli erase\n", stderr);
        return ExitUsageError;
    }
    return WithProgrammer(ResetMode::Software,
                          [](ProgrammingOperations& operations) { return ExitCodeFor(operations.Erase()); });
}

} // namespace haldrix::cli

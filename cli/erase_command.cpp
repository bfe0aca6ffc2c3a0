// haldrix-cli erase: erase the target's flash and reset it by software.
#include "cli/device_commands.h"

namespace haldrix::cli {

int EraseCommand(const OutputOptions& output, const CodeImage& image) {
    auto session = DeviceSession::Open(output, ResetMode::Software, image);
    if (!session) {
        return ExitNoDevice;
    }
    const UnitReport report =
        session->Run("erase", [](ProgrammingOperations& operations) { return operations.Erase(); });
    session->Print(report);
    return report.exitStatus;
}

} // namespace haldrix::cli

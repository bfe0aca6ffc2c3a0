// haldrix-cli reset [--hardware]: reset the target by software, or by hardware.
#include "cli/device_commands.h"

namespace haldrix::cli {

int ResetCommand(const OutputOptions& output, bool hardware, const CodeImage& image) {
    auto session = DeviceSession::Open(output, hardware ? ResetMode::Hardware : ResetMode::Software, image);
    if (!session) {
        return ExitNoDevice;
    }
    const UnitReport report =
        session->Run("reset", [](ProgrammingOperations& operations) { return operations.Reset(); });
    session->Print(report);
    return report.exitStatus;
}

} // namespace haldrix::cli

// haldrix-cli detect: open the programmer, read and show the chip identity, close.
#include "cli/device_commands.h"

namespace haldrix::cli {

int DetectCommand(const OutputOptions& output, const CodeImage& image) {
    auto session = DeviceSession::Open(output, ResetMode::Software, image);
    if (!session) {
        return ExitNoDevice;
    }
    const UnitReport report =
        session->Run("detect", [](ProgrammingOperations& operations) { return operations.Detect(); });
    session->Print(report);
    return report.exitStatus;
}

} // namespace haldrix::cli

// One write of haldrix-cli write, with --skip-identical: the image's CRC under the library's
// algorithm is compared with the flash CRC after the identity is read, and nothing is
// written when they are equal. While the algorithm is not known the unit is written as
// always (which teaches it).
#include "cli/device_commands.h"
#include "device/flash_check.h"

namespace haldrix::cli {

UnitReport WriteUnit(DeviceSession& session, const WriteOptions& options) {
    if (!options.skipIdentical) {
        return session.Run("write", [](ProgrammingOperations& operations) { return operations.Write(); });
    }
    const CrcChoice choice = ChooseCrc(session.Crc(), NamedCrc(options.crc));
    if (choice.algorithm == nullptr) {
        if (!session.Output().quiet) {
            std::fputs(ErrorLines("note: the library's CRC is not known yet: the image is written").c_str(),
                       stderr);
        }
        return session.Run("write", [](ProgrammingOperations& operations) { return operations.Write(); });
    }
    const std::uint16_t imageCrc = ComputeCrc16(*choice.algorithm, session.Image());
    bool notWritten = false;
    UnitReport report = session.Run("write", [&](ProgrammingOperations& operations) {
        const OperationResult result = operations.WriteUnlessIdentical(imageCrc);
        notWritten = result.notWritten;
        return result;
    });
    if (notWritten && report.ok) {
        report.notWritten = true;
        report.result = kResultIdentical;
        report.crc = imageCrc;
        report.crcAlgorithm = std::string(choice.algorithm->name);
    }
    return report;
}

} // namespace haldrix::cli

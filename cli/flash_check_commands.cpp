// haldrix-cli verify FILE and blank: read the flash CRC and compare it with the file's (or
// the erased image's) CRC under the library's CRC algorithm, learned from good writes or
// named with --crc. The programmer is not opened when the algorithm is not known.
#include "cli/device_commands.h"
#include "cli/firmware_file.h"
#include "device/flash_check.h"

namespace haldrix::cli {
namespace {

constexpr const char* kNotKnownYet =
    "the library's CRC is not known yet: write once with this library, or name it with --crc NAME";
constexpr const char* kUnlisted =
    "the library's CRC is none of the catalogued CRC-16 algorithms (its good writes "
    "fit none of them): the flash cannot be compared with a file";

// The flash is compared with expected; image is the program's code image, for the session.
int CheckFlashCommand(const OutputOptions& output, const std::string& command, const std::string& file,
                      std::span<const std::uint8_t> expected, const CodeImage& image,
                      const Crc16Algorithm* named) {
    auto session = DeviceSession::Open(output, ResetMode::Software, image);
    if (!session) {
        return ExitNoDevice;
    }
    const CrcChoice choice = ChooseCrc(session->Crc(), named);
    if (choice.algorithm == nullptr) {
        UnitReport report;
        report.command = command;
        report.file = file;
        report.result = kResultCrcNotKnown;
        report.exitStatus = ExitCrcNotKnown;
        report.error = choice.missing == FlashVerdict::CrcUnlisted ? kUnlisted : kNotKnownYet;
        if (const std::string learned = session->Crc().StateFile();
            choice.missing == FlashVerdict::CrcUnlisted && !learned.empty()) {
            // A good write contradicted what was learned (a new library build under the same
            // file, a faulty read-back): say how to get out of it.
            report.error += "; name the library's CRC with --crc NAME, or delete " + learned +
                            " to learn it again from the next good writes";
        }
        if (!choice.error.empty()) {
            report.error += " (what was learned cannot be read: " + choice.error + ")";
        }
        if (output.json) {
            std::fputs((JsonLine(report) + "\n").c_str(), stdout);
        } else {
            std::fputs(ErrorLines(EscapeControls(report.error)).c_str(), stderr);
        }
        return report.exitStatus;
    }
    FlashCheck check;
    UnitReport report = session->Run(command, [&](ProgrammingOperations& operations) {
        check = CheckFlash(operations, choice, expected);
        return check.operation;
    });
    report.file = file;
    report.crcAlgorithm = std::string(choice.algorithm->name);
    report.crc = check.imageCrc;
    report.flashCrc = check.operation.flashCrc;
    if (check.verdict == FlashVerdict::Differs) {
        report.ok = false;
        report.result = kResultDiffers;
        report.exitStatus = ExitFlashDiffers;
    }
    session->Print(report);
    return report.exitStatus;
}

} // namespace

const Crc16Algorithm* NamedCrc(const std::string& name) {
    return name.empty() ? nullptr : FindCrc16(name);
}

int VerifyCommand(const OutputOptions& output, const FlashCheckOptions& options, CodeImage& image) {
    const Crc16Algorithm* named = NamedCrc(options.crc);
    const ImageFormat format = FirmwareFormat(options.file, options.from);
    if (format == ImageFormat::None) {
        return RefuseFormat(options.file, "--from");
    }
    if (const FirmwareLoad loaded = LoadFirmware(options.file, format, false, image);
        loaded.exitStatus != ExitSuccess) {
        return loaded.exitStatus;
    }
    return CheckFlashCommand(output, "verify", options.file, image, image, named);
}

int BlankCommand(const OutputOptions& output, const FlashCheckOptions& options, const CodeImage& image) {
    const Crc16Algorithm* named = NamedCrc(options.crc);
    return CheckFlashCommand(output, "blank", {}, ErasedImage(), image, named);
}

} // namespace haldrix::cli

// haldrix-cli write FILE [--repeat [--count N]] [--serial ADDR:FIRST[:STEP[:LAST]]] ...: check
// and load the firmware file, then program one unit, or unit after unit on a production bench
// (cli/production_run.h).
#include "cli/device_commands.h"
#include "cli/firmware_file.h"
#include "cli/production_run.h"
#include "cli/sha256.h"
#include "image/image_files.h"
#include "production/serial_numbers.h"

#include <filesystem>

namespace haldrix::cli {
namespace {

// Says why the file is not written (also as the --json object) and gives the exit status.
int Refuse(const OutputOptions& output, const std::string& path, const std::string& reason, int status) {
    std::fputs(ErrorLines(EscapeControls(path) + ": " + reason).c_str(), stderr);
    output.PrintOutcome(status == ExitUsageError ? "refused" : "file error", status, reason,
                        {{"file", path}});
    return status;
}

} // namespace

int WriteCommand(const OutputOptions& output, const WriteOptions& options) {
    const std::string& path = options.file;
    // The file is checked and loaded before the programmer is opened; a file that failed to
    // load is never written.
    const ImageFormat format = FirmwareFormat(path, options.from);
    if (format == ImageFormat::None) {
        RefuseFormat(path, "--from");
        output.PrintOutcome("refused", ExitUsageError, FormatRefusal("--from"), {{"file", path}});
        return ExitUsageError;
    }
    std::error_code sizeError;
    if (std::filesystem::is_regular_file(path, sizeError) &&
        std::filesystem::file_size(path, sizeError) == 0 && !sizeError) {
        return Refuse(output, path, "the file is empty: nothing to write", ExitUsageError);
    }
    FirmwareLoad loaded = LoadFirmware(path, format, options.strict);
    if (loaded.exitStatus != ExitSuccess) {
        // nothing for this chip, a bad line, or --strict: never written
        output.PrintOutcome("file error", loaded.exitStatus, loaded.error, {{"file", path}});
        return loaded.exitStatus;
    }

    std::optional<production::SerialPlan> serialPlan;
    if (!options.serial.empty()) {
        const Result<production::SerialPlan> plan = production::ParseSerialPlan(options.serial);
        if (!plan.ok()) {
            std::fputs(ErrorLines(plan.error().message).c_str(), stderr);
            output.PrintOutcome("usage error", ExitUsageError, plan.error().message);
            return ExitUsageError;
        }
        if (const Status placed = production::CheckSerialPlace(*plan, CodeBuffer, options.serialOverwrite);
            !placed.ok()) {
            std::fputs(ErrorLines(placed.error().message).c_str(), stderr);
            output.PrintOutcome("usage error", ExitUsageError, placed.error().message);
            return ExitUsageError;
        }
        serialPlan = *plan;
    }
    return RunWrite(output, options, CodeBuffer, Sha256Hex(CodeBuffer.data(), CodeBuffer.size()),
                    std::move(loaded.warnings), serialPlan);
}

} // namespace haldrix::cli

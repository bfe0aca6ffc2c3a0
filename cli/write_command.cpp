// haldrix-cli write FILE [--repeat [--count N]] [--serial ADDR:FIRST[:STEP[:LAST]]] ...: check
// and load the firmware file, then program one unit, or unit after unit on a production bench
// (cli/production_run.h).
#include "cli/device_commands.h"
#include "cli/production_run.h"
#include "cli/serial_numbers.h"
#include "cli/sha256.h"
#include "image/image_files.h"

#include <algorithm>
#include <cctype>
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

// ".hex" or ".bin" in any case, else "" (not a firmware file).
std::string FirmwareExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".hex" || extension == ".bin" ? extension : std::string();
}

} // namespace

int WriteCommand(const OutputOptions& output, const WriteOptions& options) {
    const std::string& path = options.file;
    // The file is checked and loaded before the programmer is opened; a file that failed to
    // load is never written.
    const std::string extension = FirmwareExtension(path);
    if (extension.empty()) {
        return Refuse(output, path,
                      "not a firmware file: the name must end in .hex (Intel HEX) or .bin (raw image)",
                      ExitUsageError);
    }
    std::error_code sizeError;
    if (std::filesystem::is_regular_file(path, sizeError) &&
        std::filesystem::file_size(path, sizeError) == 0 && !sizeError) {
        return Refuse(output, path, "the file is empty: nothing to write", ExitUsageError);
    }
    const ReadResult loaded = extension == ".hex" ? ReadHexFile(path, true) : ReadBinFile(path, true);
    if (!loaded.ok()) {
        return Refuse(output, path, loaded.message, ExitFileError);
    }
    if (const std::string warning = DroppedBytesWarning(loaded); !warning.empty()) {
        std::fputs(ErrorLines("warning: " + EscapeControls(path) + ": " + warning).c_str(), stderr);
    }

    std::optional<SerialPlan> serialPlan;
    if (!options.serial.empty()) {
        const Result<SerialPlan> plan = ParseSerialPlan(options.serial);
        if (!plan.ok()) {
            std::fputs(ErrorLines(plan.error().message).c_str(), stderr);
            output.PrintOutcome("usage error", ExitUsageError, plan.error().message);
            return ExitUsageError;
        }
        if (const Status placed = CheckSerialPlace(*plan, CodeBuffer, options.serialOverwrite);
            !placed.ok()) {
            std::fputs(ErrorLines(placed.error().message).c_str(), stderr);
            output.PrintOutcome("usage error", ExitUsageError, placed.error().message);
            return ExitUsageError;
        }
        serialPlan = *plan;
    }
    return RunWrite(output, options, Sha256Hex(CodeBuffer.data(), CodeBuffer.size()), serialPlan);
}

} // namespace haldrix::cli

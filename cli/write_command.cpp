// haldrix-cli write FILE [--repeat [--count N]] [--serial ADDR:FIRST[:STEP[:LAST]]] ...: check
// and load the firmware file, then program one unit, or unit after unit on a production bench
// (cli/production_run.h).
#include "checksums/sha256.h"
#include "cli/device_commands.h"
#include "cli/firmware_file.h"
#include "cli/production_run.h"
#include "image/image_files.h"
#include "platform/ascii_digits.h"
#include "platform/file_path.h"
#include "production/serial_choice.h"
#include "records/production_records.h"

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

// write --db with no FILE: the records' open job gives the image (checked against the
// SHA-256 kept with it), its file's name and its serial plan.
int WriteJobImage(const OutputOptions& output, const WriteOptions& given, CodeImage& image) {
    WriteOptions options = given;
    auto fail = [&](const std::string& text, int status) {
        std::fputs(ErrorLines(EscapeControls(text)).c_str(), stderr);
        output.PrintOutcome(status == ExitUsageError ? "refused" : "records failed", status, text);
        return status;
    };
    auto opened = records::ProductionRecords::Open(options.db, false, {options.dbGroup});
    if (!opened.ok()) {
        return fail("the records cannot be opened: " + opened.error().message, ExitFileError);
    }
    const auto job = (*opened)->OpenJob(true);
    if (!job.ok()) {
        return fail("the records cannot be read: " + job.error().message, ExitFileError);
    }
    if (!*job) {
        return fail("write needs FILE: the records hold no open job (haldrix-cli job create)",
                    ExitUsageError);
    }
    const std::string& hex = (*job)->image;
    bool wellFormed =
        hex.size() == 2 * image.size() && hex.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (wellFormed) {
        for (std::size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<std::uint8_t>(platform::DigitValue(hex[2 * i]) * 16 +
                                                 platform::DigitValue(hex[2 * i + 1]));
        }
    }
    const std::string sha = wellFormed ? Sha256Hex(image.data(), image.size()) : std::string();
    if (!wellFormed || sha != (*job)->imageSha256) {
        return fail("the image of job " + std::to_string((*job)->id) +
                        " in the records is damaged (its SHA-256 is not " + (*job)->imageSha256 +
                        "): nothing written",
                    ExitFileError);
    }
    options.file = (*job)->file;
    // The job's serials, or those given (which must be the job's: the run refuses others);
    // their place was checked when the job was made.
    const bool words = !options.serial.empty() || !options.serialList.empty() || !options.encoding.empty();
    const Result<production::SerialChoice> serials =
        words ? production::ChooseSerials(options.serial, options.serialList, options.encoding, image, true)
              : production::ParseSerialChoiceText((*job)->plan);
    if (!serials.ok()) {
        return fail(serials.error().message, words ? ExitUsageError : ExitFileError);
    }
    opened->reset();
    return RunWrite(output, options, image, sha, {}, *serials);
}

int WriteCommand(const OutputOptions& output, const WriteOptions& options, CodeImage& image) {
    if (options.file.empty()) {
        return WriteJobImage(output, options, image);
    }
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
    const std::filesystem::path file = platform::FileSystemPath(path);
    if (std::filesystem::is_regular_file(file, sizeError) &&
        std::filesystem::file_size(file, sizeError) == 0 && !sizeError) {
        return Refuse(output, path, "the file is empty: nothing to write", ExitUsageError);
    }
    FirmwareLoad loaded = LoadFirmware(path, format, options.strict, image);
    if (loaded.exitStatus != ExitSuccess) {
        // nothing for this chip, a bad line, or --strict: never written
        output.PrintOutcome("file error", loaded.exitStatus, loaded.error, {{"file", path}});
        return loaded.exitStatus;
    }

    // The serials' words and their place in the image, checked before the programmer is opened.
    const Result<production::SerialChoice> serials = production::ChooseSerials(
        options.serial, options.serialList, options.encoding, image, options.serialOverwrite);
    if (!serials.ok()) {
        std::fputs(ErrorLines(EscapeControls(serials.error().message)).c_str(), stderr);
        output.PrintOutcome("usage error", ExitUsageError, serials.error().message);
        return ExitUsageError;
    }
    return RunWrite(output, options, image, Sha256Hex(image.data(), image.size()), std::move(loaded.warnings),
                    *serials);
}

} // namespace haldrix::cli

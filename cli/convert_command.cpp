// haldrix-cli convert IN OUT: reads IN and writes OUT, each in the format its name's last
// extension (or --from, --to) gives; with --json one object tells the file's warnings.
#include "cli/cli_dispatch.h"
#include "cli/firmware_file.h"
#include "cli/run_report.h"
#include "image/image_files.h"
#include "image/image_paths.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace haldrix::cli {

namespace {

// With --json, the outcome as one object: the file, the output, the file's warnings.
int Outcome(const ConvertOptions& options, const std::string& out, int status, const std::string& error,
            const std::vector<std::string>& warnings = {}) {
    if (options.json) {
        const char* result = status == ExitSuccess      ? "ok"
                             : status == ExitUsageError ? "usage error"
                                                        : "file error";
        nlohmann::json object = nlohmann::json::parse(
            OutcomeJsonLine("convert", result, status, error, {{"file", options.in}, {"output", out}}));
        object["warnings"] = warnings;
        // Paths are bytes in the system's code page: anything that is not UTF-8 is replaced.
        std::fputs((object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n").c_str(),
                   stdout);
        std::fflush(stdout);
    }
    return status;
}

} // namespace

int ConvertCommand(const ConvertOptions& options, CodeImage& image) {
    const std::string& out = options.out; // as the user named it, in its case
    const ImageFormat reader = FirmwareFormat(options.in, options.from);
    if (reader == ImageFormat::None) {
        return Outcome(options, out, RefuseFormat(options.in, "--from"),
                       options.in + ": " + FormatRefusal("--from"));
    }
    const ImageFormat writer = FirmwareFormat(out, options.to);
    if (writer == ImageFormat::None || writer == ImageFormat::Elf) {
        // An ELF file is read, never written: its layout is the linker's to make.
        return Outcome(options, out, RefuseFormat(out, "--to"), out + ": " + FormatRefusal("--to"));
    }
    const FirmwareLoad load = LoadFirmware(options.in, reader, options.strict, image);
    if (load.exitStatus != 0) {
        return Outcome(options, out, load.exitStatus, load.error, load.warnings);
    }
    const Status written = writer == ImageFormat::Hex ? WriteHexFile(out, image) : WriteBinFile(out, image);
    if (!written.ok()) {
        std::fputs(ErrorLines(EscapeControls(out) + ": " + written.error().message).c_str(), stderr);
        return Outcome(options, out, ExitFileError, out + ": " + written.error().message, load.warnings);
    }
    return Outcome(options, out, ExitSuccess, {}, load.warnings);
}

} // namespace haldrix::cli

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

int ConvertCommand(const ConvertOptions& options) {
    const std::string out = NormalisePathCase(options.out);
    const ImageFormat reader = FirmwareFormat(options.in, options.from);
    if (reader == ImageFormat::None) {
        return RefuseFormat(options.in, "--from");
    }
    const ImageFormat writer = FirmwareFormat(out, options.to);
    if (writer == ImageFormat::None) {
        return RefuseFormat(out, "--to");
    }
    const FirmwareLoad load = LoadFirmware(options.in, reader, options.strict);
    if (load.exitStatus != 0) {
        return load.exitStatus;
    }
    const Status written = writer == ImageFormat::Hex ? WriteHexFile(out) : WriteBinFile(out);
    if (!written.ok()) {
        std::fputs(ErrorLines(EscapeControls(out) + ": " + written.error().message).c_str(), stderr);
        return ExitFileError;
    }
    if (options.json) {
        const nlohmann::json object = {{"command", "convert"},      {"file", options.in}, {"output", out},
                                       {"warnings", load.warnings}, {"result", "ok"},     {"exit_status", 0}};
        // Paths are bytes in the system's code page: anything that is not UTF-8 is replaced.
        std::puts(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    return ExitSuccess;
}

} // namespace haldrix::cli

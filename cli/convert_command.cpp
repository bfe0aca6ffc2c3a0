// haldrix-cli convert IN OUT: reads IN and writes OUT, each in the format its name's last
// extension (or --from, --to) gives.
#include "cli/cli_dispatch.h"
#include "cli/firmware_file.h"
#include "cli/run_report.h"
#include "image/image_files.h"
#include "image/image_paths.h"

#include <cstdio>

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
    if (const FirmwareLoad load = LoadFirmware(options.in, reader, options.strict); load.exitStatus != 0) {
        return load.exitStatus;
    }
    const Status written = writer == ImageFormat::Hex ? WriteHexFile(out) : WriteBinFile(out);
    if (!written.ok()) {
        std::fputs(ErrorLines(EscapeControls(out) + ": " + written.error().message).c_str(), stderr);
        return ExitFileError;
    }
    return ExitSuccess;
}

} // namespace haldrix::cli

// haldrix-cli write FILE: load the image, write it whole, and compare the CRCs.
#include "cli/device_command.h"
#include "cli/device_commands.h"
#include "image/image_files.h"
#include "image/image_paths.h"

namespace haldrix::cli {

int WriteCommand(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::fputs("usage: haldrix-cli write FILE\n", stderr);
        return ExitUsageError;
    }
    const std::string& path = args[0];
    const ReadResult loaded =
        ReaderFormatForPath(path) == ImageFormat::Hex ? ReadHexFile(path, true) : ReadBinFile(path, true);
    if (!loaded.ok()) {
        // A file that failed to load is never written.
        std::fprintf(stderr, "%s: %s\n", path.c_str(), loaded.message.c_str());
        return ExitFileError;
    }
    if (const std::string warning = DroppedBytesWarning(loaded); !warning.empty()) {
        std::fprintf(stderr, "haldrix-cli: warning: %s: %s\n", path.c_str(), warning.c_str());
    }
    return WithProgrammer(ResetMode::Software,
                          [](ProgrammingOperations& operations) { return ExitCodeFor(operations.Write()); });
}

} // namespace haldrix::cli

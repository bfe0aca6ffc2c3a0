// haldrix-cli convert IN OUT: reads IN with the load rule and writes OUT with the save rule.
#include "cli/cli_dispatch.h"
#include "image/image_files.h"
#include "image/image_paths.h"

#include <cstdio>

namespace haldrix::cli {
namespace {

int FileError(const std::string& path, const std::string& message) {
    std::fprintf(stderr, "haldrix-cli: %s: %s\n", path.c_str(), message.c_str());
    return ExitFileError;
}

} // namespace

int ConvertCommand(const std::vector<std::string>& args) {
    const std::string& in = args.at(0);
    const std::string out = NormalisePathCase(args.at(1));
    const ImageFormat writer = WriterFormatForPath(out);
    if (writer == ImageFormat::None) {
        std::fprintf(
            stderr,
            "haldrix-cli: %s: the output path must hold \".hex\" (Intel HEX) or \".bin\" (raw image)\n"
            "usage: haldrix-cli convert IN OUT\n",
            out.c_str());
        return ExitUsageError;
    }

    // The file goes straight into the erased code buffer: a failed read ends the command, so
    // the buffer needs no scratch copy to stay as it was.
    EraseCodeBuffer();
    const ReadResult read = ReaderFormatForPath(in) == ImageFormat::Hex ? ApplyHexFile(in, CodeBuffer)
                                                                        : ApplyBinFile(in, CodeBuffer);
    if (!read.ok()) {
        return FileError(in, read.message);
    }
    if (const std::string warning = DroppedBytesWarning(read); !warning.empty()) {
        std::fprintf(stderr, "haldrix-cli: warning: %s: %s\n", in.c_str(), warning.c_str());
    }
    const WriteResult written = writer == ImageFormat::Hex ? WriteHexFile(out) : WriteBinFile(out);
    if (!written.ok) {
        return FileError(out, written.message);
    }
    return ExitSuccess;
}

} // namespace haldrix::cli

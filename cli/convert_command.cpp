// haldrix-cli convert IN OUT: reads IN with the load rule and writes OUT with the save rule.
#include "cli/cli_dispatch.h"
#include "cli/run_report.h"
#include "image/image_files.h"
#include "image/image_paths.h"

#include <cstdio>

namespace haldrix::cli {
namespace {

int FileError(const std::string& path, const std::string& message) {
    std::fputs(ErrorLines(EscapeControls(path) + ": " + message).c_str(), stderr);
    return ExitFileError;
}

} // namespace

int ConvertCommand(const std::string& in, const std::string& outPath) {
    const std::string out = NormalisePathCase(outPath);
    const ImageFormat writer = WriterFormatForPath(out);
    if (writer == ImageFormat::None) {
        std::fputs(ErrorLines(EscapeControls(out) +
                              ": the output path must hold \".hex\" (Intel HEX) or \".bin\" (raw image)\n"
                              "usage: haldrix-cli convert IN OUT")
                       .c_str(),
                   stderr);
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
        std::fputs(ErrorLines("warning: " + EscapeControls(in) + ": " + warning).c_str(), stderr);
    }
    const Status written = writer == ImageFormat::Hex ? WriteHexFile(out) : WriteBinFile(out);
    if (!written.ok()) {
        return FileError(out, written.error().message);
    }
    return ExitSuccess;
}

} // namespace haldrix::cli

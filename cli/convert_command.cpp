// haldrix-cli convert IN OUT: reads IN with the load rule and writes OUT with the save rule.
#include "cli/cli_dispatch.h"
#include "cli/run_report.h"
#include "image/image_files.h"
#include "image/image_paths.h"

#include <cstdio>

namespace haldrix::cli {
namespace {

// With --json, the outcome as one object.
int Outcome(bool json, const std::string& in, const std::string& out, int status, const std::string& error) {
    if (json) {
        const char* result = status == ExitSuccess      ? "ok"
                             : status == ExitUsageError ? "usage error"
                                                        : "file error";
        std::fputs(
            (OutcomeJsonLine("convert", result, status, error, {{"in", in}, {"out", out}}) + "\n").c_str(),
            stdout);
        std::fflush(stdout);
    }
    return status;
}

int FileError(bool json, const std::string& in, const std::string& out, const std::string& path,
              const std::string& message) {
    std::fputs(ErrorLines(EscapeControls(path) + ": " + message).c_str(), stderr);
    return Outcome(json, in, out, ExitFileError, path + ": " + message);
}

} // namespace

int ConvertCommand(const std::string& in, const std::string& outPath, bool json) {
    const std::string out = NormalisePathCase(outPath);
    const ImageFormat writer = WriterFormatForPath(out);
    if (writer == ImageFormat::None) {
        std::fputs(ErrorLines(EscapeControls(out) +
                              ": the output path must hold \".hex\" (Intel HEX) or \".bin\" (raw image)\n"
                              "usage: haldrix-cli convert IN OUT")
                       .c_str(),
                   stderr);
        return Outcome(json, in, out, ExitUsageError,
                       out + ": the output path must hold \".hex\" (Intel HEX) or \".bin\" (raw image)");
    }

    // The file goes straight into the erased code buffer: a failed read ends the command, so
    // the buffer needs no scratch copy to stay as it was.
    EraseCodeBuffer();
    const ReadResult read = ReaderFormatForPath(in) == ImageFormat::Hex ? ApplyHexFile(in, CodeBuffer)
                                                                        : ApplyBinFile(in, CodeBuffer);
    if (!read.ok()) {
        return FileError(json, in, out, in, read.message);
    }
    if (const std::string warning = DroppedBytesWarning(read); !warning.empty()) {
        std::fputs(ErrorLines("warning: " + EscapeControls(in) + ": " + warning).c_str(), stderr);
    }
    const Status written = writer == ImageFormat::Hex ? WriteHexFile(out) : WriteBinFile(out);
    if (!written.ok()) {
        return FileError(json, in, out, out, written.error().message);
    }
    return Outcome(json, in, out, ExitSuccess, {});
}

} // namespace haldrix::cli

// The firmware file's name rule, the empty-file refusal and the load into the code buffer.
#include "cli/firmware_file.h"

#include "cli/cli_dispatch.h"
#include "cli/run_report.h"
#include "image/image_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace haldrix::cli {
namespace {

void Refuse(const std::string& path, const std::string& reason) {
    std::fputs(ErrorLines(EscapeControls(path) + ": " + reason).c_str(), stderr);
}

} // namespace

int LoadFirmwareFile(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".hex" && extension != ".bin") {
        Refuse(path, "not a firmware file: the name must end in .hex (Intel HEX) or .bin (raw image)");
        return ExitUsageError;
    }
    std::error_code sizeError;
    if (std::filesystem::is_regular_file(path, sizeError) &&
        std::filesystem::file_size(path, sizeError) == 0 && !sizeError) {
        Refuse(path, "the file is empty: nothing to compare");
        return ExitUsageError;
    }
    const ReadResult loaded = extension == ".hex" ? ReadHexFile(path, true) : ReadBinFile(path, true);
    if (!loaded.ok()) {
        Refuse(path, loaded.message);
        return ExitFileError;
    }
    if (const std::string warning = DroppedBytesWarning(loaded); !warning.empty()) {
        std::fputs(ErrorLines("warning: " + EscapeControls(path) + ": " + warning).c_str(), stderr);
    }
    return ExitSuccess;
}

} // namespace haldrix::cli

// haldrix-cli's firmware files: the format by name or option, the load, the warnings and
// --strict.
#include "cli/firmware_file.h"

#include "cli/cli_dispatch.h"
#include "cli/run_report.h"
#include "image/image_files.h"

#include <cstdio>

namespace haldrix::cli {

ImageFormat FirmwareFormat(const std::string& path, const std::string& word) {
    return word.empty() ? FormatByLastExtension(path) : FormatByWord(word);
}

std::string FormatRefusal(const char* option) {
    const bool input = std::string_view(option) == "--from";
    return std::string("not a firmware file: the name must end in .hex, .ihx or .ihex (Intel HEX)") +
           (input ? ", .bin (raw image) or .elf (FT32 executable), or --from hex|bin|elf"
                  : " or .bin (raw image), or --to hex|bin") +
           " names the format";
}

int RefuseFormat(const std::string& path, const char* option) {
    std::fputs(ErrorLines(EscapeControls(path) + ": " + FormatRefusal(option)).c_str(), stderr);
    return ExitUsageError;
}

FirmwareLoad LoadFirmware(const std::string& path, ImageFormat format, bool strict, CodeImage& image) {
    // The file goes straight into the erased image: a failed read ends the command, so the
    // image needs no scratch copy to stay as it was.
    Erase(image);
    ReadResult read = ApplyFirmwareFile(path, format, ElfByContent::Refuse, image);
    if (read.status == ReadStatus::ElfFile) {
        read.message += ": use --from elf";
    }
    const std::string shown = EscapeControls(path);
    if (!read.ok()) {
        std::fputs(ErrorLines(shown + ": " + EscapeControls(read.message)).c_str(), stderr);
        return {ExitFileError, {}, path + ": " + read.message};
    }
    FirmwareLoad load{ExitSuccess, ReadWarnings(read), {}};
    for (const std::string& warning : load.warnings) {
        std::fputs(ErrorLines("warning: " + shown + ": " + warning).c_str(), stderr);
    }
    if (strict && !load.warnings.empty()) {
        const std::size_t n = load.warnings.size();
        std::fputs(ErrorLines(shown + ": refused by --strict: " + std::to_string(n) +
                              (n == 1 ? " warning" : " warnings"))
                       .c_str(),
                   stderr);
        load.exitStatus = ExitFileError;
        load.error =
            path + ": refused by --strict: " + std::to_string(n) + (n == 1 ? " warning" : " warnings");
    }
    return load;
}

} // namespace haldrix::cli

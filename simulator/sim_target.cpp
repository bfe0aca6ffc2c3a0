// Settings, flash file and call log of the simulated target.
#include "simulator/sim_target.h"

#include "platform/ascii_digits.h"
#include "platform/atomic_file.h"
#include "platform/durable_append.h"
#include "platform/file_path.h"
#include "platform/link_rule.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ft9sim {

namespace {

// Answers what the simulated target is set to do and keeps its flash in a file. Nothing is cached:
// each Configured function, FlashPath and Log looks its setting up anew through Env, which asks
// the board file first and the environment second. The number parsers below turn the text into
// 32-bit values, and text they refuse gives the caller's default or no value. LoadFlash and
// StoreFlash both go through FlashPath, so a changed setting moves the next load or store to
// another file.
std::string RawEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// A setting of the board on the bench: a line NAME=VALUE of the FT9SIM_PRESENT file.
std::optional<std::string> BoardSetting(std::string_view name) {
    // Read from the environment directly, because Env would come back here and recurse without
    // end.
    const std::string board = RawEnv("FT9SIM_PRESENT");
    if (board.empty()) {
        return std::nullopt;
    }
    // Lines that another user could have written are not the board's: a line FT9SIM_FLASH=/etc/x
    // in a file of theirs must never direct this user's writes.
    if (!haldrix::platform::CheckTrustedFile(board).ok()) {
        return std::nullopt;
    }
    std::ifstream in(board, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back(); // CR LF, or a file written in text mode on Windows
        }
        // The name must start the line and be followed at once by the equals sign, so a longer
        // name with the same beginning does not match. The size test keeps the index of that sign
        // inside the line.
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
            line[name.size()] == '=') {
            // The first matching line wins. An empty value still counts as found, so FT9SIM_FAIL=
            // in the board file hides a failure list set in the environment.
            return line.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

// A setting: the board's own line when it has one, else the environment's.
std::string Env(const char* name) {
    if (auto board = BoardSetting(name)) {
        return *board;
    }
    return RawEnv(name);
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::uint32_t> ParseDigits(std::string_view text, unsigned base) {
    return haldrix::platform::ParseDigits32(text, base);
}

std::optional<std::uint32_t> ParseSigned(std::string_view text, bool allowOctal) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    std::optional<std::uint32_t> value;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // A leading zero means octal only for C literals: 010 is 8 through ParseCLiteral but 10
        // through ParseStatus. A lone 0 takes the decimal branch.
        value = ParseDigits(text.substr(2), 16);
    } else if (allowOctal && text.size() > 1 && text[0] == '0') {
        value = ParseDigits(text.substr(1), 8);
    } else {
        value = ParseDigits(text, 10);
    }
    if (value && negative) {
        // Unsigned negation wraps modulo 2^32, so -1 becomes 0xFFFFFFFF.
        value = 0u - *value;
    }
    return value;
}

} // namespace

std::optional<std::uint32_t> ParseCLiteral(std::string_view text) {
    return ParseSigned(text, true);
}

std::optional<std::uint32_t> ParseStatus(std::string_view text) {
    return ParseSigned(text, false);
}

std::optional<std::uint32_t> FailureIn(std::string_view list, std::string_view entryPoint) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view pair = list.substr(0, comma);
        // Without a further comma the pair was the whole rest, and the emptied list ends the loop.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        if (Trim(pair.substr(0, equals)) == entryPoint) {
            // A status that does not parse is passed over, so a later pair with the same name can
            // still match.
            if (auto status = ParseStatus(pair.substr(equals + 1))) {
                return status;
            }
        }
    }
    return std::nullopt;
}

bool TargetAttached() {
    const std::string board = RawEnv("FT9SIM_PRESENT");
    if (board.empty()) {
        return true;
    }
    std::error_code ignored;
    return std::filesystem::exists(haldrix::platform::FileSystemPath(board), ignored);
}

std::optional<std::uint32_t> ConfiguredFailure(std::string_view entryPoint) {
    return FailureIn(Env("FT9SIM_FAIL"), entryPoint);
}

std::uint32_t ConfiguredChipId() {
    const std::string text = Env("FT9SIM_CHIPID");
    if (text.empty()) {
        return kDefaultChipId;
    }
    // Text that is not a number gives the default, just as an unset value does.
    return ParseCLiteral(text).value_or(kDefaultChipId);
}

bool ConfiguredCorrupt() {
    const std::string text = Env("FT9SIM_CORRUPT");
    // Any text but a plain 0 switches the corruption on.
    return !text.empty() && text != "0";
}

unsigned ConfiguredKibPerSecond() {
    const std::string text = Env("FT9SIM_KIBPS");
    if (text.empty()) {
        return kDefaultKibPerSecond;
    }
    // A 0 is a valid number and comes back as 0, not as the default.
    return ParseStatus(text).value_or(kDefaultKibPerSecond);
}

// A configured path is returned as it stands, and its folder is not created. Only the default
// folder is made here, on each call.
std::string FlashPath() {
    std::string path = Env("FT9SIM_FLASH");
    if (!path.empty()) {
        return path;
    }
    std::filesystem::path folder;
#ifdef _WIN32
    const std::string local = Env("LOCALAPPDATA");
    folder = local.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(local);
    folder /= "Haldrix";
#else
    const std::string state = Env("XDG_STATE_HOME");
    const std::string home = Env("HOME");
    // A relative XDG_STATE_HOME is ignored, since it would move the flash file with the working
    // directory.
    if (!state.empty() && state.front() == '/') {
        folder = state;
    } else if (!home.empty()) {
        folder = std::filesystem::path(home) / ".local" / "state";
    } else {
        folder = "/tmp";
    }
    folder /= "haldrix";
#endif
    std::error_code ignored;
    // A failure here is not reported; it shows when StoreFlash cannot write into the folder.
    std::filesystem::create_directories(folder, ignored);
    return (folder / "ft9sim-flash.bin").string();
}

bool LoadFlash(Flash& flash) {
    const std::string path = FlashPath();
    flash.assign(kFlashSize, 0xFF);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code error;
        if (std::filesystem::exists(haldrix::platform::FileSystemPath(path), error) || error) {
            return false; // there, but unreadable
        }
        return StoreFlash(flash);
    }
    // A short or long file keeps what fits; the rest reads as erased.
    in.read(reinterpret_cast<char*>(flash.data()), static_cast<std::streamsize>(flash.size()));
    return !in.bad();
}

bool StoreFlash(const Flash& flash) {
    return haldrix::platform::WriteFileAtomically(FlashPath(), flash.data(), flash.size()).ok();
}

// The outcome of the append is dropped, so a log that cannot be written does not disturb the
// logged call.
void Log(const std::string& line) {
    const std::string path = Env("FT9SIM_LOG");
    if (path.empty()) {
        return;
    }
    // By the link rule of every file the programs append to.
    [[maybe_unused]] const haldrix::Status appended = haldrix::platform::AppendQuickly(path, line + "\n");
}

} // namespace ft9sim

// The state file of a library's learned CRC: read, replaced in one step, and the SHA-256
// of the library file that names it.
#include "checksums/learned_crc_store.h"

#include "checksums/sha256.h"
#include "platform/atomic_file.h"
#include "platform/file_path.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace haldrix {

std::string LearnedCrcPath(const std::string& folder, const std::string& librarySha256) {
    return platform::PathText(platform::FileSystemPath(folder) / ("crc-" + librarySha256 + ".txt"));
}

Result<CrcKnowledge> LoadLearnedCrc(const std::string& folder, const std::string& librarySha256) {
    const std::string path = LearnedCrcPath(folder, librarySha256);
    std::error_code error;
    if (!std::filesystem::exists(platform::FileSystemPath(path), error)) {
        if (error) {
            return Fail(path + ": " + error.message());
        }
        return CrcKnowledge{};
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        return Fail(path + ": cannot be read");
    }
    return ParseCrcKnowledge(text).value_or(CrcKnowledge{});
}

Status SaveLearnedCrc(const std::string& folder, const std::string& librarySha256,
                      const CrcKnowledge& known) {
    std::error_code error;
    std::filesystem::create_directories(platform::FileSystemPath(folder), error);
    if (error) {
        return Fail(folder + ": " + error.message());
    }
    const std::string path = LearnedCrcPath(folder, librarySha256);
    const std::string text = FormatCrcKnowledge(known);
    if (Status written = platform::WriteFileAtomically(path, text.data(), text.size()); !written.ok()) {
        return Fail(path + ": " + written.error().message);
    }
    return {};
}

Result<std::string> FileSha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) {
        return Fail(path + ": cannot be read");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return Fail(path + ": cannot be read");
    }
    return Sha256Hex(bytes.data(), bytes.size());
}

} // namespace haldrix

// The state file of a library's learned CRC: read, replaced in one step, and the SHA-256
// of the library file that names it.
#include "checksums/learned_crc_store.h"

#include "checksums/sha256.h"
#include "platform/atomic_file.h"
#include "platform/file_path.h"
#include "platform/file_reading.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace haldrix {

// Maps a folder and a library's digest to one path, which loading and saving both build here, so
// they meet at the same file. Loading and hashing share ReadWhole, which keeps a missing file
// apart from one that cannot be read. Its callers judge absence differently: the loader takes it
// as nothing learned, the hasher as a failure. No state is held between calls.
std::string LearnedCrcPath(const std::string& folder, const std::string& librarySha256) {
    return platform::PathText(platform::FileSystemPath(folder) / ("crc-" + librarySha256 + ".txt"));
}

namespace {

// The whole contents of a regular file, read without waiting (a FIFO, a device or a folder
// at the path is refused, never opened for reading); nothing when there is no file.
Result<std::optional<std::string>> ReadWhole(const std::string& path, std::size_t limit) {
    const platform::OpenedForReading opened = platform::OpenRegularFileForReading(path);
    switch (opened.status) {
    case platform::OpenForReadingStatus::NotFound:
        // Success with an empty optional means no file; a file of zero bytes gives an empty string
        // instead.
        return std::optional<std::string>();
    case platform::OpenForReadingStatus::NotRegular:
        return Fail(path + ": not a regular file");
    case platform::OpenForReadingStatus::Failed:
        return Fail(path + ": " + std::strerror(opened.error));
    case platform::OpenForReadingStatus::Ok:
        break;
    }
    std::string text;
    char block[65536];
    bool failed = false;
    for (;;) {
        const std::size_t n = std::fread(block, 1, sizeof block, opened.file);
        text.append(block, n);
        // fread returns less than a full block only at the end of the file or on an error, and
        // ferror tells the two apart.
        if (n < sizeof block) {
            failed = std::ferror(opened.file) != 0;
            break;
        }
        // Tested after full blocks only. With a limit of 1 << 20, sixteen blocks of 65536 bytes
        // just equal it and pass; a seventeenth full one is refused.
        if (text.size() > limit) {
            std::fclose(opened.file);
            return Fail(path + ": larger than any file this program writes");
        }
    }
    std::fclose(opened.file);
    if (failed) {
        return Fail(path + ": cannot be read");
    }
    return std::optional<std::string>(std::move(text));
}

} // namespace

Result<CrcKnowledge> LoadLearnedCrc(const std::string& folder, const std::string& librarySha256) {
    const std::string path = LearnedCrcPath(folder, librarySha256);
    const auto text = ReadWhole(path, 1 << 20);
    if (!text.ok()) {
        return text.error();
    }
    if (!*text) {
        return CrcKnowledge{};
    }
    // A text that does not parse counts as nothing learned, so a damaged file does not block the
    // caller and the next successful save replaces it.
    return ParseCrcKnowledge(**text).value_or(CrcKnowledge{});
}

Status SaveLearnedCrc(const std::string& folder, const std::string& librarySha256,
                      const CrcKnowledge& known) {
    std::error_code error;
    // A folder that already exists is no error here, and the error_code overload reports a failure
    // through Status instead of throwing.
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
    const auto bytes = ReadWhole(path, std::size_t{1} << 30);
    if (!bytes.ok()) {
        return bytes.error();
    }
    // Without contents there is no digest to name a state file by, so a missing file fails here.
    if (!*bytes) {
        return Fail(path + ": cannot be read");
    }
    return Sha256Hex(reinterpret_cast<const std::uint8_t*>((*bytes)->data()), (*bytes)->size());
}

} // namespace haldrix

// Learning and keeping the programmer library's CRC, named by the library file's SHA-256.
#include "device/library_crc.h"

#include "checksums/learned_crc_store.h"

namespace haldrix {

// Ties what is learned about a library's CRC to the hash of its file. A good write loads the
// present knowledge, extends it with the image and its CRC, and saves the result only if it
// changed; failures on the way reach the warning sink, not the caller.
LibraryCrc::LibraryCrc(const Programmer& programmer, std::string stateFolder)
    : programmer_(programmer), stateFolder_(std::move(stateFolder)) {}

Result<std::string> LibraryCrc::LibraryKey() {
    // A failure is cached like a hash, so this object does not try again.
    if (!key_) {
        const std::string file = programmer_.LibraryFile();
        key_ = file.empty() ? Result<std::string>(Fail("the programmer library's file is not known"))
                            : FileSha256(file);
    }
    return *key_;
}

std::string LibraryCrc::StateFile() {
    const Result<std::string> key = LibraryKey();
    return key.ok() && !stateFolder_.empty() ? LearnedCrcPath(stateFolder_, *key) : std::string();
}

Result<CrcKnowledge> LibraryCrc::Known() {
    const Result<std::string> key = LibraryKey();
    if (!key.ok()) {
        return key.error();
    }
    if (stateFolder_.empty()) {
        return CrcKnowledge{};
    }
    return LoadLearnedCrc(stateFolder_, *key);
}

void LibraryCrc::GoodWrite(std::span<const std::uint8_t> image, std::uint16_t crc) {
    auto warn = [this](const std::string& why) {
        if (warn_) {
            warn_("what was learned about the library's CRC cannot be kept: " + why);
        }
    };
    const Result<CrcKnowledge> known = Known();
    if (!known.ok()) {
        warn(known.error().message);
        return;
    }
    const CrcKnowledge next = LearnFromGoodWrite(*known, image, crc);
    // Tested before the folder, so a write that teaches nothing new gives no warning.
    if (next == *known) {
        return;
    }
    if (stateFolder_.empty()) {
        warn("no state folder (HOME or LOCALAPPDATA is not set)");
        return;
    }
    // Known() succeeded above, so the cached key holds a value.
    if (const Status saved = SaveLearnedCrc(stateFolder_, *LibraryKey(), next); !saved.ok()) {
        warn(saved.error().message);
    }
}

} // namespace haldrix

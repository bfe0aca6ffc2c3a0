// The hand-off text: staging, writing and reading the block.
#include "instance/handoff.h"

#include "instance/share_mem.h"
#include "platform/shared_block.h"

#include <algorithm>
#include <cstring>

namespace haldrix::instance {

namespace {

// Carries a command line from one start to another through a fixed buffer and a named block. A
// writer first calls StageCommandLine, then WriteStagingArea, which copies the buffer into the
// block under the writers' lock. ReadHandOffText is the other end: it opens the block itself,
// reads under a reader's lock and cuts the text at its first NUL.
StagingAreaBytes stagingArea{};

} // namespace

const StagingAreaBytes& StagingArea() {
    return stagingArea;
}

bool StageCommandLine(const std::string& text) {
    stagingArea.fill(0);
    // A text of 1024 bytes is refused, as no byte would be left for the NUL; 1023 bytes fit.
    if (text.size() >= stagingArea.size()) {
        return false;
    }
    std::memcpy(stagingArea.data(), text.data(), text.size());
    return true;
}

StagingWrite WriteStagingArea(TShMem& share) {
    const platform::BlockTextLock lock = platform::BlockTextLock::ForWriting(share.ShareName);
    if (!lock.held()) {
        return StagingWrite::LockKept;
    }
    // The full 1024 bytes go out, so the zeros behind a short text wipe the rest of a longer,
    // older one.
    return share.Write(stagingArea.data(), static_cast<std::int32_t>(stagingArea.size()))
               ? StagingWrite::Written
               : StagingWrite::Refused;
}

std::string ReadHandOffText(const std::string& blockName, std::int32_t blockSize) {
    // Starts as zeros, so each failure below ends in an empty string. At most 1024 of the 4096
    // bytes are filled, so a NUL is always found.
    std::array<char, 4096> text{};
    TShMem share;
    share.ShareName = blockName;
    share.Size = blockSize;
    share.ReadOnly = false;
    if (share.OpenShare()) {
        const platform::BlockTextLock lock = platform::BlockTextLock::TryForReading(blockName);
        if (lock.held()) {
            const std::size_t length =
                std::min<std::size_t>(kStagingAreaSize, static_cast<std::size_t>(blockSize));
            if (!share.Read(text.data(), static_cast<std::int32_t>(length))) {
                text.fill(0); // a block cut short is a refused hand-off
            }
        }
        share.CloseShare();
    }
    const auto end = std::find(text.begin(), text.end(), '\0');
    return std::string(text.begin(), end);
}

} // namespace haldrix::instance

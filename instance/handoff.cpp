// The hand-off text: staging, writing and reading the block.
#include "instance/handoff.h"

#include "instance/share_mem.h"
#include "platform/shared_block.h"

#include <algorithm>
#include <cstring>

namespace haldrix::instance {

// Passes a command line between processes through a named block. The writer stages the text in a
// zero-filled array and copies all of it under the writers' lock, so nothing of a longer earlier
// text remains; the reader copies the same range out and cuts it at the first NUL.
std::optional<StagingAreaBytes> StageCommandLine(const std::string& text) {
    StagingAreaBytes area{};
    // Equality is refused too, which keeps a byte for the NUL: 1023 bytes fit, 1024 don't.
    if (text.size() >= area.size()) {
        return std::nullopt;
    }
    std::memcpy(area.data(), text.data(), text.size());
    return area;
}

StagingWrite WriteStagingArea(TShMem& share, const StagingAreaBytes& area) {
    const platform::BlockTextLock lock = platform::BlockTextLock::ForWriting(share.ShareName);
    if (!lock.held()) {
        return StagingWrite::LockKept;
    }
    return share.Write(area.data(), static_cast<std::int32_t>(area.size())) ? StagingWrite::Written
                                                                            : StagingWrite::Refused;
}

std::string ReadHandOffText(const std::string& blockName, std::int32_t blockSize) {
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
    // At most 1024 of the 4096 bytes were filled, so a NUL is found even when the block's text has
    // none.
    const auto end = std::find(text.begin(), text.end(), '\0');
    return std::string(text.begin(), end);
}

} // namespace haldrix::instance

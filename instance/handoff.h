// The hand-off between starts: the names and sizes both sides share, the staging area a start
// writes through, and the read of the block.
//
// The block "Haldrix for FT900 Mem" is 4096 bytes; its first 1024 bytes hold the handed-over
// command line, ended by a NUL, zeros after it. The message is "Haldrix for FT900 Msg".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace haldrix::instance {

class TShMem;

inline constexpr const char* kHandOffBlockName = "Haldrix for FT900 Mem";
inline constexpr const char* kHandOffMessageName = "Haldrix for FT900 Msg";
inline constexpr std::int32_t kHandOffBlockSize = 4096;
inline constexpr std::size_t kStagingAreaSize = 1024; // at most 1023 bytes of text and its NUL

// The staging area through which the block is always written: the text with its NUL at the
// start, zeros after it.
using StagingAreaBytes = std::array<char, kStagingAreaSize>;

// The staging area that holds text. A text of more than 1023 bytes is not copied at all (a cut
// text could name another file than the one meant): nothing is given, and the caller writes a
// zero area.
std::optional<StagingAreaBytes> StageCommandLine(const std::string& text);

// Copies the whole staging area to the start of the block that share holds, keeping other
// writers of the block out meanwhile. LockKept, with nothing written, when the writers' lock
// could not be had within the wait limit (platform/shared_block.h); Refused when the block
// cannot take it (its file was cut short by another process: share.LastError() says so).
enum class StagingWrite { Written, LockKept, Refused };
StagingWrite WriteStagingArea(TShMem& share, const StagingAreaBytes& area);

// Opens the block by name, copies its first 1024 bytes and cuts the text at its first NUL.
// Gives an empty text when the block cannot be opened or read (a block file cut short by
// another process is refused, never a crash), or while another start is writing it (that
// start's own message follows; the reader never waits).
std::string ReadHandOffText(const std::string& blockName = kHandOffBlockName,
                            std::int32_t blockSize = kHandOffBlockSize);

} // namespace haldrix::instance

// The programmer library's CRC as far as it is known: learned from the library's good
// writes (checksums/crc_learning.h) and kept per library file in the user's state folder
// (checksums/learned_crc_store.h). The library is named by the SHA-256 of the file that
// holds its entry points, so a new or another library starts afresh.
//
// As a WriteObserver it learns from every good write of the operations it is attached to.
#pragma once

#include "checksums/crc_learning.h"
#include "device/programming_operations.h"
#include "platform/result.h"

#include <functional>
#include <optional>
#include <string>

namespace haldrix {

class LibraryCrc : public WriteObserver {
  public:
    // programmer: names the library file (Programmer::LibraryFile); stateFolder: where the
    // knowledge is kept (platform::UserStateFolder() in the programs).
    LibraryCrc(const Programmer& programmer, std::string stateFolder);

    // The SHA-256 of the library file, computed once.
    Result<std::string> LibraryKey();
    // The state file that keeps what was learned; empty when the library or folder is not known.
    std::string StateFile();
    // What is known now (read from the state folder).
    Result<CrcKnowledge> Known();

    // Learns from a good write and keeps what changed. A failure to keep it is told to the
    // warning sink; the write itself stays good.
    void GoodWrite(std::span<const std::uint8_t> image, std::uint16_t crc) override;
    void SetWarningSink(std::function<void(const std::string&)> sink) { warn_ = std::move(sink); }

  private:
    const Programmer& programmer_;
    std::string stateFolder_;
    std::optional<Result<std::string>> key_;
    std::function<void(const std::string&)> warn_;
};

} // namespace haldrix

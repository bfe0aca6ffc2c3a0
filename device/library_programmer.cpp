// The calls into the loaded programmer library, and the routing of its progress routine.
#include "device/library_programmer.h"

#include "platform/module_file.h"

#include <atomic>

namespace haldrix {

namespace {
// The routing slot the context-free progress routine forces: the receiver of the write that
// runs now, set only for the duration of FT9_LoadBinArray. Process-wide, so that positions
// arrive whichever thread the library calls the routine on (the library is loaded once per
// process and the operations run one write at a time).
std::atomic<const LoadProgress*> writeInProgress{nullptr};

// Sets the slot for one write and clears it when the write returns.
class WriteRouting {
  public:
    explicit WriteRouting(const LoadProgress* receiver) : previous_(writeInProgress.exchange(receiver)) {}
    ~WriteRouting() { writeInProgress.store(previous_); }
    WriteRouting(const WriteRouting&) = delete;
    WriteRouting& operator=(const WriteRouting&) = delete;

  private:
    const LoadProgress* previous_;
};
} // namespace

void FT9_CALL LibraryProgrammer::RouteProgress(std::int32_t position) {
    const LoadProgress* receiver = writeInProgress.load();
    if (receiver != nullptr && *receiver) {
        (*receiver)(position);
    }
}

ProgrammerStatus LibraryProgrammer::OpenProg() {
    return entries_.FT9_OpenProg();
}

ProgrammerStatus LibraryProgrammer::CloseProg() {
    return entries_.FT9_CloseProg();
}

ProgrammerStatus LibraryProgrammer::GetChipID(std::uint32_t* identity) {
    return entries_.FT9_GetChipID(identity);
}

ProgrammerStatus LibraryProgrammer::EraseChip() {
    return entries_.FT9_EraseChip();
}

ProgrammerStatus LibraryProgrammer::Reset(std::uint8_t flag) {
    return entries_.FT9_Reset(flag);
}

ProgrammerStatus LibraryProgrammer::HWReset() {
    return entries_.FT9_HWReset();
}

ProgrammerStatus LibraryProgrammer::SetLoadProgressClbk(LoadProgress progress) {
    const ProgrammerStatus status = entries_.FT9_SetLoadProgressClbk(&RouteProgress);
    if (status == 0) {
        progress_ = std::move(progress);
    }
    return status;
}

ProgrammerStatus LibraryProgrammer::LoadBinArray(const std::uint8_t* image, std::uint32_t length,
                                                 const char* bootFile, std::uint32_t reserved,
                                                 std::uint16_t* crc) {
    const WriteRouting routing(&progress_);
    return entries_.FT9_LoadBinArray(image, length, bootFile, reserved, crc);
}

ProgrammerStatus LibraryProgrammer::GetFlashCRC(std::uint16_t* crc) {
    return entries_.FT9_GetFlashCRC(crc);
}

std::string LibraryProgrammer::LibraryFile() const {
    if (entries_.FT9_GetFlashCRC == nullptr) {
        return {};
    }
    return platform::ModuleFileOf(reinterpret_cast<void (*)()>(entries_.FT9_GetFlashCRC));
}

} // namespace haldrix

// The programmer as haldrix-cli hands it to the programming operations: a decorator over
// any Programmer. Every call goes straight through, in the same order and with the same
// arguments, and is noted on the way in the record it was given: the first failing status,
// the CRCs of the write and the read-back, the chip identity, and the time spent inside
// the library.
#pragma once

#include "device/programmer.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace haldrix::cli {

struct LibraryRecord {
    std::optional<ProgrammerStatus> failed; // the first failing status since Reset()
    std::optional<std::uint16_t> imageCrc;  // from LoadBinArray
    std::optional<std::uint16_t> flashCrc;  // from GetFlashCRC
    bool hardwareResetRefused = false;      // HWReset answered MPSSE_NOT_SUPPORTED
    std::uint32_t chipIdentity = 0;         // the last identity GetChipID reported
    bool loadStarted = false;               // LoadBinArray was called (the image went out)
    std::chrono::steady_clock::duration inLibrary{};

    // Forgets everything, for the next operation.
    void Reset() { *this = LibraryRecord{}; }
};

class RecordingProgrammer : public Programmer {
  public:
    // Both must outlive this object.
    RecordingProgrammer(Programmer& inner, LibraryRecord& record) : inner_(inner), record_(record) {}

    ProgrammerStatus OpenProg() override;
    ProgrammerStatus CloseProg() override;
    ProgrammerStatus GetChipID(std::uint32_t* identity) override;
    ProgrammerStatus EraseChip() override;
    ProgrammerStatus Reset(std::uint8_t flag) override;
    ProgrammerStatus HWReset() override;
    ProgrammerStatus SetLoadProgressClbk(LoadProgress progress) override;
    ProgrammerStatus LoadBinArray(const std::uint8_t* image, std::uint32_t length, const char* bootFile,
                                  std::uint32_t reserved, std::uint16_t* crc) override;
    ProgrammerStatus GetFlashCRC(std::uint16_t* crc) override;
    std::string LibraryFile() const override { return inner_.LibraryFile(); }

  private:
    // Runs one call of the inner programmer, timing it and noting a failing status.
    template <typename Call> ProgrammerStatus Timed(Call call);

    Programmer& inner_;
    LibraryRecord& record_;
};

} // namespace haldrix::cli

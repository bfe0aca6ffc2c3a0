// The Programmer over a loaded programmer library's entry points: the one place that calls
// the library's C functions.
//
// FT9_SetLoadProgressClbk takes a bare function, with no argument for a context. So the
// positions travel through one process-wide routing slot, set only while this object's
// FT9_LoadBinArray runs and naming the receiver of that write (whichever thread the library
// reports on). Nothing else is kept outside the object.
#pragma once

#include "device/programmer.h"

namespace haldrix {

class LibraryProgrammer : public Programmer {
  public:
    // entries: the resolved entry points; they must outlive this object.
    explicit LibraryProgrammer(const ProgrammerLibrary& entries) : entries_(entries) {}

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
    std::string LibraryFile() const override;

  private:
    static void FT9_CALL RouteProgress(std::int32_t position);

    const ProgrammerLibrary& entries_;
    LoadProgress progress_;
};

} // namespace haldrix

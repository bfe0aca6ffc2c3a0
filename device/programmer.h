// The programmer as the operations and tools see it: one object per programmer, carrying its
// own state, with one method per library entry point they call. Each returns the library's
// status (0 meaning success) and takes the entry point's own arguments.
//
// Implementations: LibraryProgrammer (device/library_programmer.h) over the loaded library's
// entry points, the scripted fake of the tests, and haldrix-cli's recording decorator.
#pragma once

#include "device/programmer_library.h"

#include <cstdint>
#include <functional>
#include <string>

namespace haldrix {

// The library's answer to a hardware reset on a programmer that cannot reset by hardware
// (MPSSE_NOT_SUPPORTED): the operations reset by software instead.
inline constexpr ProgrammerStatus kMpsseNotSupported = 0xE00;

// Told each write position (0 to the image's length) while LoadBinArray runs, on the thread
// that called it.
using LoadProgress = std::function<void(std::int32_t position)>;

class Programmer {
  public:
    virtual ~Programmer() = default;

    virtual ProgrammerStatus OpenProg() = 0;
    virtual ProgrammerStatus CloseProg() = 0;
    virtual ProgrammerStatus GetChipID(std::uint32_t* identity) = 0;
    virtual ProgrammerStatus EraseChip() = 0;
    virtual ProgrammerStatus Reset(std::uint8_t flag) = 0;
    virtual ProgrammerStatus HWReset() = 0;
    // Registers the receiver of the positions of the writes that follow.
    virtual ProgrammerStatus SetLoadProgressClbk(LoadProgress progress) = 0;
    virtual ProgrammerStatus LoadBinArray(const std::uint8_t* image, std::uint32_t length,
                                          const char* bootFile, std::uint32_t reserved,
                                          std::uint16_t* crc) = 0;
    virtual ProgrammerStatus GetFlashCRC(std::uint16_t* crc) = 0;

    // The file that holds the library's entry points; empty when not known.
    virtual std::string LibraryFile() const = 0;
};

} // namespace haldrix

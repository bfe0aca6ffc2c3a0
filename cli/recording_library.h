// The programmer library as haldrix-cli hands it to the programming operations: every call
// goes straight through to the loaded library, in the same order and with the same
// arguments, and is noted on the way: whether the programmer is open (so that a run closes
// it on every path), the first failing status, the CRCs of the write and the read-back,
// and the time spent inside the library.
//
// The library gives its entry points no context, so the notes live in one record per
// process, as the progress routine's receiver does.
#pragma once

#include "device/programmer_library.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace haldrix::cli {

struct LibraryRecord {
    bool open = false;                      // FT9_OpenProg succeeded, FT9_CloseProg not called since
    std::optional<ProgrammerStatus> failed; // the first failing status since Reset()
    std::optional<std::uint16_t> imageCrc;  // from FT9_LoadBinArray
    std::optional<std::uint16_t> flashCrc;  // from FT9_GetFlashCRC
    bool hardwareResetRefused = false;      // FT9_HWReset answered MPSSE_NOT_SUPPORTED
    std::chrono::steady_clock::duration inLibrary{};

    // Forgets all but the open state, for the next operation.
    void Reset() {
        const bool wasOpen = open;
        *this = LibraryRecord{};
        open = wasOpen;
    }
};

// The table to hand to the operations; notes go to record. Both must outlive every call.
ProgrammerLibrary RecordingLibrary(const ProgrammerLibrary& real, LibraryRecord& record);

} // namespace haldrix::cli

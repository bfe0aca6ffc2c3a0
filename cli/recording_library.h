// The programmer library as haldrix-cli hands it to the programming operations: every call
// goes straight through to the loaded library, in the same order and with the same
// arguments, and is noted on the way: whether the programmer is open (so that a run closes
// it on every path), the first failing status, the CRCs of the write and the read-back,
// and the time spent inside the library. A hook may run just before the image goes to the
// programmer (FT9_LoadBinArray): a production run takes the unit's serial number there.
//
// The library gives its entry points no context, so the notes live in one record per
// process, as the progress routine's receiver does.
#pragma once

#include "device/programmer_library.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace haldrix::cli {

struct LibraryRecord {
    bool open = false;                      // FT9_OpenProg succeeded, FT9_CloseProg not called since
    std::optional<ProgrammerStatus> failed; // the first failing status since Reset()
    std::optional<std::uint16_t> imageCrc;  // from FT9_LoadBinArray
    std::optional<std::uint16_t> flashCrc;  // from FT9_GetFlashCRC
    bool hardwareResetRefused = false;      // FT9_HWReset answered MPSSE_NOT_SUPPORTED
    std::uint32_t chipIdentity = 0;         // the last identity FT9_GetChipID reported
    bool loadStarted = false;               // FT9_LoadBinArray was called (the image went out)
    std::chrono::steady_clock::duration inLibrary{};
    // Runs before FT9_LoadBinArray; when it answers false the call is not made and fails
    // with kWriteRefused.
    std::function<bool()> beforeWrite;

    // Forgets all but the open state and the hook, for the next operation.
    void Reset() {
        const bool wasOpen = open;
        auto hook = std::move(beforeWrite);
        *this = LibraryRecord{};
        open = wasOpen;
        beforeWrite = std::move(hook);
    }
};

// The status of a write that beforeWrite refused ("Other Error").
inline constexpr ProgrammerStatus kWriteRefused = 0xFFFFFFFFu;

// The table to hand to the operations; notes go to record. Both must outlive every call.
ProgrammerLibrary RecordingLibrary(const ProgrammerLibrary& real, LibraryRecord& record);

} // namespace haldrix::cli

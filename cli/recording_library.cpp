// The pass-through entry points of the recording library table.
#include "cli/recording_library.h"

namespace haldrix::cli {
namespace {

// Forwards each wrapped entry point to the real programmer library and notes the outcome in a
// shared record. RecordingLibrary has to run first, because it sets the two pointers that the
// entry points dereference without a check. The pointers are one pair per process, so a second
// call to RecordingLibrary redirects tables handed out earlier as well. Calls are timed through
// Timed, except HWReset, which times itself so that one status can be treated apart.
const ProgrammerLibrary* real = nullptr;
LibraryRecord* record = nullptr;

constexpr ProgrammerStatus kMpsseNotSupported = 0xE00;

// Runs one call of the real library, timing it and noting a failing status.
template <typename Call> ProgrammerStatus Timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    const ProgrammerStatus status = call();
    record->inLibrary += std::chrono::steady_clock::now() - start;
    // A later failure, such as a close after a failed erase, leaves the original status in place.
    if (status != 0 && !record->failed) {
        record->failed = status;
    }
    return status;
}

Ft9Status FT9_CALL SetLoadProgressClbk(FT9_LoadProgressFn callback) {
    return Timed([&] { return real->FT9_SetLoadProgressClbk(callback); });
}

Ft9Status FT9_CALL ResetTarget(std::uint8_t flag) {
    return Timed([&] { return real->FT9_Reset(flag); });
}

Ft9Status FT9_CALL EraseChip() {
    return Timed([&] { return real->FT9_EraseChip(); });
}

Ft9Status FT9_CALL OpenProg() {
    const ProgrammerStatus status = Timed([&] { return real->FT9_OpenProg(); });
    // A failed second open must not clear the flag while the first one still needs closing.
    record->open = record->open || status == 0;
    return status;
}

Ft9Status FT9_CALL CloseProg() {
    record->open = false; // a failed close is not tried again
    return Timed([&] { return real->FT9_CloseProg(); });
}

Ft9Status FT9_CALL GetChipID(std::uint32_t* identity) {
    const ProgrammerStatus status = Timed([&] { return real->FT9_GetChipID(identity); });
    // A failed read puts the identity back to 0, so the previous chip's identity is not carried
    // over to this one.
    record->chipIdentity = status == 0 && identity != nullptr ? *identity : 0;
    return status;
}

Ft9Status FT9_CALL HWReset() {
    const auto start = std::chrono::steady_clock::now();
    const ProgrammerStatus status = real->FT9_HWReset();
    record->inLibrary += std::chrono::steady_clock::now() - start;
    // This status does not count as a failure, so a run that recovers from it keeps failed empty.
    if (status == kMpsseNotSupported) {
        record->hardwareResetRefused = true; // the operations fall back to a software reset
    } else if (status != 0 && !record->failed) {
        record->failed = status;
    }
    return status;
}

Ft9Status FT9_CALL LoadBinArray(const std::uint8_t* image, std::uint32_t length, const char* bootFile,
                                std::uint32_t reserved, std::uint16_t* crc) {
    // The hook runs before loadStarted is set and outside the timing: a refusal leaves loadStarted
    // as it was, and the hook's own time is not counted in inLibrary.
    if (record->beforeWrite && !record->beforeWrite()) {
        if (!record->failed) {
            record->failed = kWriteRefused;
        }
        return kWriteRefused;
    }
    record->loadStarted = true;
    const ProgrammerStatus status =
        Timed([&] { return real->FT9_LoadBinArray(image, length, bootFile, reserved, crc); });
    if (status == 0 && crc != nullptr) {
        record->imageCrc = *crc;
    }
    return status;
}

Ft9Status FT9_CALL GetFlashCRC(std::uint16_t* crc) {
    const ProgrammerStatus status = Timed([&] { return real->FT9_GetFlashCRC(crc); });
    if (status == 0 && crc != nullptr) {
        record->flashCrc = *crc;
    }
    return status;
}

} // namespace

ProgrammerLibrary RecordingLibrary(const ProgrammerLibrary& library, LibraryRecord& notes) {
    real = &library;
    record = &notes;
    // Starting from a copy keeps the entries that are not replaced below pointing straight at the
    // loaded library.
    ProgrammerLibrary table = library;
    table.FT9_SetLoadProgressClbk = SetLoadProgressClbk;
    table.FT9_Reset = ResetTarget;
    table.FT9_EraseChip = EraseChip;
    table.FT9_OpenProg = OpenProg;
    table.FT9_CloseProg = CloseProg;
    table.FT9_GetChipID = GetChipID;
    table.FT9_HWReset = HWReset;
    table.FT9_LoadBinArray = LoadBinArray;
    table.FT9_GetFlashCRC = GetFlashCRC;
    return table;
}

} // namespace haldrix::cli

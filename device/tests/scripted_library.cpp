// The scripted fake of the entry-point table.
#include "device/tests/scripted_library.h"

namespace haldrix::testing {

// Stands in for the programmer library behind a table of plain functions. The constructor makes
// the new object current and fills the table; each entry point then logs its call on the current
// object and answers with the status scripted for its name, or 0. Outputs are stored only when no
// failure is scripted. A callback kept by SetLoadProgressClbk is called later from within
// LoadBinArray. The table may be called only while the object lives, since the entry points use
// current_ without a null check.
ScriptedLibrary* ScriptedLibrary::current_ = nullptr;

ScriptedLibrary::ScriptedLibrary() {
    // A second instance would take over the calls of the first, and destroying either one would
    // clear the pointer for both.
    current_ = this;
    table_.FT9_SetLoadProgressClbk = &SetLoadProgressClbk;
    table_.FT9_Reset = &Reset;
    table_.FT9_EraseChip = &EraseChip;
    table_.FT9_OpenProg = &OpenProg;
    table_.FT9_CloseProg = &CloseProg;
    table_.FT9_GetChipID = &GetChipID;
    table_.FT9_HWReset = &HWReset;
    table_.FT9_LoadBinArray = &LoadBinArray;
    table_.FT9_GetFlashCRC = &GetFlashCRC;
}

ScriptedLibrary::~ScriptedLibrary() {
    current_ = nullptr;
}

// Leaves status alone when nothing is scripted, so callers start from 0 and may ignore the result.
// A name scripted with status 0 still counts as failing: GetChipID would then return 0 without
// storing an identity.
bool ScriptedLibrary::Failing(const std::string& name, ProgrammerStatus& status) const {
    const auto it = fail.find(name);
    if (it == fail.end()) {
        return false;
    }
    status = it->second;
    return true;
}

Ft9Status FT9_CALL ScriptedLibrary::SetLoadProgressClbk(FT9_LoadProgressFn callback) {
    current_->calls.push_back("SetLoadProgressClbk");
    ProgrammerStatus status = 0;
    // A refused registration keeps the callback that was there before.
    if (current_->Failing("SetLoadProgressClbk", status)) {
        return status;
    }
    current_->callback_ = callback;
    return 0;
}

Ft9Status FT9_CALL ScriptedLibrary::Reset(std::uint8_t flag) {
    current_->calls.push_back("Reset " + std::to_string(flag));
    ProgrammerStatus status = 0;
    current_->Failing("Reset", status);
    return status;
}

Ft9Status FT9_CALL ScriptedLibrary::EraseChip() {
    current_->calls.push_back("EraseChip");
    ProgrammerStatus status = 0;
    current_->Failing("EraseChip", status);
    return status;
}

Ft9Status FT9_CALL ScriptedLibrary::OpenProg() {
    current_->calls.push_back("OpenProg");
    ProgrammerStatus status = 0;
    current_->Failing("OpenProg", status);
    return status;
}

Ft9Status FT9_CALL ScriptedLibrary::CloseProg() {
    current_->calls.push_back("CloseProg");
    ProgrammerStatus status = 0;
    current_->Failing("CloseProg", status);
    return status;
}

Ft9Status FT9_CALL ScriptedLibrary::GetChipID(std::uint32_t* identity) {
    current_->calls.push_back("GetChipID");
    ProgrammerStatus status = 0;
    if (current_->Failing("GetChipID", status)) {
        return status;
    }
    *identity = current_->chipId;
    return 0;
}

Ft9Status FT9_CALL ScriptedLibrary::HWReset() {
    current_->calls.push_back("HWReset");
    ProgrammerStatus status = 0;
    current_->Failing("HWReset", status);
    return status;
}

Ft9Status FT9_CALL ScriptedLibrary::LoadBinArray(const std::uint8_t* image, std::uint32_t length,
                                                 const char* bootFile, std::uint32_t value,
                                                 std::uint16_t* crc) {
    current_->calls.push_back("LoadBinArray " + std::to_string(length) + " " +
                              (bootFile != nullptr ? std::string(bootFile) : std::string("null")) + " " +
                              std::to_string(value));
    // Recorded before the failure check, so a failed load still shows which image was passed.
    current_->writtenImage = image;
    ProgrammerStatus status = 0;
    if (current_->Failing("LoadBinArray", status)) {
        return status;
    }
    for (const std::int32_t position : current_->progress) {
        // Loading without a registered callback is allowed; the positions are then dropped.
        if (current_->callback_ != nullptr) {
            current_->callback_(position);
        }
    }
    *crc = current_->imageCrc;
    return 0;
}

Ft9Status FT9_CALL ScriptedLibrary::GetFlashCRC(std::uint16_t* crc) {
    current_->calls.push_back("GetFlashCRC");
    ProgrammerStatus status = 0;
    if (current_->Failing("GetFlashCRC", status)) {
        return status;
    }
    *crc = current_->flashCrc;
    return 0;
}

} // namespace haldrix::testing

// A scripted fake of the programmer library's entry-point table: each called entry point
// records its call and answers as scripted. One instance at a time (the table's entries
// are plain functions, so they reach the script through a static pointer).
#pragma once

#include "device/programmer_library.h"

#include <map>
#include <string>
#include <vector>

namespace haldrix::testing {

class ScriptedLibrary {
  public:
    ScriptedLibrary();
    ~ScriptedLibrary();
    ScriptedLibrary(const ScriptedLibrary&) = delete;
    ScriptedLibrary& operator=(const ScriptedLibrary&) = delete;

    // The nine called entry points; the rest stay null.
    const ProgrammerLibrary& table() const { return table_; }

    // Script.
    std::map<std::string, ProgrammerStatus> fail; // entry point without "FT9_" -> status
    std::uint32_t chipId = 0x09000002;
    std::uint16_t imageCrc = 0x1234; // what LoadBinArray reports
    std::uint16_t flashCrc = 0x1234; // what GetFlashCRC reports
    std::vector<std::int32_t> progress = {0, 65536, 131072, 262144};

    // Record: "OpenProg", "GetChipID", "SetLoadProgressClbk", "LoadBinArray 262144 null 0",
    // "Reset 1", "HWReset", "EraseChip", "GetFlashCRC", "CloseProg".
    std::vector<std::string> calls;
    const std::uint8_t* writtenImage = nullptr;

  private:
    static ScriptedLibrary* current_;
    bool Failing(const std::string& name, ProgrammerStatus& status) const;

    static Ft9Status FT9_CALL SetLoadProgressClbk(FT9_LoadProgressFn callback);
    static Ft9Status FT9_CALL Reset(std::uint8_t flag);
    static Ft9Status FT9_CALL EraseChip();
    static Ft9Status FT9_CALL OpenProg();
    static Ft9Status FT9_CALL CloseProg();
    static Ft9Status FT9_CALL GetChipID(std::uint32_t* identity);
    static Ft9Status FT9_CALL HWReset();
    static Ft9Status FT9_CALL LoadBinArray(const std::uint8_t* image, std::uint32_t length,
                                           const char* bootFile, std::uint32_t value, std::uint16_t* crc);
    static Ft9Status FT9_CALL GetFlashCRC(std::uint16_t* crc);

    ProgrammerLibrary table_;
    FT9_LoadProgressFn callback_ = nullptr;
};

} // namespace haldrix::testing

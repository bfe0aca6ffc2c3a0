// A scripted fake Programmer: each call is logged and answers as scripted. A plain object:
// the script, the hooks and the log are its members.
#pragma once

#include "device/programmer.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace haldrix::testing {

class ScriptedProgrammer : public Programmer {
  public:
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
    std::string LibraryFile() const override { return libraryFile; }

    // Script.
    std::map<std::string, ProgrammerStatus> fail; // entry point without "FT9_" -> status
    std::uint32_t chipId = 0x09000002;
    std::uint16_t imageCrc = 0x1234; // what LoadBinArray reports
    std::uint16_t flashCrc = 0x1234; // what GetFlashCRC reports
    std::vector<std::int32_t> progress = {0, 65536, 131072, 262144};
    std::string libraryFile; // LibraryFile()
    // Runs at every call once it is logged, before it answers, with its log entry; its
    // status, when not 0, is the answer (a scripted failure comes first).
    std::function<ProgrammerStatus(const std::string& call)> onCall;
    // Runs inside LoadBinArray in place of sending the scripted progress positions.
    std::function<void(const std::uint8_t* image, std::uint32_t length, const LoadProgress& progress)>
        duringWrite;

    // Log: "OpenProg", "GetChipID", "SetLoadProgressClbk", "LoadBinArray 262144 null 0",
    // "Reset 1", "HWReset", "EraseChip", "GetFlashCRC", "CloseProg".
    std::vector<std::string> calls;
    const std::uint8_t* writtenImage = nullptr;

  private:
    // Logs the call and gives its answer: the scripted failure of name, else onCall's.
    ProgrammerStatus Called(const std::string& name, const std::string& entry);

    LoadProgress progress_;
};

} // namespace haldrix::testing

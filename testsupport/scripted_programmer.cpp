// The scripted fake Programmer.
#include "testsupport/scripted_programmer.h"

namespace haldrix::testing {

// Logs and answers the calls of a fake device for tests. Each entry point defined here goes
// through Called, which records the entry and settles the status, and fills its output parameter
// only when that status is 0. A receiver accepted by SetLoadProgressClbk is kept for later
// LoadBinArray calls.
ProgrammerStatus ScriptedProgrammer::Called(const std::string& name, const std::string& entry) {
    calls.push_back(entry);
    const auto it = fail.find(name);
    // The hook runs even when a failure is scripted. A failure it adds for this name counts from
    // the next call, as the lookup is already done.
    const ProgrammerStatus hooked = onCall ? onCall(entry) : 0;
    return it != fail.end() ? it->second : hooked;
}

ProgrammerStatus ScriptedProgrammer::SetLoadProgressClbk(LoadProgress receiver) {
    const ProgrammerStatus status = Called("SetLoadProgressClbk", "SetLoadProgressClbk");
    // A refused registration leaves the earlier receiver in place.
    if (status == 0) {
        progress_ = std::move(receiver);
    }
    return status;
}

ProgrammerStatus ScriptedProgrammer::Reset(std::uint8_t flag) {
    return Called("Reset", "Reset " + std::to_string(flag));
}

ProgrammerStatus ScriptedProgrammer::EraseChip() {
    return Called("EraseChip", "EraseChip");
}

ProgrammerStatus ScriptedProgrammer::OpenProg() {
    return Called("OpenProg", "OpenProg");
}

ProgrammerStatus ScriptedProgrammer::CloseProg() {
    return Called("CloseProg", "CloseProg");
}

ProgrammerStatus ScriptedProgrammer::GetChipID(std::uint32_t* identity) {
    const ProgrammerStatus status = Called("GetChipID", "GetChipID");
    if (status == 0) {
        *identity = chipId;
    }
    return status;
}

ProgrammerStatus ScriptedProgrammer::HWReset() {
    return Called("HWReset", "HWReset");
}

ProgrammerStatus ScriptedProgrammer::LoadBinArray(const std::uint8_t* image, std::uint32_t length,
                                                  const char* bootFile, std::uint32_t reserved,
                                                  std::uint16_t* crc) {
    // Set before the status is known, so a failed write records its pointer too; the bytes are not
    // copied.
    writtenImage = image;
    const ProgrammerStatus status =
        Called("LoadBinArray", "LoadBinArray " + std::to_string(length) + " " +
                                   (bootFile != nullptr ? std::string(bootFile) : std::string("null")) + " " +
                                   std::to_string(reserved));
    if (status != 0) {
        return status;
    }
    const LoadProgress none = [](std::int32_t) {};
    // Calling an empty std::function throws, so a do-nothing receiver steps in when none is
    // registered.
    const LoadProgress& receiver = progress_ ? progress_ : none;
    // imageCrc is read after this hook, which may therefore still change it.
    if (duringWrite) {
        duringWrite(image, length, receiver);
    } else {
        for (const std::int32_t position : progress) {
            receiver(position);
        }
    }
    *crc = imageCrc;
    return 0;
}

ProgrammerStatus ScriptedProgrammer::GetFlashCRC(std::uint16_t* crc) {
    const ProgrammerStatus status = Called("GetFlashCRC", "GetFlashCRC");
    if (status == 0) {
        *crc = flashCrc;
    }
    return status;
}

} // namespace haldrix::testing

// The pass-through calls of the recording programmer.
#include "cli/recording_programmer.h"

namespace haldrix::cli {

// Passes calls on to the inner programmer and writes what came of them to the record supplied by
// the caller. Timed adds the duration and keeps the first non-zero status; methods that return
// data then store it when the call succeeded. HWReset times itself because one of its non-zero
// statuses is not a failure, and LoadBinArray asks the hook before anything goes out. The caller
// clears the record with Reset() between operations, since an old failure would otherwise hide a
// new one.
template <typename Call> ProgrammerStatus RecordingProgrammer::Timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    const ProgrammerStatus status = call();
    record_.inLibrary += std::chrono::steady_clock::now() - start;
    if (status != 0 && !record_.failed) {
        record_.failed = status;
    }
    return status;
}

ProgrammerStatus RecordingProgrammer::SetLoadProgressClbk(LoadProgress progress) {
    // The lambda moves progress out, so Timed must run it exactly once.
    return Timed([&] { return inner_.SetLoadProgressClbk(std::move(progress)); });
}

ProgrammerStatus RecordingProgrammer::Reset(std::uint8_t flag) {
    return Timed([&] { return inner_.Reset(flag); });
}

ProgrammerStatus RecordingProgrammer::EraseChip() {
    return Timed([&] { return inner_.EraseChip(); });
}

ProgrammerStatus RecordingProgrammer::OpenProg() {
    return Timed([&] { return inner_.OpenProg(); });
}

ProgrammerStatus RecordingProgrammer::CloseProg() {
    return Timed([&] { return inner_.CloseProg(); });
}

ProgrammerStatus RecordingProgrammer::GetChipID(std::uint32_t* identity) {
    const ProgrammerStatus status = Timed([&] { return inner_.GetChipID(identity); });
    // Unlike the CRCs, the identity is overwritten on failure too: 0 then says that no chip was
    // read.
    record_.chipIdentity = status == 0 && identity != nullptr ? *identity : 0;
    return status;
}

ProgrammerStatus RecordingProgrammer::HWReset() {
    const auto start = std::chrono::steady_clock::now();
    const ProgrammerStatus status = inner_.HWReset();
    record_.inLibrary += std::chrono::steady_clock::now() - start;
    if (status == kMpsseNotSupported) {
        record_.hardwareResetRefused = true; // the operations fall back to a software reset
    } else if (status != 0 && !record_.failed) {
        record_.failed = status;
    }
    return status;
}

ProgrammerStatus RecordingProgrammer::LoadBinArray(const std::uint8_t* image, std::uint32_t length,
                                                   const char* bootFile, std::uint32_t reserved,
                                                   std::uint16_t* crc) {
    record_.loadStarted = true;
    const ProgrammerStatus status =
        Timed([&] { return inner_.LoadBinArray(image, length, bootFile, reserved, crc); });
    if (status == 0 && crc != nullptr) {
        record_.imageCrc = *crc;
    }
    return status;
}

ProgrammerStatus RecordingProgrammer::GetFlashCRC(std::uint16_t* crc) {
    const ProgrammerStatus status = Timed([&] { return inner_.GetFlashCRC(crc); });
    if (status == 0 && crc != nullptr) {
        record_.flashCrc = *crc;
    }
    return status;
}

} // namespace haldrix::cli

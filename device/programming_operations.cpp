// Detect, Write, Erase and Reset over the view interface, in the fixed order of calls.
#include "device/programming_operations.h"

namespace haldrix {

namespace {
// Runs each programmer job as one sequence of library calls and reports its course to the view.
// The operations reuse an open connection or open one, and programmerOpen_ carries that fact from
// one call to the next. Calls made through target_ show their own error box when they fail, while
// those made straight on programmer_ leave the status to the code here. Once the load of a write
// has started, a failed step does not stop the ones after it, so a failed load is still followed
// by the reset, the CRC read and the close.
constexpr std::chrono::milliseconds kAfterWriteReset{10};
constexpr std::chrono::milliseconds kAfterErase{10};
constexpr std::chrono::milliseconds kAfterReset{100};
} // namespace

ProgrammingOperations::ProgrammingOperations(Programmer& programmer, ProgrammingView& view,
                                             const CodeImage& image)
    : programmer_(programmer), view_(view), image_(image), target_(programmer, view) {}

void ProgrammingOperations::CloseIfOpen() {
    if (programmerOpen_) {
        programmerOpen_ = false; // a failed close is not tried again
        target_.CloseProgrammer();
    }
}

// Calls programmer_ directly, because the wrappers in target_ would show an error box at each
// failing poll. A failed GetChipID returns 0 but leaves programmerOpen_ set, so the next poll asks
// for the identity without opening again. openStatus stays 0 in that case, which tells a silent
// chip from a programmer that did not open.
std::uint32_t ProgrammingOperations::PollChipIdentity(ProgrammerStatus* openStatus) {
    if (openStatus != nullptr) {
        *openStatus = 0;
    }
    if (!programmerOpen_) {
        if (const ProgrammerStatus status = programmer_.OpenProg(); status != 0) {
            if (openStatus != nullptr) {
                *openStatus = status;
            }
            return 0;
        }
        programmerOpen_ = true;
    }
    std::uint32_t identity = 0;
    if (programmer_.GetChipID(&identity) != 0) {
        return 0;
    }
    return identity;
}

bool ProgrammingOperations::Opening() {
    view_.OperationStarted();
    if (!programmerOpen_) {
        programmerOpen_ = target_.OpenProgrammer();
    }
    return programmerOpen_;
}

void ProgrammingOperations::End(const OperationResult& result) {
    view_.OperationEnded(result);
}

bool ProgrammingOperations::OpenAndIdentify(OperationResult& result) {
    if (!Opening()) {
        result.outcome = OperationOutcome::NoProgrammer;
        End(result);
        return false;
    }
    std::string chipText;
    // ReadChipId stores the reported identity before judging it, so a refused chip still leaves
    // its raw value in result.chipIdentity.
    if (!target_.ReadChipId(chipText, &result.chipIdentity)) {
        result.outcome = OperationOutcome::NoChip;
        End(result); // the connection stays open
        return false;
    }
    view_.ChipIdentified(chipText);
    return true;
}

// Closes even after a failed step and clears the flag even after a failed close, so the next
// operation begins with a new OpenProg. It sets the outcome only on failure; otherwise the one
// already in result is reported.
void ProgrammingOperations::CloseAndFinish(OperationResult& result, bool stepsSucceeded) {
    const bool closed = target_.CloseProgrammer();
    programmerOpen_ = false;
    if (!stepsSucceeded || !closed) {
        result.outcome = OperationOutcome::Failed;
    }
    End(result);
}

OperationResult ProgrammingOperations::Detect() {
    OperationResult result;
    bool closed = true;
    view_.OperationStarted();
    if (!programmerOpen_) {
        programmerOpen_ = target_.OpenProgrammer();
    }
    if (programmerOpen_) {
        std::string chipText;
        if (target_.ReadChipId(chipText, &result.chipIdentity)) {
            view_.ChipIdentified(chipText);
        } else {
            result.outcome = OperationOutcome::NoChip;
        }
        closed = target_.CloseProgrammer();
    } else {
        view_.NoDeviceConnected();
        result.outcome = OperationOutcome::NoProgrammer;
    }
    programmerOpen_ = false;
    // A failed close counts only when nothing went wrong before it, so NoChip is not overwritten
    // by Failed.
    if (result.outcome == OperationOutcome::Success && !closed) {
        result.outcome = OperationOutcome::Failed;
    }
    End(result);
    return result;
}

OperationResult ProgrammingOperations::Write() {
    OperationResult result;
    if (!OpenAndIdentify(result)) {
        return result;
    }
    return WriteIdentified(result, image_);
}

OperationResult ProgrammingOperations::WriteUnlessIdentical(std::uint16_t imageCrc) {
    OperationResult result;
    if (!OpenAndIdentify(result)) {
        return result;
    }
    std::uint16_t flashCrc = 0;
    if (target_.ReadFlashCrc(&flashCrc) && flashCrc == imageCrc) {
        result.flashCrc = flashCrc;
        result.notWritten = true;
        CloseAndFinish(result, true);
        return result;
    }
    return WriteIdentified(result, image_);
}

OperationResult ProgrammingOperations::WriteAfterCheck(bool readFlash, const WriteDecision& decide) {
    OperationResult result;
    if (!OpenAndIdentify(result)) {
        return result;
    }
    std::optional<std::uint16_t> flashCrc;
    if (readFlash) {
        std::uint16_t read = 0;
        if (!target_.ReadFlashCrc(&read)) {
            CloseAndFinish(result, false);
            return result;
        }
        flashCrc = read;
    }
    result.flashCrc = flashCrc;
    const CodeImage* image = decide(result, flashCrc);
    if (image == nullptr) {
        result.notWritten = true;
        CloseAndFinish(result, true);
        return result;
    }
    result.flashCrc.reset(); // the CRC read back after the write is the report's
    return WriteIdentified(result, *image);
}

OperationResult ProgrammingOperations::ReadFlashCrc() {
    OperationResult result;
    if (!OpenAndIdentify(result)) {
        return result;
    }
    std::uint16_t flashCrc = 0;
    const bool read = target_.ReadFlashCrc(&flashCrc);
    if (read) {
        result.flashCrc = flashCrc;
    }
    CloseAndFinish(result, read);
    return result;
}

OperationResult ProgrammingOperations::WriteIdentified(OperationResult result, const CodeImage& image) {
    const ProgrammerStatus status =
        programmer_.SetLoadProgressClbk([this](std::int32_t position) { view_.ProgressPosition(position); });
    if (status != 0) {
        target_.ReportStatus(status);
        result.outcome = OperationOutcome::Failed;
        End(result);
        return result;
    }
    const std::uint32_t flashSize = TargetOperations::GetFlashSize();
    view_.ProgressRange(static_cast<std::int32_t>(flashSize));
    view_.ProgressPosition(0);

    std::uint16_t imageCrc = 0;
    std::uint16_t flashCrc = 0;
    const bool written = target_.WriteFlashImage(image.data(), flashSize, includeBootFile_, 0, &imageCrc);
    result.imageCrc = imageCrc;
    view_.SoftwareResetChosen(SoftwareResetReason::AfterWriteOrErase);
    const bool reset = ResetBy(ResetMode::Software);
    view_.PauseOperation(kAfterWriteReset);
    const bool crcRead = target_.ReadFlashCrc(&flashCrc);
    const bool mismatch = flashCrc != imageCrc;
    if (mismatch) {
        view_.ShowError(kVerifyFailed);
    }
    const bool closed = target_.CloseProgrammer();
    view_.ProgressPosition(0);
    programmerOpen_ = false;

    const bool stepsSucceeded = written && reset && crcRead && closed;
    if (stepsSucceeded && mismatch) {
        result.outcome = OperationOutcome::VerifyFailed;
    } else if (!stepsSucceeded || mismatch) {
        result.outcome = OperationOutcome::Failed;
    }
    End(result);
    if (written && crcRead && !mismatch && writeObserver_ != nullptr) {
        writeObserver_->GoodWrite({image.data(), flashSize}, imageCrc);
    }
    return result;
}

OperationResult ProgrammingOperations::Erase() {
    OperationResult result;
    if (!OpenAndIdentify(result)) {
        return result;
    }
    if (!target_.EraseFlash()) {
        result.outcome = OperationOutcome::Failed;
        End(result);
        return result;
    }
    view_.PauseOperation(kAfterErase);
    view_.SoftwareResetChosen(SoftwareResetReason::AfterWriteOrErase);
    const bool reset = ResetBy(ResetMode::Software);
    CloseAndFinish(result, reset);
    return result;
}

OperationResult ProgrammingOperations::Reset() {
    OperationResult result;
    if (!Opening()) {
        result.outcome = OperationOutcome::NoProgrammer;
        End(result);
        return result;
    }
    // No identity is read first, so a target whose chip does not answer GetChipID can still be
    // reset; result.chipIdentity stays 0.
    const bool reset = ResetTarget();
    CloseAndFinish(result, reset);
    return result;
}

bool ProgrammingOperations::ResetTarget() {
    return ResetBy(view_.ChosenResetMode());
}

bool ProgrammingOperations::ResetBy(ResetMode mode) {
    ProgrammerStatus status = 0;
    if (mode == ResetMode::Hardware) {
        status = programmer_.HWReset();
        // Only this status leads to the software reset; another hardware failure goes to the error
        // box below. The second status replaces the first, so a fallback that works counts as a
        // success.
        if (status == kMpsseNotSupported) {
            view_.SoftwareResetChosen(SoftwareResetReason::HardwareResetNotSupported);
            status = programmer_.Reset(1);
        }
    } else if (mode == ResetMode::Software) {
        status = programmer_.Reset(1);
    } else {
        view_.ShowError(kErrorResetingTarget);
        return false;
    }
    // The wait comes before the status check, so a failed reset takes its 100 ms too. Only a mode
    // that is neither hardware nor software returns without it.
    view_.PauseOperation(kAfterReset);
    if (status != 0) {
        view_.ShowError(kTargetCommunicationError);
        return false;
    }
    return true;
}

} // namespace haldrix

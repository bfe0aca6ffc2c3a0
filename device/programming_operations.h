// The programming operations: Detect, Write (with CRC comparison and progress), Erase and
// Reset, over a Programmer, telling a view what happens.
//
// The main window, haldrix-cli and the tests each implement ProgrammingView (the window
// maps its events to its controls, the command line to its output) and drive the same
// ProgrammingOperations. Every operation reports OperationStarted first and OperationEnded
// last on every path, opens the programmer lazily (only when ProgrammerOpen is false), and
// closes it when it completes. The early stops (identity check, progress registration,
// failed erase) leave the connection open for the next operation.
//
// Fixed waits go through the view's PauseOperation: 10 ms between a write's reset and the CRC
// read, 10 ms between an erase and its reset, 100 ms after every reset call.
#pragma once

#include "device/target_operations.h"
#include "image/code_buffer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace haldrix {

// How the user chose to reset: Hardware, Software, or (only by a fault) neither.
enum class ResetMode { None, Hardware, Software };

// Why an operation resets by software whatever was chosen.
enum class SoftwareResetReason {
    AfterWriteOrErase,         // a write or an erase always resets by software
    HardwareResetNotSupported, // the programmer answered MPSSE_NOT_SUPPORTED to a hardware reset
};

inline constexpr std::string_view kNoDeviceConnected = "No Device Connected";
inline constexpr std::string_view kVerifyFailed = "Verify failed";
inline constexpr std::string_view kErrorResetingTarget = "Error reseting target!";
inline constexpr std::string_view kTargetCommunicationError =
    "Target communication error!\n\rCheck connection and try again.";
inline constexpr std::string_view kBootFileName = "forthboot.bin";

struct OperationResult;

// What the operations tell the window (or the command line, or a test) as they run, and the
// two things they ask of it: the chosen reset mode and the fixed waits.
class ProgrammingView : public ErrorBox {
  public:
    // An operation begins; OperationEnded follows on every path.
    virtual void OperationStarted() = 0;
    virtual void OperationEnded(const OperationResult& result) = 0;
    // A write's progress: its range, then positions from 0 to it; 0 again once it is over.
    virtual void ProgressRange(std::int32_t maximum) = 0;
    virtual void ProgressPosition(std::int32_t position) = 0;
    // The chip answered with a supported identity: chipText as "FT900   rev: 2".
    virtual void ChipIdentified(std::string_view chipText) = 0;
    // Detect found no programmer (kNoDeviceConnected).
    virtual void NoDeviceConnected() = 0;
    // The reset mode the user chose, asked when a reset by the chosen mode runs.
    virtual ResetMode ChosenResetMode() const = 0;
    // The operation resets by software, for the reason given.
    virtual void SoftwareResetChosen(SoftwareResetReason reason) = 0;
    // A fixed wait: pauses the operation on its own thread (the worker, in the window).
    virtual void PauseOperation(std::chrono::milliseconds duration) = 0;
    // ShowError (from ErrorBox): the error's text; the operation goes on once it returns (the
    // window's modal box holds it until closed).
};

// How an operation ended; the command line turns it into an exit code.
enum class OperationOutcome {
    Success,
    NoProgrammer, // the programmer did not open
    NoChip,       // no identity, or a chip whose part name lacks "90"
    Failed,       // some step reported an error
    VerifyFailed, // the flash CRC differs from the written image's CRC
};

struct OperationResult {
    OperationOutcome outcome = OperationOutcome::Success;
    std::uint32_t chipIdentity = 0;        // as the library last reported it (0 when not read)
    std::uint16_t imageCrc = 0;            // Write: the CRC the write reported (0 when not written)
    std::optional<std::uint16_t> flashCrc; // ReadFlashCrc, WriteUnlessIdentical: the CRC read back
    bool notWritten = false;               // WriteUnlessIdentical: the flash already held the image
};

// Told of every good write: one whose flash CRC, read back, equals the CRC that the write
// reported for the image (the library's CRC of that image).
class WriteObserver {
  public:
    virtual ~WriteObserver() = default;
    virtual void GoodWrite(std::span<const std::uint8_t> image, std::uint16_t crc) = 0;
};

class ProgrammingOperations {
  public:
    // image is written as a whole by Write and read by the checks; the caller keeps it,
    // and it must outlive the operations.
    ProgrammingOperations(Programmer& programmer, ProgrammingView& view, const CodeImage& image);
    ProgrammingOperations(const ProgrammingOperations&) = delete;
    ProgrammingOperations& operator=(const ProgrammingOperations&) = delete;

    OperationResult Detect(); // open, read the identity, show it, close
    OperationResult Write();  // write the image, reset, compare CRCs, close
    OperationResult Erase();  // erase the flash, reset, close
    OperationResult Reset();  // reset by the selected mode, close
    // Open, identify, read the flash CRC, close: Verify and Blank check compare it.
    OperationResult ReadFlashCrc();
    // As Write, but when the flash CRC read after the identity equals imageCrc (the image's
    // CRC under the library's algorithm) nothing is written: close, and notWritten is set.
    OperationResult WriteUnlessIdentical(std::uint16_t imageCrc);
    // Open, identify, read the flash CRC (when readFlash), then ask decide (with the identified
    // result and that CRC) what to write: the image it returns (which must outlive the call)
    // is written as Write writes, or, when it returns nullptr, nothing is: close, and
    // notWritten is set. A flash CRC that cannot be read ends the operation as failed before
    // decide is asked.
    using WriteDecision = std::function<const CodeImage*(const OperationResult& identified,
                                                         std::optional<std::uint16_t> flashCrc)>;
    OperationResult WriteAfterCheck(bool readFlash, const WriteDecision& decide);

    // The observer told of every good write (nullptr: none); it must outlive the operations.
    void SetWriteObserver(WriteObserver* observer) { writeObserver_ = observer; }

    // Resets the target by the chosen mode (hardware falls back to software on 0xE00).
    // Returns false when an error box was shown.
    bool ResetTarget();

    // Whether the programmer is open: opened by an operation that stopped early, or by
    // PollChipIdentity. The one record of it.
    bool ProgrammerOpen() const { return programmerOpen_; }
    // Closes the programmer when it is open (a failing close is shown as an error box).
    void CloseIfOpen();
    // The raw chip identity, quietly (no view calls, no box): 0 when no chip answers or the
    // programmer does not open (then openStatus, when given, receives the opening's status;
    // else 0). Opens the programmer when it is closed and leaves it open.
    std::uint32_t PollChipIdentity(ProgrammerStatus* openStatus = nullptr);
    bool IncludeBootFile() const { return includeBootFile_; }
    void SetIncludeBootFile(bool include) { includeBootFile_ = include; }

  private:
    // Tells the view that the operation started, then opens the programmer unless it is open;
    // false when it does not open.
    bool Opening();
    // Write and Erase: Opening, then the chip identity given to the view (ChipIdentified); on
    // an early stop the operation ends (OperationEnded) and result says why.
    bool OpenAndIdentify(OperationResult& result);
    // Erase and Reset: close the connection and end; a failed step or close makes it a
    // failure.
    void CloseAndFinish(OperationResult& result, bool stepsSucceeded);
    // Reports OperationEnded with result.
    void End(const OperationResult& result);
    // Resets the target by mode; false when an error box was shown.
    bool ResetBy(ResetMode mode);
    // Write of image from the progress registration on, over an identified connection.
    OperationResult WriteIdentified(OperationResult result, const CodeImage& image);

    Programmer& programmer_;
    ProgrammingView& view_;
    const CodeImage& image_;
    TargetOperations target_;
    bool programmerOpen_ = false;
    bool includeBootFile_ = false;
    WriteObserver* writeObserver_ = nullptr;
};

} // namespace haldrix

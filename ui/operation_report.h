// The main window's texts about operations, as pure functions: the result line of each
// operation, the progress of a write, the running time of an operation, what an error box
// adds so the user knows what to do, and the question when the window is closed while a
// library call does not return.
#pragma once

#include "device/programming_operations.h"
#include "session/buffer_origin.h"

#include <cstdint>
#include <optional>
#include <string>

namespace haldrix::ui {

enum class OperationKind { Detect, Write, Erase, Reset };

// One finished operation as the status bar reports it.
struct OperationReport {
    OperationKind kind = OperationKind::Write;
    OperationResult result;
    std::string written;                       // Write: the file name, or what else the buffer held
    std::optional<std::uint16_t> crc;          // Write: the image CRC when the flash gave the same
    ResetMode resetMode = ResetMode::Software; // Reset: the mode that reset the target
    std::string firstError;                    // the first error box's text, if any
    double seconds = 0;
    bool simulated = false; // the library is our simulated target
};

// "Wrote fw.hex (262144 bytes), CRC 0x3A7C verified, 2.3 s", "Erased, 0.1 s",
// "Detected FT900 rev 2, 0.1 s", "Reset by software, 0.1 s"; a failure:
// "Write of fw.hex (262144 bytes) failed: Verify failed, 2.3 s", "Erase failed: no
// programmer, 0.1 s" (the first error box's first line, else the outcome). On the simulated
// target the line ends with " (simulated target)" and Detect says "Detected FT900 rev 2 on
// the simulated target".
std::string ResultText(const OperationReport& report);

// What the buffer holds in a result line: the file name, "the empty buffer" or "the buffer
// changed in the dump window".
std::string WrittenName(const BufferOrigin& origin);

// "2.3 s" below ten seconds, "12 s" below a minute, "1 min 5 s" beyond.
std::string DurationText(double seconds);

// A write under way: "42 %, 128 KiB/s, 2 s left" once the speed is known (done bytes in
// seconds since the first position), "42 %" before.
std::string ProgressText(std::int64_t done, std::int64_t total, double seconds);

// The status line while an operation runs: "Writing fw.hex: 42 %, 128 KiB/s, 2 s left",
// "Erasing, 3 s"; with closePending it says the window closes when the operation ends;
// quietSeconds is how long the programmer library has given no sign (said from 5 s on).
struct RunningState {
    OperationKind kind = OperationKind::Write;
    std::string written;     // Write: as in OperationReport
    std::string progress;    // Write: ProgressText, once positions came
    double seconds = 0;      // since the operation started
    double quietSeconds = 0; // since the library's last sign (a call returned, a position)
    bool closePending = false;
};
std::string RunningText(const RunningState& state);

// The question after a further close request while an operation runs: what runs, for how
// long, that the call cannot be cancelled and what ending the program means.
std::string EndProgramQuestion(const RunningState& state);
inline constexpr const char* kEndProgramButton = "End the program";
inline constexpr const char* kKeepWaitingButton = "Keep waiting";

// The error box's text: the text as the operation gives it, then on a line of its own what
// the user can do about it, where that is known ("FT_DEVICE_NOT_FOUND" gets "No programmer
// found: connect it and try again").
std::string ErrorBoxText(const std::string& text);

} // namespace haldrix::ui

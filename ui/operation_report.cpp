// Result lines, progress and running texts, error advice and the end-program question.
#include "ui/operation_report.h"

#include "device/target_operations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

namespace haldrix::ui {
namespace {

// `format` must hold exactly one conversion for a double; a result longer than 63 characters is
// cut.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The reason that ResultText puts after the colon when it does not use the first error's text. An
// empty return means that no reason is added.
std::string OutcomeText(OperationOutcome outcome) {
    switch (outcome) {
    case OperationOutcome::Success:
        return "done";
    case OperationOutcome::NoProgrammer:
        return "no programmer";
    case OperationOutcome::NoChip:
        return "no FT90x chip answered";
    case OperationOutcome::Failed:
        return {}; // "... failed" says it; the error box said why
    case OperationOutcome::VerifyFailed:
        return std::string(kVerifyFailed);
    }
    return {};
}

// Keeps the status bar's text on one line; either a carriage return or a line feed ends it.
std::string FirstLine(const std::string& text) {
    const std::size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

// The noun form for EndProgramQuestion, as in "Write of fw.hex"; Running below gives the form for
// RunningText.
const char* Verb(OperationKind kind) {
    switch (kind) {
    case OperationKind::Detect:
        return "Detect";
    case OperationKind::Write:
        return "Write";
    case OperationKind::Erase:
        return "Erase";
    case OperationKind::Reset:
        return "Reset";
    }
    return "";
}

const char* Running(OperationKind kind) {
    switch (kind) {
    case OperationKind::Detect:
        return "Detecting";
    case OperationKind::Write:
        return "Writing";
    case OperationKind::Erase:
        return "Erasing";
    case OperationKind::Reset:
        return "Resetting";
    }
    return "";
}

// The size is the constant CodeBufferSize, not the length of the file that was loaded.
std::string WrittenWhat(const std::string& written) {
    return written + " (" + std::to_string(CodeBufferSize) + " bytes)";
}

} // namespace

std::string WrittenName(const BufferOrigin& origin) {
    switch (origin.content) {
    case BufferContent::Nothing:
        return "the empty buffer";
    case BufferContent::EditedInDump:
        return "the buffer changed in the dump window";
    case BufferContent::File:
        return FileNameOf(origin.path);
    }
    return {};
}

std::string DurationText(double seconds) {
    seconds = std::max(0.0, seconds);
    if (seconds < 9.95) {
        return Format("%.1f s", seconds);
    }
    // Rounded before the minutes are split off, so 59.6 becomes 60 and reads "1 min 0 s", never
    // "60 s".
    const auto whole = static_cast<long long>(std::llround(seconds));
    if (whole < 60) {
        return std::to_string(whole) + " s";
    }
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

// Builds the line in a fixed order: what happened, the reason if it failed, the duration, then the
// mark of the simulated target.
std::string ResultText(const OperationReport& report) {
    const OperationResult& result = report.result;
    const bool ok = result.outcome == OperationOutcome::Success;
    std::string line;
    switch (report.kind) {
    case OperationKind::Write:
        if (ok) {
            line = "Wrote " + WrittenWhat(report.written);
            // Without a CRC in the report the line claims no verification.
            if (report.crc) {
                line += ", CRC " + CrcText(*report.crc) + " verified";
            }
        } else {
            line = "Write of " + WrittenWhat(report.written) + " failed";
        }
        break;
    case OperationKind::Erase:
        line = ok ? "Erased" : "Erase failed";
        break;
    case OperationKind::Detect:
        line = ok ? "Detected " + ChipName(result.chipIdentity) +
                        (report.simulated ? " on the simulated target" : "")
                  : "Detect failed";
        break;
    case OperationKind::Reset:
        line = ok ? std::string(report.resetMode == ResetMode::Hardware ? "Reset by hardware"
                                                                        : "Reset by software")
                  : "Reset failed";
        break;
    }
    if (!ok) {
        // The first error's text is preferred because it is more exact than the outcome. A failed
        // verification is the exception: its outcome text is used whatever error came first.
        const std::string why = report.firstError.empty() || result.outcome == OperationOutcome::VerifyFailed
                                    ? OutcomeText(result.outcome)
                                    : FirstLine(report.firstError);
        if (!why.empty()) {
            line += ": " + why;
        }
    }
    line += ", " + DurationText(report.seconds);
    // A successful Detect already names the simulated target in its own words, so the mark is left
    // out there; a failed Detect still gets it.
    if (report.simulated && !(ok && report.kind == OperationKind::Detect)) {
        line += " (simulated target)";
    }
    return line;
}

// Each part appears only when it can be computed: nothing without a total, the percentage alone at
// first, then the speed, and the time left while bytes remain. With 131072 of 262144 bytes after 1
// second the text is "50 %, 128 KiB/s, 1.0 s left".
std::string ProgressText(std::int64_t done, std::int64_t total, double seconds) {
    if (total <= 0) {
        return {};
    }
    done = std::clamp<std::int64_t>(done, 0, total);
    // The division rounds down, so 100 % appears only when all is done: 262143 of 262144 still
    // reads "99 %".
    std::string text = std::to_string(done * 100 / total) + " %";
    // The check for zero bytes also keeps the speed above zero, which the time left is divided by.
    if (done <= 0 || seconds < 0.2) {
        return text; // too early for a speed
    }
    const double bytesPerSecond = static_cast<double>(done) / seconds;
    text += ", " + std::to_string(std::llround(bytesPerSecond / 1024.0)) + " KiB/s";
    if (done < total) {
        const double left = static_cast<double>(total - done) / bytesPerSecond;
        // Longer times are rounded up to whole seconds, so 12.3 seconds left reads "13 s left".
        text += ", " + (left < 9.95 ? Format("%.1f s", left) : DurationText(std::ceil(left))) + " left";
    }
    return text;
}

// Adds its clauses in order: the operation, its progress or else its running time, the library's
// silence and the pending close. An erase quiet for 7 of its 12 seconds reads "Erasing, 12 s; no
// answer from the programmer library for 7.0 s".
std::string RunningText(const RunningState& state) {
    std::string text = Running(state.kind);
    if (state.kind == OperationKind::Write && !state.written.empty()) {
        text += " " + state.written;
    }
    if (!state.progress.empty()) {
        text += ": " + state.progress;
    } else {
        text += ", " + DurationText(state.seconds);
    }
    if (state.quietSeconds >= 5) {
        text += "; no answer from the programmer library for " + DurationText(state.quietSeconds);
    }
    if (state.closePending) {
        text += ". The window closes when it ends.";
    }
    return text;
}

// Unlike RunningText it gives both the running time and the progress, since the user has to judge
// whether waiting is still worthwhile.
std::string EndProgramQuestion(const RunningState& state) {
    std::string what = std::string(Verb(state.kind));
    if (state.kind == OperationKind::Write && !state.written.empty()) {
        what += " of " + state.written;
    }
    std::string text = what + " has been running for " + DurationText(state.seconds);
    if (!state.progress.empty()) {
        text += " (" + state.progress + ")";
    }
    // Silence is mentioned from 1 second on, earlier than the 5 seconds of the status line.
    text += state.quietSeconds >= 1
                ? "; the programmer library has not answered for " + DurationText(state.quietSeconds) + "."
                : ".";
    text += "\n\nA call into the programmer library cannot be cancelled: the window closes when "
            "it returns. Ending the program now stops the operation where it is";
    // Only these two operations change the flash, so only they carry the warning.
    if (state.kind == OperationKind::Write || state.kind == OperationKind::Erase) {
        text += " and may leave the flash half written";
    }
    text += "; disconnect and reconnect the programmer before the next try.\n\nEnd the program now?";
    return text;
}

// The advice is added for the box alone; ResultText works from the text without it.
std::string ErrorBoxText(const std::string& text) {
    static const std::pair<std::string_view, std::string_view> kAdvice[] = {
        {"FT_DEVICE_NOT_FOUND", "No programmer found: connect it and try again"},
        {"PROG_NOT_FOUND", "No programmer found: connect it and try again"},
        {"FT_DEVICE_NOT_OPENED",
         "The programmer could not be opened: close other programs that use it, reconnect it and try again"},
        {"FT_INVALID_HANDLE", "The connection to the programmer was lost: reconnect it and try again"},
        {"FT_IO_ERROR", "The connection to the programmer failed: check the USB cable and try again"},
        {"FT2DXX_NOT_FOUND", "The FTDI D2XX driver is missing: install it and try again"},
        {"TIMEOUT_ERROR", "The target did not answer: check that it is powered and connected to the "
                          "programmer, then try again"},
        {"Verify failed", "The flash does not hold the image: erase the chip and write again"},
    };
    for (const auto& [status, advice] : kAdvice) {
        // The whole text must be equal to the status. A text that merely contains it, or differs
        // in case, is returned unchanged.
        if (text == status) {
            return text + "\n" + std::string(advice);
        }
    }
    return text;
}

} // namespace haldrix::ui

// The view, exit codes and device session shared by haldrix-cli's device commands.
#include "cli/device_command.h"

#include "platform/state_folder.h"
#include "platform/terminal.h"

#include <cinttypes>
#include <thread>

namespace haldrix::cli {

// Carries a device command from loading the programmer library to its printed result.
// DeviceSession::Open loads the library, Run performs one operation and builds a UnitReport, and
// Print writes it. The report draws on the operation's result, on record_, which the recording
// wrapper around the programmer fills, and on the view's first error and waiting time. Run clears
// record_ and those view fields first, so one session can serve unit after unit. While an
// operation runs, CliView shows its progress and errors on err_ and remembers the last position
// and percentage between calls.
std::string FormatProgress(std::int64_t position, std::int64_t maximum, double elapsedSeconds) {
    constexpr int kWidth = 20;
    // Avoids a division by zero; the position is then limited to 0 or 1.
    if (maximum <= 0) {
        maximum = 1;
    }
    // The limits keep the filled part between 0 and 20, so neither count below can turn negative
    // and become huge as a size_t.
    position = position < 0 ? 0 : (position > maximum ? maximum : position);
    // Both divisions round down, so 100 % and a full bar appear only at the maximum. At 65536 of
    // 262144 bytes this gives 25 % and 5 of the 20 marks.
    const int percent = static_cast<int>(position * 100 / maximum);
    const int filled = static_cast<int>(position * kWidth / maximum);
    std::string bar = "[";
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    bar.push_back(']');
    char text[96];
    // Without elapsed time or bytes there is no rate to divide by. With 65536 of 262144 bytes
    // after 2 s the rate is 32.0 KiB/s, and the other 196608 bytes take 6 s: "0:06 left".
    if (elapsedSeconds > 0.0 && position > 0) {
        const double bytesPerSecond = static_cast<double>(position) / elapsedSeconds;
        const auto left =
            static_cast<long long>(static_cast<double>(maximum - position) / bytesPerSecond + 0.5);
        std::snprintf(text, sizeof text, "%s %3d%%  %7.1f KiB/s  %lld:%02lld left", bar.c_str(), percent,
                      bytesPerSecond / 1024.0, left / 60, left % 60);
    } else {
        std::snprintf(text, sizeof text, "%s %3d%%", bar.c_str(), percent);
    }
    return text;
}

void CliView::NoDeviceConnected() {
    ShowError(kNoDeviceConnected);
}

// Position 0 has two meanings: it starts the progress when none is drawn, and ends it once a
// higher position has been seen. Further zeros before any advance do neither.
void CliView::ProgressPosition(std::int32_t position) {
    if (style_ == ProgressStyle::None) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!drawing_) {
        if (position != 0) {
            return; // the progress starts with the write's position 0
        }
        drawing_ = true;
        // No percentage equals -1, so the bar is drawn at once, at 0 %.
        lastPercent_ = -1;
        lastPosition_ = 0;
        started_ = now;
    } else if (position == 0 && lastPosition_ > 0) {
        EndProgressLine(); // back to 0: the write is over
        return;
    }
    lastPosition_ = position;
    const int percent = maximum_ > 0 ? static_cast<int>(std::int64_t{position} * 100 / maximum_) : 0;
    if (style_ == ProgressStyle::Lines) {
        // Rounds down to tens and prints a step once: 37 % gives "30 %" if that is above the last
        // step. A jump from 9 to 37 skips the 10 and 20.
        const int tenth = percent / 10 * 10;
        if (tenth > 0 && tenth > lastPercent_) {
            lastPercent_ = tenth;
            std::fprintf(err_, "progress: %d %%\n", tenth);
            std::fflush(err_);
        }
        return;
    }
    if (percent == lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    std::fprintf(err_, "\r%s", FormatProgress(position, maximum_, elapsed).c_str());
    std::fflush(err_);
}

void CliView::EndProgressLine() {
    if (drawing_) {
        // Only a bar leaves the cursor in the middle of a line; the Lines style ends each message
        // itself.
        if (style_ == ProgressStyle::Bar && lastPercent_ >= 0) {
            std::fputc('\n', err_);
        }
        drawing_ = false;
    }
}

void CliView::PauseOperation(std::chrono::milliseconds duration) {
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(duration);
    // Adds the time really slept, which can exceed the duration asked for. Run counts it into
    // librarySeconds.
    waited_ += std::chrono::steady_clock::now() - start;
}

void CliView::ShowError(std::string_view text) {
    // Read before EndProgressLine, which clears drawing_.
    const bool wasDrawing = drawing_ && lastPercent_ >= 0;
    const int percent = lastPercent_;
    EndProgressLine();
    // Only the first error is kept for the report; later ones are still printed.
    if (firstError_.empty()) {
        firstError_ = std::string(text);
    }
    std::fputs(ErrorLines(text).c_str(), err_);
    std::fflush(err_);
    if (wasDrawing) {
        drawing_ = true; // the write goes on; keep the progress going on a new line
        // Lines keeps its percentage so that no step is printed twice. The bar gets -1, which
        // forces a redraw below the error even at an unchanged percentage.
        lastPercent_ = style_ == ProgressStyle::Lines ? percent : -1;
    }
}

void CliView::ForgetUnit() {
    firstError_.clear();
    waited_ = {};
}

// Gives the JSON object where there is no UnitReport to print, as when Open fails. Without --json
// it does nothing, so the caller has to print the text itself.
void OutputOptions::PrintOutcome(std::string_view result, int exitStatus, std::string_view error,
                                 const std::vector<std::pair<std::string, std::string>>& extra) const {
    if (json) {
        std::fputs((OutcomeJsonLine(command, result, exitStatus, error, extra) + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
}

int ExitCodeFor(const OperationResult& result) {
    switch (result.outcome) {
    case OperationOutcome::Success:
        return ExitSuccess;
    case OperationOutcome::NoChip:
    case OperationOutcome::NoProgrammer:
        return ExitNoDevice;
    case OperationOutcome::Failed:
        return ExitOperationFailed;
    case OperationOutcome::VerifyFailed:
        return ExitCrcMismatch;
    }
    return ExitOperationFailed;
}

// Goes with ExitCodeFor: a new outcome needs a case in both, or it counts as "failed". The two
// outcomes that share ExitNoDevice are told apart here.
const char* ResultWord(OperationOutcome outcome) {
    switch (outcome) {
    case OperationOutcome::Success:
        return "ok";
    case OperationOutcome::NoProgrammer:
        return "no programmer";
    case OperationOutcome::NoChip:
        return "no chip";
    case OperationOutcome::Failed:
        return "failed";
    case OperationOutcome::VerifyFailed:
        return "verify failed";
    }
    return "failed";
}

DeviceSession::DeviceSession(LoadedProgrammerLibrary library, const OutputOptions& output, ResetMode mode,
                             const CodeImage& image)
    : image_(image), library_(std::move(library)), programmer_(library_.entries),
      recording_(programmer_, record_), output_(output),
      view_(output.quiet                          ? ProgressStyle::None
            : platform::StandardErrorIsTerminal() ? ProgressStyle::Bar
                                                  : ProgressStyle::Lines,
            mode),
      crc_(programmer_, platform::UserStateFolder()) {
    operations_ = std::make_unique<ProgrammingOperations>(recording_, view_, image_);
    operations_->SetWriteObserver(&crc_);
    crc_.SetWarningSink([](const std::string& warning) {
        std::fputs(ErrorLines("warning: " + EscapeControls(warning)).c_str(), stderr);
    });
}

std::unique_ptr<DeviceSession> DeviceSession::Open(const OutputOptions& output, ResetMode mode,
                                                   const CodeImage& image) {
    auto library = LoadProgrammerLibrary();
    if (!library.ok()) {
        std::fputs(ErrorLines(library.error().message).c_str(), stderr);
        output.PrintOutcome("no programmer library", ExitNoDevice, library.error().message);
        return nullptr;
    }
    // Said even with --quiet: a production line must never take a simulated write for a real one.
    if (library->simulated) {
        std::fputs(ErrorLines("note: the target is simulated (" + library->simulatorName + ")").c_str(),
                   stderr);
    }
    return std::unique_ptr<DeviceSession>(new DeviceSession(std::move(*library), output, mode, image));
}

DeviceSession::~DeviceSession() {
    // Run closes after each operation; this covers one that was left by an exception.
    CloseIfOpen();
}

void DeviceSession::CloseIfOpen() {
    operations_->CloseIfOpen();
}

UnitReport DeviceSession::Run(const std::string& command,
                              const std::function<OperationResult(ProgrammingOperations&)>& op) {
    record_.Reset();
    view_.ForgetUnit();
    const auto start = std::chrono::steady_clock::now();
    const OperationResult result = op(*operations_);
    // A non-zero identity means that a chip answered but was not accepted. The message has to be
    // shown before the report is built, because FirstError supplies the report's error text.
    if (result.outcome == OperationOutcome::NoChip && result.chipIdentity != 0) {
        const ChipIdentity chip = DecodeChipIdentity(result.chipIdentity);
        if (!chip.supported) {
            view_.ShowError("Unsupported chip " + chip.partName + " (rev " + std::to_string(chip.revision) +
                            "): not an FT90x part");
        }
    }
    // Closed before the clock and record_ are read, so that the time for closing is part of the
    // report.
    CloseIfOpen();

    UnitReport report;
    report.command = command;
    report.simulated = library_.simulated;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report.librarySeconds = std::chrono::duration<double>(record_.inLibrary + view_.Waited()).count();
    report.chipIdentity = result.chipIdentity;
    report.crc = record_.imageCrc;
    report.flashCrc = record_.flashCrc;
    report.ok = result.outcome == OperationOutcome::Success;
    report.result = ResultWord(result.outcome);
    report.exitStatus = ExitCodeFor(result);
    if (!report.ok) {
        report.status = record_.failed;
        report.error = view_.FirstError();
    }
    if (command == "reset") {
        // The refusal is tested first, because the view's mode still says hardware when the
        // programmer fell back to software.
        report.resetText =
            record_.hardwareResetRefused
                ? "by software (the programmer cannot reset by hardware)"
                : (view_.ChosenResetMode() == ResetMode::Hardware ? "by hardware" : "by software");
    }
    return report;
}

void DeviceSession::Print(const UnitReport& report, const std::string& prefix, bool failuresToOutput) const {
    // JSON goes to standard output for failures too, whatever --quiet says, and without the
    // prefix.
    if (output_.json) {
        std::fputs((JsonLine(report) + "\n").c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    const std::string line = prefix + ResultLine(report);
    // With failuresToOutput a failed unit's line joins the good ones on standard output, where
    // --quiet drops it as well; otherwise a failure goes to standard error even with --quiet.
    if (report.ok || failuresToOutput) {
        if (!output_.quiet) {
            std::fputs((line + "\n").c_str(), stdout);
            std::fflush(stdout);
        }
    } else {
        std::fputs(ErrorLines(line).c_str(), stderr);
        std::fflush(stderr);
    }
}

} // namespace haldrix::cli

// The terminal view, exit codes and library opening shared by the device commands.
#include "cli/device_command.h"

#include "platform/terminal.h"

#include <cinttypes>
#include <thread>

namespace haldrix::cli {

std::string FormatProgress(std::int64_t position, std::int64_t maximum, double elapsedSeconds) {
    constexpr int kWidth = 20;
    if (maximum <= 0) {
        maximum = 1;
    }
    position = position < 0 ? 0 : (position > maximum ? maximum : position);
    const int percent = static_cast<int>(position * 100 / maximum);
    const int filled = static_cast<int>(position * kWidth / maximum);
    std::string bar = "[";
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    bar.push_back(']');
    char text[96];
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

void TerminalView::SetDeviceLabel(std::string_view text, Rgb /*colour*/) {
    EndProgressLine();
    std::fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(out_);
}

void TerminalView::SetGaugePosition(std::int32_t position) {
    if (!showProgress_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!drawing_) {
        if (position != 0) {
            return; // the bar starts with the write's position 0
        }
        drawing_ = true;
        lastPercent_ = -1;
        lastPosition_ = 0;
        started_ = now;
    } else if (position == 0 && lastPosition_ > 0) {
        EndProgressLine(); // back to 0: the write is over
        return;
    }
    lastPosition_ = position;
    const int percent = maximum_ > 0 ? static_cast<int>(std::int64_t{position} * 100 / maximum_) : 0;
    if (percent == lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    std::fprintf(err_, "\r%s", FormatProgress(position, maximum_, elapsed).c_str());
    std::fflush(err_);
}

void TerminalView::EndProgressLine() {
    if (drawing_) {
        if (lastPercent_ >= 0) {
            std::fputc('\n', err_);
        }
        drawing_ = false;
    }
}

void TerminalView::Sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

void TerminalView::ShowError(std::string_view text) {
    const bool wasDrawing = drawing_ && lastPercent_ >= 0;
    EndProgressLine();
    std::fprintf(err_, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(err_);
    if (wasDrawing) {
        drawing_ = true; // the write goes on; keep the bar going on a new line
        lastPercent_ = -1;
    }
}

int ExitCodeFor(const OperationResult& result) {
    switch (result.outcome) {
    case OperationOutcome::Success:
        return ExitSuccess;
    case OperationOutcome::NoChip:
        if (result.chipIdentity != 0) {
            const ChipIdentity chip = DecodeChipIdentity(result.chipIdentity);
            if (!chip.supported) {
                std::fprintf(stderr, "Unsupported chip %s (rev %" PRIu32 "): not an FT90x part\n",
                             chip.partName.c_str(), chip.revision);
            }
        }
        return ExitNoDevice;
    case OperationOutcome::NoProgrammer:
        return ExitNoDevice;
    case OperationOutcome::Failed:
        return ExitOperationFailed;
    case OperationOutcome::VerifyFailed:
        return ExitCrcMismatch;
    }
    return ExitOperationFailed;
}

int WithProgrammer(ResetMode mode, const std::function<int(ProgrammingOperations&)>& body) {
    std::string error;
    auto library = LoadProgrammerLibrary(error);
    if (!library) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return ExitNoDevice;
    }
    if (library->simulated) {
        std::fprintf(stderr, "Target is simulated: %s\n", library->simulatorName.c_str());
    }
    TerminalView view(platform::StandardErrorIsTerminal());
    view.SetResetMode(mode);
    ProgrammingOperations operations(library->entries, view);
    return body(operations);
}

} // namespace haldrix::cli

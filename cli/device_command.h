// What haldrix-cli's device commands share: the terminal view of the programming
// operations, the exit statuses of their outcomes, and opening the programmer library.
//
// Exit statuses (ExitStatus in cli/cli_dispatch.h): 0 success, 2 usage, 3 the image file
// cannot be read, 4 no programmer, no programmer library, no chip or a chip that is not
// an FT90x, 5 an operation failed (its text is on standard error), 6 the CRC read back
// from the flash differs from the written image's CRC.
#pragma once

#include "cli/cli_dispatch.h"
#include "device/programmer_library.h"
#include "device/programming_operations.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace haldrix::cli {

// "[#####...............]  25%   128.0 KiB/s  0:06 left" for a position on 0..maximum.
std::string FormatProgress(std::int64_t position, std::int64_t maximum, double elapsedSeconds);

// The programming operations' view on a terminal: the device text on standard output,
// error texts as they stand on standard error, a progress bar on standard error when it
// is a terminal, real waits.
class TerminalView : public ProgrammingView {
  public:
    explicit TerminalView(bool showProgress, std::FILE* out = stdout, std::FILE* err = stderr)
        : showProgress_(showProgress), out_(out), err_(err) {}

    void DisableControls() override {}
    void EnableControls() override {}
    void SetDeviceLabel(std::string_view text, Rgb colour) override;
    void SetGaugeMax(std::int32_t maximum) override { maximum_ = maximum; }
    void SetGaugePosition(std::int32_t position) override;
    ResetMode GetResetMode() const override { return mode_; }
    void SetResetMode(ResetMode mode) override { mode_ = mode; }
    void Sleep(std::chrono::milliseconds duration) override;
    void ShowError(std::string_view text) override;

  private:
    void EndProgressLine();
    bool showProgress_;
    std::FILE* out_;
    std::FILE* err_;
    ResetMode mode_ = ResetMode::Software;
    std::int32_t maximum_ = 0;
    bool drawing_ = false;
    int lastPercent_ = -1;
    std::int32_t lastPosition_ = 0;
    std::chrono::steady_clock::time_point started_{};
};

// The exit code of an operation's result; a chip refused as not an FT90x part is named
// on standard error.
int ExitCodeFor(const OperationResult& result);

// Loads the programmer library (beside haldrix-cli first, then the system's library
// path), tells the user when the target is simulated, and runs the body with the
// operations and the view. Returns the body's exit code, or ExitNoDevice when the
// library cannot be used.
int WithProgrammer(ResetMode mode, const std::function<int(ProgrammingOperations&)>& body);

} // namespace haldrix::cli

// What haldrix-cli's device commands share: the view of the programming operations, the
// exit statuses of their outcomes, and the device session that loads the programmer library
// and closes the programmer on every path.
//
// Exit statuses: the table in cli/exit_statuses.h.
#pragma once

#include "cli/cli_dispatch.h"
#include "cli/recording_programmer.h"
#include "cli/run_report.h"
#include "device/library_crc.h"
#include "device/library_programmer.h"
#include "device/programmer_library.h"
#include "device/programming_operations.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace haldrix::cli {

// "[#####...............]  25%   128.0 KiB/s  0:06 left" for a position on 0..maximum.
std::string FormatProgress(std::int64_t position, std::int64_t maximum, double elapsedSeconds);

// How a write shows its progress on standard error.
enum class ProgressStyle {
    Bar,   // a terminal: one line redrawn with a carriage return
    Lines, // a log: "progress: 10 %" at every tenth, each on its own line
    None,  // --quiet
};

// The programming operations' view for haldrix-cli: the operation's events become its
// output. Error texts (and "No Device Connected") go to standard error ("haldrix-cli: "
// before each line), progress as the style says; the chip and the result go into the result
// line, from the operation's result; real waits (their time is counted). The reset mode is
// the command line's, and becomes software when the operation resets by software.
class CliView : public ProgrammingView {
  public:
    CliView(ProgressStyle style, ResetMode mode, std::FILE* err = stderr)
        : style_(style), err_(err), mode_(mode) {}

    // The command line shows no busy state and takes the chip and outcome from the result.
    void OperationStarted() override {}
    void OperationEnded(const OperationResult& /*result*/) override {}
    void ChipIdentified(std::string_view /*chipText*/) override {}
    void NoDeviceConnected() override;
    void ProgressRange(std::int32_t maximum) override { maximum_ = maximum; }
    void ProgressPosition(std::int32_t position) override;
    ResetMode ChosenResetMode() const override { return mode_; }
    void SoftwareResetChosen(SoftwareResetReason /*reason*/) override { mode_ = ResetMode::Software; }
    void PauseOperation(std::chrono::milliseconds duration) override;
    void ShowError(std::string_view text) override;

    // The first error text since the last ForgetUnit, and the time spent in waits.
    const std::string& FirstError() const { return firstError_; }
    std::chrono::steady_clock::duration Waited() const { return waited_; }
    void ForgetUnit();

  private:
    void EndProgressLine();
    ProgressStyle style_;
    std::FILE* err_;
    ResetMode mode_;
    std::int32_t maximum_ = 0;
    bool drawing_ = false;
    int lastPercent_ = -1;
    std::int32_t lastPosition_ = 0;
    std::chrono::steady_clock::time_point started_{};
    std::string firstError_;
    std::chrono::steady_clock::duration waited_{};
};

// Output choices shared by every command.
struct OutputOptions {
    bool quiet = false;
    bool json = false;
    std::string command; // the command's name, for --json objects of early failures

    // With --json, the object of an outcome that has no unit report, on standard output.
    void PrintOutcome(std::string_view result, int exitStatus, std::string_view error,
                      const std::vector<std::pair<std::string, std::string>>& extra = {}) const;
};

// The exit code of an operation's result.
int ExitCodeFor(const OperationResult& result);

// "ok", "failed", "verify failed", "no programmer", "no chip".
const char* ResultWord(OperationOutcome outcome);

// The loaded library, the recording programmer over it, the view and the operations, for
// one run.
// Whatever the run did, the programmer is closed when the session ends.
class DeviceSession {
  public:
    // Loads the programmer library; nothing (and the reason on standard error) when it cannot.
    // image is what a write programs; the caller keeps it for the session's life.
    static std::unique_ptr<DeviceSession> Open(const OutputOptions& output, ResetMode mode,
                                               const CodeImage& image);
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // Runs one operation as one unit: the report holds its chip, CRC, result, exit status,
    // durations and failure; the programmer is closed afterwards if the operation left it open.
    UnitReport Run(const std::string& command,
                   const std::function<OperationResult(ProgrammingOperations&)>& op);

    // Closes the programmer if it is open (an early stop leaves it open).
    void CloseIfOpen();

    // Prints the report as the options say: the JSON object on standard output, or the
    // result line (with prefix before it) on standard output for a success or when
    // failuresToOutput is set, else on standard error. --quiet prints only failures.
    void Print(const UnitReport& report, const std::string& prefix = {}, bool failuresToOutput = false) const;

    ProgrammingOperations& Operations() { return *operations_; }
    const CodeImage& Image() const { return image_; }
    LibraryRecord& Library() { return record_; }
    // The library's CRC: learned from every good write of this session, kept in the user's
    // state folder.
    LibraryCrc& Crc() { return crc_; }
    const OutputOptions& Output() const { return output_; }

  private:
    DeviceSession(LoadedProgrammerLibrary library, const OutputOptions& output, ResetMode mode,
                  const CodeImage& image);
    const CodeImage& image_;
    LoadedProgrammerLibrary library_;
    LibraryProgrammer programmer_;
    LibraryRecord record_;
    RecordingProgrammer recording_;
    OutputOptions output_;
    CliView view_;
    std::unique_ptr<ProgrammingOperations> operations_;
    LibraryCrc crc_;
};

} // namespace haldrix::cli

// haldrix-cli write FILE [--repeat [--count N]] [--serial ADDR:FIRST[:STEP]] ...: check and
// load the firmware file, then program one unit, or unit after unit on a production bench.
#include "cli/device_commands.h"
#include "cli/serial_numbers.h"
#include "cli/sha256.h"
#include "cli/unit_log.h"
#include "image/image_files.h"
#include "platform/interrupt.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>

namespace haldrix::cli {
namespace {

constexpr std::chrono::milliseconds kPollInterval{250};
constexpr std::chrono::milliseconds kInterruptCheck{25};

void Refuse(const std::string& path, const std::string& reason) {
    std::fputs(ErrorLines(EscapeControls(path) + ": " + reason).c_str(), stderr);
}

// ".hex" or ".bin" in any case, else "" (not a firmware file).
std::string FirmwareExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".hex" || extension == ".bin" ? extension : std::string();
}

// What every unit of the run shares, and where the serial numbers stand.
struct Production {
    const WriteOptions& options;
    std::string imageSha256;
    std::optional<SerialPlan> serialPlan;
    std::uint32_t nextSerial = 0;
    bool serialsUsedUp = false;
    int stopStatus = ExitSuccess; // set when the run must not go on (a record could not be kept)
};

// Programs one unit: the serial number into the image, then the write. The report's
// duration covers both.
UnitReport ProgramUnit(DeviceSession& session, const Production& run) {
    const auto start = std::chrono::steady_clock::now();
    if (run.serialPlan) {
        StampSerial(CodeBuffer, run.serialPlan->address, run.nextSerial);
    }
    UnitReport report = RunWrite(session, run.options);
    report.file = run.options.file;
    report.imageSize = CodeBufferSize;
    report.imageSha256 = run.imageSha256;
    if (run.serialPlan) {
        report.serial = run.nextSerial;
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

// After the unit's result is shown (the operator takes the board off meanwhile): a used
// serial number moves on in the state file, then the unit's line goes into the record. Both
// are on the disk before the next unit starts; when one cannot be kept the run stops.
void KeepRecords(Production& run, const UnitReport& report) {
    if (report.ok && run.serialPlan) {
        const auto next = NextSerial(run.nextSerial, run.serialPlan->step);
        if (!next) {
            run.serialsUsedUp = true;
        } else {
            run.nextSerial = *next;
            if (!run.options.serialState.empty()) {
                if (const Status kept = WriteSerialState(run.options.serialState, run.nextSerial);
                    !kept.ok()) {
                    std::fputs(
                        ErrorLines("the serial state cannot be kept: " + EscapeControls(kept.error().message))
                            .c_str(),
                        stderr);
                    run.stopStatus = ExitFileError;
                }
            }
        }
    }
    if (!run.options.log.empty()) {
        if (const Status recorded =
                AppendUnitRecord(run.options.log, report, std::chrono::system_clock::now());
            !recorded.ok()) {
            std::fputs(
                ErrorLines("the unit record cannot be written: " + EscapeControls(recorded.error().message))
                    .c_str(),
                stderr);
            run.stopStatus = ExitFileError;
        }
    }
}

// Waits, polling the chip identity quietly, until no chip answers (when wantGone) and then
// until one does. False when Ctrl+C came first.
bool WaitForNextUnit(DeviceSession& session, bool wantGone) {
    auto pause = [] {
        for (auto waited = std::chrono::milliseconds(0); waited < kPollInterval; waited += kInterruptCheck) {
            if (platform::InterruptRequested()) {
                return false;
            }
            std::this_thread::sleep_for(kInterruptCheck);
        }
        return !platform::InterruptRequested();
    };
    while (wantGone && session.PollChipIdentity() != 0) {
        if (!pause()) {
            return false;
        }
    }
    while (session.PollChipIdentity() == 0) {
        if (!pause()) {
            return false;
        }
    }
    session.CloseIfOpen(); // the write opens the programmer itself, as it always does
    return !platform::InterruptRequested();
}

int RunProduction(DeviceSession& session, Production& run) {
    platform::CatchInterrupt("haldrix-cli: Ctrl+C: stopping after the current unit\n");
    const OutputOptions& output = session.Output();
    const auto start = std::chrono::steady_clock::now();
    RunSummary summary;
    bool wantGone = false;
    for (unsigned unit = 1; run.options.count == 0 || unit <= run.options.count; ++unit) {
        if (!output.quiet) {
            std::fputs(
                ErrorLines("waiting for unit " + std::to_string(unit) + " (Ctrl+C ends the run)").c_str(),
                stderr);
        }
        if (!WaitForNextUnit(session, wantGone)) {
            break;
        }
        const UnitReport report = ProgramUnit(session, run);
        ++(report.ok ? summary.programmed : summary.failed);
        session.Print(report, "unit " + std::to_string(unit) + ": ", true);
        KeepRecords(run, report);
        if (run.stopStatus != ExitSuccess) {
            break;
        }
        if (run.serialsUsedUp) {
            std::fputs(ErrorLines("the serial numbers are used up (0xFFFFFFFF reached)").c_str(), stderr);
            break;
        }
        if (platform::InterruptRequested()) {
            break;
        }
        wantGone = true;
    }
    session.CloseIfOpen();
    summary.interrupted = platform::InterruptRequested();
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    summary.exitStatus = run.stopStatus != ExitSuccess ? run.stopStatus
                         : summary.failed > 0          ? ExitOperationFailed
                                                       : ExitSuccess;
    if (output.json) {
        std::fputs((SummaryJsonLine(summary) + "\n").c_str(), stdout);
    } else if (!output.quiet || summary.exitStatus != ExitSuccess) {
        std::fputs((SummaryLine(summary) + "\n").c_str(), stdout);
    }
    std::fflush(stdout);
    return summary.exitStatus;
}

} // namespace

int WriteCommand(const OutputOptions& output, const WriteOptions& options) {
    const std::string& path = options.file;
    // The file is checked and loaded before the programmer is opened; a file that failed to
    // load is never written.
    const std::string extension = FirmwareExtension(path);
    if (extension.empty()) {
        Refuse(path, "not a firmware file: the name must end in .hex (Intel HEX) or .bin (raw image)");
        return ExitUsageError;
    }
    std::error_code sizeError;
    if (std::filesystem::is_regular_file(path, sizeError) &&
        std::filesystem::file_size(path, sizeError) == 0 && !sizeError) {
        Refuse(path, "the file is empty: nothing to write");
        return ExitUsageError;
    }
    const ReadResult loaded = extension == ".hex" ? ReadHexFile(path, true) : ReadBinFile(path, true);
    if (!loaded.ok()) {
        Refuse(path, loaded.message);
        return ExitFileError;
    }
    if (const std::string warning = DroppedBytesWarning(loaded); !warning.empty()) {
        std::fputs(ErrorLines("warning: " + EscapeControls(path) + ": " + warning).c_str(), stderr);
    }

    Production run{options, Sha256Hex(CodeBuffer.data(), CodeBuffer.size()), std::nullopt};
    if (!options.serial.empty()) {
        const Result<SerialPlan> plan = ParseSerialPlan(options.serial);
        if (!plan.ok()) {
            std::fputs(ErrorLines(plan.error().message).c_str(), stderr);
            return ExitUsageError;
        }
        if (const Status placed = CheckSerialPlace(*plan, CodeBuffer, options.serialOverwrite);
            !placed.ok()) {
            std::fputs(ErrorLines(placed.error().message).c_str(), stderr);
            return ExitUsageError;
        }
        run.serialPlan = *plan;
        run.nextSerial = run.serialPlan->first;
        if (!options.serialState.empty()) {
            const auto kept = ReadSerialState(options.serialState);
            if (!kept.ok()) {
                std::fputs(ErrorLines(EscapeControls(kept.error().message)).c_str(), stderr);
                return ExitFileError;
            }
            if (*kept) {
                run.nextSerial = **kept; // a restarted run goes on where the last one stopped
            }
        }
    }

    auto session = DeviceSession::Open(output, ResetMode::Software);
    if (!session) {
        return ExitNoDevice;
    }
    if (options.repeat) {
        return RunProduction(*session, run);
    }
    const UnitReport report = ProgramUnit(*session, run);
    session->Print(report);
    KeepRecords(run, report);
    return run.stopStatus != ExitSuccess && report.ok ? run.stopStatus : report.exitStatus;
}

} // namespace haldrix::cli

// write's unit lifecycle: the records checked before the first board, the serial taken as
// the image goes out, the record kept before the result is shown, the waits between boards.
#include "cli/production_run.h"

#include "cli/unit_log.h"
#include "device/target_operations.h"
#include "image/code_buffer.h"
#include "platform/durable_append.h"
#include "platform/file_path.h"
#include "platform/interrupt.h"
#include "platform/process_identity.h"
#include "platform/state_folder.h"
#include "records/outcome_spool.h"
#include "records/production_records.h"
#include "records/server_connection.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace haldrix::cli {
namespace {

constexpr std::chrono::milliseconds kPollInterval{250};
constexpr std::chrono::milliseconds kInterruptCheck{25};

void Say(const std::string& text) {
    std::fputs(ErrorLines(text).c_str(), stderr);
    std::fflush(stderr);
}

// Waits one poll interval; false when Ctrl+C came.
bool Pause() {
    for (auto waited = std::chrono::milliseconds(0); waited < kPollInterval; waited += kInterruptCheck) {
        if (platform::InterruptRequested()) {
            return false;
        }
        std::this_thread::sleep_for(kInterruptCheck);
    }
    return !platform::InterruptRequested();
}

std::string SerialText(const std::optional<std::uint32_t>& serial) {
    return serial ? "serial " + std::to_string(*serial) : "no serial";
}

class ProductionRun {
  public:
    ProductionRun(const OutputOptions& output, const WriteOptions& options, std::string imageSha256,
                  std::vector<std::string> warnings, const std::optional<SerialPlan>& plan)
        : output_(output), options_(options), imageSha256_(std::move(imageSha256)),
          warnings_(std::move(warnings)), plan_(plan),
          station_(options.station.empty() ? platform::HostName() : options.station) {}

    ~ProductionRun() {
        if (records_) {
            if (const Status ended = records_->EndRun(); !ended.ok()) {
                Say("the end of the run cannot be recorded: " + EscapeControls(ended.error().message));
            }
        }
    }

    // The records and the CSV, checked before the first board; an exit status on failure.
    std::optional<int> Prepare();

    int Run(DeviceSession& session);

  private:
    UnitReport ProgramUnit(DeviceSession& session, unsigned unit);
    void KeepRecords(const UnitReport& report, const records::UnitStart& facts);
    void Show(DeviceSession& session, const UnitReport& report, const std::string& prefix);
    bool WaitForNextUnit(DeviceSession& session, bool wantGone, unsigned unit);
    bool AwaitRecords();
    bool MustStop() const { return stopStatus_ != ExitSuccess || lastGiven_ || outputBroken_; }

    const OutputOptions& output_;
    const WriteOptions& options_;
    std::string imageSha256_;
    std::vector<std::string> warnings_; // of the file's load
    std::optional<SerialPlan> plan_;
    std::string station_;
    std::unique_ptr<records::ProductionRecords> records_;
    std::unique_ptr<records::OutcomeSpool> spool_; // a server's records: outcomes waiting for it
    records::UnitClaim claim_;
    records::UnitStart facts_;
    int stopStatus_ = ExitSuccess; // set when the run must not go on (a record could not be kept)
    bool lastGiven_ = false;       // the plan's last serial went to a unit
    bool outputBroken_ = false;    // standard output cannot be written (a reader went away)
    bool abandoned_ = false;       // Ctrl+C while the records server was away: unit not written
};

std::optional<int> ProductionRun::Prepare() {
    auto refuse = [&](const std::string& text) {
        Say(text);
        output_.PrintOutcome("records failed", ExitFileError, text);
        return ExitFileError;
    };
    if (!options_.db.empty()) {
        auto opened = records::ProductionRecords::Open(options_.db, true);
        if (!opened.ok()) {
            return refuse("the records cannot be opened: " + EscapeControls(opened.error().message));
        }
        records_ = std::move(*opened);
        if (records::IsServerLocation(options_.db)) {
            // Outcomes kept while the server was away go first, before any row is
            // judged interrupted.
            const std::string folder = platform::UserStateFolder();
            std::error_code ignored;
            std::filesystem::create_directories(platform::FileSystemPath(folder), ignored);
            auto spool = records::OutcomeSpool::Open(
                platform::PathText(platform::FileSystemPath(folder) / "records-spool.db"));
            if (folder.empty() || !spool.ok()) {
                return refuse("the records spool cannot be written: " +
                              EscapeControls(folder.empty() ? "no state folder" : spool.error().message));
            }
            spool_ = std::move(*spool);
            const auto sent = spool_->SendTo(*records_);
            if (!sent.ok()) {
                return refuse("the kept unit outcomes cannot be sent: " +
                              EscapeControls(sent.error().message));
            }
            if (*sent > 0) {
                Say("sent " + std::to_string(*sent) +
                    " unit outcome(s) kept while the records server was unreachable");
            }
        }
        const auto begun = records_->BeginRun({station_, platform::HostName(), platform::ThisProcess()});
        if (!begun.ok()) {
            records_.reset();
            return refuse("the records cannot be written: " + EscapeControls(begun.error().message));
        }
        for (const records::UnitRow& unit : *begun) {
            Say("note: unit " + std::to_string(unit.unit) + " of " + EscapeControls(unit.station) +
                " (started " + unit.started + ", " + SerialText(unit.serial) +
                ") was interrupted during its write; the record keeps it as \"interrupted\"");
        }
        if (plan_) {
            const auto state = records_->UsePlan({plan_->address, plan_->first, plan_->step, plan_->last});
            if (!state.ok()) {
                return refuse(EscapeControls(state.error().message));
            }
            if (!state->next) {
                return refuse("the serial numbers are used up: " + std::to_string(plan_->last) +
                              " was given; a new plan needs another database");
            }
        }
    }
    if (!options_.log.empty()) {
        // Creates the file with its header when new; appends nothing else.
        if (const Status writable = platform::AppendDurably(options_.log, CsvHeader(), {}); !writable.ok()) {
            return refuse("the unit record cannot be written: " + EscapeControls(options_.log) + ": " +
                          EscapeControls(writable.error().message));
        }
    }
    return std::nullopt;
}

UnitReport ProductionRun::ProgramUnit(DeviceSession& session, unsigned unit) {
    const auto start = std::chrono::steady_clock::now();
    claim_ = {};
    facts_ = {unit, records::Clock::now(), options_.file, imageSha256_, {}, 0};
    std::string refused;
    LibraryRecord& library = session.Library();
    // The chip has answered; the image goes to the programmer next.
    library.beforeWrite = [&] {
        facts_.chipId = library.chipIdentity;
        facts_.chip = ChipName(library.chipIdentity);
        if (records_) {
            auto claimed = records_->StartUnit(facts_, plan_.has_value());
            while (!claimed.ok() && AwaitRecords()) { // nothing goes out before the serial is taken
                claimed = records_->StartUnit(facts_, plan_.has_value());
            }
            if (!claimed.ok() && platform::InterruptRequested()) {
                abandoned_ = true; // no serial taken, nothing written: nothing to record
                return false;
            }
            if (!claimed.ok()) {
                refused = "the unit cannot be recorded: " + claimed.error().message;
                return false;
            }
            if (claimed->serialsUsedUp) {
                refused = "the serial numbers are used up (another run took the last)";
                return false;
            }
            claim_ = *claimed;
        } else if (plan_) {
            claim_.serial = plan_->first; // without records: one unit, the plan's first serial
        }
        if (claim_.serial) {
            StampSerial(CodeBuffer, plan_->address, *claim_.serial);
        }
        return true;
    };
    UnitReport report = WriteUnit(session, options_);
    library.beforeWrite = nullptr;
    report.file = options_.file;
    report.imageSize = CodeBufferSize;
    report.imageSha256 = imageSha256_;
    report.warnings = warnings_;
    report.serial = claim_.serial;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (options_.repeat) {
        report.unit = unit;
    }
    if (records_) {
        report.station = station_;
    }
    report.time = records::Iso8601Utc(records::Clock::now());
    if (!refused.empty()) {
        Say(EscapeControls(refused));
        report.ok = false;
        report.result = "failed";
        report.error = refused;
        report.exitStatus = ExitFileError;
        stopStatus_ = ExitFileError;
    }
    lastGiven_ = lastGiven_ || claim_.lastOfPlan;
    return report;
}

// The database first (it has the unit before anything else is said), then the CSV copy.
void ProductionRun::KeepRecords(const UnitReport& report, const records::UnitStart& facts) {
    const std::string unit = "unit " + std::to_string(facts.unit) + " (" + SerialText(report.serial) + ")";
    if (records_) {
        records::UnitEnd end{records::Clock::now(), report.result,
                             report.error,          report.crc,
                             report.flashCrc,       std::llround(report.seconds * 1000.0)};
        records::UnitStart whole = facts;
        whole.chipId = report.chipIdentity;
        whole.chip = ChipName(report.chipIdentity);
        Status kept = records_->FinishUnit(claim_, whole, end);
        if (!kept.ok() && spool_ && claim_.row != 0 && !records_->Reach().ok()) {
            // The write started: its outcome goes to the spool on this disk first, then to
            // the server when it answers; no next board before that.
            if (const Status spooled = spool_->Keep(records_->Location(), claim_, end); spooled.ok()) {
                Say(unit + ": the outcome is kept in " + EscapeControls(spool_->File()) +
                    " until the records server answers");
                if (AwaitRecords()) {
                    const auto sent = spool_->SendTo(*records_);
                    kept = sent.ok() ? Status{} : Status(sent.error());
                } else {
                    kept = Fail("the records server did not answer; the next run sends the kept outcome");
                }
            }
        }
        while (!kept.ok() && AwaitRecords()) { // the outcome waits here for the server
            kept = records_->FinishUnit(claim_, whole, end);
        }
        if (!kept.ok()) {
            Say(unit + " has no complete record: " + EscapeControls(kept.error().message));
            stopStatus_ = ExitFileError;
        }
    }
    if (!options_.log.empty()) {
        if (const Status recorded = AppendUnitRecord(options_.log, report, std::chrono::system_clock::now());
            !recorded.ok()) {
            Say("the unit record cannot be written: " + EscapeControls(recorded.error().message) + "; " +
                unit + " is not in it");
            stopStatus_ = ExitFileError;
        }
    }
}

void ProductionRun::Show(DeviceSession& session, const UnitReport& report, const std::string& prefix) {
    if (outputBroken_) {
        return;
    }
    session.Print(report, prefix, options_.repeat);
    if (std::ferror(stdout)) {
        const int error = errno;
        outputBroken_ = true;
        Say(std::string("the output cannot be written (") + std::strerror(error) + ")" +
            (records_ || !options_.log.empty() ? "; the unit's record is kept" : "") +
            (options_.repeat ? "; the run ends" : ""));
        std::clearerr(stdout); // said once; nothing more goes there
    }
}

// Waits, polling the chip identity quietly, until no chip answers (when wantGone) and then
// until one does; says what the operator is to do, and when the programmer is missing.
// False when Ctrl+C came first.
bool ProductionRun::WaitForNextUnit(DeviceSession& session, bool wantGone, unsigned unit) {
    const auto pause = Pause;
    bool missing = false;
    auto poll = [&] {
        ProgrammerStatus openStatus = 0;
        const std::uint32_t identity = session.Operations().PollChipIdentity(&openStatus);
        if (openStatus != 0 && !missing) {
            missing = true;
            Say("no programmer: " + StatusText(openStatus) + " (waiting for it; Ctrl+C ends the run)");
        } else if (openStatus == 0 && missing) {
            missing = false;
            Say("the programmer is back");
        }
        return identity;
    };
    const bool quiet = output_.quiet;
    if (wantGone) {
        if (!quiet) {
            Say("remove the programmed board");
        }
        while (poll() != 0) {
            if (!pause()) {
                return false;
            }
        }
    }
    if (!quiet) {
        Say(std::string(unit > 1 ? "connect the next board: " : "") + "waiting for unit " +
            std::to_string(unit) + " (Ctrl+C ends the run)");
    }
    while (poll() == 0) {
        if (!pause()) {
            return false;
        }
    }
    session.CloseIfOpen(); // the write opens the programmer itself, as it always does
    return !platform::InterruptRequested();
}

// After a records call failed: when the records do not answer (a server gone away), says
// so and waits until they do. True when they answer again and the call is to be tried once
// more; false when they answered all along (the failure is the call's own) or Ctrl+C came.
bool ProductionRun::AwaitRecords() {
    if (records_->Reach().ok()) {
        return false;
    }
    Say("records server unreachable: waiting");
    while (!records_->Reach().ok()) {
        if (!Pause()) {
            return false;
        }
    }
    Say("records server answers again");
    return true;
}

int ProductionRun::Run(DeviceSession& session) {
    if (!options_.repeat) {
        const UnitReport report = ProgramUnit(session, 1);
        if (abandoned_) {
            Say("Ctrl+C while the records server was unreachable: nothing programmed");
            return ExitFileError;
        }
        KeepRecords(report, facts_);
        Show(session, report, {});
        if (stopStatus_ != ExitSuccess && report.ok) {
            return stopStatus_;
        }
        return outputBroken_ ? ExitFileError : report.exitStatus;
    }
    const auto start = std::chrono::steady_clock::now();
    RunSummary summary;
    bool wantGone = false;
    for (unsigned unit = 1; options_.count == 0 || unit <= options_.count; ++unit) {
        if (!WaitForNextUnit(session, wantGone, unit)) {
            break;
        }
        const UnitReport report = ProgramUnit(session, unit);
        if (abandoned_) {
            Say("Ctrl+C while the records server was unreachable: unit " + std::to_string(unit) +
                " not programmed");
            break;
        }
        ++(report.ok ? summary.programmed : summary.failed);
        KeepRecords(report, facts_);
        Show(session, report, "unit " + std::to_string(unit) + ": ");
        if (MustStop() || platform::InterruptRequested()) {
            break;
        }
        wantGone = true;
    }
    session.CloseIfOpen();
    if (lastGiven_ && plan_) {
        Say("the serial numbers are used up: " + std::to_string(plan_->last) + " was the plan's last");
    }
    summary.interrupted = platform::InterruptRequested();
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    summary.exitStatus = stopStatus_ != ExitSuccess || outputBroken_ ? ExitFileError
                         : summary.failed > 0                        ? ExitOperationFailed
                                                                     : ExitSuccess;
    if (!outputBroken_) {
        if (output_.json) {
            std::fputs((SummaryJsonLine(summary) + "\n").c_str(), stdout);
        } else if (!output_.quiet || summary.exitStatus != ExitSuccess) {
            std::fputs((SummaryLine(summary) + "\n").c_str(), stdout);
        }
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            return ExitFileError;
        }
    }
    return summary.exitStatus;
}

} // namespace

int RunWrite(const OutputOptions& output, const WriteOptions& options, const std::string& imageSha256,
             std::vector<std::string> warnings, const std::optional<SerialPlan>& serialPlan) {
    // From here on Ctrl+C, SIGTERM and SIGHUP finish the unit being written; a reader that
    // goes away makes writes to standard output fail instead of ending the process.
    platform::CatchInterrupt("haldrix-cli: ", options.repeat ? ": stopping after the current unit\n"
                                                             : ": stopping after the write\n");
    ProductionRun run(output, options, imageSha256, std::move(warnings), serialPlan);
    if (const auto refused = run.Prepare()) {
        return *refused;
    }
    auto session = DeviceSession::Open(output, ResetMode::Software);
    if (!session) {
        return ExitNoDevice;
    }
    return run.Run(*session);
}

} // namespace haldrix::cli

// write's unit lifecycle: the records checked before the first board, the serial taken as
// the image goes out, the record kept before the result is shown, the waits between boards.
#include "cli/production_run.h"

#include "cli/unit_log.h"
#include "device/flash_check.h"
#include "device/target_operations.h"
#include "image/code_buffer.h"
#include "platform/durable_append.h"
#include "platform/file_path.h"
#include "platform/interrupt.h"
#include "platform/process_identity.h"
#include "platform/records_file.h"
#include "platform/state_folder.h"
#include "production/board_identity.h"
#include "production/recognised_board.h"
#include "production/unit_steps.h"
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

std::string SerialText(const std::optional<std::uint32_t>& serial, const std::string& value = {}) {
    return serial ? "serial " + std::to_string(*serial) : !value.empty() ? "serial " + value : "no serial";
}

class ProductionRun : public production::UnitView {
  public:
    ProductionRun(const OutputOptions& output, const WriteOptions& options, const CodeImage& image,
                  std::string imageSha256, std::vector<std::string> warnings,
                  const production::SerialChoice& serials)
        : output_(output), options_(options), image_(image), imageSha256_(std::move(imageSha256)),
          warnings_(std::move(warnings)), serials_(serials), plan_(serials.plan),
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
    // Completes the unit's records; a report whose record failed says so (result, exit status).
    void KeepRecords(UnitReport& report, const records::UnitStart& facts);
    void Show(DeviceSession& session, const UnitReport& report, const std::string& prefix);
    bool WaitForNextUnit(DeviceSession& session, bool wantGone, unsigned unit);
    bool AwaitRecords(const std::string& failure) override;
    bool Stopping() override { return platform::InterruptRequested(); }
    platform::RecordsAccess Access() const { return {options_.dbGroup}; }
    bool RecordsMoved();
    bool MustStop() const { return stopStatus_ != ExitSuccess || lastGiven_ || outputBroken_; }

    const OutputOptions& output_;
    const WriteOptions& options_;
    const CodeImage& image_; // the file's image, before any serial
    std::string imageSha256_;
    std::vector<std::string> warnings_; // of the file's load
    production::SerialChoice serials_;
    std::optional<production::SerialPlan> plan_;          // a counter's
    std::unique_ptr<production::BoardIdSource> boardIds_; // --board-id-from
    bool traced_ = true;        // the --log file has the traceability columns (one made before has not)
    bool noBoardId_ = false;    // --board-id-from has no line for the unit: the run ends before it
    bool stoppedForId_ = false; // Ctrl+C while waiting for the board's identity
    std::string station_;
    std::unique_ptr<production::UnitSteps> steps_; // made once the records are open
    std::unique_ptr<records::ProductionRecords> records_;
    std::unique_ptr<records::OutcomeSpool> spool_; // a server's records: outcomes waiting for it
    records::UnitClaim claim_;
    records::UnitStart facts_;
    int stopStatus_ = ExitSuccess; // set when the run must not go on (a record could not be kept)
    bool lastGiven_ = false;       // the plan's last serial went to a unit
    bool outputBroken_ = false;    // standard output cannot be written (a reader went away)
    std::string recordError_;      // why the current unit's record is not complete
    bool abandoned_ = false;       // Ctrl+C while the records server was away: unit not written
    bool recognised_ = false;      // the unit's board holds a recorded unit: not written, nothing taken
};

std::optional<int> ProductionRun::Prepare() {
    auto refuse = [&](const std::string& text) {
        Say(text);
        output_.PrintOutcome("records failed", ExitFileError, text);
        return ExitFileError;
    };
    if (!options_.db.empty()) {
        auto opened =
            records::ProductionRecords::Open(options_.db, true, Access(), platform::InterruptRequested);
        if (!opened.ok()) {
            return refuse("the records cannot be opened: " + EscapeControls(opened.error().message));
        }
        records_ = std::move(*opened);
        // Outcomes kept while the records could not take them go first, before any row is
        // judged interrupted. A server's run needs the spool; a file's uses it when it can.
        const bool server = records::IsServerLocation(options_.db);
        const std::string folder = platform::UserStateFolder();
        std::error_code ignored;
        if (!folder.empty()) {
            std::filesystem::create_directories(platform::FileSystemPath(folder), ignored);
        }
        auto spool = folder.empty() ? Result<std::unique_ptr<records::OutcomeSpool>>(Fail("no state folder"))
                                    : records::OutcomeSpool::Open(platform::PathText(
                                          platform::FileSystemPath(folder) / "records-spool.db"));
        if (server && !spool.ok()) {
            return refuse("the records spool cannot be written: " + EscapeControls(spool.error().message));
        }
        if (spool.ok()) {
            spool_ = std::move(*spool);
            const auto sent =
                spool_->SendTo(*records_, [&](const std::string& path, const std::string& line) {
                    return AppendUnitLine(path, line, Access());
                });
            if (!sent.ok()) {
                return refuse("the kept unit outcomes cannot be sent: " +
                              EscapeControls(sent.error().message));
            }
            for (const std::string& note : sent->notes) {
                Say("note: " + EscapeControls(note));
            }
            if (sent->sent > 0) {
                Say("sent " + std::to_string(sent->sent) + " unit outcome(s) kept while the records " +
                    (server ? "server was unreachable" : "could not take them"));
            }
        }
        const auto begun = records_->BeginRun({station_, platform::HostName(), platform::ThisProcess()});
        if (!begun.ok()) {
            records_.reset();
            return refuse("the records cannot be written: " + EscapeControls(begun.error().message));
        }
        for (const records::UnitRow& unit : *begun) {
            Say("note: unit " + std::to_string(unit.unit) + " of " + EscapeControls(unit.station) +
                " (started " + EscapeControls(unit.started) + ", " +
                EscapeControls(SerialText(unit.serial, unit.serialValue)) +
                ") was interrupted during its write; the record keeps it as \"interrupted\"");
        }
        // Records with an open job write only its image, with its plan.
        const auto job = records_->OpenJob(false);
        if (!job.ok()) {
            return refuse("the records cannot be read: " + EscapeControls(job.error().message));
        }
        if (*job) {
            const std::string plan = production::SerialChoiceText(serials_);
            if ((*job)->imageSha256 != imageSha256_) {
                return refuse(
                    EscapeControls(options_.file) + " (SHA-256 " + imageSha256_ +
                    ") is not the image of job " + std::to_string((*job)->id) + " (" +
                    EscapeControls((*job)->name) + ": " + EscapeControls((*job)->file) + ", SHA-256 " +
                    (*job)->imageSha256 +
                    "); write with no FILE takes the job's, or close the job (haldrix-cli job close)");
            }
            if ((*job)->plan != plan) {
                return refuse("job " + std::to_string((*job)->id) + " (" + EscapeControls((*job)->name) +
                              ") has " +
                              ((*job)->plan.empty() ? "no serial plan" : "the serial plan " + (*job)->plan) +
                              ", not " + (plan.empty() ? "none" : plan) +
                              "; write --db with no FILE and no serial words takes the job's");
            }
        }
        if (!serials_.Any()) {
            // Records with a plan or a list give every board its serial: a run without it is refused.
            const auto held = records_->HeldPlan();
            const auto list = records_->HeldList();
            if (!held.ok() || !list.ok()) {
                return refuse("the records cannot be read: " +
                              EscapeControls(!held.ok() ? held.error().message : list.error().message));
            }
            if (*held) {
                return refuse(EscapeControls(records_->Location()) + ": the records hold the serial plan " +
                              records::ProductionRecords::PlanText(**held) +
                              " (ADDR:FIRST:STEP:LAST): give it with --serial; every board of these records "
                              "gets its serial");
            }
            if (*list) {
                return refuse(
                    EscapeControls(records_->Location()) + ": the records give serials from a list of " +
                    std::to_string((*list)->count) + " values (SHA-256 " + (*list)->sha256 +
                    "): give it with --serial-list and --encoding " + EscapeControls((*list)->encoding) +
                    "; every board of these records gets its serial");
            }
        } else {
            const auto next = production::UseSerials(*records_, serials_);
            if (!next.ok()) {
                return refuse(EscapeControls(next.error().message));
            }
            if (!*next) {
                return refuse(plan_
                                  ? "the serial numbers are used up: " + std::to_string(plan_->last) +
                                        " was given; a new plan needs another database"
                                  : std::string("the serial list is used up: every value went to a board; a "
                                                "new list needs another database"));
            }
        }
    }
    if (!options_.log.empty()) {
        // The user's own (0600 when new, or the group's), then its header when new.
        Status owned = platform::CheckRecordsFile(options_.log, Access());
        if (owned.ok()) {
            if (const Result<bool> made = platform::CreateRecordsFile(options_.log, Access()); !made.ok()) {
                owned = made.error();
            }
        }
        if (!owned.ok()) {
            return refuse("the unit record cannot be written: " + EscapeControls(owned.error().message));
        }
        // A file begun by a haldrix-cli before the traceability columns keeps its columns.
        traced_ = !HasUntracedHeader(options_.log);
        if (!traced_ && !output_.quiet) {
            Say("note: " + EscapeControls(options_.log) +
                " has no operator, work order, lot or board columns (begun before them): its lines go on "
                "without them; a new file has them");
        }
        // Creates the file with its header when new; appends nothing else.
        if (const Status writable = platform::AppendDurably(options_.log, CsvHeader(), {}); !writable.ok()) {
            return refuse("the unit record cannot be written: " + EscapeControls(options_.log) + ": " +
                          EscapeControls(writable.error().message));
        }
    }
    std::optional<std::uint32_t> rework;
    if (!options_.rework.empty()) {
        rework = production::ParseNumber32(options_.rework);
        if (!rework) {
            return refuse("--rework: " + EscapeControls(options_.rework) +
                          " is not a serial number (decimal or 0x hexadecimal)");
        }
        if (!plan_) {
            return refuse("--rework needs the serial plan (--serial, or the job's); a list's value is not "
                          "reworked");
        }
    }
    if (!options_.boardIdFrom.empty()) {
        auto source = production::BoardIdSource::Open(options_.boardIdFrom);
        if (!source.ok()) {
            return refuse(EscapeControls(source.error().message));
        }
        boardIds_ = std::move(*source);
    }
    production::UnitSetup setup{records_.get(), plan_, station_, &image_, imageSha256_, ChipName, rework};
    setup.encoding = serials_.encoding;
    setup.listAddress = serials_.listAddress;
    setup.trace = {options_.operatorName, options_.workOrder, options_.lot, {}};
    steps_ = std::make_unique<production::UnitSteps>(std::move(setup), *this);
    return std::nullopt;
}

UnitReport ProductionRun::ProgramUnit(DeviceSession& session, unsigned unit) {
    const auto start = std::chrono::steady_clock::now();
    recognised_ = false;
    facts_ = {unit, records::Clock::now(), options_.file, imageSha256_, {}, 0};
    if (boardIds_) {
        // The board's identity, before anything is taken for it: a line that is not one is
        // said, and the next is read (a scan again).
        if (boardIds_->Name() == "standard input" && !output_.quiet) {
            Say("the board identity of unit " + std::to_string(unit) + ", a line on standard input:");
        }
        auto id = boardIds_->Next(platform::InterruptRequested);
        while (!id.ok() && !boardIds_->Ended() && !boardIds_->Stopped()) {
            Say(EscapeControls(id.error().message) + "; reading the next line");
            id = boardIds_->Next(platform::InterruptRequested);
        }
        if (!id.ok() && boardIds_->Stopped()) {
            stoppedForId_ = true; // Ctrl+C before the board's identity came: nothing taken or written
            return UnitReport{};
        }
        if (!id.ok()) {
            noBoardId_ = true;
            UnitReport none;
            none.command = "write";
            none.file = options_.file;
            none.ok = false;
            none.result = "failed";
            none.error = id.error().message;
            none.exitStatus = ExitFileError;
            stopStatus_ = ExitFileError;
            Say(EscapeControls(id.error().message) + ": nothing programmed");
            return none;
        }
        facts_.trace.boardId = *id;
    }
    // --skip-identical: the image's CRC under the library's algorithm, once it is known.
    std::optional<std::uint16_t> identicalCrc;
    const Crc16Algorithm* algorithm = nullptr;
    const Crc16Algorithm* learned = ChooseCrc(session.Crc(), nullptr).algorithm; // nullptr: not known yet
    if (options_.skipIdentical) {
        algorithm = ChooseCrc(session.Crc(), NamedCrc(options_.crc)).algorithm;
        if (algorithm == nullptr && !output_.quiet) {
            Say("note: the library's CRC is not known yet: the image is written");
        } else if (algorithm != nullptr) {
            identicalCrc = ComputeCrc16(*algorithm, image_);
        }
    }
    production::UnitOutcome outcome;
    UnitReport report = session.Run("write", [&](ProgrammingOperations& operations) {
        outcome = steps_->Program(operations, facts_, identicalCrc, learned);
        return outcome.operation;
    });
    claim_ = outcome.claim;
    abandoned_ = outcome.stop == production::UnitStop::Abandoned;
    if (outcome.rework) {
        Say("rework of unit " + std::to_string(outcome.rework->first.unit) + " of " +
            EscapeControls(outcome.rework->first.station) + " (started " +
            EscapeControls(outcome.rework->first.started) + "): serial " +
            std::to_string(*outcome.claim.serial) + " again");
    }
    report.file = options_.file;
    report.imageSize = CodeBufferSize;
    report.imageSha256 = imageSha256_;
    report.warnings = warnings_;
    report.serial = claim_.serial;
    report.serialValue = claim_.serialValue;
    report.operatorName = options_.operatorName;
    report.workOrder = options_.workOrder;
    report.lot = options_.lot;
    report.boardId = facts_.trace.boardId;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (options_.repeat) {
        report.unit = unit;
    }
    if (records_) {
        report.station = station_;
    }
    report.time = records::Iso8601Utc(records::Clock::now());
    if (outcome.stop == production::UnitStop::Identical && report.ok) {
        report.notWritten = true;
        report.result = kResultIdentical;
        report.crc = identicalCrc;
        report.crcAlgorithm = std::string(algorithm->name);
        report.flashCrc = outcome.boardCrc;
    } else if (outcome.stop == production::UnitStop::Recognised) {
        // Nothing went to the board and nothing was taken for it.
        recognised_ = true;
        const std::string text = production::RecognisedText(*outcome.heldBy);
        Say(EscapeControls(text));
        report.crc.reset();
        report.flashCrc = outcome.boardCrc;
        report.status.reset();
        report.ok = false;
        report.result = "already programmed";
        report.error = text;
        report.exitStatus = ExitOperationFailed;
    } else if (outcome.stop == production::UnitStop::Refused) {
        // Nothing went to the board: no CRC of it is reported, and its "errors" were not said.
        Say(EscapeControls(outcome.refusal));
        report.crc.reset();
        report.flashCrc.reset();
        report.status.reset();
        report.ok = false;
        report.result = "failed";
        report.error = outcome.refusal;
        report.exitStatus = ExitFileError;
        stopStatus_ = ExitFileError;
    }
    lastGiven_ = lastGiven_ || claim_.lastOfPlan;
    return report;
}

// The database first (it has the unit before anything else is said), then the CSV copy,
// which never says more than the database: its line is written once the row is complete. An
// outcome the database cannot take goes to the spool with its CSV line (a server's: sent
// when the server answers again; a file's: by the next run).
void ProductionRun::KeepRecords(UnitReport& report, const records::UnitStart& facts) {
    recordError_.clear();
    const std::string unit = "unit " + std::to_string(facts.unit) + " (" +
                             EscapeControls(SerialText(report.serial, report.serialValue)) + ")";
    const std::string line =
        options_.log.empty() ? std::string() : CsvLine(report, std::chrono::system_clock::now(), traced_);
    bool lineDue = true; // the row is complete and its CSV line still to be written here
    if (records_) {
        records::UnitEnd end{records::Clock::now(), report.result,
                             report.error,          report.crc,
                             report.flashCrc,       std::llround(report.seconds * 1000.0)};
        records::UnitStart whole = facts;
        whole.chipId = report.chipIdentity;
        whole.chip = ChipName(report.chipIdentity);
        Status kept = steps_->Record(claim_, whole, end);
        if (kept.ok()) {
            // A row committed to a file that was deleted or replaced is in no database.
            if (const Status here = records_->StillInPlace(); !here.ok()) {
                kept = Fail("the records are no longer where they were opened: " + here.error().message);
            }
        }
        const bool server = records::IsServerLocation(options_.db);
        bool spooled = false;
        if (!kept.ok() && spool_ && claim_.row != 0 &&
            (!server || records_->Lost() || !records_->Reach().ok())) {
            // The write started: its outcome goes to the spool on this disk, then to the
            // records when they take it; no next board before that.
            if (const Status stored = spool_->Keep(*records_, claim_, facts.unit, end, options_.log, line);
                stored.ok()) {
                spooled = true;
                lineDue = false;
                Say(unit + ": the outcome is kept in " + EscapeControls(spool_->File()) +
                    " until the records " + (server ? "server answers" : "take it (the next run on them)"));
                if (server && AwaitRecords(kept.error().message)) {
                    const auto sent =
                        spool_->SendTo(*records_, [&](const std::string& path, const std::string& text) {
                            return AppendUnitLine(path, text, Access());
                        });
                    kept = sent.ok() ? Status{} : Status(sent.error());
                    if (sent.ok()) {
                        for (const std::string& note : sent->notes) {
                            Say("note: " + EscapeControls(note));
                        }
                    }
                } else if (server) {
                    kept = Fail("the records server did not answer; the next run sends the kept outcome");
                }
            } else {
                Say(unit + ": the outcome cannot be kept in " + EscapeControls(spool_->File()) +
                    " either: " + EscapeControls(stored.error().message));
            }
        }
        while (!kept.ok() && !spooled &&
               AwaitRecords(kept.error().message)) { // the outcome waits here for the server
            kept = steps_->Record(claim_, whole, end);
        }
        if (!kept.ok()) {
            recordError_ =
                unit + " has no complete record: " + EscapeControls(kept.error().message) +
                (spooled && !server ? "; the next run on these records completes it from the spool" : "");
            Say(recordError_);
            stopStatus_ = ExitFileError;
            lineDue = false;
        }
    }
    if (lineDue && !options_.log.empty()) {
        if (const Status recorded = AppendUnitLine(options_.log, line, Access()); !recorded.ok()) {
            recordError_ = "the unit record cannot be written: " + EscapeControls(recorded.error().message) +
                           "; " + unit + " is not in it";
            Say(recordError_);
            stopStatus_ = ExitFileError;
        }
    }
    if (!recordError_.empty() && report.ok) {
        // The board is programmed, but the run fails on its record: so says the report.
        report.result = "records failed";
        report.exitStatus = ExitFileError;
        report.recordError = recordError_;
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
        Say(std::string(wantGone ? "connect the next board: " : "") + "waiting for unit " +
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

// Before each unit: the database is still the file that was opened; else the run stops
// (exit 3) before the next board.
bool ProductionRun::RecordsMoved() {
    if (!records_) {
        return false;
    }
    const Status here = records_->StillInPlace();
    if (here.ok()) {
        return false;
    }
    Say("the records are no longer where they were opened: " + EscapeControls(here.error().message) +
        "; the run ends before the next board");
    stopStatus_ = ExitFileError;
    return true;
}

// After a records call failed (with failure): when the records do not answer (a server gone
// away, or a connection that broke: a restart, a terminated session, a dropped line, a lock
// held too long), says so and waits until they do. True when they answer again and the call
// is to be tried once more; false when they answered all along (the failure is the call's
// own) or Ctrl+C came.
bool ProductionRun::AwaitRecords(const std::string& failure) {
    const bool lost = records_->Lost();
    if (!lost && records_->Reach().ok()) {
        return false;
    }
    if (lost) {
        Say("the connection to the records server broke: " + EscapeControls(failure));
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
        UnitReport report = ProgramUnit(session, 1);
        if (abandoned_) {
            Say("Ctrl+C while the records server was unreachable: nothing programmed");
            return ExitFileError;
        }
        if (noBoardId_) {
            output_.PrintOutcome("failed", ExitFileError, report.error);
            return ExitFileError;
        }
        if (stoppedForId_) {
            Say("Ctrl+C before the board's identity came: nothing programmed");
            return ExitFileError;
        }
        if (!recognised_) { // a board held back has no row: nothing was taken for it
            KeepRecords(report, facts_);
        }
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
        if (RecordsMoved() || !WaitForNextUnit(session, wantGone, unit)) {
            break;
        }
        UnitReport report = ProgramUnit(session, unit);
        if (abandoned_) {
            Say("Ctrl+C while the records server was unreachable: unit " + std::to_string(unit) +
                " not programmed");
            break;
        }
        if (noBoardId_) {
            break; // no identity for this board: said, and nothing taken or written
        }
        if (stoppedForId_) {
            Say("Ctrl+C before the board's identity came: unit " + std::to_string(unit) + " not programmed");
            break;
        }
        if (recognised_) {
            // Not written, nothing taken: the unit's number waits for the next board.
            --unit;
            wantGone = true;
            if (platform::InterruptRequested()) {
                break;
            }
            continue;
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
    } else if (lastGiven_) {
        Say("the serial list is used up: its last value went to a board");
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

int RunWrite(const OutputOptions& output, const WriteOptions& options, const CodeImage& image,
             const std::string& imageSha256, std::vector<std::string> warnings,
             const production::SerialChoice& serials) {
    // From here on Ctrl+C, SIGTERM and SIGHUP finish the unit being written; a reader that
    // goes away makes writes to standard output fail instead of ending the process.
    platform::CatchInterrupt("haldrix-cli: ", options.repeat ? ": stopping after the current unit\n"
                                                             : ": stopping after the write\n");
    ProductionRun run(output, options, image, imageSha256, std::move(warnings), serials);
    if (const auto refused = run.Prepare()) {
        return *refused;
    }
    auto session = DeviceSession::Open(output, ResetMode::Software, image);
    if (!session) {
        return ExitNoDevice;
    }
    return run.Run(*session);
}

} // namespace haldrix::cli

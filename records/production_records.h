// The production records of a line: the serial plan (a counter, or a list of assigned values
// given out in order) and one row per unit with who made it, for what and the board's
// identity, kept in a database (an SQLite file for one bench, a PostgreSQL server for
// several; the lifecycle below is written once for both engines behind SqlConnection).
//
// The unit lifecycle, and the rule that gives a serial number to at most one board:
//   StartUnit   in one committed transaction, takes the plan's next serial number or the
//               list's next value (marked as the unit's), when the run has one, and writes
//               the unit's row with the result "writing"; called when the image is about to
//               go to the programmer, so a unit that fails before (no chip, wrong chip)
//               takes no serial.
//   FinishUnit  completes that row (result, CRCs, error, duration), or writes the whole row
//               of a unit that never reached its write.
// A serial taken is never given again, whatever happened to the write; unique indexes on the
// serial columns (a counter's number, a list's value) keep that true even against a faulty
// writer.
//
// Runs: each run has a row with its station, host and process. A row still "writing" whose
// run has ended, or whose process no longer runs on this host, was interrupted (killed, a
// power cut): BeginRun marks such rows "interrupted" (they keep their serials), and Units
// shows them so before any run marks them.
#pragma once

#include "platform/process_identity.h"
#include "platform/records_file.h"
#include "platform/result.h"
#include "records/serial_plan.h"
#include "records/sql_connection.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace haldrix::records {

// Where a plan stands: the next serial number, or none left.
struct PlanState {
    SerialPlan plan;
    std::optional<std::uint32_t> next; // nothing: LAST (or 0xFFFFFFFF) was given out
};

using Clock = std::chrono::system_clock;

// The end of FinishUnit's failure when the claimed row is not there (or no longer the
// unit's: another run, unit or serial, or already completed with another result).
inline constexpr std::string_view kRowGone = "the unit's row is gone";

// How long after its start a row still "writing" is shown as interrupted, whatever its run:
// far beyond any write, which takes seconds.
inline constexpr std::chrono::hours kWritingTimeout{1};

// Who made a unit, for what, and which board it is: free text as given (empty: not given).
struct Traceability {
    std::string operatorName = {}; // --operator
    std::string workOrder = {};    // --work-order
    std::string lot = {};          // --lot
    std::string boardId = {};      // the board's own identity (its barcode), read for each unit
    bool operator==(const Traceability&) const = default;
};

// What a unit is when its write starts (or when it ends without one).
struct UnitStart {
    unsigned unit = 0; // 1, 2, ... within the run
    Clock::time_point started;
    std::string file;
    std::string imageSha256;
    std::string chip; // "FT900 rev 2", "" when none answered
    std::uint32_t chipId = 0;
    Traceability trace = {};
};

// Where a unit's serial comes from.
enum class SerialSource {
    None,    // no serial
    Counter, // the plan's next number (UsePlan)
    List,    // the list's next value (UseList)
};

// A list of assigned serial values (--serial-list): where they go, how they are written, the
// values in their kept form in the order they are given out, and the SHA-256 of that form
// (one value a line) that names the list.
struct SerialList {
    std::uint32_t address = 0;
    std::string encoding; // "mac48"
    std::string sha256;
    std::vector<std::string> values; // empty when read back from the records
    std::int64_t count = 0;          // the number of values (read back: the list's)
};

// Where a list stands: the next value, or none left.
struct ListState {
    SerialList list;
    std::int64_t used = 0;                // values given out
    std::optional<std::string> nextValue; // nothing: every value was given
};

// How a unit ended.
struct UnitEnd {
    Clock::time_point finished;
    std::string result; // "ok", "failed", "verify failed", "no programmer", "no chip"
    std::string error;
    std::optional<std::uint16_t> imageCrc;
    std::optional<std::uint16_t> flashCrc;
    std::int64_t durationMs = 0;
};

// The row StartUnit wrote and the serial it took.
struct UnitClaim {
    std::int64_t row = 0; // 0: no row yet (FinishUnit writes the whole row)
    std::int64_t run = 0; // the run that wrote the row
    std::optional<std::uint32_t> serial;
    std::string serialValue = {}; // a list's value ("00:1B:C5:00:00:2A"); empty for none or a counter's
    bool serialsUsedUp = false;   // the plan had none left: nothing was written
    bool lastOfPlan = false;      // serial was the plan's last (LAST or 0xFFFFFFFF reached)
};

// One unit as the records hold it.
struct UnitRow {
    std::int64_t id = 0;
    std::int64_t run = 0;
    std::string station;
    unsigned unit = 0;
    std::string started; // ISO 8601 UTC, "2026-12-16T04:52:01.123Z"
    std::string finished;
    std::string file;
    std::string imageSha256;
    std::string chip;
    std::uint32_t chipId = 0;
    std::optional<std::uint32_t> serial;
    std::optional<std::uint16_t> imageCrc;
    std::optional<std::uint16_t> flashCrc;
    std::string result; // the unit's result, "writing" or "interrupted"
    std::string error;
    std::optional<std::int64_t> durationMs;
    std::string serialValue = {}; // a list's value, empty for none
    Traceability trace = {};
};

// The serial a unit got, as shown: a counter's number or a list's value; empty for none.
std::string SerialShown(const UnitRow& unit);

struct UnitFilter {
    std::optional<std::uint32_t> serial = {};
    std::string since = {}; // ISO 8601 UTC prefix: units started at or after it
    // Exact matches, each when not empty; with serial, serialValue is the number's text and a
    // unit matches by either.
    std::string serialValue = {};
    Traceability trace = {};
};

// A line's job: the image every unit of it gets, its serial plan, who made it and when.
struct Job {
    std::int64_t id = 0;
    std::string name;
    std::string file;        // the file it was made from
    std::string imageSha256; // of the image, before any serial
    std::string image;       // the whole image, two hexadecimal digits a byte (empty when listed)
    std::string plan;        // ADDR:FIRST:STEP:LAST, empty for none
    std::string madeBy;      // user@host
    std::string made;        // ISO 8601 UTC
    std::string closed;      // ISO 8601 UTC, empty while open
};

// A rework: a board written again with the serial it got first; its row names that unit.
struct ReworkClaim {
    std::int64_t row = 0; // the rework's row
    UnitRow first;        // the unit that got the serial
};

struct ReworkRow {
    std::int64_t id = 0;
    std::int64_t unit = 0; // the first unit's row
    std::string station;
    std::uint32_t serial = 0;
    std::string result;
};

// Who runs: the station named on the rows, and the process that tells a live run.
struct RunIdentity {
    std::string station;
    std::string host;
    platform::ProcessIdentity process;
};

// "2026-12-16T04:52:01.123Z"
std::string Iso8601Utc(Clock::time_point when);

class ProductionRecords {
  public:
    // Opens the records at location (a file path for SQLite, a "postgresql://" or
    // "postgres://" URI for a server), creating the database (a server's: the tables) and
    // its schema when create is set; a failure names the location and the reason. A
    // database of a newer schema is refused. A file must be the user's own (or of the group
    // of access; platform/records_file.h).
    // A keyword connection string ("host=... password=...") is refused without being shown.
    // stop, when given, ends a wait for a server that is late to answer (Ctrl+C).
    static Result<std::unique_ptr<ProductionRecords>> Open(const std::string& location, bool create,
                                                           const platform::RecordsAccess& access = {},
                                                           const std::function<bool()>& stop = {});

    explicit ProductionRecords(std::unique_ptr<SqlConnection> connection);

    // Creates the schema when missing (create) and checks its version.
    Status Prepare(bool create);

    // Registers this run (committed, so the database is known to take writes) and marks the
    // units of dead runs "interrupted"; returns those units.
    Result<std::vector<UnitRow>> BeginRun(const RunIdentity& run);
    // Records that the run ended normally.
    Status EndRun();

    // Creates the plan on first use; later runs must give the same plan (FIRST included),
    // and continue where it stands. Refused on records that hold a list.
    Result<PlanState> UsePlan(const SerialPlan& plan);
    // The plan's encoding ("u32le", "ascii:8"), after UsePlan: kept on first use (a plan made
    // before encodings were kept, or whose first serial is taken, is "u32le"); later runs
    // must give the same.
    Status UsePlanEncoding(const std::string& encoding);
    // Stores the list with its values on first use (one transaction); later runs must give
    // the same list (its SHA-256), address and encoding, and continue where it stands.
    // Refused on records that hold a counter's plan.
    Result<ListState> UseList(const SerialList& list);
    // The list the records hold (without its values), nothing when they hold none.
    Result<std::optional<SerialList>> HeldList();
    // The list's values in order, each with the row of the unit it went to (0: not given).
    Result<std::vector<std::pair<std::string, std::int64_t>>> ListValues();
    // Makes job (its id is given here) while no other is open; a refusal names the open one.
    Result<std::int64_t> CreateJob(const Job& job);
    // The open job (with its image when withImage), nothing when none is.
    Result<std::optional<Job>> OpenJob(bool withImage);
    // Every job, oldest first, without their images.
    Result<std::vector<Job>> Jobs();
    // Closes the open job id at closed (ISO 8601 UTC); refused when it is not open.
    Status CloseJob(std::int64_t id, const std::string& closed);

    // Finds the unit that got serial (its image must be imageSha256) and writes this run's
    // rework row "writing" naming it, committed; a refusal says why (no such unit, another
    // image). No serial is taken: the board gets its own again.
    Result<ReworkClaim> StartRework(std::uint32_t serial, const std::string& imageSha256);
    // Completes the rework's row with how it ended.
    Status FinishRework(const ReworkClaim& claim, const UnitEnd& end);
    // Every rework, oldest first.
    Result<std::vector<ReworkRow>> Reworks();

    // The plan the records hold, nothing when they hold none.
    Result<std::optional<SerialPlan>> HeldPlan();
    // "0x3FF00:1000:1:4294967295" (ADDR:FIRST:STEP:LAST).
    static std::string PlanText(const SerialPlan& plan);

    // Takes the next serial (withSerial) and writes the unit's row "writing", committed.
    Result<UnitClaim> StartUnit(const UnitStart& unit, bool withSerial);
    // The same, the serial taken from source: a list's value is marked as the unit's.
    Result<UnitClaim> StartUnit(const UnitStart& unit, SerialSource source);
    // Completes the claimed row (only while it is that run's unit with that serial, still
    // "writing" or "interrupted"; unit.unit names the unit), or writes the whole row of a
    // unit without a claim.
    Status FinishUnit(const UnitClaim& claim, const UnitStart& unit, const UnitEnd& end);

    // Whether the records answer now (a server: connecting again when the connection was
    // lost); the reason when not.
    Status Reach() { return connection_->Reach(); }
    // Whether the connection to a server broke since it was made (a restart, a terminated
    // session, a reply that never came): the call that failed is worth trying again once
    // Reach answers.
    bool Lost() const { return connection_->Lost(); }

    // Whether the database is still the one opened (a file not deleted or replaced since).
    Status StillInPlace() { return connection_->StillInPlace(); }

    // The units that match, oldest first; rows of dead runs still "writing" read
    // "interrupted".
    Result<std::vector<UnitRow>> Units(const UnitFilter& filter);
    // The last (at most limit) units of station with imageSha256 whose board may hold their
    // image, newest first: those written "ok" with a flash CRC read back, and those with a
    // serial whose write was interrupted (no CRC recorded). What a board already programmed
    // on this bench would hold.
    Result<std::vector<UnitRow>> RecentWrites(const std::string& station, const std::string& imageSha256,
                                              unsigned limit);
    // The same, each unit handed to take as it is read, none held (stops at take's failure).
    Status EachUnit(const UnitFilter& filter, const std::function<Status(const UnitRow&)>& take);

    const std::string& Location() const { return connection_->Location(); }
    // The database's random identity, given when it was made (or moved to the layout that has
    // one): kept outcomes name it, so that they go to no other database at the same location.
    // Empty for a database of the first layout opened for reading only.
    const std::string& Identity() const { return identity_; }

    // How a run's liveness is told (this host's process table by default); for tests.
    using LivenessCheck = std::function<bool(const std::string& host, const platform::ProcessIdentity&)>;
    void SetLivenessCheck(LivenessCheck check) { alive_ = std::move(check); }

  private:
    Result<std::vector<std::int64_t>> DeadRuns();
    Status NoListHeld(); // inside a write transaction
    // The unit columns that ToUnitRow reads, as the database's layout has them.
    std::string UnitColumns() const;
    // How a write transaction's work that succeeded ends it.
    enum class TransactionEnd { kCommit, kRollBack };
    // Runs work inside a write transaction: commits what it did, or rolls it back when it
    // fails (its failure is returned) or asks for the roll-back.
    Status InWriteTransaction(const std::function<Result<TransactionEnd>()>& work);
    // The same for work that always commits when it succeeds.
    Status InWriteTransaction(const std::function<Status()>& work);

    std::unique_ptr<SqlConnection> connection_;
    std::int64_t run_ = 0;
    std::string station_;
    std::string identity_;
    int version_ = 0; // of the layout, once prepared
    LivenessCheck alive_;
};

} // namespace haldrix::records

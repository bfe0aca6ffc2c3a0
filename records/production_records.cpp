// The production records' schema and unit lifecycle, in SQL that SQLite and PostgreSQL
// both read.
#include "records/production_records.h"

#include "records/records_schema.h"
#include "records/server_connection.h"
#include "records/sqlite_connection.h"

#include <cstdio>
#include <set>

namespace haldrix::records {
namespace {

// A NULL or a text reads as 0 here, so a column where 0 and NULL mean different things (a serial,
// a CRC, a duration) has to be asked with IsNull first.
std::int64_t Integer(const SqlValue& value) {
    const auto* number = std::get_if<std::int64_t>(&value);
    return number != nullptr ? *number : 0;
}

// NULL and the empty text become the same empty string. The optional text columns (finished,
// operator, lot and the like) rely on this: a value that was not given is shown as empty.
std::string Text(const SqlValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr ? *text : std::string();
}

// The monostate alternative stands for SQL NULL. A default-made SqlValue() holds it, which is how
// Optional and TextOrNull write a NULL.
bool IsNull(const SqlValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

// The number is widened because SqlValue holds integers as 64 bits. A missing CRC goes in as NULL,
// so that it stays apart from a CRC that is 0.
SqlValue Optional(const std::optional<std::uint16_t>& value) {
    return value ? SqlValue(std::int64_t{*value}) : SqlValue();
}

// The order is a contract: ToUnitRow reads these columns by position and kUnitShape describes them
// in the same order, so a change here means a change in all three. The text ends in a comma
// because UnitColumns() appends five more columns, and the query must name its table u.
constexpr const char* kUnitColumns =
    "u.id, u.run, u.station, u.unit, u.started, u.finished, u.file, u.image_sha256, u.chip, u.chip_id, "
    "u.serial, u.image_crc, u.flash_crc, u.result, u.error, u.duration_ms, ";
// The columns of the fourth layout, and what a database of an older one reads in their place.
constexpr const char* kTracedColumns = "u.serial_value, u.operator, u.work_order, u.lot, u.board_id";
// Five NULLs stand in for the five traced columns, so a reply has 21 columns under either layout
// and one kUnitShape and one ToUnitRow serve both.
constexpr const char* kUntracedColumns = "NULL, NULL, NULL, NULL, NULL";
// The first layout version whose units table has the traced columns. UnitColumns() and the filters
// of EachUnit compare version_ with it before they name one of them.
constexpr int kTracedLayout = 4;

// The replies the records read, column by column.
constexpr std::int64_t kMost32 = 0xFFFFFFFF;
// The upper bound of the CRC columns, which ToUnitRow narrows to 16 bits.
constexpr std::int64_t kMost16 = 0xFFFF;
// Row ids start at 1. That leaves 0 free to mean "no run" in run_, "no row" in a claim and "not
// given out" in ListValues.
const Column kId = Column::Integer(1);
const Column kText = Column::Text();
// The bounds are what make the later casts to a 32-bit unsigned lossless: a negative number or one
// above 0xFFFFFFFF is outside this shape.
const Column kWhole32 = Column::Integer(0, kMost32);
// One entry per column of UnitColumns(), in its order. The OrNull entries are those a unit may
// lack: the end time, the serial, both CRCs, the duration and the five traced columns, of which an
// older layout yields nothing but NULL.
const std::vector<Column> kUnitShape = {kId,
                                        kId,
                                        kText,
                                        kWhole32,
                                        kText,
                                        kText.OrNull(),
                                        kText,
                                        kText,
                                        kText,
                                        kWhole32,
                                        kWhole32.OrNull(),
                                        Column::Integer(0, kMost16).OrNull(),
                                        Column::Integer(0, kMost16).OrNull(),
                                        kText,
                                        kText,
                                        Column::Integer().OrNull(),
                                        kText.OrNull(),
                                        kText.OrNull(),
                                        kText.OrNull(),
                                        kText.OrNull(),
                                        kText.OrNull()};
// The reply to an INSERT ... RETURNING id is exactly one row, which is why the callers take
// front() without asking whether the reply is empty.
const ReplyShape kOneId = {{kId}, ReplyShape::Rows::kOne};

// Reads the reply by position, so it fits a query that selects UnitColumns() and nothing before
// it. Optional numbers stay unset on NULL, optional texts become empty.
UnitRow ToUnitRow(const SqlRow& row) {
    UnitRow unit;
    unit.id = Integer(row[0]);
    unit.run = Integer(row[1]);
    unit.station = Text(row[2]);
    unit.unit = static_cast<unsigned>(Integer(row[3]));
    unit.started = Text(row[4]);
    unit.finished = Text(row[5]);
    unit.file = Text(row[6]);
    unit.imageSha256 = Text(row[7]);
    unit.chip = Text(row[8]);
    unit.chipId = static_cast<std::uint32_t>(Integer(row[9]));
    // Asked first because Integer() would turn NULL into 0, and 0 is a serial a plan can give. The
    // CRCs and the duration below need the same question.
    if (!IsNull(row[10])) {
        unit.serial = static_cast<std::uint32_t>(Integer(row[10]));
    }
    if (!IsNull(row[11])) {
        unit.imageCrc = static_cast<std::uint16_t>(Integer(row[11]));
    }
    if (!IsNull(row[12])) {
        unit.flashCrc = static_cast<std::uint16_t>(Integer(row[12]));
    }
    unit.result = Text(row[13]);
    unit.error = Text(row[14]);
    if (!IsNull(row[15])) {
        unit.durationMs = Integer(row[15]);
    }
    unit.serialValue = Text(row[16]);
    // The values are assigned by position: operator, work order, lot, board id, as kTracedColumns
    // lists them.
    unit.trace = {Text(row[17]), Text(row[18]), Text(row[19]), Text(row[20])};
    return unit;
}

// A text column: the text, or NULL when empty.
SqlValue TextOrNull(const std::string& text) {
    // Storing NULL rather than an empty text matters to queries that ask whether a value exists:
    // RecentWrites takes "serial_value IS NOT NULL" as a sign that the unit got a list value.
    return text.empty() ? SqlValue() : SqlValue(text);
}

} // namespace

// A counter's number goes before a list's value. A unit with neither gives an empty string.
std::string SerialShown(const UnitRow& unit) {
    return unit.serial ? std::to_string(*unit.serial) : unit.serialValue;
}

// Gives a fixed-width UTC text, so that for four-digit years comparing two texts compares the
// times. EachUnit relies on it for "started >=" and for its staleness test. A time 1500 ms after
// the epoch gives day 0 and a rest of 1 s and 500 ms: 1970-01-01T00:00:01.500Z.
std::string Iso8601Utc(Clock::time_point when) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps the rest of the day at zero or more also for a time
    // before 1970.
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss time{floor<milliseconds>(when - day)};
    char text[48];
    // The casts give each argument the exact type its format asks for, since the count types of
    // the chrono durations differ between standard libraries.
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lld.%03lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()), static_cast<long long>(time.seconds().count()),
                  static_cast<long long>(time.subseconds().count()));
    return text;
}

// Chooses the engine from the location, hands the connection to a new records object and has
// Prepare check the layout before the caller gets it. On a failure the unique_ptr gives up the
// object and its connection. The create flag and the access settings go to the file engine, the
// stop question to the server engine; create also decides whether Prepare may write.
Result<std::unique_ptr<ProductionRecords>> ProductionRecords::Open(const std::string& location, bool create,
                                                                   const platform::RecordsAccess& access,
                                                                   const std::function<bool()>& stop) {
    if (location.empty()) {
        return Fail("--db: no database named");
    }
    // Asked before the engine is chosen, as a string such as "host=... dbname=..." would otherwise
    // go on to that choice and could end up as a file name.
    if (IsKeywordConnectionString(location)) {
        // Not echoed: such a string may hold a password.
        return Fail("--db: a connection string of keywords (host=... dbname=...) is not taken; give a "
                    "postgresql://user@host/database URI, or a file whose name has \"=\" as ./NAME");
    }
    std::unique_ptr<SqlConnection> connection;
    if (IsServerLocation(location)) {
        auto server = OpenServerConnection(location, stop);
        if (!server.ok()) {
            return server.error();
        }
        connection = std::move(*server);
    } else {
        auto file = SqliteConnection::Open(location, create, kDefaultBusyTimeout, access);
        if (!file.ok()) {
            return file.error();
        }
        connection = std::move(*file);
    }
    auto records = std::make_unique<ProductionRecords>(std::move(connection));
    // The constructor does not touch the database. Prepare sets version_ and identity_, which
    // UnitColumns and the filters depend on, so it has to succeed before another method is used.
    if (const Status prepared = records->Prepare(create); !prepared.ok()) {
        return prepared.error();
    }
    return records;
}

// Takes ownership of the connection and sets the default test for a live run, which DeadRuns asks
// with the host and process identity kept in the runs table.
ProductionRecords::ProductionRecords(std::unique_ptr<SqlConnection> connection)
    : connection_(std::move(connection)),
      alive_([](const std::string& host, const platform::ProcessIdentity& process) {
          // Only a process of this host can be judged dead here. The runs of other hosts are left
          // to their recorded end and, in EachUnit, to the age of the row.
          return host != platform::HostName() ||
                 platform::IsRunning(process); // another host's: unknown, live
      }) {}

// Runs work between BeginWrite and its end. An error from work rolls back and is returned;
// kRollBack undoes the changes yet reports success, for an outcome that is no error, such as no
// serial left. Work uses the connection directly, or helpers like DeadRuns and NoListHeld that
// open no transaction of their own.
Status ProductionRecords::InWriteTransaction(const std::function<Result<TransactionEnd>()>& work) {
    if (Status begun = connection_->BeginWrite(); !begun.ok()) {
        return begun;
    }
    const Result<TransactionEnd> done = work();
    if (!done.ok()) {
        connection_->Rollback();
        return done.error();
    }
    if (*done == TransactionEnd::kRollBack) {
        connection_->Rollback();
        return {};
    }
    // Variables that work filled in are already set when the commit fails, so a caller has to look
    // at this status before it uses them.
    return connection_->Commit();
}

// For work that has no quiet way out: success commits and an error rolls back.
Status ProductionRecords::InWriteTransaction(const std::function<Status()>& work) {
    return InWriteTransaction([&work]() -> Result<TransactionEnd> {
        if (Status done = work(); !done.ok()) {
            return done.error();
        }
        return TransactionEnd::kCommit;
    });
}

// With create, the layout is made or migrated first, in one write transaction. Both ways then go
// through the same reading checks, which set version_ and identity_. Without create nothing is
// written, so an older layout stays as it is and version_ tells the other methods what it lacks.
Status ProductionRecords::Prepare(bool create) {
    SqlConnection& db = *connection_;
    if (create) {
        // One writer at a time makes or moves the layout; every object is checked first.
        const Status made = InWriteTransaction([&]() -> Status {
            // Asked again under the write lock: another bench may have made the layout while this
            // one waited for its turn.
            const Result<bool> missing = SchemaMissing(db);
            if (!missing.ok()) {
                return missing.error();
            }
            if (*missing) {
                if (Status checked = CheckSchema(db, 0); !checked.ok()) {
                    return checked; // something of another program's is there
                }
                return CreateSchema(db);
            }
            const Result<int> version = SchemaVersion(db);
            if (!version.ok()) {
                return version.error();
            }
            // The check comes before the migration, so that MigrateSchema starts from a layout
            // that was found to be what its version says.
            if (Status checked = CheckSchema(db, *version); !checked.ok()) {
                return checked;
            }
            return MigrateSchema(db, *version);
        });
        if (!made.ok()) {
            return made;
        }
    }
    // Read anew rather than carried over from the transaction above, because the version may just
    // have changed, and because without create this is the first look at the database.
    const Result<bool> missing = SchemaMissing(db);
    if (!missing.ok()) {
        return missing.error();
    }
    if (*missing) {
        return Fail(db.Location() + ": not a database of production records");
    }
    const Result<int> version = SchemaVersion(db);
    if (!version.ok()) {
        return version.error();
    }
    if (Status checked = CheckSchema(db, *version); !checked.ok()) {
        return checked;
    }
    // Cleared so that a layout below version 2, which is not asked for an identity, leaves an
    // empty one and not that of an earlier call.
    identity_.clear();
    version_ = *version;
    if (*version >= 2) {
        const Result<std::string> identity = ReadIdentity(db);
        if (!identity.ok()) {
            return identity.error();
        }
        identity_ = *identity;
    }
    return {};
}

// Needs version_, so Prepare must have run. The result always has 21 columns and fits kUnitShape.
std::string ProductionRecords::UnitColumns() const {
    return std::string(kUnitColumns) + (version_ >= kTracedLayout ? kTracedColumns : kUntracedColumns);
}

// Finds the runs that still have a unit or a rework marked "writing" though nothing writes it any
// more. It opens no transaction: BeginRun calls it under the write lock because it changes what is
// found, EachUnit without one because it just reads. UNION drops duplicates, so a run with both
// kinds of rows comes once.
Result<std::vector<std::int64_t>> ProductionRecords::DeadRuns() {
    const auto runs =
        connection_->Query("SELECT id, host, process_id, process_tag, ended FROM runs "
                           "WHERE id IN (SELECT run FROM units WHERE result = 'writing' "
                           "UNION SELECT run FROM reworks WHERE result = 'writing')",
                           {}, {{kId, kText, Column::Integer(), Column::Integer(), kText.OrNull()}});
    if (!runs.ok()) {
        return runs.error();
    }
    std::vector<std::int64_t> dead;
    for (const SqlRow& row : *runs) {
        const std::int64_t id = Integer(row[0]);
        // This object's own run is left out: its "writing" row may be the board being written now.
        if (id == run_) {
            continue;
        }
        // The start tag is unsigned but the database holds signed 64-bit integers. The cast keeps
        // the bits both ways, so a tag with its top bit set is stored as a negative number and
        // read back unchanged; its column therefore has no bounds.
        const platform::ProcessIdentity process{Integer(row[2]), static_cast<std::uint64_t>(Integer(row[3]))};
        // A recorded end is enough, whatever the process does: a program may have ended its run
        // and still be running. Without one, the process itself is asked about.
        if (!IsNull(row[4]) || !alive_(Text(row[1]), process)) {
            dead.push_back(id);
        }
    }
    return dead;
}

// Clears up after dead runs and opens a new one, in one transaction, and returns the units it
// found interrupted. Since the marking is committed together with the new run, a second bench
// starting at the same moment waits for the lock and then finds those rows already marked, so they
// are reported once. Later writes use the run_ and station_ set here.
Result<std::vector<UnitRow>> ProductionRecords::BeginRun(const RunIdentity& run) {
    std::vector<UnitRow> interrupted;
    const std::string now = Iso8601Utc(Clock::now());
    const Status begun = InWriteTransaction([&]() -> Status {
        const auto dead = DeadRuns();
        if (!dead.ok()) {
            return dead.error();
        }
        for (const std::int64_t id : *dead) {
            // The rows have to be read before the UPDATE below: after it none of them is "writing"
            // and this query would find nothing.
            const auto rows = connection_->Query(
                "SELECT " + UnitColumns() + " FROM units u WHERE u.run = $1 AND u.result = 'writing'", {id},
                {kUnitShape});
            if (!rows.ok()) {
                return rows.error();
            }
            for (const SqlRow& row : *rows) {
                interrupted.push_back(ToUnitRow(row));
                // The returned copy was read before the update, so its result is set by hand. Its
                // error text stays as it was read; the explanation goes into the row alone.
                interrupted.back().result = "interrupted";
            }
            if (const auto marked = connection_->Run(
                    "UPDATE units SET result = 'interrupted', error = 'the run ended during the write' "
                    "WHERE run = $1 AND result = 'writing'",
                    {id});
                !marked.ok()) {
                return marked.error();
            }
            // Reworks are marked in the same way but are not part of the returned list, which
            // holds units.
            if (const auto marked = connection_->Run(
                    "UPDATE reworks SET result = 'interrupted', error = 'the run ended during the write' "
                    "WHERE run = $1 AND result = 'writing'",
                    {id});
                !marked.ok()) {
                return marked.error();
            }
            // "ended IS NULL" keeps the true end of a run that was closed in order but left a
            // "writing" row behind; only a run without an end gets the present time.
            if (const auto ended =
                    connection_->Run("UPDATE runs SET ended = $2 WHERE id = $1 AND ended IS NULL", {id, now});
                !ended.ok()) {
                return ended.error();
            }
        }
        const auto inserted = connection_->Query(
            "INSERT INTO runs (station, host, process_id, process_tag, started) VALUES ($1, $2, $3, $4, $5) "
            "RETURNING id",
            {run.station, run.host, run.process.id, static_cast<std::int64_t>(run.process.startTag), now},
            kOneId);
        if (!inserted.ok()) {
            return inserted.error();
        }
        // Set before the commit, so the failure branch below has to take it back.
        run_ = Integer(inserted->front()[0]);
        return {};
    });
    if (!begun.ok()) {
        // The new row was rolled back or its commit did not succeed, so its id must not be used
        // for later rows. With 0, EndRun has nothing to do.
        run_ = 0;
        return begun.error();
    }
    station_ = run.station;
    return interrupted;
}

// Without a run this is a success, so it can be called after a BeginRun that failed. run_ is kept,
// and a second call writes a later end time over the first.
Status ProductionRecords::EndRun() {
    if (run_ == 0) {
        return {};
    }
    return InWriteTransaction([&]() -> Status {
        if (const auto ended = connection_->Run("UPDATE runs SET ended = $2 WHERE id = $1",
                                                {run_, Iso8601Utc(Clock::now())});
            !ended.ok()) {
            return ended.error();
        }
        return {};
    });
}

// Writes the plan as ADDR:FIRST:STEP:LAST, the address in hexadecimal: address 0x1F00, first 1,
// step 2 and last 99 give "0x1F00:1:2:99". The longest result, with four 32-bit numbers, is 43
// characters and fits the buffer.
std::string ProductionRecords::PlanText(const SerialPlan& plan) {
    char text[96];
    std::snprintf(text, sizeof text, "0x%X:%u:%u:%u", plan.address, plan.first, plan.step, plan.last);
    return text;
}

namespace {

// The order of both job queries and of ToJob: id, name, file, image hash, image, plan, maker, time
// made, time closed. Only the last may be NULL, which is what an open job has.
const std::vector<Column> kJobShape = {kId, kText, kText, kText, kText, kText, kText, kText, kText.OrNull()};

// Fills Job by position, so the order of its fields has to match kJobShape. An open job gets an
// empty closing time.
Job ToJob(const SqlRow& row) {
    return {Integer(row[0]), Text(row[1]), Text(row[2]), Text(row[3]), Text(row[4]),
            Text(row[5]),    Text(row[6]), Text(row[7]), Text(row[8])};
}

} // namespace

// Keeps the rule that one job at most is open. The question and the insert share one write
// transaction; apart, two benches could both find no open job and both make one.
Result<std::int64_t> ProductionRecords::CreateJob(const Job& job) {
    std::int64_t id = 0;
    const Status made = InWriteTransaction([&]() -> Status {
        const auto open = connection_->Query("SELECT id, name FROM jobs WHERE closed IS NULL", {},
                                             {{kId, kText}, ReplyShape::Rows::kAny});
        if (!open.ok()) {
            return open.error();
        }
        if (!open->empty()) {
            return Fail(connection_->Location() + ": job " + std::to_string(Integer(open->front()[0])) +
                        " (" + Text(open->front()[1]) + ") is open: close it first (haldrix-cli job close)");
        }
        const auto inserted = connection_->Query(
            "INSERT INTO jobs (name, file, image_sha256, image, plan, made_by, made) VALUES ($1, $2, $3, $4, "
            "$5, "
            "$6, $7) RETURNING id",
            {job.name, job.file, job.imageSha256, job.image, job.plan, job.madeBy, job.made}, kOneId);
        if (!inserted.ok()) {
            return inserted.error();
        }
        // Kept outside the work so that it can be returned after the commit. If the commit fails,
        // the error is returned in its place.
        id = Integer(inserted->front()[0]);
        return {};
    });
    if (!made.ok()) {
        return made.error();
    }
    return id;
}

// No open job is an empty optional, not an error. Without the image the query selects '' in its
// place: the reply keeps the nine columns kJobShape describes, and an image that nobody asked for
// is not fetched.
Result<std::optional<Job>> ProductionRecords::OpenJob(bool withImage) {
    const auto rows = connection_->Query(std::string("SELECT id, name, file, image_sha256, ") +
                                             (withImage ? "image" : "''") +
                                             ", plan, made_by, made, closed FROM jobs WHERE closed IS NULL",
                                         {}, {kJobShape, ReplyShape::Rows::kAtMostOne});
    if (!rows.ok()) {
        return rows.error();
    }
    if (rows->empty()) {
        return std::optional<Job>();
    }
    return std::optional<Job>(ToJob(rows->front()));
}

// Lists open and closed jobs in the order they were made. The image of each is left empty;
// OpenJob(true) reads that of the open one.
Result<std::vector<Job>> ProductionRecords::Jobs() {
    const auto rows = connection_->Query(
        "SELECT id, name, file, image_sha256, '', plan, made_by, made, closed FROM jobs ORDER BY id", {},
        {kJobShape, ReplyShape::Rows::kAny});
    if (!rows.ok()) {
        return rows.error();
    }
    std::vector<Job> jobs;
    for (const SqlRow& row : *rows) {
        jobs.push_back(ToJob(row));
    }
    return jobs;
}

// The WHERE clause asks and changes in one statement, and RETURNING tells whether a row matched.
// An unknown id and a job closed before both give no row, so the first closing time is not
// overwritten.
Status ProductionRecords::CloseJob(std::int64_t id, const std::string& closed) {
    return InWriteTransaction([&]() -> Status {
        const auto updated =
            connection_->Query("UPDATE jobs SET closed = $1 WHERE id = $2 AND closed IS NULL "
                               "RETURNING id",
                               {closed, id}, {{kId}, ReplyShape::Rows::kAtMostOne});
        if (!updated.ok()) {
            return updated.error();
        }
        if (updated->empty()) {
            return Fail(connection_->Location() + ": job " + std::to_string(id) + " is not open");
        }
        return {};
    });
}

// Claims a second write for a board that got its serial earlier. It looks up the unit with that
// number, insists on the same image and adds a "writing" row to reworks, so that a run that dies
// on the way can be noticed by DeadRuns. The serial plan is not touched. BeginRun must have set
// run_ and station_.
Result<ReworkClaim> ProductionRecords::StartRework(std::uint32_t serial, const std::string& imageSha256) {
    ReworkClaim claim;
    const Status started = InWriteTransaction([&]() -> Status {
        // Looks at the numeric serial column, so a unit whose serial came from a list is not found
        // by it.
        const auto first =
            connection_->Query("SELECT " + UnitColumns() + " FROM units u WHERE u.serial = $1",
                               {std::int64_t{serial}}, {kUnitShape, ReplyShape::Rows::kAtMostOne});
        if (!first.ok()) {
            return first.error();
        }
        if (first->empty()) {
            return Fail(connection_->Location() + ": no unit got serial " + std::to_string(serial) +
                        ": a rework gives a board the serial it got before");
        }
        claim.first = ToUnitRow(first->front());
        // Images are compared by their hash, not by file name: a renamed file with the same
        // contents passes, a changed one under the old name does not.
        if (claim.first.imageSha256 != imageSha256) {
            return Fail(connection_->Location() + ": the unit that got serial " + std::to_string(serial) +
                        " (unit " + std::to_string(claim.first.unit) + " of " + claim.first.station +
                        ") was written with " + claim.first.file + " (SHA-256 " + claim.first.imageSha256 +
                        "), not this image (SHA-256 " + imageSha256 + ")");
        }
        // The end time, CRCs and duration are left NULL until FinishRework fills them. The row
        // points at the first unit by its id, so that unit's own record stays as it was.
        const auto inserted = connection_->Query(
            "INSERT INTO reworks (unit, run, station, started, serial, result, error) VALUES ($1, $2, $3, "
            "$4, $5, "
            "'writing', '') RETURNING id",
            {claim.first.id, run_, station_, Iso8601Utc(Clock::now()), std::int64_t{serial}}, kOneId);
        if (!inserted.ok()) {
            return inserted.error();
        }
        claim.row = Integer(inserted->front()[0]);
        return {};
    });
    if (!started.ok()) {
        return started.error();
    }
    return claim;
}

// Writes the outcome into the claimed row, provided it belongs to this run and is still "writing".
// A second call, or one after another bench marked the row interrupted, therefore matches nothing
// and fails; FinishUnit is more lenient on both points.
Status ProductionRecords::FinishRework(const ReworkClaim& claim, const UnitEnd& end) {
    return InWriteTransaction([&]() -> Status {
        const auto updated = connection_->Query(
            "UPDATE reworks SET finished = $1, result = $2, error = $3, image_crc = $4, flash_crc = $5, "
            "duration_ms = $6 WHERE id = $7 AND run = $8 AND result = 'writing' RETURNING id",
            {Iso8601Utc(end.finished), end.result, end.error, Optional(end.imageCrc), Optional(end.flashCrc),
             end.durationMs, claim.row, run_},
            {{kId}, ReplyShape::Rows::kAtMostOne});
        if (!updated.ok()) {
            return updated.error();
        }
        if (updated->empty()) {
            return Fail(connection_->Location() + ": the rework's row is gone");
        }
        return {};
    });
}

Result<std::vector<ReworkRow>> ProductionRecords::Reworks() {
    // The serial is not nullable here, unlike that of a unit: StartRework takes one for every row
    // it adds.
    const auto rows = connection_->Query("SELECT id, unit, station, serial, result FROM reworks ORDER BY id",
                                         {}, {{kId, kId, kText, kWhole32, kText}, ReplyShape::Rows::kAny});
    if (!rows.ok()) {
        return rows.error();
    }
    std::vector<ReworkRow> reworks;
    for (const SqlRow& row : *rows) {
        reworks.push_back({Integer(row[0]), Integer(row[1]), Text(row[2]),
                           static_cast<std::uint32_t>(Integer(row[3])), Text(row[4])});
    }
    return reworks;
}

// The table holds its one plan under id 1. A database without a plan gives an empty optional,
// which is not an error.
Result<std::optional<SerialPlan>> ProductionRecords::HeldPlan() {
    const auto rows =
        connection_->Query("SELECT address, first, step, last FROM serial_plan WHERE id = 1", {},
                           {{kWhole32, kWhole32, kWhole32, kWhole32}, ReplyShape::Rows::kAtMostOne});
    if (!rows.ok()) {
        return rows.error();
    }
    if (rows->empty()) {
        return std::optional<SerialPlan>();
    }
    const SqlRow& row = rows->front();
    return std::optional<SerialPlan>(
        SerialPlan{static_cast<std::uint32_t>(Integer(row[0])), static_cast<std::uint32_t>(Integer(row[1])),
                   static_cast<std::uint32_t>(Integer(row[2])), static_cast<std::uint32_t>(Integer(row[3]))});
}

// The first use stores the plan, and later uses must give the same one, so that benches sharing
// the database count through one sequence. The returned next serial is a preview: nothing is taken
// here, and another bench may claim it before StartUnit does.
Result<PlanState> ProductionRecords::UsePlan(const SerialPlan& plan) {
    PlanState state{plan, std::nullopt};
    const Status used = InWriteTransaction([&]() -> Status {
        // A database gives serials from a counter or from a list, not both. The test is inside the
        // transaction so that no list can be stored between it and the insert.
        if (Status none = NoListHeld(); !none.ok()) {
            return none;
        }
        const auto rows = connection_->Query(
            "SELECT address, first, step, last, next FROM serial_plan WHERE id = 1", {},
            {{kWhole32, kWhole32, kWhole32, kWhole32, Column::Integer()}, ReplyShape::Rows::kAtMostOne});
        if (!rows.ok()) {
            return rows.error();
        }
        // A new plan starts at its first serial; the insert below uses $2 for both first and next.
        // A kept plan replaces this with its stored position.
        std::int64_t next = plan.first;
        if (rows->empty()) {
            if (const auto inserted = connection_->Run("INSERT INTO serial_plan (id, address, first, step, "
                                                       "last, next) VALUES (1, $1, $2, $3, $4, $2)",
                                                       {std::int64_t{plan.address}, std::int64_t{plan.first},
                                                        std::int64_t{plan.step}, std::int64_t{plan.last}});
                !inserted.ok()) {
                return inserted.error();
            }
        } else {
            // The stored next is left out of the comparison: it moves with every serial given,
            // while the four values of the plan must stay equal.
            const SqlRow& row = rows->front();
            const SerialPlan kept{
                static_cast<std::uint32_t>(Integer(row[0])), static_cast<std::uint32_t>(Integer(row[1])),
                static_cast<std::uint32_t>(Integer(row[2])), static_cast<std::uint32_t>(Integer(row[3]))};
            if (!(kept == plan)) {
                return Fail(connection_->Location() + ": the records hold the serial plan " + PlanText(kept) +
                            " (ADDR:FIRST:STEP:LAST), not " + PlanText(plan) +
                            "; give the same plan, or another database for a new one");
            }
            next = Integer(row[4]);
        }
        // Past the end, next is left unset. With first 10, step 5 and last 20 the serials are 10,
        // 15 and 20, and the stored next is then 25. The comparison is in 64 bits because next may
        // outgrow 32: after serial 0xFFFFFFFF with step 1 it is 0x100000000, which a cast would
        // turn into 0.
        if (next >= plan.first && next <= std::int64_t{plan.last}) {
            state.next = static_cast<std::uint32_t>(next);
        }
        return {};
    });
    if (!used.ok()) {
        return used.error();
    }
    return state;
}

// Fails when a serial list is stored. It opens no transaction, so that UsePlan can call it inside
// its own and the answer holds until the commit.
Status ProductionRecords::NoListHeld() {
    const auto list = connection_->Query("SELECT sha256, count FROM serial_list WHERE id = 1", {},
                                         {{kText, Column::Integer()}, ReplyShape::Rows::kAtMostOne});
    if (!list.ok()) {
        return list.error();
    }
    if (!list->empty()) {
        return Fail(connection_->Location() + ": the records give serials from a list of " +
                    std::to_string(Integer(list->front()[1])) + " values (SHA-256 " + Text(list->front()[0]) +
                    "), not from a counter; give the list with --serial-list, or another database");
    }
    return {};
}

// Fixes how the plan's serials are written, once. The UPDATE sets an encoding only where none is
// kept and either no serial has gone out (next = first) or the one asked for is u32le. If serials
// have gone out and another encoding is asked for, the row stays NULL, reads as u32le below and
// the request is refused.
Status ProductionRecords::UsePlanEncoding(const std::string& encoding) {
    return InWriteTransaction([&]() -> Status {
        // Kept on first use; a plan whose serials went out before encodings were kept wrote
        // them as u32le.
        if (const auto kept = connection_->Run(
                "UPDATE serial_plan SET encoding = $1 WHERE id = 1 AND encoding IS NULL AND (next = first OR "
                "$1 = 'u32le')",
                {encoding});
            !kept.ok()) {
            return kept.error();
        }
        // COALESCE gives a plan without a kept encoding the one its serials were written with.
        const auto held =
            connection_->Query("SELECT COALESCE(encoding, 'u32le') FROM serial_plan WHERE id = 1", {},
                               {{kText}, ReplyShape::Rows::kAtMostOne});
        if (!held.ok()) {
            return held.error();
        }
        // The UPDATE matching no row is no error in itself, so a missing plan shows here. UsePlan
        // has to come first.
        if (held->empty()) {
            return Fail(connection_->Location() + ": the records hold no serial plan");
        }
        if (Text(held->front()[0]) != encoding) {
            return Fail(connection_->Location() + ": the records' serial plan writes its serials as " +
                        Text(held->front()[0]) + ", not " + encoding +
                        "; give the same encoding, or another database for a new one");
        }
        return {};
    });
}

// The counterpart of UsePlan for a list: stores it on first use, demands the same list later, and
// returns how many values are used and which comes next. The list's row and its values are stored
// in one transaction, so a failure halfway leaves neither. The next value is a preview that
// StartUnit may find taken by another bench.
Result<ListState> ProductionRecords::UseList(const SerialList& list) {
    ListState state{list, 0, std::nullopt};
    // The count for a list not yet stored. For a stored one it is replaced by the count in the
    // records.
    state.list.count = static_cast<std::int64_t>(list.values.size());
    const Status used = InWriteTransaction([&]() -> Status {
        const auto plan =
            connection_->Query("SELECT address, first, step, last FROM serial_plan WHERE id = 1", {},
                               {{kWhole32, kWhole32, kWhole32, kWhole32}});
        if (!plan.ok()) {
            return plan.error();
        }
        // The reverse of NoListHeld: a stored counter keeps a list out.
        if (!plan->empty()) {
            const SqlRow& row = plan->front();
            return Fail(connection_->Location() + ": the records hold the serial plan " +
                        PlanText({static_cast<std::uint32_t>(Integer(row[0])),
                                  static_cast<std::uint32_t>(Integer(row[1])),
                                  static_cast<std::uint32_t>(Integer(row[2])),
                                  static_cast<std::uint32_t>(Integer(row[3]))}) +
                        " (ADDR:FIRST:STEP:LAST), not a list; give it with --serial, or another database for "
                        "the list");
        }
        const auto rows = connection_->Query(
            "SELECT address, encoding, sha256, count, next FROM serial_list WHERE id = 1", {},
            {{kWhole32, kText, kText, Column::Integer(1), Column::Integer(0)}, ReplyShape::Rows::kAtMostOne});
        if (!rows.ok()) {
            return rows.error();
        }
        if (!rows->empty()) {
            const SqlRow& row = rows->front();
            const std::uint32_t address = static_cast<std::uint32_t>(Integer(row[0]));
            // Two lists are the same when hash, address and encoding agree. The values are not
            // compared one by one, so the hash has to stand for them.
            if (Text(row[2]) != list.sha256 || address != list.address || Text(row[1]) != list.encoding) {
                char where[16];
                std::snprintf(where, sizeof where, "0x%X", address);
                return Fail(connection_->Location() + ": the records hold another serial list (" +
                            std::to_string(Integer(row[3])) + " values, SHA-256 " + Text(row[2]) + ", " +
                            Text(row[1]) + " at " + where +
                            "); give the same list, or another database for a new one");
            }
            state.list.count = Integer(row[3]);
            state.used = Integer(row[4]);
        } else {
            // Asked only when the list is about to be stored. For a list already held, the values
            // given are not used.
            if (list.values.empty()) {
                return Fail("the serial list holds no values");
            }
            if (const auto inserted = connection_->Run(
                    "INSERT INTO serial_list (id, address, encoding, sha256, count, next) VALUES (1, $1, $2, "
                    "$3, "
                    "$4, 0)",
                    {std::int64_t{list.address}, list.encoding, list.sha256, state.list.count});
                !inserted.ok()) {
                return inserted.error();
            }
            // Many values a statement: a list of thousands goes in a few round trips.
            constexpr std::size_t kPerStatement = 500;
            // Each value takes two placeholders, so a full statement has 1000 parameters; a larger
            // step has to respect the engines' limits on them. 1200 values go out as 500, 500 and
            // 200.
            for (std::size_t from = 0; from < list.values.size(); from += kPerStatement) {
                std::string sql = "INSERT INTO serial_values (ordinal, value) VALUES ";
                std::vector<SqlValue> values;
                for (std::size_t i = from; i < list.values.size() && i < from + kPerStatement; ++i) {
                    // The ordinal counts from 0 over the whole list, not per statement, because
                    // the list's next column is looked up against it.
                    values.emplace_back(static_cast<std::int64_t>(i));
                    values.emplace_back(list.values[i]);
                    // The placeholder numbers come from the parameters already added: the first
                    // pair of a statement makes "($1, $2)", the second ", ($3, $4)". Both
                    // parameters must be in the vector before this line.
                    sql += (i == from ? "($" : ", ($") + std::to_string(values.size() - 1) + ", $" +
                           std::to_string(values.size()) + ")";
                }
                if (const auto inserted = connection_->Run(sql, values); !inserted.ok()) {
                    return inserted.error();
                }
            }
        }
        // The used count is also the position of the next value, since positions start at 0. When
        // it equals the count the list is used up and nextValue stays unset.
        if (state.used < state.list.count) {
            const auto next = connection_->Query("SELECT value FROM serial_values WHERE ordinal = $1",
                                                 {state.used}, {{kText}, ReplyShape::Rows::kAtMostOne});
            if (!next.ok()) {
                return next.error();
            }
            // A position below the count must have a row. The message counts from 1, as a person
            // reading the list would.
            if (next->empty()) {
                return Fail(connection_->Location() + ": the serial list has no value at position " +
                            std::to_string(state.used + 1) + ": the list's rows were changed");
            }
            state.nextValue = Text(next->front()[0]);
        }
        return {};
    });
    if (!used.ok()) {
        return used.error();
    }
    return state;
}

// Describes the stored list without its values: the vector stays empty and count gives the size.
// No stored list is an empty optional.
Result<std::optional<SerialList>> ProductionRecords::HeldList() {
    const auto rows =
        connection_->Query("SELECT address, encoding, sha256, count FROM serial_list WHERE id = 1", {},
                           {{kWhole32, kText, kText, Column::Integer(1)}, ReplyShape::Rows::kAtMostOne});
    if (!rows.ok()) {
        return rows.error();
    }
    if (rows->empty()) {
        return std::optional<SerialList>();
    }
    const SqlRow& row = rows->front();
    SerialList list;
    list.address = static_cast<std::uint32_t>(Integer(row[0]));
    list.encoding = Text(row[1]);
    list.sha256 = Text(row[2]);
    list.count = Integer(row[3]);
    return std::optional<SerialList>(std::move(list));
}

// Pairs each value, in list order, with the id of the unit that got it, or with 0 while it is
// free.
Result<std::vector<std::pair<std::string, std::int64_t>>> ProductionRecords::ListValues() {
    const auto rows =
        connection_->Query("SELECT value, COALESCE(unit, 0) FROM serial_values ORDER BY ordinal", {},
                           {{kText, Column::Integer(0)}, ReplyShape::Rows::kAny});
    if (!rows.ok()) {
        return rows.error();
    }
    std::vector<std::pair<std::string, std::int64_t>> values;
    for (const SqlRow& row : *rows) {
        values.emplace_back(Text(row[0]), Integer(row[1]));
    }
    return values;
}

// The flag chooses between the counter and no serial. Serials from a list need the overload that
// takes a SerialSource.
Result<UnitClaim> ProductionRecords::StartUnit(const UnitStart& unit, bool withSerial) {
    return StartUnit(unit, withSerial ? SerialSource::Counter : SerialSource::None);
}

// Takes the next serial, if one is asked for, and records the unit as "writing" in one
// transaction. If the insert fails, the counter goes back too, so no serial is used up without a
// row that shows where it went. BeginRun must have run, and UsePlan or UseList for the source
// chosen. FinishUnit completes the row.
Result<UnitClaim> ProductionRecords::StartUnit(const UnitStart& unit, SerialSource source) {
    UnitClaim claim;
    const Status started = InWriteTransaction([&]() -> Result<TransactionEnd> {
        // -1 means no list value, because 0 is the position of the first one.
        std::int64_t position = -1; // the list value's
        if (source == SerialSource::Counter) {
            // The plan's row is the one place the next serial lives: taking it and moving
            // it on is one statement inside the write lock.
            const auto taken = connection_->Query(
                "UPDATE serial_plan SET next = next + step "
                "WHERE id = 1 AND next <= last RETURNING next - step, next, last",
                {}, {{kWhole32, Column::Integer(), kWhole32}, ReplyShape::Rows::kAtMostOne});
            if (!taken.ok()) {
                return taken.error();
            }
            // The UPDATE matches no row once next is past last. A missing plan row looks the same,
            // which is why UsePlan has to come before.
            if (taken->empty()) {
                claim.serialsUsedUp = true;
                return TransactionEnd::kRollBack; // no serial left: nothing is recorded
            }
            // RETURNING gives the row after the change, hence "next - step" for the serial just
            // taken. With step 5, last 20 and next 20, the row becomes 25 and the reply is 20, 25,
            // 20.
            claim.serial = static_cast<std::uint32_t>(Integer(taken->front()[0]));
            // True when the moved counter is past the end, as 25 > 20 in that case; this also
            // holds when last is not hit exactly by the steps.
            claim.lastOfPlan = Integer(taken->front()[1]) > Integer(taken->front()[2]);
        } else if (source == SerialSource::List) {
            // The same for a list: its row holds the position of the next value.
            const auto taken = connection_->Query(
                "UPDATE serial_list SET next = next + 1 WHERE id = 1 AND next < count RETURNING next - 1, "
                "count",
                {}, {{Column::Integer(0), Column::Integer(1)}, ReplyShape::Rows::kAtMostOne});
            if (!taken.ok()) {
                return taken.error();
            }
            if (taken->empty()) {
                claim.serialsUsedUp = true;
                return TransactionEnd::kRollBack; // no value left: nothing is recorded
            }
            position = Integer(taken->front()[0]);
            // With a count of 3, position 2 is the last: 2 + 1 == 3.
            claim.lastOfPlan = position + 1 == Integer(taken->front()[1]);
            // "unit IS NULL" makes sure the value was not given before. If it was, the claim fails
            // and the rollback puts the list's position back.
            const auto value =
                connection_->Query("SELECT value FROM serial_values WHERE ordinal = $1 AND unit IS NULL",
                                   {position}, {{Column::Text()}, ReplyShape::Rows::kAtMostOne});
            if (!value.ok()) {
                return value.error();
            }
            if (value->empty()) {
                return Fail(connection_->Location() + ": the serial list has no free value at position " +
                            std::to_string(position + 1) + ": the list's rows were changed");
            }
            claim.serialValue = Text(value->front()[0]);
        }
        // At most one of serial and serial_value is set, by the source chosen; the other is NULL.
        // The end time, CRCs and duration stay NULL until the unit is finished.
        const auto inserted = connection_->Query(
            "INSERT INTO units (run, station, unit, started, file, image_sha256, chip, "
            "chip_id, serial, result, "
            "error, serial_value, operator, work_order, lot, board_id) VALUES ($1, $2, $3, $4, $5, $6, $7, "
            "$8, "
            "$9, 'writing', '', $10, $11, $12, $13, $14) RETURNING id",
            {run_, station_, std::int64_t{unit.unit}, Iso8601Utc(unit.started), unit.file, unit.imageSha256,
             unit.chip, std::int64_t{unit.chipId},
             claim.serial ? SqlValue(std::int64_t{*claim.serial}) : SqlValue(), TextOrNull(claim.serialValue),
             TextOrNull(unit.trace.operatorName), TextOrNull(unit.trace.workOrder),
             TextOrNull(unit.trace.lot), TextOrNull(unit.trace.boardId)},
            kOneId);
        if (!inserted.ok()) {
            return inserted.error();
        }
        claim.row = Integer(inserted->front()[0]);
        // The run goes with the claim, so that FinishUnit can find the row even when run_ is no
        // longer the run that made it.
        claim.run = run_;
        // Ties the list value to its unit. This has to follow the insert, which yields the row id.
        if (position >= 0) {
            if (const auto marked =
                    connection_->Run("UPDATE serial_values SET unit = $1 WHERE ordinal = $2 AND unit IS NULL",
                                     {claim.row, position});
                !marked.ok()) {
                return marked.error();
            }
        }
        return TransactionEnd::kCommit;
    });
    // Asked before the status, which is a success after kRollBack. A fresh claim is returned, so
    // that it has no serial and a row of 0.
    if (claim.serialsUsedUp) {
        UnitClaim none;
        none.serialsUsedUp = true;
        return none;
    }
    if (!started.ok()) {
        return started.error();
    }
    return claim;
}

// Records the outcome of a unit. With a claimed row it completes that row; with a row of 0 it
// inserts a finished unit in one step. Repeating a call with the same result succeeds, and a row
// that another bench marked "interrupted" still takes its real outcome. A row that holds a
// different final result is left alone and the call fails.
Status ProductionRecords::FinishUnit(const UnitClaim& claim, const UnitStart& unit, const UnitEnd& end) {
    return InWriteTransaction([&]() -> Status {
        // The order fixes the placeholders $1 to $7 of the UPDATE. The INSERT further down uses
        // the same values without the row id.
        const std::vector<SqlValue> outcome = {
            claim.row,     Iso8601Utc(end.finished), end.result,
            end.error,     Optional(end.imageCrc),   Optional(end.flashCrc),
            end.durationMs};
        if (claim.row != 0) {
            // Only the row this unit claimed: a row id alone may name another board's row in
            // a database made anew at the same place. The outcome itself again is no change.
            std::vector<SqlValue> matched = outcome;
            // This is $8. A claim that carries no run is taken to belong to the present one.
            matched.emplace_back(claim.run != 0 ? claim.run : run_);
            matched.emplace_back(std::int64_t{unit.unit});
            // SQL's NULL equals nothing, not even NULL, so a unit without a serial is matched
            // through -1 on both sides (COALESCE in the query). Serials are unsigned, so no real
            // one collides with it.
            matched.emplace_back(claim.serial ? std::int64_t{*claim.serial} : std::int64_t{-1});
            matched.emplace_back(claim.serialValue);
            // A claim kept in the outcome spool names no list value: its run and unit name the row.
            const auto updated = connection_->Query(
                "UPDATE units SET finished = $2, result = $3, error = $4, image_crc = $5, "
                "flash_crc = $6, duration_ms = $7 WHERE id = $1 AND run = $8 AND unit = $9 AND "
                "COALESCE(serial, -1) = $10 AND ($11 = '' OR serial_value = $11) AND "
                "result IN ('writing', 'interrupted', $3) RETURNING id",
                matched, {{kId}, ReplyShape::Rows::kAtMostOne});
            if (!updated.ok()) {
                return updated.error();
            }
            // No match means the id, run, unit or serial differs, or the row already has another
            // final result. It fails rather than change a row that may be another board's.
            if (updated->empty()) {
                return Fail(connection_->Location() + ": " + std::string(kRowGone));
            }
            return {};
        }
        // Leaves out the row id, which moves the six outcome values to $1 to $6. The twelve
        // appended next become $7 to $18 and must keep the order of the INSERT's column list from
        // run on.
        std::vector<SqlValue> row(outcome.begin() + 1, outcome.end());
        for (const SqlValue& value :
             {SqlValue(run_), SqlValue(station_), SqlValue(std::int64_t{unit.unit}),
              SqlValue(Iso8601Utc(unit.started)), SqlValue(unit.file), SqlValue(unit.imageSha256),
              SqlValue(unit.chip), SqlValue(std::int64_t{unit.chipId}), TextOrNull(unit.trace.operatorName),
              TextOrNull(unit.trace.workOrder), TextOrNull(unit.trace.lot), TextOrNull(unit.trace.boardId)}) {
            row.push_back(value);
        }
        // Neither serial column is named, so both become NULL: a unit without a claimed row got no
        // serial.
        const auto inserted = connection_->Run("INSERT INTO units (finished, result, error, image_crc, "
                                               "flash_crc, duration_ms, run, station, unit, "
                                               "started, file, image_sha256, chip, chip_id, operator, "
                                               "work_order, lot, board_id) VALUES ($1, $2, "
                                               "$3, $4, $5, $6, $7, $8, $9, $10, $11, $12, "
                                               "$13, $14, $15, $16, $17, $18)",
                                               row);
        if (!inserted.ok()) {
            return inserted.error();
        }
        return {};
    });
}

// Builds one query from the filters that are set and hands the rows to take one at a time, so a
// long history need not fit in memory. Values go in as numbered parameters; the text gets just
// fixed column names and placeholder numbers taken from the size of the parameter list.
Status ProductionRecords::EachUnit(const UnitFilter& filter,
                                   const std::function<Status(const UnitRow&)>& take) {
    // The condition that is always true lets every filter below start with " AND ", whichever of
    // them comes first.
    std::string sql = "SELECT " + UnitColumns() + " FROM units u WHERE 1 = 1";
    std::vector<SqlValue> parameters;
    // With serial 42 and value "42" this gives "(u.serial = $1 OR u.serial_value = $2)". The
    // parentheses keep the OR from swallowing the filters that follow. An older layout has no
    // serial_value column, so it falls to the next branch and is asked for the number alone.
    if (filter.serial && !filter.serialValue.empty() && version_ >= kTracedLayout) {
        // A number names a counter's serial or a list's value that is that number.
        parameters.emplace_back(std::int64_t{*filter.serial});
        parameters.emplace_back(filter.serialValue);
        sql += " AND (u.serial = $" + std::to_string(parameters.size() - 1) + " OR u.serial_value = $" +
               std::to_string(parameters.size()) + ")";
    } else if (filter.serial) {
        parameters.emplace_back(std::int64_t{*filter.serial});
        sql += " AND u.serial = $" + std::to_string(parameters.size());
    }
    // An inclusive comparison of texts, so since must be in the form Iso8601Utc writes, or a
    // leading part of it such as a date.
    if (!filter.since.empty()) {
        parameters.emplace_back(filter.since);
        sql += " AND u.started >= $" + std::to_string(parameters.size());
    }
    static const std::string kNone;
    // When a number was given, the value was dealt with in the OR above. Asking for it again here
    // with AND would lose the units that match by number, so it is replaced by the empty text,
    // which adds no filter.
    for (const auto& [column, value] : {std::pair<const char*, const std::string*>{
                                            "serial_value", filter.serial ? &kNone : &filter.serialValue},
                                        {"operator", &filter.trace.operatorName},
                                        {"work_order", &filter.trace.workOrder},
                                        {"lot", &filter.trace.lot},
                                        {"board_id", &filter.trace.boardId}}) {
        // Naming a column the older table lacks would make the query fail; a condition that is
        // never true gives an empty list instead.
        if (!value->empty() && version_ < kTracedLayout) {
            sql += " AND 1 = 0"; // an older layout's units have none
        } else if (!value->empty()) {
            parameters.emplace_back(*value);
            sql += std::string(" AND u.") + column + " = $" + std::to_string(parameters.size());
        }
    }
    sql += " ORDER BY u.id";
    // Found once, before the rows are read, so that the callback does not send another query over
    // the connection that is delivering them.
    const auto dead = DeadRuns();
    if (!dead.ok()) {
        return dead.error();
    }
    const std::set<std::int64_t> deadRuns(dead->begin(), dead->end());
    // A write takes seconds: a row still "writing" long after it started belongs to a run that
    // no longer writes, also on a host whose runs cannot be asked (times are ISO 8601 UTC, so
    // they compare as text).
    const std::string stale = Iso8601Utc(Clock::now() - kWritingTimeout);
    return connection_->Each(sql, parameters, kUnitShape, [&](const SqlRow& row) {
        // A row left "writing" by a run that no longer writes is shown as interrupted. Just this
        // copy changes; the database keeps "writing" until a BeginRun marks the row.
        UnitRow unit = ToUnitRow(row);
        if (unit.result == "writing" && (deadRuns.contains(unit.run) || unit.started < stale)) {
            unit.result = "interrupted";
        }
        return take(unit);
    });
}

// Returns the newest units of one station and image that were either written with a flash CRC
// recorded, or interrupted after they got a serial. It goes by the stored result, so the units of
// a dead run count once BeginRun has marked them, not before as in EachUnit.
Result<std::vector<UnitRow>> ProductionRecords::RecentWrites(const std::string& station,
                                                             const std::string& imageSha256, unsigned limit) {
    auto rows = connection_->Query(
        "SELECT " + UnitColumns() +
            " FROM units u WHERE ((u.result = 'ok' AND u.flash_crc IS NOT NULL)"
            " OR (u.result = 'interrupted' AND (u.serial IS NOT NULL OR u.serial_value IS NOT NULL)))"
            " AND u.station = $1 AND u.image_sha256 = $2 ORDER BY u.id DESC LIMIT $3",
        {station, imageSha256, std::int64_t{limit}}, {kUnitShape, ReplyShape::Rows::kAny});
    if (!rows.ok()) {
        return rows.error();
    }
    std::vector<UnitRow> units;
    units.reserve(rows->size());
    for (const SqlRow& row : *rows) {
        units.push_back(ToUnitRow(row));
    }
    return units;
}

// EachUnit gathered into a vector, so the whole result is held in memory. If the listing fails
// midway, the units collected so far are dropped and the error is returned.
Result<std::vector<UnitRow>> ProductionRecords::Units(const UnitFilter& filter) {
    std::vector<UnitRow> units;
    if (Status listed = EachUnit(filter,
                                 [&](const UnitRow& unit) -> Status {
                                     // Copied, because the reference is to a local of EachUnit's
                                     // callback that ends with the row.
                                     units.push_back(unit);
                                     return {};
                                 });
        !listed.ok()) {
        return listed.error();
    }
    return units;
}

} // namespace haldrix::records

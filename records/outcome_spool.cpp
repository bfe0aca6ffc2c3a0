// The spool of outcomes that wait for their records: one SQLite table, keyed by the
// database's identity and the unit's row, run, unit and serial there.
#include "records/outcome_spool.h"

#include "records/server_connection.h"
#include "records/sqlite_connection.h"

#include <filesystem>
#include <set>

namespace haldrix::records {
namespace {

// Keeps finished outcomes in a local SQLite table until the records accept them. Open() makes the
// table or adds the columns it lacks, Keep() inserts one row per outcome, and SendTo() rebuilds
// the claim and the end from each row, hands them to FinishUnit() and deletes the row once that
// succeeds. A row that cannot belong to the current records gets set_aside = 1, which hides it
// from later sends but leaves it in the file. The small helpers here turn columns into values and
// back, with NULL standing for an absent serial, CRC or CSV line.
std::int64_t Number(const SqlRow& row, std::size_t column) {
    const auto* number = column < row.size() ? std::get_if<std::int64_t>(&row[column]) : nullptr;
    return number != nullptr ? *number : 0;
}

// NULL, a column past the row's end and a value that is not text all read as an empty string; ask
// IsNull() first where that difference matters.
std::string Text(const SqlRow& row, std::size_t column) {
    const auto* text = column < row.size() ? std::get_if<std::string>(&row[column]) : nullptr;
    return text != nullptr ? *text : std::string();
}

// A column past the end of the row counts as NULL. Number() gives 0 for NULL, so this test is what
// tells "no serial" from serial 0.
bool IsNull(const SqlRow& row, std::size_t column) {
    return column >= row.size() || std::holds_alternative<std::monostate>(row[column]);
}

// The cast loses nothing for values that Optional() stored: they began as 16 bits, so 48879 comes
// back as 0xBEEF.
std::optional<std::uint16_t> Crc(const SqlRow& row, std::size_t column) {
    if (IsNull(row, column)) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(Number(row, column));
}

// An absent CRC becomes NULL, while a CRC of 0 is stored as 0, so Crc() can give back exactly what
// was kept.
SqlValue Optional(const std::optional<std::uint16_t>& value) {
    return value ? SqlValue(std::int64_t{*value}) : SqlValue();
}

// The columns a spool made before outcomes named their database lacks.
constexpr const char* kLaterColumns[][2] = {
    {"identity", "TEXT"},
    {"run", "BIGINT"},
    {"unit", "BIGINT"},
    {"serial", "BIGINT"},
    {"csv_path", "TEXT"},
    {"csv_line", "TEXT"},
    {"set_aside", "BIGINT NOT NULL DEFAULT 0"},
};

// Where the records are, as the spool names them: a file by its absolute path, so that two
// databases of one relative name in two folders are told apart.
std::string PlaceOf(const ProductionRecords& records) {
    if (IsServerLocation(records.Location())) {
        return records.Location();
    }
    // The error_code form reports a failure without throwing; the location is then used as given.
    // Normalising works on the text alone: "/data/a/../units.db" becomes "/data/units.db", but
    // symbolic links are not followed, so two paths to one file through a link remain two places.
    std::error_code error;
    const auto absolute = std::filesystem::absolute(records.Location(), error);
    return error ? records.Location() : absolute.lexically_normal().string();
}

} // namespace

OutcomeSpool::OutcomeSpool(std::string file, std::unique_ptr<SqlConnection> db)
    : file_(std::move(file)), db_(std::move(db)) {}

Result<std::unique_ptr<OutcomeSpool>> OutcomeSpool::Open(const std::string& file) {
    auto db = SqliteConnection::Open(file, true);
    if (!db.ok()) {
        return db.error();
    }
    // Made and brought to the newest columns in one write transaction: several benches that
    // share the state folder start at once, and only one of them adds a column.
    const auto prepare = [&]() -> Status {
        // An existing table is left as it is, and a new one is made with the old columns only.
        // Both then get the later columns from the loop below, so there is one path to the full
        // table.
        if (const auto created =
                (*db)->Run("CREATE TABLE IF NOT EXISTS outcomes (id INTEGER PRIMARY KEY, "
                           "location TEXT NOT NULL, row BIGINT NOT NULL, finished_ms BIGINT NOT "
                           "NULL, result TEXT NOT NULL, error TEXT NOT NULL, image_crc BIGINT, "
                           "flash_crc BIGINT, duration_ms BIGINT NOT NULL)");
            !created.ok()) {
            return Status(created.error());
        }
        const auto columns = (*db)->Run("SELECT name FROM pragma_table_info('outcomes')");
        if (!columns.ok()) {
            return Status(columns.error());
        }
        std::set<std::string> have;
        for (const SqlRow& column : *columns) {
            have.insert(Text(column, 0));
        }
        // SQLite refuses to add a column that exists, hence the look at the names first. Rows
        // already in the table get NULL in the new columns and 0 in set_aside, whose NOT NULL is
        // possible only because it has a default.
        for (const auto& [name, type] : kLaterColumns) {
            if (!have.contains(name)) {
                if (const auto added =
                        (*db)->Run(std::string("ALTER TABLE outcomes ADD COLUMN ") + name + " " + type);
                    !added.ok()) {
                    return Status(added.error());
                }
            }
        }
        return {};
    };
    // Begun before prepare() reads the column names, so that the list is still true when the
    // columns are added.
    if (const Status begun = (*db)->BeginWrite(); !begun.ok()) {
        return begun.error();
    }
    // SQLite's schema changes belong to the transaction, so a failure midway leaves no table with
    // only some of the new columns.
    if (const Status prepared = prepare(); !prepared.ok()) {
        (*db)->Rollback();
        return prepared.error();
    }
    if (const Status committed = (*db)->Commit(); !committed.ok()) {
        (*db)->Rollback();
        return committed.error();
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<OutcomeSpool>(new OutcomeSpool(file, std::move(*db)));
}

// Adds a new row at each call without looking for an earlier one, so call it once per outcome. The
// id is left to SQLite and set_aside to its default of 0, which makes the row ready for SendTo().
// After an error the outcome is not in the spool.
Status OutcomeSpool::Keep(const ProductionRecords& records, const UnitClaim& claim, unsigned unit,
                          const UnitEnd& end, const std::string& csvPath, const std::string& csvLine) {
    // Whole milliseconds since the clock's epoch, the form SendTo() turns back into a time point;
    // a finer part is cut off.
    const std::int64_t finished =
        std::chrono::duration_cast<std::chrono::milliseconds>(end.finished.time_since_epoch()).count();
    // One statement in autocommit: on the disk (synchronous=FULL) when it returns.
    if (const auto kept =
            db_->Run("INSERT INTO outcomes (location, row, finished_ms, result, error, image_crc, flash_crc, "
                     "duration_ms, "
                     "identity, run, unit, serial, csv_path, csv_line) VALUES ($1, $2, $3, $4, $5, $6, $7, "
                     "$8, $9, $10, "
                     "$11, $12, $13, $14)",
                     {PlaceOf(records), claim.row, finished, end.result, end.error, Optional(end.imageCrc),
                      Optional(end.flashCrc), end.durationMs, records.Identity(), claim.run,
                      std::int64_t{unit}, claim.serial ? SqlValue(std::int64_t{*claim.serial}) : SqlValue(),
                      csvPath.empty() ? SqlValue() : SqlValue(csvPath),
                      csvPath.empty() ? SqlValue() : SqlValue(csvLine)});
        !kept.ok()) {
        return kept.error();
    }
    return {};
}

// Works in two passes: first it sets aside what lies under this place with another identity, then
// it sends what carries this identity. An error from the spool or the records ends the call, and
// rows not yet handled stay for the next one.
Result<SpoolSent> OutcomeSpool::SendTo(ProductionRecords& records, const CsvLineWriter& writeLine) {
    SpoolSent report;
    // Outcomes kept for this place but for another database (or before outcomes named one):
    // never sent here; said once.
    const auto foreign = db_->Run("SELECT id, unit, serial, result, COALESCE(identity, '') FROM outcomes "
                                  "WHERE location = $1 AND set_aside = 0 AND COALESCE(identity, '') <> $2",
                                  {PlaceOf(records), records.Identity()});
    if (!foreign.ok()) {
        return foreign.error();
    }
    // Serves both queries, so each must select id, unit, serial and result as its first four
    // columns. The mark is written before the note is added, and both queries skip marked rows, so
    // a row is not reported again by a later call.
    auto setAside = [&](const SqlRow& row, const std::string& why) -> Status {
        if (const auto marked = db_->Run("UPDATE outcomes SET set_aside = 1 WHERE id = $1", {Number(row, 0)});
            !marked.ok()) {
            return marked.error();
        }
        report.notes.push_back(
            "the kept outcome of unit " + std::to_string(Number(row, 1)) + " (" +
            (IsNull(row, 2) ? std::string("no serial") : "serial " + std::to_string(Number(row, 2))) + ", " +
            Text(row, 3) + ") " + why + "; it stays set aside in " + file_ +
            " and is not sent: check that unit's row by hand (haldrix-cli units --db " + records.Location() +
            (IsNull(row, 2) ? "" : " --serial " + std::to_string(Number(row, 2))) + ")");
        return {};
    };
    for (const SqlRow& row : *foreign) {
        // Column 4 is the identity in this query only; in the second query it is the row number.
        const std::string identity = Text(row, 4);
        if (Status marked = setAside(
                row, identity.empty()
                         ? "was kept by an older haldrix-cli without the database's identity"
                         : "belongs to another database that was at " + records.Location() + " (identity " +
                               identity + ", this one is " + records.Identity() + ")");
            !marked.ok()) {
            return marked.error();
        }
    }
    // Without an identity nothing shows that an outcome belongs to this database, so none is sent.
    if (records.Identity().empty()) {
        return report;
    }
    // Chosen by identity and not by place, so a database that was moved or is opened by another
    // path still gets its outcomes. The code below reads the columns by position: a change to this
    // list must be carried into those numbers.
    const auto kept =
        db_->Run("SELECT id, unit, serial, result, row, finished_ms, error, image_crc, flash_crc, "
                 "duration_ms, run, csv_path, csv_line FROM outcomes "
                 "WHERE identity = $1 AND set_aside = 0 ORDER BY id",
                 {records.Identity()});
    if (!kept.ok()) {
        return kept.error();
    }
    for (const SqlRow& row : *kept) {
        UnitClaim claim;
        claim.row = Number(row, 4);
        claim.run = Number(row, 10);
        // A unit kept without a serial leaves the claim's serial unset, rather than claiming
        // serial 0.
        if (!IsNull(row, 2)) {
            claim.serial = static_cast<std::uint32_t>(Number(row, 2));
        }
        UnitStart unit;
        unit.unit = static_cast<unsigned>(Number(row, 1));
        // Filled by position: finish time, result, error, image CRC, flash CRC, duration.
        const UnitEnd end{Clock::time_point(std::chrono::milliseconds(Number(row, 5))),
                          Text(row, 3),
                          Text(row, 6),
                          Crc(row, 7),
                          Crc(row, 8),
                          Number(row, 9)};
        const Status finished = records.FinishUnit(claim, unit, end);
        // This case is recognised by the end of the message, so FinishUnit() must put nothing
        // after kRowGone. Sending again could not help such a row; setting it aside lets the ones
        // behind it go on.
        if (!finished.ok() && finished.error().message.ends_with(kRowGone)) {
            if (Status marked = setAside(row, "finds no row of its own in " + records.Location() +
                                                  " (the database was made anew there, or its rows changed)");
                !marked.ok()) {
                return marked.error();
            }
            continue;
        }
        // Other failures may pass, so sending stops here with this row and the later ones still
        // kept, in their order.
        if (!finished.ok()) {
            return finished.error();
        }
        // Removed only after the records have taken the outcome: in the other order, a stop
        // between the two steps would lose it.
        if (const auto removed = db_->Run("DELETE FROM outcomes WHERE id = $1", {Number(row, 0)});
            !removed.ok()) {
            return removed.error();
        }
        ++report.sent;
        // An empty writeLine is allowed and means no CSV lines are written; calling it would
        // throw. The spool row is already gone at this point, so a line that fails is not tried
        // again and its note is the only trace.
        if (!IsNull(row, 11) && writeLine) {
            if (Status written = writeLine(Text(row, 11), Text(row, 12)); !written.ok()) {
                report.notes.push_back("the CSV line of unit " + std::to_string(unit.unit) +
                                       " cannot be written: " + written.error().message);
            }
        }
    }
    return report;
}

} // namespace haldrix::records

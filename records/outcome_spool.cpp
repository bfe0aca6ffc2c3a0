// The spool of outcomes that wait for a records server: one SQLite table, keyed by the
// server's location and the unit's row there.
#include "records/outcome_spool.h"

#include "records/sqlite_connection.h"

namespace haldrix::records {
namespace {

// A NULL or a text gives 0 instead of an error, so a caller that must tell NULL from 0 has to look
// first, as Crc does.
std::int64_t Number(const SqlValue& value) {
    const auto* number = std::get_if<std::int64_t>(&value);
    return number != nullptr ? *number : 0;
}

std::string Text(const SqlValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr ? *text : std::string();
}

// NULL means that no CRC was kept, which is not the same as a CRC of 0. The narrowing loses
// nothing for values that Optional wrote, as they began as 16 bits.
std::optional<std::uint16_t> Crc(const SqlValue& value) {
    if (std::holds_alternative<std::monostate>(value)) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(Number(value));
}

// The counterpart of Crc: an empty optional becomes the SqlValue that is stored as NULL, and a CRC
// is widened to the 64-bit integer SqlValue holds.
SqlValue Optional(const std::optional<std::uint16_t>& value) {
    return value ? SqlValue(std::int64_t{*value}) : SqlValue();
}

} // namespace

OutcomeSpool::OutcomeSpool(std::string file, std::unique_ptr<SqlConnection> db)
    : file_(std::move(file)), db_(std::move(db)) {}

Result<std::unique_ptr<OutcomeSpool>> OutcomeSpool::Open(const std::string& file) {
    auto db = SqliteConnection::Open(file, true);
    if (!db.ok()) {
        return db.error();
    }
    // IF NOT EXISTS leaves the outcomes of earlier runs in place. SQLite assigns id itself, one
    // above the largest present, so ordering by id gives the order of keeping.
    if (const auto created = (*db)->Run("CREATE TABLE IF NOT EXISTS outcomes (id INTEGER PRIMARY KEY, "
                                        "location TEXT NOT NULL, row BIGINT NOT NULL, finished_ms BIGINT NOT "
                                        "NULL, result TEXT NOT NULL, error TEXT NOT NULL, image_crc BIGINT, "
                                        "flash_crc BIGINT, duration_ms BIGINT NOT NULL)");
        !created.ok()) {
        return created.error();
    }
    return std::unique_ptr<OutcomeSpool>(new OutcomeSpool(file, std::move(*db)));
}

Status OutcomeSpool::Keep(const std::string& location, const UnitClaim& claim, const UnitEnd& end) {
    // Stored as whole milliseconds since the clock's epoch; SendTo rebuilds the time point from
    // the same count.
    const std::int64_t finished =
        std::chrono::duration_cast<std::chrono::milliseconds>(end.finished.time_since_epoch()).count();
    // One statement in autocommit: on the disk (synchronous=FULL) when it returns.
    if (const auto kept =
            db_->Run("INSERT INTO outcomes (location, row, finished_ms, result, error, image_crc, "
                     "flash_crc, duration_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                     {location, claim.row, finished, end.result, end.error, Optional(end.imageCrc),
                      Optional(end.flashCrc), end.durationMs});
        !kept.ok()) {
        return kept.error();
    }
    return {};
}

Result<int> OutcomeSpool::SendTo(ProductionRecords& records) {
    // The location is compared as text, so Keep must have been given exactly what
    // records.Location() returns. The row[] indexes below follow this column order, from row[0]
    // for id to row[7] for duration_ms.
    const auto kept =
        db_->Run("SELECT id, row, finished_ms, result, error, image_crc, flash_crc, duration_ms "
                 "FROM outcomes WHERE location = $1 ORDER BY id",
                 {records.Location()});
    if (!kept.ok()) {
        return kept.error();
    }
    int sent = 0;
    for (const SqlRow& row : *kept) {
        // The row number is all that is kept of the claim, and nothing of the start, so UnitStart
        // goes out with its defaults.
        UnitClaim claim;
        claim.row = Number(row[1]);
        const UnitEnd end{Clock::time_point(std::chrono::milliseconds(Number(row[2]))),
                          Text(row[3]),
                          Text(row[4]),
                          Crc(row[5]),
                          Crc(row[6]),
                          Number(row[7])};
        // Finishing comes before the delete: a failure between the two leaves the outcome in the
        // spool to be sent again, not lost. The first failure ends the loop, and the later
        // outcomes wait for the next call.
        if (Status finished = records.FinishUnit(claim, UnitStart{}, end); !finished.ok()) {
            return finished.error();
        }
        if (const auto removed = db_->Run("DELETE FROM outcomes WHERE id = $1", {Number(row[0])});
            !removed.ok()) {
            return removed.error();
        }
        ++sent;
    }
    return sent;
}

} // namespace haldrix::records

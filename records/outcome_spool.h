// The outcomes the records have not taken yet: a small SQLite file on this PC (in the
// user's state folder), for a unit whose write started and whose row could not be completed
// (a records server that went away, a database file on a full disk). Kept durably at once,
// sent first when the records take writes again (by this run, or by the next run on the same
// records), then removed.
//
// Each outcome names the database it belongs to by its identity (a random id the database
// got when it was made) with the run, unit and serial of its row: it is sent only to that
// database, and completes only that row while it is still "writing" (or "interrupted"). One
// whose row is not there (the database was made anew at the same place, its rows changed) or
// whose database is another now is set aside, said once, and never sent. Each may carry the
// line of the CSV copy that the unit gets once its row is complete.
#pragma once

#include "records/production_records.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace haldrix::records {

// Appends a kept CSV line once the row is complete.
using CsvLineWriter = std::function<Status(const std::string& path, const std::string& line)>;

struct SpoolSent {
    int sent = 0;                   // outcomes that completed their rows
    std::vector<std::string> notes; // outcomes set aside, and CSV lines that could not be written
};

class OutcomeSpool {
  public:
    // Opens (creating when missing, 0600) the spool file.
    static Result<std::unique_ptr<OutcomeSpool>> Open(const std::string& file);

    // Keeps the outcome of the claimed row (claim.row != 0) of records, with the unit's CSV
    // line for csvPath (none when csvPath is empty).
    Status Keep(const ProductionRecords& records, const UnitClaim& claim, unsigned unit, const UnitEnd& end,
                const std::string& csvPath, const std::string& csvLine);
    // Completes the rows of every outcome kept for these records, oldest first, each removed
    // from the spool once the records have it (and its CSV line written after).
    Result<SpoolSent> SendTo(ProductionRecords& records, const CsvLineWriter& writeLine);

    const std::string& File() const { return file_; }

  private:
    OutcomeSpool(std::string file, std::unique_ptr<SqlConnection> db);
    std::string file_;
    std::unique_ptr<SqlConnection> db_;
};

} // namespace haldrix::records

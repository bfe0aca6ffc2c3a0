// The outcomes a records server has not taken yet: a small SQLite file on this PC (in the
// user's state folder), for a unit whose write started and whose server connection was
// lost before its row was completed. Kept durably at once, sent first when the server
// answers again (by this run, or by the next run on the same records), then removed.
#pragma once

#include "records/production_records.h"

#include <memory>
#include <string>

namespace haldrix::records {

class OutcomeSpool {
  public:
    // Opens (creating when missing) the spool file.
    static Result<std::unique_ptr<OutcomeSpool>> Open(const std::string& file);

    // Keeps the outcome of the claimed row (claim.row != 0) for the records at location.
    Status Keep(const std::string& location, const UnitClaim& claim, const UnitEnd& end);
    // Completes the rows of every outcome kept for these records, oldest first, each
    // removed from the spool once the records have it; the number sent.
    Result<int> SendTo(ProductionRecords& records);

    const std::string& File() const { return file_; }

  private:
    OutcomeSpool(std::string file, std::unique_ptr<SqlConnection> db);
    std::string file_;
    std::unique_ptr<SqlConnection> db_;
};

} // namespace haldrix::records

// The narrow view of a database that the production records need, one implementation per
// engine (SQLite here; a server engine fits behind the same view).
//
// Statements use $1, $2, ... for their parameters, which both SQLite and PostgreSQL read.
// Values are NULL, a 64-bit integer or a text; every call that can fail returns why. A
// write transaction (BeginWrite ... Commit) holds the engine's write lock from its start,
// waiting up to the engine's busy timeout for another writer to finish.
#pragma once

#include "platform/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace haldrix::records {

using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;
using SqlRow = std::vector<SqlValue>;

class SqlConnection {
  public:
    virtual ~SqlConnection() = default;

    // Runs one statement and returns its rows (none for a statement without a result).
    virtual Result<std::vector<SqlRow>> Run(std::string_view sql,
                                            const std::vector<SqlValue>& parameters) = 0;
    Result<std::vector<SqlRow>> Run(std::string_view sql) { return Run(sql, {}); }

    virtual Status BeginWrite() = 0;
    // Makes the transaction durable (on the disk, or on the server) before it returns.
    virtual Status Commit() = 0;
    virtual void Rollback() = 0;

    // Whether the database answers now; a server's connection, when it was lost, is made
    // again. A file on a local disk always answers.
    virtual Status Reach() { return {}; }

    // Whether the database is still the one that was opened (a file: not deleted, not
    // replaced); a server's is always.
    virtual Status StillInPlace() { return {}; }

    // Whether this is a server's database (PostgreSQL) rather than a file (SQLite).
    virtual bool IsServer() const { return false; }

    // The column type of an automatically numbered primary key in this engine's dialect.
    virtual std::string_view KeyColumnType() const = 0;
    // Where the database is, as the messages name it.
    virtual const std::string& Location() const = 0;
};

} // namespace haldrix::records

// The narrow view of a database that the production records need, one implementation per
// engine (SQLite, records/sqlite_connection.h; PostgreSQL, records/postgres_connection.h).
//
// Statements use $1, $2, ... for their parameters, which both SQLite and PostgreSQL read.
// Values are NULL, a 64-bit integer or a text; every call that can fail returns why. A
// write transaction (BeginWrite ... Commit) holds the engine's write lock from its start,
// waiting up to the engine's busy timeout for another writer to finish.
//
// A reply is read only through Query, which checks it against the shape its caller expects
// (the number of columns, each column's type and whether it may be NULL, the number of
// rows) before anyone indexes into it: a database, or a server, that answers with anything
// else fails the call with a message saying what it answered.
#pragma once

#include "platform/result.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace haldrix::records {

using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;
using SqlRow = std::vector<SqlValue>;

// One column of an expected reply.
struct Column {
    enum class Type { kInteger, kText };
    Type type = Type::kInteger;
    bool nullable = false;
    std::int64_t least = std::numeric_limits<std::int64_t>::min(); // an integer's range
    std::int64_t most = std::numeric_limits<std::int64_t>::max();

    static Column Integer(std::int64_t least = std::numeric_limits<std::int64_t>::min(),
                          std::int64_t most = std::numeric_limits<std::int64_t>::max()) {
        return {Type::kInteger, false, least, most};
    }
    static Column Text() { return {Type::kText, false}; }
    Column OrNull() const {
        Column column = *this;
        column.nullable = true;
        return column;
    }
};

// The reply a statement must give: its columns, and how many rows.
struct ReplyShape {
    enum class Rows { kAny, kOne, kAtMostOne };
    std::vector<Column> columns;
    Rows rows = Rows::kAny;
};

// The checks of Query: nothing when rows has the shape, else what was found ("location: the
// reply to SELECT ... has 2 columns, not 5").
Status CheckReply(const std::string& location, std::string_view sql, const std::vector<SqlRow>& rows,
                  const ReplyShape& shape);

// The same for one row of a reply read row by row (index counts from 0).
Status CheckReplyRow(const std::string& location, std::string_view sql, const SqlRow& row, std::size_t index,
                     const std::vector<Column>& columns);

// The start of a statement as messages name it: "UPDATE serial_plan SET next = next + ...".
std::string StatementShown(std::string_view sql);

// A database's text as a message may show it: control characters as \xNN, at most 200 bytes
// (cut at a character's start, "..." after it).
std::string ShownText(std::string_view text);

class SqlConnection {
  public:
    virtual ~SqlConnection() = default;

    // Runs one statement and returns its rows (none for a statement without a result), as the
    // engine gave them: read them through Query.
    virtual Result<std::vector<SqlRow>> Run(std::string_view sql,
                                            const std::vector<SqlValue>& parameters) = 0;
    Result<std::vector<SqlRow>> Run(std::string_view sql) { return Run(sql, {}); }

    // Runs one statement and returns its rows once they have the shape.
    Result<std::vector<SqlRow>> Query(std::string_view sql, const std::vector<SqlValue>& parameters,
                                      const ReplyShape& shape);

    // Runs one statement and hands its rows, each checked against the columns of shape (its
    // row count is not checked), to row one at a time without holding them; stops at the
    // first failure, row's included. Engines that can, stream; the others hold the reply.
    virtual Status Each(std::string_view sql, const std::vector<SqlValue>& parameters,
                        const std::vector<Column>& columns, const std::function<Status(const SqlRow&)>& row);

    virtual Status BeginWrite() = 0;
    // Makes the transaction durable (on the disk, or on the server) before it returns.
    virtual Status Commit() = 0;
    virtual void Rollback() = 0;

    // Whether the database answers now; a server's connection, when it was lost, is made
    // again. A file on a local disk always answers.
    virtual Status Reach() { return {}; }
    // Whether the connection broke (a server restarted, a backend terminated, a line dropped,
    // a reply that did not come) since it was last made: the call that failed may work once
    // Reach has made it again.
    virtual bool Lost() const { return false; }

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

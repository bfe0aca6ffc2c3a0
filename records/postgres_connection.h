// The PostgreSQL engine of the production records: one connection to a server through
// libpq, shared by every bench of a line.
//
// A write transaction takes a transaction-scoped advisory lock first, so that the writers
// of all benches take turns the way SQLite's BEGIN IMMEDIATE makes them (the serial itself
// is also safe on its own: UPDATE ... RETURNING locks the plan's row). A commit returns
// once the server has it on its disk (synchronous_commit, the server's default).
//
// A server that stalls or drops the line never holds the run: every session has TCP
// keepalives and a TCP user timeout, a statement, lock and idle-in-transaction timeout on
// the server, and a reply that does not come within the reply timeout (or a Ctrl+C once a
// reply is late) drops the connection, which Lost() then says and Reach() makes again. All
// waits for the server are on its socket, never inside a blocking libpq call.
#pragma once

#include "records/sql_connection.h"

#include <chrono>
#include <functional>
#include <memory>

namespace haldrix::records {

// How a session with the server is held.
struct ServerSession {
    std::chrono::seconds connectTimeout{10}; // when the URI gives none, or less than 1 s
    std::chrono::milliseconds statementTimeout{10000};
    std::chrono::milliseconds lockTimeout{5000};
    std::chrono::milliseconds idleInTransactionTimeout{60000};
    std::chrono::milliseconds replyTimeout{15000}; // longer than the server's own timeouts
    // Asked while a reply is late (after kStopGrace): true ends the wait (Ctrl+C).
    std::function<bool()> stop;
};

// How long a reply may take before a stop request ends the wait for it: a server that answers
// at once (a commit, a check that it answers) is never cut off by Ctrl+C.
inline constexpr std::chrono::milliseconds kStopGrace{250};

class PostgresConnection : public SqlConnection {
  public:
    // uri goes to libpq with its own settings kept (sslmode included), a connect_timeout
    // below 1 s raised to session.connectTimeout; a URI that holds a password is refused. A
    // failure names the server without its password.
    static Result<std::unique_ptr<PostgresConnection>> Open(const std::string& uri,
                                                            const ServerSession& session = {});
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    using SqlConnection::Run;
    Result<std::vector<SqlRow>> Run(std::string_view sql, const std::vector<SqlValue>& parameters) override;
    Status Each(std::string_view sql, const std::vector<SqlValue>& parameters,
                const std::vector<Column>& columns, const std::function<Status(const SqlRow&)>& row) override;
    Status BeginWrite() override;
    Status Commit() override;
    void Rollback() override;
    Status Reach() override;
    bool Lost() const override;
    bool IsServer() const override { return true; }
    std::string_view KeyColumnType() const override { return "BIGSERIAL PRIMARY KEY"; }
    const std::string& Location() const override { return shown_; }

  private:
    struct Handle;
    PostgresConnection(std::string shown, std::unique_ptr<Handle> handle);
    std::string shown_;
    std::unique_ptr<Handle> handle_;
};

} // namespace haldrix::records

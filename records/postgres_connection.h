// The PostgreSQL engine of the production records: one connection to a server through
// libpq, shared by every bench of a line.
//
// A write transaction takes a transaction-scoped advisory lock first, so that the writers
// of all benches take turns the way SQLite's BEGIN IMMEDIATE makes them (the serial itself
// is also safe on its own: UPDATE ... RETURNING locks the plan's row). A commit returns
// once the server has it on its disk (synchronous_commit, the server's default).
#pragma once

#include "records/sql_connection.h"

#include <memory>

namespace haldrix::records {

class PostgresConnection : public SqlConnection {
  public:
    // uri goes to libpq as it is; a failure names the server without its password.
    static Result<std::unique_ptr<PostgresConnection>> Open(const std::string& uri);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    using SqlConnection::Run;
    Result<std::vector<SqlRow>> Run(std::string_view sql, const std::vector<SqlValue>& parameters) override;
    Status BeginWrite() override;
    Status Commit() override;
    void Rollback() override;
    Status Reach() override;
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

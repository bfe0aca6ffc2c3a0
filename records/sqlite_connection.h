// The SQLite engine of the production records: one database file on a local disk.
//
// The file is opened for reading and writing (created when missing if create is set), in
// WAL mode with synchronous=FULL, so that a commit is on the disk when it
// returns. A write transaction is BEGIN IMMEDIATE: it takes the write lock at once and waits
// up to the busy timeout for another run's transaction, never half-way through.
#pragma once

#include "records/sql_connection.h"

#include <chrono>
#include <memory>

namespace haldrix::records {

constexpr std::chrono::milliseconds kDefaultBusyTimeout{10000};

class SqliteConnection : public SqlConnection {
  public:
    // A failure names the path and SQLite's reason.
    static Result<std::unique_ptr<SqliteConnection>>
    Open(const std::string& path, bool create, std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    using SqlConnection::Run;
    Result<std::vector<SqlRow>> Run(std::string_view sql, const std::vector<SqlValue>& parameters) override;
    Status Each(std::string_view sql, const std::vector<SqlValue>& parameters,
                const std::vector<Column>& columns, const std::function<Status(const SqlRow&)>& row) override;
    Status BeginWrite() override;
    Status Commit() override;
    void Rollback() override;
    std::string_view KeyColumnType() const override { return "INTEGER PRIMARY KEY"; }
    const std::string& Location() const override { return path_; }

  private:
    struct Handle;
    // Prepares, binds and steps the statement, handing each row to take.
    Status Steps(std::string_view sql, const std::vector<SqlValue>& parameters,
                 const std::function<Status(SqlRow&&)>& take);
    SqliteConnection(std::string path, std::unique_ptr<Handle> handle);
    std::string path_;
    std::unique_ptr<Handle> handle_;
};

} // namespace haldrix::records

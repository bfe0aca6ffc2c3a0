// The SQLite engine of the production records: one database file on a local disk.
//
// The file is opened for reading and writing (created when missing if create is set), in
// WAL mode with synchronous=FULL, so that a commit is on the disk when it
// returns. A write transaction is BEGIN IMMEDIATE: it takes the write lock at once and waits
// up to the busy timeout for another run's transaction, never half-way through.
//
// The file and its journals (-wal, -shm, -journal) are checked before SQLite opens them
// (platform/records_file.h: the user's own, no one else may write them), a new file is made
// 0600 (0660 for a group) before SQLite fills it, and SQLite makes the journals with the
// file's mode. The opened file is held: after SQLite opened it, and before each unit
// (StillInPlace), the path must still name that file.
#pragma once

#include "platform/records_file.h"
#include "records/sql_connection.h"

#include <chrono>
#include <memory>

namespace haldrix::records {

constexpr std::chrono::milliseconds kDefaultBusyTimeout{10000};

class SqliteConnection : public SqlConnection {
  public:
    // A failure names the path and SQLite's reason.
    static Result<std::unique_ptr<SqliteConnection>>
    Open(const std::string& path, bool create, std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout,
         const platform::RecordsAccess& access = {});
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
    Status StillInPlace() override;
    std::string_view KeyColumnType() const override { return "INTEGER PRIMARY KEY"; }
    const std::string& Location() const override { return path_; }

  private:
    struct Handle;
    // Prepares, binds and steps the statement, handing each row to take.
    Status Steps(std::string_view sql, const std::vector<SqlValue>& parameters,
                 const std::function<Status(SqlRow&&)>& take);
    SqliteConnection(std::string path, std::unique_ptr<Handle> handle, platform::HeldRecordsFile held);
    std::string path_;
    platform::HeldRecordsFile held_;
    std::unique_ptr<Handle> handle_;
};

} // namespace haldrix::records

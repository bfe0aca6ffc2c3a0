// SQLite's C library behind the records' connection: the database and each statement in
// RAII holders, parameters bound by their $N names.
#include "records/sqlite_connection.h"

#include "platform/file_reading.h"

#include <sqlite3.h>
#include <thread>

namespace haldrix::records {
namespace {

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

} // namespace

struct SqliteConnection::Handle {
    sqlite3* db = nullptr;
    ~Handle() { sqlite3_close_v2(db); }
    std::string Reason() const { return db != nullptr ? sqlite3_errmsg(db) : "out of memory"; }
};

SqliteConnection::SqliteConnection(std::string path, std::unique_ptr<Handle> handle,
                                   platform::HeldRecordsFile held)
    : path_(std::move(path)), held_(std::move(held)), handle_(std::move(handle)) {}

namespace {

// The database file and every journal SQLite may open beside it.
Status CheckFiles(const std::string& path, const platform::RecordsAccess& access) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        if (Status checked = platform::CheckRecordsFile(path + suffix, access); !checked.ok()) {
            return checked;
        }
    }
    return {};
}

} // namespace

SqliteConnection::~SqliteConnection() = default;

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::Open(const std::string& path, bool create,
                                                                 std::chrono::milliseconds busyTimeout,
                                                                 const platform::RecordsAccess& access) {
    if (Status checked = CheckFiles(path, access); !checked.ok()) {
        return checked.error();
    }
    if (create) {
        if (const Result<bool> made = platform::CreateRecordsFile(path, access); !made.ok()) {
            return made.error();
        }
    }
    platform::HeldRecordsFile held;
    if (auto opened = platform::HeldRecordsFile::Open(path, access); opened.ok()) {
        held = std::move(*opened);
    } else if (platform::PathExists(path)) {
        return opened.error();
    } // a missing file: SQLite says so below
    auto handle = std::make_unique<Handle>();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOFOLLOW |
                      SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &handle->db, flags, nullptr) != SQLITE_OK) {
        return Fail(path + ": " + handle->Reason());
    }
    sqlite3_extended_result_codes(handle->db, 1);
    sqlite3_busy_timeout(handle->db, static_cast<int>(busyTimeout.count()));
    std::unique_ptr<SqliteConnection> connection(
        new SqliteConnection(path, std::move(handle), std::move(held)));
    // A commit is on the disk when it returns; readers never wait for a writer. SQLite's page
    // cache keeps every page a connection has read, up to 2 MiB by default: a production run
    // touches new pages with each unit (its row, the indexes' last pages), so its memory grew
    // with the table until then. 128 KiB holds what one unit's statements read again (the
    // table's and its indexes' paths, some 20 pages at 100,000 rows): a run's memory stops
    // growing once it is full, after about 200 units, and a write on 100,000 rows takes as
    // long as with 256 KiB.
    const char* setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; PRAGMA cache_size=-128";
    // Switching a file to WAL needs it alone for a moment, and SQLite answers "locked" at once
    // (without its busy wait) while another run's connection opens it too: try again within
    // the busy timeout.
    const auto giveUp = std::chrono::steady_clock::now() + busyTimeout;
    for (;;) {
        char* message = nullptr;
        const int result = sqlite3_exec(connection->handle_->db, setup, nullptr, nullptr, &message);
        if (result == SQLITE_OK) {
            break;
        }
        std::string reason = message != nullptr ? message : connection->handle_->Reason();
        sqlite3_free(message);
        if ((result & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= giveUp) {
            return Fail(path + ": " + reason);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // What SQLite opened is the file checked above, and the journals it made or found are ours.
    if (Status same = connection->StillInPlace(); !same.ok()) {
        return same.error();
    }
    if (Status checked = CheckFiles(path, access); !checked.ok()) {
        return checked.error();
    }
    return connection;
}

Status SqliteConnection::Steps(std::string_view sql, const std::vector<SqlValue>& parameters,
                               const std::function<Status(SqlRow&&)>& take) {
    sqlite3* db = handle_->db;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
        return Fail(path_ + ": " + ShownText(handle_->Reason()));
    }
    const Statement statement(raw);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        std::string name(1, '$'); // appended, not added: GCC 12's -Wrestrict misfires on "$" + ...
        name += std::to_string(i + 1);
        const int index = sqlite3_bind_parameter_index(raw, name.c_str());
        if (index == 0) {
            continue; // a parameter the statement does not use
        }
        int bound = SQLITE_OK;
        if (const auto* number = std::get_if<std::int64_t>(&parameters[i])) {
            bound = sqlite3_bind_int64(raw, index, *number);
        } else if (const auto* text = std::get_if<std::string>(&parameters[i])) {
            bound =
                sqlite3_bind_text(raw, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        } else {
            bound = sqlite3_bind_null(raw, index);
        }
        if (bound != SQLITE_OK) {
            return Fail(path_ + ": " + ShownText(handle_->Reason()));
        }
    }
    for (;;) {
        const int step = sqlite3_step(raw);
        if (step == SQLITE_DONE) {
            return {};
        }
        if (step != SQLITE_ROW) {
            return Fail(path_ + ": " + ShownText(handle_->Reason()));
        }
        SqlRow row;
        const int columns = sqlite3_column_count(raw);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(raw, c)) {
            case SQLITE_NULL:
                row.emplace_back(std::monostate{});
                break;
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(raw, c)));
                break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
                row.emplace_back(std::string(text != nullptr ? text : "",
                                             static_cast<std::size_t>(sqlite3_column_bytes(raw, c))));
            }
            }
        }
        if (Status taken = take(std::move(row)); !taken.ok()) {
            return taken;
        }
    }
}

Result<std::vector<SqlRow>> SqliteConnection::Run(std::string_view sql,
                                                  const std::vector<SqlValue>& parameters) {
    std::vector<SqlRow> rows;
    if (Status done = Steps(sql, parameters,
                            [&](SqlRow&& row) -> Status {
                                rows.push_back(std::move(row));
                                return {};
                            });
        !done.ok()) {
        return done.error();
    }
    return rows;
}

Status SqliteConnection::Each(std::string_view sql, const std::vector<SqlValue>& parameters,
                              const std::vector<Column>& columns,
                              const std::function<Status(const SqlRow&)>& row) {
    std::size_t index = 0;
    return Steps(sql, parameters, [&](SqlRow&& taken) -> Status {
        if (Status checked = CheckReplyRow(path_, sql, taken, index++, columns); !checked.ok()) {
            return checked;
        }
        return row(taken);
    });
}

Status SqliteConnection::BeginWrite() {
    if (const auto begun = Run("BEGIN IMMEDIATE"); !begun.ok()) {
        return begun.error();
    }
    return {};
}

Status SqliteConnection::Commit() {
    if (const auto committed = Run("COMMIT"); !committed.ok()) {
        Rollback();
        return committed.error();
    }
    return {};
}

Status SqliteConnection::StillInPlace() {
    return held_.StillAt(path_);
}

void SqliteConnection::Rollback() {
    if (sqlite3_get_autocommit(handle_->db) == 0) {
        sqlite3_exec(handle_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace haldrix::records

// libpq behind the records' connection: the connection and each result in RAII holders,
// parameters sent apart from the statement (PQexecParams), integers read back as integers.
#include "records/postgres_connection.h"

#include "records/libpq_functions.h"
#include "records/server_connection.h"

#include <charconv>
#include <libpq-fe.h>

namespace haldrix::records {
namespace {

struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, ResultClearer>;

// The types whose values are read back as integers (int2, int4, int8).
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;

// The key of the advisory lock that makes the writers take turns ("HALDRIX" in ASCII).
constexpr const char* kWriteLock = "SELECT pg_advisory_xact_lock(20276346393393240)";

std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text;
}

} // namespace

struct PostgresConnection::Handle {
    PGconn* conn = nullptr;
    ~Handle() { PQfinish(conn); }
    std::string Reason() const { return conn != nullptr ? OneLine(PQerrorMessage(conn)) : "out of memory"; }
};

PostgresConnection::PostgresConnection(std::string shown, std::unique_ptr<Handle> handle)
    : shown_(std::move(shown)), handle_(std::move(handle)) {}

PostgresConnection::~PostgresConnection() = default;

Result<std::unique_ptr<PostgresConnection>> PostgresConnection::Open(const std::string& uri) {
    auto handle = std::make_unique<Handle>();
    // The URI's own settings come last and win over these defaults.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "haldrix-cli", uri.c_str(), nullptr};
    handle->conn = PQconnectdbParams(keywords, values, 1);
    if (handle->conn == nullptr || PQstatus(handle->conn) != CONNECTION_OK) {
        return Fail(ShownLocation(uri) + ": " + handle->Reason());
    }
    std::unique_ptr<PostgresConnection> connection(
        new PostgresConnection(ShownLocation(uri), std::move(handle)));
    // The records' warnings (an existing table, say) are no news for the operator.
    PQsetNoticeProcessor(
        connection->handle_->conn, [](void*, const char*) {}, nullptr);
    return connection;
}

Result<std::vector<SqlRow>> PostgresConnection::Run(std::string_view sql,
                                                    const std::vector<SqlValue>& parameters) {
    PGconn* conn = handle_->conn;
    std::vector<std::string> texts(parameters.size());
    std::vector<const char*> values(parameters.size(), nullptr);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (const auto* number = std::get_if<std::int64_t>(&parameters[i])) {
            texts[i] = std::to_string(*number);
            values[i] = texts[i].c_str();
        } else if (const auto* text = std::get_if<std::string>(&parameters[i])) {
            values[i] = text->c_str();
        }
    }
    const std::string statement(sql);
    const PgResult result(PQexecParams(conn, statement.c_str(), static_cast<int>(values.size()), nullptr,
                                       values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* message = result ? PQresultErrorMessage(result.get()) : nullptr;
        return Fail(shown_ + ": " +
                    (message != nullptr && *message != '\0' ? OneLine(message) : handle_->Reason()));
    }
    std::vector<SqlRow> rows;
    const int columns = PQnfields(result.get());
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        SqlRow row;
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result.get(), r, c) != 0) {
                row.emplace_back(std::monostate{});
                continue;
            }
            const char* text = PQgetvalue(result.get(), r, c);
            const int length = PQgetlength(result.get(), r, c);
            const Oid type = PQftype(result.get(), c);
            if (type == kInt8 || type == kInt4 || type == kInt2) {
                std::int64_t number = 0;
                std::from_chars(text, text + length, number);
                row.emplace_back(number);
            } else {
                row.emplace_back(std::string(text, static_cast<std::size_t>(length)));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

Status PostgresConnection::Reach() {
    if (PQstatus(handle_->conn) == CONNECTION_OK) {
        if (const PgResult answer(PQexec(handle_->conn, "SELECT 1"));
            answer && PQresultStatus(answer.get()) == PGRES_TUPLES_OK) {
            return {};
        }
    }
    PQreset(handle_->conn); // the server was away, or went away: connect again
    if (PQstatus(handle_->conn) != CONNECTION_OK) {
        return Fail(shown_ + ": " + handle_->Reason());
    }
    return {};
}

Status PostgresConnection::BeginWrite() {
    if (PQstatus(handle_->conn) != CONNECTION_OK) {
        if (Status reached = Reach(); !reached.ok()) {
            return reached;
        }
    }
    if (const auto begun = Run("BEGIN"); !begun.ok()) {
        return begun.error();
    }
    if (const auto locked = Run(kWriteLock); !locked.ok()) {
        Rollback();
        return locked.error();
    }
    return {};
}

Status PostgresConnection::Commit() {
    if (const auto committed = Run("COMMIT"); !committed.ok()) {
        Rollback();
        return committed.error();
    }
    return {};
}

void PostgresConnection::Rollback() {
    if (PQstatus(handle_->conn) == CONNECTION_OK && PQtransactionStatus(handle_->conn) != PQTRANS_IDLE) {
        const PgResult ignored(PQexec(handle_->conn, "ROLLBACK"));
    }
}

Result<std::unique_ptr<SqlConnection>> OpenServerConnection(const std::string& uri) {
    if (ShownLocation(uri) != uri) {
        return Fail(ShownLocation(uri) +
                    ": a password in --db would show in the process list; put it in ~/.pgpass or "
                    "PGPASSWORD");
    }
    if (const Status opened = OpenLibpq(); !opened.ok()) {
        return Fail(ShownLocation(uri) + ": " + opened.error().message);
    }
    auto connection = PostgresConnection::Open(uri);
    if (!connection.ok()) {
        return connection.error();
    }
    return std::unique_ptr<SqlConnection>(std::move(*connection));
}

} // namespace haldrix::records

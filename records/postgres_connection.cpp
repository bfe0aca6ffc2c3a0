// libpq behind the records' connection: the connection and each result in RAII holders,
// parameters sent apart from the statement (PQsendQueryParams), integers read back as
// integers and checked as such. libpq runs non-blocking: every wait for the server is a
// wait on its socket, with a deadline and a look at the stop request between two waits.
#include "records/postgres_connection.h"

#include "platform/password_file.h"
#include "platform/socket_wait.h"
#include "records/libpq_functions.h"
#include "records/server_connection.h"

#include <algorithm>
#include <charconv>
#include <libpq-fe.h>

namespace haldrix::records {
namespace {

// Why a password in the URI is refused, and where it goes instead.
std::string PasswordAdvice() {
    return ": a password in --db would show in the process list; put it in " +
           std::string(platform::PasswordFileName()) + " or PGPASSWORD";
}

using SteadyClock = std::chrono::steady_clock;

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

// How often a wait for the server looks at its deadline and at the stop request.
constexpr std::chrono::milliseconds kWaitSlice{50};

// The session's TCP settings when the URI gives none: a line that stays silent is found dead
// within about 25 s when idle (keepalives), 20 s when data waits for its acknowledgement.
constexpr const char* kKeepaliveIdle = "10";
constexpr const char* kKeepaliveInterval = "5";
constexpr const char* kKeepaliveCount = "3";
constexpr const char* kTcpUserTimeout = "20000";

// libpq's message on one line (its line breaks and tabs as single spaces), as shown.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        const bool space = c == '\n' || c == '\t' || c == ' ';
        if (!space) {
            line.push_back(c);
        } else if (!line.empty() && line.back() != ' ') {
            line.push_back(' ');
        }
    }
    if (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return ShownText(line);
}

std::string Seconds(std::chrono::milliseconds time) {
    const auto tenths = time.count() / 100;
    return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " s";
}

// "postgresql://" and "postgres://" in any case, as libpq reads them (lower case).
std::string WithLowerScheme(const std::string& uri) {
    const auto separator = uri.find("://");
    if (separator == std::string::npos) {
        return uri;
    }
    std::string lowered = uri;
    std::transform(lowered.begin(), lowered.begin() + static_cast<std::ptrdiff_t>(separator), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lowered;
}

// One value of a row as the engine gives it, or what is wrong with it.
Result<SqlValue> ValueOf(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column) != 0) {
        return SqlValue();
    }
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    if (text == nullptr || length < 0) {
        return Fail("no value in column " + std::to_string(column + 1));
    }
    if (PQfformat(result, column) != 0) {
        return Fail("column " + std::to_string(column + 1) + " is in binary format");
    }
    const Oid type = PQftype(result, column);
    if (type == kInt8 || type == kInt4 || type == kInt2) {
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(text, text + length, number);
        if (error != std::errc() || end != text + length || length == 0) {
            return Fail("column " + std::to_string(column + 1) + " is an integer column holding \"" +
                        ShownText(std::string_view(text, static_cast<std::size_t>(length))) + "\"");
        }
        return SqlValue(number);
    }
    return SqlValue(std::string(text, static_cast<std::size_t>(length)));
}

Result<SqlRow> RowOf(const PGresult* result, int row) {
    SqlRow values;
    const int columns = PQnfields(result);
    values.reserve(static_cast<std::size_t>(std::max(columns, 0)));
    for (int c = 0; c < columns; ++c) {
        auto value = ValueOf(result, row, c);
        if (!value.ok()) {
            return value.error();
        }
        values.push_back(std::move(*value));
    }
    return values;
}

// Whether a statement failed for a while only: a lock another session holds past the lock
// timeout (a bench stopped inside its transaction, until the server ends that session), a
// statement past its timeout, a conflict with another writer.
bool TriedAgainLater(const PGresult* result) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (state == nullptr) {
        return false;
    }
    const std::string_view code(state);
    return code == "55P03" || code == "57014" || code == "40001" || code == "40P01";
}

} // namespace

struct PostgresConnection::Handle {
    PGconn* conn = nullptr;
    std::vector<std::string> keywords; // the connection's settings, for connecting again
    std::vector<std::string> values;
    ServerSession session;
    std::chrono::milliseconds connectTimeout{10000};
    std::string shown;
    bool lost = false;

    ~Handle() { PQfinish(conn); }
    std::string Reason() const { return conn != nullptr ? OneLine(PQerrorMessage(conn)) : "not connected"; }
    bool Broken() const { return lost || conn == nullptr || PQstatus(conn) != CONNECTION_OK; }
    // Gives up the connection: a reply that is half read cannot be trusted any more.
    void Drop() {
        PQfinish(conn);
        conn = nullptr;
        lost = true;
    }

    enum class Waited { kReady, kTimedOut, kStopped };
    // Waits for the socket until it is ready, the deadline passes, or (once a reply is late)
    // the stop request comes.
    Waited Wait(bool forWriting, SteadyClock::time_point started, SteadyClock::time_point deadline) const {
        for (;;) {
            const auto now = SteadyClock::now();
            if (now >= deadline) {
                return Waited::kTimedOut;
            }
            if (session.stop && now - started >= kStopGrace && session.stop()) {
                return Waited::kStopped;
            }
            const auto slice = std::min<std::chrono::milliseconds>(
                kWaitSlice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                std::chrono::milliseconds(1));
            const int socket = PQsocket(conn);
            if (socket < 0) {
                return Waited::kReady; // no socket: the next libpq call says why
            }
            if (platform::WaitForSocket(socket, forWriting, slice) != platform::SocketWait::kTimedOut) {
                return Waited::kReady;
            }
        }
    }

    Error NotAnswered(Waited waited, std::chrono::milliseconds timeout) {
        Drop();
        return Fail(shown + (waited == Waited::kStopped
                                 ? ": stopped while waiting for the server"
                                 : ": the server did not answer within " + Seconds(timeout) +
                                       "; the connection is dropped"));
    }

    Status Connect() {
        std::vector<const char*> keys;
        std::vector<const char*> settings;
        for (std::size_t i = 0; i < keywords.size(); ++i) {
            keys.push_back(keywords[i].c_str());
            settings.push_back(values[i].c_str());
        }
        keys.push_back(nullptr);
        settings.push_back(nullptr);
        PQfinish(conn);
        conn = PQconnectStartParams(keys.data(), settings.data(), 0);
        if (conn == nullptr) {
            return Fail(shown + ": out of memory");
        }
        const auto started = SteadyClock::now();
        const auto deadline = started + connectTimeout;
        PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
        while (PQstatus(conn) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
               polling != PGRES_POLLING_FAILED) {
            if (const Waited waited = Wait(polling == PGRES_POLLING_WRITING, started, deadline);
                waited != Waited::kReady) {
                return NotAnswered(waited, connectTimeout);
            }
            polling = PQconnectPoll(conn);
        }
        if (polling != PGRES_POLLING_OK || PQstatus(conn) != CONNECTION_OK) {
            Error failed = Fail(shown + ": " + Reason());
            Drop();
            return failed;
        }
        PQsetnonblocking(conn, 1);
        // The records' warnings (an existing table, say) are no news for the operator.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        const std::string timeouts =
            "SET statement_timeout = " + std::to_string(session.statementTimeout.count()) +
            "; SET lock_timeout = " + std::to_string(session.lockTimeout.count()) +
            "; SET idle_in_transaction_session_timeout = " +
            std::to_string(session.idleInTransactionTimeout.count());
        if (PQsendQuery(conn, timeouts.c_str()) == 0) {
            Error failed = Fail(shown + ": " + Reason());
            Drop();
            return failed;
        }
        if (Status set = Collect([](const PGresult*) -> Status { return {}; }); !set.ok()) {
            Drop();
            return set;
        }
        lost = false;
        return {};
    }

    // Sends a statement; singleRow: its rows come one result each.
    Status Send(std::string_view sql, const std::vector<SqlValue>& parameters, bool singleRow) {
        if (Broken()) {
            return Fail(shown + ": the connection to the server was lost");
        }
        std::vector<std::string> texts(parameters.size());
        std::vector<const char*> params(parameters.size(), nullptr);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (const auto* number = std::get_if<std::int64_t>(&parameters[i])) {
                texts[i] = std::to_string(*number);
                params[i] = texts[i].c_str();
            } else if (const auto* text = std::get_if<std::string>(&parameters[i])) {
                params[i] = text->c_str();
            }
        }
        const std::string statement(sql);
        if (PQsendQueryParams(conn, statement.c_str(), static_cast<int>(params.size()), nullptr,
                              params.data(), nullptr, nullptr, 0) == 0) {
            Error failed = Fail(shown + ": " + Reason());
            lost = PQstatus(conn) != CONNECTION_OK;
            return failed;
        }
        if (singleRow) {
            PQsetSingleRowMode(conn);
        }
        return {};
    }

    // Reads every result of the statement sent last, handing each good one to take (none
    // after take failed); the first failure. No byte from the server for the reply timeout,
    // or a stop request once the reply is late, drops the connection.
    Status Collect(const std::function<Status(const PGresult*)>& take) {
        const auto started = SteadyClock::now();
        auto deadline = started + session.replyTimeout;
        for (;;) { // the statement out first
            const int flushed = PQflush(conn);
            if (flushed == 0) {
                break;
            }
            if (flushed < 0) {
                lost = true;
                return Fail(shown + ": " + Reason());
            }
            if (const Waited waited = Wait(true, started, deadline); waited != Waited::kReady) {
                return NotAnswered(waited, session.replyTimeout);
            }
            if (PQconsumeInput(conn) == 0) {
                lost = true;
                return Fail(shown + ": " + Reason());
            }
        }
        Status failure;
        bool again = false;
        for (;;) {
            while (PQisBusy(conn) != 0) {
                if (const Waited waited = Wait(false, started, deadline); waited != Waited::kReady) {
                    return NotAnswered(waited, session.replyTimeout);
                }
                if (PQconsumeInput(conn) == 0) {
                    Error failed = Fail(shown + ": " + Reason());
                    Drop();
                    return failed;
                }
                deadline = SteadyClock::now() + session.replyTimeout; // it answers: more time
            }
            const PgResult result(PQgetResult(conn));
            if (!result) {
                break;
            }
            const ExecStatusType status = PQresultStatus(result.get());
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE) {
                if (failure.ok()) {
                    failure = take(result.get());
                }
                continue;
            }
            if (failure.ok() && TriedAgainLater(result.get())) {
                again = true;
            }
            if (failure.ok()) {
                const char* message = PQresultErrorMessage(result.get());
                failure = Fail(shown + ": " +
                               (message != nullptr && *message != '\0' ? OneLine(message) : Reason()));
            }
            if (status != PGRES_FATAL_ERROR && status != PGRES_NONFATAL_ERROR) {
                Drop(); // COPY or a reply libpq could not read: nothing more of it is read
                return failure;
            }
        }
        if (again) {
            Drop(); // the session is given up and made again, its transaction rolled back
        } else if (PQstatus(conn) != CONNECTION_OK) {
            lost = true;
        }
        return failure;
    }

    Status Rows(std::string_view sql, const PGresult* result, const std::function<Status(SqlRow&&)>& take) {
        for (int r = 0; r < PQntuples(result); ++r) {
            auto row = RowOf(result, r);
            if (!row.ok()) {
                return Fail(shown + ": the reply to " + StatementShown(sql) + ": " + row.error().message);
            }
            if (Status taken = take(std::move(*row)); !taken.ok()) {
                return taken;
            }
        }
        return {};
    }
};

PostgresConnection::PostgresConnection(std::string shown, std::unique_ptr<Handle> handle)
    : shown_(std::move(shown)), handle_(std::move(handle)) {}

// Defined here because destroying handle_ needs the complete Handle type.
PostgresConnection::~PostgresConnection() = default;

Result<std::unique_ptr<PostgresConnection>> PostgresConnection::Open(const std::string& uri,
                                                                     const ServerSession& session) {
    const std::string shown = ShownLocation(uri);
    char* error = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(WithLowerScheme(uri).c_str(), &error);
    if (parsed == nullptr) {
        // libpq's reason quotes the URI, which may hold a password: shown only when none is in it.
        const std::string reason = error != nullptr ? OneLine(error) : "out of memory";
        PQfreemem(error);
        return Fail(shown + ": not a connection URI" + (shown == uri ? " (" + reason + ")" : std::string()));
    }
    auto handle = std::make_unique<Handle>();
    for (const PQconninfoOption* option = parsed; option->keyword != nullptr; ++option) {
        if (option->val != nullptr) {
            handle->keywords.emplace_back(option->keyword);
            handle->values.emplace_back(option->val);
        }
    }
    PQconninfoFree(parsed);
    auto find = [&](const std::string& keyword) -> std::string* {
        for (std::size_t i = 0; i < handle->keywords.size(); ++i) {
            if (handle->keywords[i] == keyword) {
                return &handle->values[i];
            }
        }
        return nullptr;
    };
    auto set = [&](const std::string& keyword, const std::string& value, bool keepGiven) {
        if (std::string* given = find(keyword)) {
            if (!keepGiven) {
                *given = value;
            }
            return;
        }
        handle->keywords.push_back(keyword);
        handle->values.push_back(value);
    };
    if (const std::string* password = find("password"); password != nullptr && !password->empty()) {
        return Fail(shown + PasswordAdvice());
    }
    // connect_timeout: at least 1 s (0, or none, would wait for ever), covering the whole
    // connection; the URI's own when it gives one.
    int seconds = 0;
    if (const std::string* given = find("connect_timeout")) {
        const auto [end, failed] = std::from_chars(given->data(), given->data() + given->size(), seconds);
        if (failed != std::errc() || end != given->data() + given->size()) {
            seconds = 0;
        }
    }
    if (seconds < 1) {
        seconds = static_cast<int>(session.connectTimeout.count());
        set("connect_timeout", std::to_string(seconds), false);
    }
    handle->connectTimeout = std::chrono::seconds(seconds);
    set("application_name", "haldrix-cli", true);
    set("keepalives", "1", false);
    set("keepalives_idle", kKeepaliveIdle, true);
    set("keepalives_interval", kKeepaliveInterval, true);
    set("keepalives_count", kKeepaliveCount, true);
    if (const std::string* given = find("tcp_user_timeout"); given == nullptr || *given == "0") {
        set("tcp_user_timeout", kTcpUserTimeout, false);
    }
    handle->session = session;
    handle->shown = shown;
    if (Status connected = handle->Connect(); !connected.ok()) {
        return connected.error();
    }
    return std::unique_ptr<PostgresConnection>(new PostgresConnection(shown, std::move(handle)));
}

Result<std::vector<SqlRow>> PostgresConnection::Run(std::string_view sql,
                                                    const std::vector<SqlValue>& parameters) {
    if (Status sent = handle_->Send(sql, parameters, false); !sent.ok()) {
        return sent.error();
    }
    std::vector<SqlRow> rows;
    const Status done = handle_->Collect([&](const PGresult* result) {
        return handle_->Rows(sql, result, [&](SqlRow&& row) -> Status {
            rows.push_back(std::move(row));
            return {};
        });
    });
    if (!done.ok()) {
        return done.error();
    }
    return rows;
}

Status PostgresConnection::Each(std::string_view sql, const std::vector<SqlValue>& parameters,
                                const std::vector<Column>& columns,
                                const std::function<Status(const SqlRow&)>& row) {
    // A long read has no statement timeout: its rows must keep coming (the reply timeout).
    if (const auto lifted = Run("SET statement_timeout = 0"); !lifted.ok()) {
        return lifted.error();
    }
    Status done = handle_->Send(sql, parameters, true);
    if (done.ok()) {
        std::size_t index = 0;
        done = handle_->Collect([&](const PGresult* result) {
            return handle_->Rows(sql, result, [&](SqlRow&& taken) -> Status {
                if (Status checked = CheckReplyRow(shown_, sql, taken, index++, columns); !checked.ok()) {
                    return checked;
                }
                return row(taken);
            });
        });
    }
    if (!handle_->Broken()) {
        const auto restored =
            Run("SET statement_timeout = " + std::to_string(handle_->session.statementTimeout.count()));
        if (done.ok() && !restored.ok()) {
            return restored.error();
        }
    }
    return done;
}

Status PostgresConnection::Reach() {
    if (!handle_->Broken()) {
        const auto answer = Query("SELECT 1", {}, {{Column::Integer(1, 1)}, ReplyShape::Rows::kOne});
        if (answer.ok() || !handle_->Broken()) {
            return answer.ok() ? Status{} : Status(answer.error());
        }
    }
    return handle_->Connect(); // the server was away, or went away: connect again
}

bool PostgresConnection::Lost() const {
    return handle_->Broken();
}

Status PostgresConnection::BeginWrite() {
    if (handle_->Broken()) {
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
    if (!handle_->Broken() && PQtransactionStatus(handle_->conn) != PQTRANS_IDLE) {
        const auto ignored = Run("ROLLBACK");
    }
}

Result<std::unique_ptr<SqlConnection>> OpenServerConnection(const std::string& uri,
                                                            const std::function<bool()>& stop) {
    if (ShownLocation(uri) != uri) {
        return Fail(ShownLocation(uri) + PasswordAdvice());
    }
    if (const Status opened = OpenLibpq(); !opened.ok()) {
        return Fail(ShownLocation(uri) + ": " + opened.error().message);
    }
    ServerSession session;
    session.stop = stop;
    auto connection = PostgresConnection::Open(uri, session);
    if (!connection.ok()) {
        return connection.error();
    }
    return std::unique_ptr<SqlConnection>(std::move(*connection));
}

} // namespace haldrix::records

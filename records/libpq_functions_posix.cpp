// libpq opened at run time: the table of its functions the server connection calls, and a
// definition of each of them that calls through the table (see libpq_functions.h).
#include "platform/dynamic_library.h"
#include "records/libpq_functions.h"

#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <string>

// Each function: its result, name, parameters and the call's arguments. The compiler checks
// every line against <libpq-fe.h>'s declaration.
#define HALDRIX_LIBPQ_FUNCTIONS(X)                                                                           \
    X(PGconn*, PQconnectdbParams,                                                                            \
      (const char* const* keywords, const char* const* values, int expand_dbname),                           \
      (keywords, values, expand_dbname))                                                                     \
    X(void, PQfinish, (PGconn * conn), (conn))                                                               \
    X(void, PQreset, (PGconn * conn), (conn))                                                                \
    X(ConnStatusType, PQstatus, (const PGconn* conn), (conn))                                                \
    X(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn))                            \
    X(char*, PQerrorMessage, (const PGconn* conn), (conn))                                                   \
    X(PQnoticeProcessor, PQsetNoticeProcessor, (PGconn * conn, PQnoticeProcessor proc, void* arg),           \
      (conn, proc, arg))                                                                                     \
    X(PGresult*, PQexec, (PGconn * conn, const char* query), (conn, query))                                  \
    X(PGresult*, PQexecParams,                                                                               \
      (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,                               \
       const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat),  \
      (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))           \
    X(ExecStatusType, PQresultStatus, (const PGresult* res), (res))                                          \
    X(char*, PQresultErrorMessage, (const PGresult* res), (res))                                             \
    X(int, PQntuples, (const PGresult* res), (res))                                                          \
    X(int, PQnfields, (const PGresult* res), (res))                                                          \
    X(Oid, PQftype, (const PGresult* res, int field_num), (res, field_num))                                  \
    X(char*, PQgetvalue, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))       \
    X(int, PQgetlength, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))        \
    X(int, PQgetisnull, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))        \
    X(void, PQclear, (PGresult * res), (res))                                                                \
    X(int, PQlibVersion, (void), ())                                                                         \
    X(PGconn*, PQconnectStartParams,                                                                         \
      (const char* const* keywords, const char* const* values, int expand_dbname),                           \
      (keywords, values, expand_dbname))                                                                     \
    X(PostgresPollingStatusType, PQconnectPoll, (PGconn * conn), (conn))                                     \
    X(PQconninfoOption*, PQconninfoParse, (const char* conninfo, char** errmsg), (conninfo, errmsg))         \
    X(void, PQconninfoFree, (PQconninfoOption * connOptions), (connOptions))                                 \
    X(void, PQfreemem, (void* ptr), (ptr))                                                                   \
    X(int, PQsocket, (const PGconn* conn), (conn))                                                           \
    X(int, PQsetnonblocking, (PGconn * conn, int arg), (conn, arg))                                          \
    X(int, PQflush, (PGconn * conn), (conn))                                                                 \
    X(int, PQconsumeInput, (PGconn * conn), (conn))                                                          \
    X(int, PQisBusy, (PGconn * conn), (conn))                                                                \
    X(int, PQsendQuery, (PGconn * conn, const char* query), (conn, query))                                   \
    X(int, PQsendQueryParams,                                                                                \
      (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,                               \
       const char* const* paramValues, const int* paramLengths, const int* paramFormats, int resultFormat),  \
      (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))           \
    X(int, PQsetSingleRowMode, (PGconn * conn), (conn))                                                      \
    X(PGresult*, PQgetResult, (PGconn * conn), (conn))                                                       \
    X(int, PQfformat, (const PGresult* res, int field_num), (res, field_num))                                \
    X(char*, PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))

namespace haldrix::records {
namespace {

// Loads libpq at run time and stands in for it at link time. One macro list drives three
// expansions: it declares a table of function pointers, fills that table from the opened library,
// and defines global functions of the same names that call through it. Opened() holds the single
// result of opening, success or failure, and both OpenLibpq() and the forwarding functions read it
// there. A caller asks OpenLibpq() first, because it can report a failure as a Status, while a
// forwarded call that finds no library ends the process.
constexpr const char* kLibpqFile = "libpq.so.5";
// In libpq's numbering the major version counts ten thousands from version 10 on: 10 * 10000 =
// 100000. A library that reports 99999 is refused, one that reports 100000 passes.
constexpr int kOldestClient = 100000; // libpq 10

// One pointer per line of the list, each named after its function, so a call through the table
// reads like the libpq call itself. The pointers start null, which is how Open() notices a name it
// could not resolve.
struct LibpqFunctions {
// The type comes from the header's own declaration, so a pointer cannot differ from the function
// it stands for. The leading :: matters: it names the global function, not the member of the same
// name being declared here.
#define HALDRIX_MEMBER(result, name, parameters, arguments) decltype(&::name) name = nullptr;
    HALDRIX_LIBPQ_FUNCTIONS(HALDRIX_MEMBER)
#undef HALDRIX_MEMBER
};

// The library and the pointers into it are kept together, since the pointers are of use only while
// the library is loaded.
struct OpenedLibpq {
    platform::DynamicLibrary library; // stays loaded for the life of the process
    LibpqFunctions functions;
};

// Loads the library, fills the table, then checks the version, in that order, because each step
// uses what the one before it made. The first step that fails returns its reason, and no
// half-filled table leaves this function.
Result<OpenedLibpq> Open() {
    auto library = platform::DynamicLibrary::OpenFromSystemPath(kLibpqFile);
    if (!library.ok()) {
        return Fail(std::string("the PostgreSQL client library ") + kLibpqFile +
                    " cannot be loaded (install libpq5): " + library.error().message);
    }
    // The library moves in first and the table starts all null; the lookups below go through
    // opened.library and write into opened.functions.
    OpenedLibpq opened{std::move(library).value(), {}};
    std::string missing;
// Looks up one function by its name as text (#name) and gives the address its declared type. A
// missing name is added to the list instead of ending the search, so one message tells them all:
// without PQflush and PQisBusy the list reads "PQflush, PQisBusy".
#define HALDRIX_RESOLVE(result, name, parameters, arguments)                                                 \
    opened.functions.name = reinterpret_cast<decltype(&::name)>(opened.library.Symbol(#name));               \
    if (opened.functions.name == nullptr) {                                                                  \
        missing += (missing.empty() ? "" : ", ") + std::string(#name);                                       \
    }
    HALDRIX_LIBPQ_FUNCTIONS(HALDRIX_RESOLVE)
#undef HALDRIX_RESOLVE
    if (!missing.empty()) {
        return Fail(std::string("the PostgreSQL client library ") + kLibpqFile + " lacks " + missing);
    }
    // Called through the local table, after the check for missing names has shown that the pointer
    // is set. The global PQlibVersion() must not be used here: it goes through Functions() to
    // Opened(), whose static is still being initialised by this very call.
    const int version = opened.functions.PQlibVersion();
    if (version < kOldestClient) {
        return Fail(std::string("the PostgreSQL client library ") + kLibpqFile + " is version " +
                    std::to_string(version) + "; 10 or later is needed");
    }
    return opened;
}

// The one opened library of the process: opening it is what the process does once.
const Result<OpenedLibpq>& Opened() {
    // A static local is initialised once, even when several threads arrive together: the others
    // wait for the first. A failure is kept just like a success, so installing the library while
    // the program runs changes nothing until the next start.
    static const Result<OpenedLibpq> opened = Open();
    return opened;
}

// Each forwarded libpq call passes here for its pointer. When nobody has opened the library yet,
// this call opens it, so the process ends only if that opening fails.
const LibpqFunctions& Functions() {
    const Result<OpenedLibpq>& opened = Opened();
    if (!opened.ok()) {
        // Only a caller that skipped OpenLibpq() comes here: a fault of this program.
        std::fprintf(stderr, "haldrix: libpq called before it was opened: %s\n",
                     opened.error().message.c_str());
        // The forwarded functions have libpq's signatures, with no common way to report that the
        // library is absent, so there is nothing to return to the caller.
        std::abort();
    }
    return opened->functions;
}

} // namespace

Status OpenLibpq() {
    const Result<OpenedLibpq>& opened = Opened();
    if (!opened.ok()) {
        return opened.error();
    }
    return {};
}

} // namespace haldrix::records

// libpq's functions as <libpq-fe.h> declares them, each a call through the opened library.
#define HALDRIX_FORWARD(result, name, parameters, arguments)                                                 \
    extern "C" result name parameters {                                                                      \
        return haldrix::records::Functions().name arguments;                                                 \
    }
// Expanded outside the namespace, so that the definitions are the global C functions the header
// declares. PQfinish, for example, becomes a function whose body is "return
// haldrix::records::Functions().PQfinish(conn);", which C++ allows for a void result too.
HALDRIX_LIBPQ_FUNCTIONS(HALDRIX_FORWARD)
#undef HALDRIX_FORWARD

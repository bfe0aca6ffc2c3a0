// The records on a database server: a connection URI ("postgresql://user@host:port/db")
// opened by the server engine this build has (PostgreSQL through libpq; none on a build
// without it, which refuses such a URI with the reason).
#pragma once

#include "records/sql_connection.h"

#include <functional>
#include <memory>
#include <string>

namespace haldrix::records {

// True for "postgresql://..." and "postgres://...", the scheme in any case.
bool IsServerLocation(const std::string& location);

// True for a libpq connection string of keywords ("host=dbhost dbname=line3"), which --db
// does not take (and which is no file path either).
bool IsKeywordConnectionString(const std::string& location);

// The URI as messages show it: a password in it, if any, replaced by "***" (a query key
// that reads "password" once percent-decoded counts as one).
std::string ShownLocation(const std::string& uri);

// Connects to the server at uri. The password comes from the password file (~/.pgpass;
// %APPDATA%\postgresql\pgpass.conf on Windows) or PGPASSWORD; a URI
// that holds one is refused (it would show in the process list). A failure names the
// server (without a password) and the reason. stop, when given, ends a wait for a server
// that is late to answer (Ctrl+C).
Result<std::unique_ptr<SqlConnection>> OpenServerConnection(const std::string& uri,
                                                            const std::function<bool()>& stop = {});

} // namespace haldrix::records

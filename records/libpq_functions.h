// The PostgreSQL client library (libpq), opened when a server is first named.
//
// On Linux haldrix-cli is not linked with libpq: the library, and the TLS, Kerberos and LDAP
// libraries behind it, load only when a postgresql:// database is opened. The server
// connection (postgres_connection.cpp) calls OpenLibpq() before its first PQ* call and then
// calls libpq's functions as declared by <libpq-fe.h>; libpq_functions_posix.cpp defines each
// of them as a call through the opened library's table (a PQ* function used there for the
// first time needs its line in that table: the link fails without it). The Windows builds
// link libpq statically, and their OpenLibpq() has nothing to open.
#pragma once

#include "platform/result.h"

namespace haldrix::records {

// Opens the system's libpq.so.5 once per process (the system's library folders only, never
// the current folder) and checks it: every function the table names, and a client version
// of 10 or later. A failure names the library and the reason; later calls repeat it.
Status OpenLibpq();

} // namespace haldrix::records

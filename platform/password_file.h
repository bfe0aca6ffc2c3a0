// Where the PostgreSQL client library reads the passwords of this user's servers, as the
// advice to put a password there names it: ~/.pgpass on POSIX,
// %APPDATA%\postgresql\pgpass.conf on Windows.
#pragma once

#include <string_view>

namespace haldrix::platform {

std::string_view PasswordFileName();

} // namespace haldrix::platform

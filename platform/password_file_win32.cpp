// The PostgreSQL password file on Windows, where libpq reads it from the roaming profile.
#include "platform/password_file.h"

namespace haldrix::platform {

std::string_view PasswordFileName() {
    return "%APPDATA%\\postgresql\\pgpass.conf";
}

} // namespace haldrix::platform

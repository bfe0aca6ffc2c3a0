// The PostgreSQL password file on POSIX.
#include "platform/password_file.h"

namespace haldrix::platform {

std::string_view PasswordFileName() {
    return "~/.pgpass";
}

} // namespace haldrix::platform

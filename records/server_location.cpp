// Telling a server URI from a file path, and showing one without its password.
#include "records/server_connection.h"

#include <regex>

namespace haldrix::records {

bool IsServerLocation(const std::string& location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string ShownLocation(const std::string& uri) {
    // user:password@ in the authority, and password=... among the query's parameters.
    static const std::regex inAuthority(R"(^([a-z]+://[^/?@:]*):[^/?@]*@)");
    static const std::regex inQuery(R"(([?&]password=)[^&]*)");
    std::string shown = std::regex_replace(uri, inAuthority, "$1:***@");
    return std::regex_replace(shown, inQuery, "$1***");
}

} // namespace haldrix::records

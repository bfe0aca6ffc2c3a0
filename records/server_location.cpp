// Telling a server URI from a file path, and showing one without its password.
#include "platform/ascii_digits.h"
#include "records/server_connection.h"

#include <regex>

namespace haldrix::records {
namespace {

// Only ASCII letters change, whatever the locale; all other bytes, UTF-8 ones included, pass
// through as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text is lowered, so prefix must be given in lower case or it never matches.
bool StartsWithIgnoringCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Decoded takes a negative value to mean that c is no hexadecimal digit.
int HexDigit(char c) {
    return platform::DigitValue(c);
}

// A URI's query key as libpq reads it: percent-decoded.
std::string Decoded(std::string_view key) {
    std::string decoded;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // A '%' without two hexadecimal digits after it stays as it is. "%70" gives 7 * 16 + 0 =
        // 112, 'p', so "%70assword" reads "password".
        if (key[i] == '%' && i + 2 < key.size() && HexDigit(key[i + 1]) >= 0 && HexDigit(key[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(HexDigit(key[i + 1]) * 16 + HexDigit(key[i + 2])));
            i += 2;
        } else {
            decoded.push_back(key[i]);
        }
    }
    return decoded;
}

} // namespace

bool IsServerLocation(const std::string& location) {
    return StartsWithIgnoringCase(location, "postgresql://") ||
           StartsWithIgnoringCase(location, "postgres://");
}

// A server URI does not match: the ':' after its scheme ends the run of letters before any '=' in
// its query is reached.
bool IsKeywordConnectionString(const std::string& location) {
    static const std::regex keyword(R"(^\s*[A-Za-z_]+\s*=)");
    return std::regex_search(location, keyword);
}

std::string ShownLocation(const std::string& uri) {
    // user:password@ in the authority.
    static const std::regex inAuthority(R"(^([A-Za-z]+://[^/?@:]*):[^/?@]*@)");
    std::string shown = std::regex_replace(uri, inAuthority, "$1:***@");
    // password=... among the query's parameters, its key percent-encoded or not.
    const auto query = shown.find('?');
    if (query == std::string::npos) {
        return shown;
    }
    std::string result = shown.substr(0, query + 1);
    std::size_t at = query + 1;
    // The last parameter ends at shown.size(), which sets at one past it and ends the loop; an
    // empty one after a final '&' is still visited.
    while (at <= shown.size()) {
        const std::size_t end = std::min(shown.find('&', at), shown.size());
        const std::string_view parameter(shown.data() + at, end - at);
        const std::size_t equals = parameter.find('=');
        // The key is compared decoded but copied as written, so "%70assword=x" shows as
        // "%70assword=***".
        if (equals != std::string_view::npos && Decoded(parameter.substr(0, equals)) == "password") {
            result.append(parameter.substr(0, equals + 1));
            result += "***";
        } else {
            result.append(parameter);
        }
        if (end < shown.size()) {
            result.push_back('&');
        }
        at = end + 1;
    }
    return result;
}

} // namespace haldrix::records

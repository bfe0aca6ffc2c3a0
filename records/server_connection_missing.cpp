// The server engine of a build without libpq: a server URI is refused with the reason.
#include "records/server_connection.h"

namespace haldrix::records {

Result<std::unique_ptr<SqlConnection>> OpenServerConnection(const std::string& uri,
                                                            const std::function<bool()>& /*stop*/) {
    return Fail(ShownLocation(uri) + ": records on a database server are not supported by this build; "
                                     "use a database file");
}

} // namespace haldrix::records

// libpq linked into the program (the Windows builds): nothing to open at run time.
#include "records/libpq_functions.h"

namespace haldrix::records {

Status OpenLibpq() {
    return {};
}

} // namespace haldrix::records

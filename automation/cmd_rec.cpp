// The job record's reset.
#include "automation/cmd_rec.h"

namespace haldrix {

void ClearCmdRec(TCmdRec& rec) {
    rec = TCmdRec{};
}

} // namespace haldrix

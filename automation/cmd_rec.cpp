// The process's job record and its reset.
#include "automation/cmd_rec.h"

namespace haldrix {

TCmdRec CmdRec;

void ClearCmdRec(TCmdRec& rec) {
    rec = TCmdRec{};
}

} // namespace haldrix

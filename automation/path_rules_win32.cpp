// Windows: the command line is upper-cased; a folder ends at the last backslash or colon.
#include "automation/path_rules.h"

namespace haldrix {

constinit const PathRules kSystemPathRules = kWindowsPathRules;

} // namespace haldrix

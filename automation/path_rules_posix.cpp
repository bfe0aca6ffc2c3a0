// POSIX: paths keep their case; a folder ends at the last slash.
#include "automation/path_rules.h"

namespace haldrix {

constinit const PathRules kSystemPathRules = kPosixPathRules;

} // namespace haldrix

// Wine on POSIX: a POSIX program never runs under Wine.
#include "platform/wine.h"

namespace haldrix::platform {

bool RunningUnderWine() {
    return false;
}

} // namespace haldrix::platform

// ForceForeground on POSIX: the window toolkit raises and activates windows itself.
#include "platform/foreground.h"

namespace haldrix::platform {

bool ForceForeground(NativeWindow /*window*/) {
    return false;
}

} // namespace haldrix::platform

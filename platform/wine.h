// Whether the Windows program runs under Wine rather than on Windows itself.
#pragma once

namespace haldrix::platform {

// True when Wine's ntdll.dll exports wine_get_version; false on Windows and on POSIX.
bool RunningUnderWine();

} // namespace haldrix::platform

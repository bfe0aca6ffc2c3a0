// Loading a firmware file named on the command line into the code buffer, for the commands
// that compare the flash with it: the name must end in .hex (Intel HEX) or .bin (raw image)
// in any case, an empty file is refused, and a file that does not load is never used.
#pragma once

#include <string>

namespace haldrix::cli {

// ExitSuccess with CodeBuffer holding the image, else the exit status after the reason was
// printed on standard error.
int LoadFirmwareFile(const std::string& path);

} // namespace haldrix::cli

// SHA-256 for haldrix-cli's sources: the hash lives in checksums/ (the window names the
// programmer library by it too); this header keeps the cli's include and names.
#pragma once

#include "checksums/sha256.h"

namespace haldrix::cli {
using haldrix::Sha256;
using haldrix::Sha256Digest;
using haldrix::Sha256Hex;
} // namespace haldrix::cli

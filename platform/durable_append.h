// Appending a record to a file so that it survives a power loss once the call returns.
//
// AppendDurably opens path for appending (creating it; by the link rule of platform/link_rule.h,
// and only a regular file), writes header first when the file
// is empty, then text, flushes the system's buffers to the disk (fsync, FlushFileBuffers)
// and closes the file. A failure gives the system's reason; what was written before stays.
#pragma once

#include "platform/atomic_file.h"

#include <string>
#include <string_view>

namespace haldrix::platform {

Status AppendDurably(const std::string& path, std::string_view header, std::string_view text);

// Appends text by the same rules but without flushing it to the disk: for a diagnostic log
// that gets many short lines (the simulator's call log).
Status AppendQuickly(const std::string& path, std::string_view text);

} // namespace haldrix::platform

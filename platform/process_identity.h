// Who is running: this host's name, and a process as it can be recognised later.
//
// A process is named by its id and a tag taken from its start time, so that an id the
// system has handed to another process since does not pass for the old one. Production
// runs keep both in their records; a later run asks IsRunning to tell a run that still
// goes on from one that was killed.
#pragma once

#include <cstdint>
#include <string>

namespace haldrix::platform {

struct ProcessIdentity {
    std::int64_t id = 0;
    std::uint64_t startTag = 0; // 0 when the start time cannot be read
};

// This process.
ProcessIdentity ThisProcess();

// Whether that process (the same id and start tag) still runs on this host.
bool IsRunning(const ProcessIdentity& process);

// The host name ("bench-3"), or "localhost" when the system does not tell.
std::string HostName();

} // namespace haldrix::platform

// Process identity on Windows: the id, and the creation time from GetProcessTimes.
#include "platform/process_identity.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace haldrix::platform {
namespace {

// Reads a process's creation time as one 64-bit number, 0 when it cannot be read. ThisProcess
// stores that number beside the id, and IsRunning opens the id again and compares the two.
std::uint64_t CreationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return 0;
    }
    return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

} // namespace

ProcessIdentity ThisProcess() {
    return {static_cast<std::int64_t>(GetCurrentProcessId()), CreationTime(GetCurrentProcess())};
}

bool IsRunning(const ProcessIdentity& process) {
    if (process.id <= 0) {
        return false;
    }
    HANDLE handle =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(process.id));
    if (handle == nullptr) {
        return GetLastError() == ERROR_ACCESS_DENIED; // there, but another user's
    }
    // A process handle is signalled once the process has ended, so a wait of zero that times out
    // means it still runs. Opening the id is not proof enough, as an ended process stays openable
    // while handles to it exist. With a startTag of 0 the id alone decides.
    const bool running = WaitForSingleObject(handle, 0) == WAIT_TIMEOUT &&
                         (process.startTag == 0 || CreationTime(handle) == process.startTag);
    CloseHandle(handle);
    return running;
}

std::string HostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size) || size == 0) {
        return "localhost";
    }
    // On success size holds the length without the final null.
    return std::string(name, size);
}

} // namespace haldrix::platform

// AppendDurably on Windows: the whole file locked, GetFileSizeEx for the header, the text
// written at the end, FlushFileBuffers; a failed write is cut off again (SetEndOfFile).
#include "platform/durable_append.h"

#include <string>
#include <windows.h>

namespace haldrix::platform {
namespace {

std::string LastErrorText() {
    const DWORD code = GetLastError();
    char text[512] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        code, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

bool WriteAll(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        const DWORD chunk = text.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(text.size());
        if (!WriteFile(file, text.data(), chunk, &written, nullptr)) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

} // namespace

Status AppendDurably(const std::string& path, std::string_view header, std::string_view text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return Fail(LastErrorText());
    }
    // One writer at a time, so that the size read below is where this text starts.
    OVERLAPPED whole{};
    bool ok = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    LARGE_INTEGER size{};
    ok = ok && GetFileSizeEx(file, &size) != 0 && SetFilePointerEx(file, size, nullptr, FILE_BEGIN) != 0;
    if (ok) {
        std::string record = size.QuadPart == 0 ? std::string(header) : std::string();
        record.append(text);
        ok = WriteAll(file, record) && FlushFileBuffers(file) != 0;
        if (!ok) {
            const DWORD writeError = GetLastError();
            // Never leave half a record behind (a full disk takes part of a write).
            if (SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file)) {
                FlushFileBuffers(file);
            }
            SetLastError(writeError);
        }
    }
    Status result;
    if (!ok) {
        result = Fail(LastErrorText());
    }
    CloseHandle(file);
    return result;
}

Status AppendQuickly(const std::string& path, std::string_view text) {
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return Fail(LastErrorText());
    }
    Status result;
    if (!WriteAll(file, text)) {
        result = Fail(LastErrorText());
    }
    CloseHandle(file);
    return result;
}

} // namespace haldrix::platform

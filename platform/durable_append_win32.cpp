// AppendDurably on Windows: FILE_APPEND_DATA, GetFileSizeEx for the header, FlushFileBuffers.
#include "platform/durable_append.h"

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
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return Fail(LastErrorText());
    }
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != 0;
    if (ok && size.QuadPart == 0) {
        ok = WriteAll(file, header);
    }
    ok = ok && WriteAll(file, text) && FlushFileBuffers(file) != 0;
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

// Waiting for input on Windows: a console's key presses, a pipe's bytes; a file is ready.
#include "platform/input_wait.h"

#include <io.h>
#include <windows.h>

namespace haldrix::platform {
namespace {

constexpr std::chrono::milliseconds kPipePoll{20};

// Whether the console's input holds a key press; the events that are none (focus, mouse,
// window size) are taken off, so that a read never waits behind them.
bool KeyWaiting(HANDLE console) {
    for (;;) {
        INPUT_RECORD record{};
        DWORD count = 0;
        if (!PeekConsoleInputW(console, &record, 1, &count) || count == 0) {
            return false;
        }
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            return true;
        }
        ReadConsoleInputW(console, &record, 1, &count);
    }
}

} // namespace

void ReadUnbuffered(std::FILE* stream) {
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

bool WaitForInput(std::FILE* stream, std::chrono::milliseconds timeout) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (handle == INVALID_HANDLE_VALUE) {
        return true; // the read says what is wrong
    }
    switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR: {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (KeyWaiting(handle)) {
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 ||
                WaitForSingleObject(handle, static_cast<DWORD>(left.count())) != WAIT_OBJECT_0) {
                return KeyWaiting(handle);
            }
        }
    }
    case FILE_TYPE_PIPE: {
        // A pipe cannot be waited on: its bytes are looked at a few times within timeout.
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0) {
                return true; // bytes, or a pipe whose writer is gone
            }
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            Sleep(static_cast<DWORD>(kPipePoll.count()));
        }
    }
    default:
        return true;
    }
}

} // namespace haldrix::platform

// haldrix-window-probe: waits for a visible top-level window with an exact title, for the
// end-to-end runs under Wine, where the X server sees only Wine's virtual desktop.
//
//   haldrix-window-probe <title> <timeout-ms> [program [arguments...]]
//
// With a program it first starts that program (without waiting for it) and measures from
// its start. Prints the milliseconds until the window was visible and exits 0, or exits 1
// when the time-out passes first.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <windows.h>

namespace {

std::wstring Widen(const char* text) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

// A command line for CreateProcessW: every argument quoted, inner quotes escaped.
std::wstring JoinArguments(int first, int argc, char** argv) {
    std::wstring line;
    for (int i = first; i < argc; ++i) {
        if (!line.empty()) {
            line += L' ';
        }
        line += L'"';
        for (const wchar_t c : Widen(argv[i])) {
            if (c == L'"') {
                line += L'\\';
            }
            line += c;
        }
        line += L'"';
    }
    return line;
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: haldrix-window-probe <title> <timeout-ms> [program [arguments...]]\n");
        return 2;
    }
    const std::wstring title = Widen(argv[1]);
    const double timeout = std::strtod(argv[2], nullptr);
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    if (argc > 3) {
        std::wstring line = JoinArguments(3, argc, argv);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process) == 0) {
            std::fprintf(stderr, "haldrix-window-probe: cannot start %s (error %lu)\n", argv[3],
                         ::GetLastError());
            return 2;
        }
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    for (;;) {
        const HWND window = ::FindWindowW(nullptr, title.c_str());
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        const double elapsed = Milliseconds(start, now, frequency);
        if (window != nullptr && ::IsWindowVisible(window) != 0) {
            std::printf("%.0f\n", elapsed);
            return 0;
        }
        if (elapsed > timeout) {
            std::fprintf(stderr, "haldrix-window-probe: no window \"%s\" within %s ms\n", argv[1], argv[2]);
            return 1;
        }
        ::Sleep(2);
    }
}

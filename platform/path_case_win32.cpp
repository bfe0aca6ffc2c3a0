// File names on Windows ignore case: paths are kept upper-cased, letter by letter in UTF-16
// (the process's code page, UTF-8 by the manifest, may change a letter's byte length).
#include "platform/path_case.h"

#include <string>
#include <windows.h>

namespace haldrix::platform {

constinit const bool kFileNamesIgnoreCase = true;

std::string SystemPathCase(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    const int size = static_cast<int>(path.size());
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0);
    if (wide <= 0) {
        return std::string(path);
    }
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, path.data(), size, text.data(), wide);
    ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    const int narrow = ::WideCharToMultiByte(CP_ACP, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (narrow <= 0) {
        return std::string(path);
    }
    std::string out(static_cast<std::size_t>(narrow), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), wide, out.data(), narrow, nullptr, nullptr);
    return out;
}

} // namespace haldrix::platform

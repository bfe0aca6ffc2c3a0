// Paths on Windows: narrow strings in the process's code page (UTF-8 by the manifest) to
// and from the wide paths of std::filesystem.
#include "platform/file_path.h"

#include <windows.h>

namespace haldrix::platform {

std::filesystem::path FileSystemPath(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    const int size = static_cast<int>(path.size());
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, path.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    if (wide > 0) {
        ::MultiByteToWideChar(CP_ACP, 0, path.data(), size, text.data(), wide);
    }
    return std::filesystem::path(text);
}

std::string PathText(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int narrow = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(narrow), '\0');
    if (narrow > 0) {
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, text.data(), narrow, nullptr, nullptr);
    }
    return text;
}

} // namespace haldrix::platform

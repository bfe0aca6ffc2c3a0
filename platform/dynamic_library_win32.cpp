// Run-time library loading on Windows (LoadLibraryEx), and the executable's own folder.
#include "platform/dynamic_library.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <string>
#include <vector>
#include <windows.h>

namespace haldrix::platform {

namespace {
// Loads libraries through LoadLibraryExA with explicit search flags, so the standard search order
// is not used. OpenPath takes names with a separator and OpenFromSystemPath takes names without
// one, which HasSeparator decides for both. A loaded module is owned by one DynamicLibrary, whose
// destructor or move assignment frees it, so pointers from Symbol are valid only as long as that
// module stays loaded. Failures carry the text of GetLastError, which must be read before another
// system call replaces it.
std::string LastErrorText() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string result;
    if (length != 0 && text != nullptr) {
        result.assign(text, length);
        // System messages end in a line break, which would split the caller's error line.
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
            result.pop_back();
        }
    } else {
        result = "error " + std::to_string(code);
    }
    // FormatMessageA allocated this buffer, and it must be released with LocalFree.
    if (text != nullptr) {
        LocalFree(text);
    }
    return result;
}

HMODULE AsModule(void* handle) {
    return static_cast<HMODULE>(handle);
}

// The colon counts too, so a drive-relative name such as "C:x.dll" is not taken for a bare name.
bool HasSeparator(const std::string& text) {
    return text.find_first_of("\\/:") != std::string::npos;
}
} // namespace

DynamicLibrary::~DynamicLibrary() {
    Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    // A self-move would otherwise free the module and then lose its handle.
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

void DynamicLibrary::Close() {
    if (handle_ != nullptr) {
        FreeLibrary(AsModule(handle_));
        handle_ = nullptr;
    }
}

Result<DynamicLibrary> DynamicLibrary::OpenPath(const std::string& path) {
    if (!HasSeparator(path)) {
        return Fail("not a path: " + path);
    }
    // The library's own dependencies are looked for beside it and in the system folders,
    // never in the current folder.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        return Fail(LastErrorText());
    }
    return DynamicLibrary(module);
}

Result<DynamicLibrary> DynamicLibrary::OpenFromSystemPath(const std::string& fileName) {
    if (fileName.empty() || HasSeparator(fileName)) {
        return Fail("not a bare library name: " + fileName);
    }
    // With this flag the search for the library covers System32 alone, the same folder
    // OnSystemPath checks.
    HMODULE module = LoadLibraryExA(fileName.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        return Fail(LastErrorText());
    }
    return DynamicLibrary(module);
}

bool DynamicLibrary::OnSystemPath(const std::string& fileName) {
    if (fileName.empty() || HasSeparator(fileName)) {
        return false;
    }
    char folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
    // On a buffer that is too small the call returns the size it needs, so a length of MAX_PATH or
    // more means folder was not filled.
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    // Any entry of that name counts, even a folder, so true does not promise that the library
    // loads.
    return ::GetFileAttributesA(JoinPath(folder, fileName).c_str()) != INVALID_FILE_ATTRIBUTES;
}

DynamicLibrary::Proc DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(AsModule(handle_), name)));
}

std::string SharedLibraryFileName(const std::string& stem) {
    return stem + ".dll";
}

std::string ExecutableFolder() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::string();
        }
        // A truncated name is reported as exactly the buffer's size, so only a smaller length is
        // complete; otherwise the buffer doubles, from 260 to 520 at first.
        if (length < buffer.size()) {
            std::string path(buffer.data(), length);
            const auto slash = path.find_last_of("\\/");
            return slash == std::string::npos ? std::string() : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // Either slash ends a folder on Windows, and an empty folder leaves the name relative.
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') {
        return folder + name;
    }
    return folder + "\\" + name;
}

std::string SystemLibraryPathDescription() {
    return "the Windows system folder";
}

} // namespace haldrix::platform

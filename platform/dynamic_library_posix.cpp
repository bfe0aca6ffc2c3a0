// Run-time library loading on POSIX systems (dlopen), and the executable's own folder.
#include "platform/dynamic_library.h"

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace haldrix::platform {

namespace {
std::string LastDlError() {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown error");
}
} // namespace

DynamicLibrary::~DynamicLibrary() {
    Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

void DynamicLibrary::Close() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

DynamicLibrary DynamicLibrary::OpenPath(const std::string& path, std::string& error) {
    // A name with a slash is never looked up on any search path.
    if (path.find('/') == std::string::npos) {
        error = "not a path: " + path;
        return DynamicLibrary();
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = LastDlError();
    }
    return DynamicLibrary(handle);
}

DynamicLibrary DynamicLibrary::OpenFromSystemPath(const std::string& fileName, std::string& error) {
    if (fileName.empty() || fileName.find('/') != std::string::npos) {
        error = "not a bare library name: " + fileName;
        return DynamicLibrary();
    }
    // dlopen with a bare name searches LD_LIBRARY_PATH, the ld.so cache and the default
    // folders; the current folder only if the user put it on LD_LIBRARY_PATH.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = LastDlError();
    }
    return DynamicLibrary(handle);
}

DynamicLibrary::Proc DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    void* address = dlsym(handle_, name);
    Proc proc = nullptr;
    static_assert(sizeof(proc) == sizeof(address));
    std::memcpy(&proc, &address, sizeof(proc));
    return proc;
}

std::string SharedLibraryFileName(const std::string& stem) {
    return "lib" + stem + ".so";
}

std::string ExecutableFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            const auto slash = path.rfind('/');
            if (slash == std::string::npos) {
                return std::string();
            }
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

std::string SystemLibraryPathDescription() {
    return "the system library path (LD_LIBRARY_PATH, the ld.so cache, the default library folders)";
}

} // namespace haldrix::platform

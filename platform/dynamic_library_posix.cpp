// Run-time library loading on POSIX systems (dlopen), and the executable's own folder.
#include "platform/dynamic_library.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <glob.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace haldrix::platform {

namespace {
// Loads shared libraries with dlopen and works out which folders count as system library folders.
// OpenFromSystemPath and OnSystemPath both build that folder list afresh on every call and probe
// it in order; a file that is found goes through OpenPath, which makes the checks and wraps the
// handle. The resulting DynamicLibrary is the handle's sole owner, so function pointers taken from
// Symbol must not be used after it is destroyed or assigned over.
std::string LastDlError() {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown error");
}

// Keeps the list absolute and free of repeats. The first mention of a folder fixes its place in
// the search order.
void AddFolder(std::vector<std::string>& folders, const std::string& folder) {
    if (folder.empty() || folder.front() != '/') {
        return;
    }
    for (const std::string& known : folders) {
        if (known == folder) {
            return;
        }
    }
    folders.push_back(folder);
}

// The folders an ld.so.conf file names, with the files of its include lines (depth bounds
// include loops).
void AddConfiguredFolders(std::vector<std::string>& folders, const std::string& file, int depth) {
    std::ifstream in(file);
    std::string line;
    // The top file has depth 0, so files nested up to depth 7 are read and a file that includes
    // itself stops there. A file that cannot be opened simply adds nothing.
    while (depth < 8 && std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            continue;
        }
        // Also drops the carriage return of a file with Windows line ends.
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (line.rfind("include", 0) == 0 && line.size() > 7 && (line[7] == ' ' || line[7] == '\t')) {
            // The trimming above means a non-blank character follows the gap, so pattern is not
            // empty and front() is valid.
            std::string pattern = line.substr(line.find_first_not_of(" \t", 7));
            if (pattern.front() != '/') {
                const auto slash = file.rfind('/');
                pattern = file.substr(0, slash + 1) + pattern;
            }
            glob_t matches{};
            if (::glob(pattern.c_str(), 0, nullptr, &matches) == 0) {
                for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
                    AddConfiguredFolders(folders, matches.gl_pathv[i], depth + 1);
                }
            }
            ::globfree(&matches);
        } else if (line.rfind("hwcap", 0) != 0) {
            // Lines starting with "hwcap" are directives, not folders, and are skipped.
            AddFolder(folders, line);
        }
    }
}

// Where OpenFromSystemPath looks, in order: LD_LIBRARY_PATH's absolute folders, the
// configured folders, the default ones.
std::vector<std::string> SystemLibraryFolders() {
    const char* list = std::getenv("LD_LIBRARY_PATH");
    std::vector<std::string> folders = AbsoluteFoldersOf(list != nullptr ? list : "");
    AddConfiguredFolders(folders, "/etc/ld.so.conf", 0);
    for (const char* folder : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"}) {
        AddFolder(folders, folder);
    }
    return folders;
}
} // namespace

DynamicLibrary::~DynamicLibrary() {
    Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) {
    // Emptying the source keeps its destructor from unloading the module that now belongs here.
    other.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    // Without this test, a self-move would unload the module and lose its handle.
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

Result<DynamicLibrary> DynamicLibrary::OpenPath(const std::string& path) {
    // A name with a slash is never looked up on any search path.
    if (path.find('/') == std::string::npos) {
        return Fail("not a path: " + path);
    }
    // A named pipe or device under the name would block the loader's open or feed it junk.
    struct stat info {};
    // A failing stat is not reported here; dlopen then fails on the same path and supplies the
    // reason.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return Fail(path + ": not a regular file");
    }
    // RTLD_NOW makes an unresolved function fail the load here instead of at its first call;
    // RTLD_LOCAL keeps the library's symbols from satisfying those of libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return Fail(LastDlError());
    }
    return DynamicLibrary(handle);
}

Result<DynamicLibrary> DynamicLibrary::OpenFromSystemPath(const std::string& fileName) {
    if (fileName.empty() || fileName.find('/') != std::string::npos) {
        return Fail("not a bare library name: " + fileName);
    }
    // Never a bare name to dlopen: the loader would try the current folder for an empty or
    // relative element of LD_LIBRARY_PATH. Each folder is tried by absolute path instead.
    std::string reasons;
    for (const std::string& folder : SystemLibraryFolders()) {
        const std::string path = JoinPath(folder, fileName);
        if (::access(path.c_str(), F_OK) != 0) {
            continue;
        }
        // A file that exists but does not load, for example one built for another architecture,
        // does not end the search; its reason is kept in case no later folder succeeds.
        Result<DynamicLibrary> library = OpenPath(path);
        if (library.ok()) {
            return library;
        }
        reasons += (reasons.empty() ? "" : "; ") + library.error().message;
    }
    return Fail(reasons.empty() ? fileName + ": not found in the system's library folders" : reasons);
}

// Tells only that the name exists in a folder; loading it can still fail.
bool DynamicLibrary::OnSystemPath(const std::string& fileName) {
    if (fileName.empty() || fileName.find('/') != std::string::npos) {
        return false;
    }
    for (const std::string& folder : SystemLibraryFolders()) {
        if (::access(JoinPath(folder, fileName).c_str(), F_OK) == 0) {
            return true;
        }
    }
    return false;
}

DynamicLibrary::Proc DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    void* address = dlsym(handle_, name);
    Proc proc = nullptr;
    static_assert(sizeof(proc) == sizeof(address));
    // Copies the bytes because C++ does not guarantee a cast from an object pointer to a function
    // pointer. A null address yields a null proc where null pointers share one representation, as
    // on POSIX.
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
        // readlink neither adds a null nor reports truncation, so a result that fills the buffer
        // may be cut short: 4096 bytes returned into 4096 leads to a retry with 8192.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            const auto slash = path.rfind('/');
            if (slash == std::string::npos) {
                return std::string();
            }
            // For "/tool" the slash is at 0, and cutting there would leave an empty string, which
            // means unknown.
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
    return "the system library folders (the absolute folders of LD_LIBRARY_PATH, /etc/ld.so.conf, "
           "/lib, /usr/lib)";
}

} // namespace haldrix::platform

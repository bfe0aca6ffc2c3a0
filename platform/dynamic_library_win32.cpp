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
// The system's text for the last error; a "%1" in it names subject.
std::string LastErrorText(const std::string& subject) {
    // Read before any other system call, since a later one may overwrite the thread's last error.
    const DWORD code = GetLastError();
    char* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast of &text and
    // the LocalFree below. Inserts are ignored because no arguments are passed, so a "%1" stays in
    // the message for the loop below to fill.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string result;
    if (length != 0 && text != nullptr) {
        result.assign(text, length);
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) {
            result.pop_back();
        }
    } else {
        result = "error " + std::to_string(code);
    }
    if (text != nullptr) {
        LocalFree(text);
    }
    // The search resumes behind the inserted subject. A subject that itself holds "%1" would
    // otherwise be found again and again, and the loop would not end.
    for (auto at = result.find("%1"); at != std::string::npos; at = result.find("%1", at + subject.size())) {
        result.replace(at, 2, subject);
    }
    return result;
}

// The word size of a Windows program file by the Machine field of its PE header: 32 or 64,
// 0 when the file cannot be read or is no PE file of x86 or x86-64.
int WordSizeOfFile(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    // A short read counts as a failure, so a file that ends inside a header is not judged by
    // half-filled fields.
    const auto readAt = [file](LONG offset, void* into, DWORD size) {
        DWORD got = 0;
        return ::SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
               ::ReadFile(file, into, size, &got, nullptr) != FALSE && got == size;
    };
    IMAGE_DOS_HEADER dos{};
    DWORD signature = 0;
    WORD machine = 0;
    // Each step runs only if the one before it held, so e_lfanew is used only from a file with the
    // DOS signature. With e_lfanew 128, the 4-byte PE signature is read at 128 and the Machine
    // field right behind it at 132.
    const bool read = readAt(0, &dos, sizeof dos) && dos.e_magic == IMAGE_DOS_SIGNATURE && dos.e_lfanew > 0 &&
                      readAt(dos.e_lfanew, &signature, sizeof signature) && signature == IMAGE_NT_SIGNATURE &&
                      readAt(dos.e_lfanew + static_cast<LONG>(sizeof signature), &machine, sizeof machine);
    ::CloseHandle(file);
    if (!read) {
        return 0;
    }
    return machine == IMAGE_FILE_MACHINE_I386 ? 32 : machine == IMAGE_FILE_MACHINE_AMD64 ? 64 : 0;
}

// "FT9DebugLib.dll in C:\Haldrix is a 32-bit library; this is the 64-bit program: use
// haldrix-windows-x86", or empty when the file is of this program's word size (or unknown).
std::string WordSizeMismatch(const std::string& path) {
    const int library = WordSizeOfFile(path);
    constexpr int program = sizeof(void*) == 8 ? 64 : 32;
    // An unknown word size counts as no mismatch, so the caller falls back on the system's own
    // reason.
    if (library == 0 || library == program) {
        return {};
    }
    const auto slash = path.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    return name + (folder.empty() ? "" : " in " + folder) + " is a " + std::to_string(library) +
           "-bit library; this is the " + std::to_string(program) + "-bit program: use haldrix-windows-" +
           (library == 32 ? "x86" : "x64");
}

HMODULE AsModule(void* handle) {
    return static_cast<HMODULE>(handle);
}

// The colon counts too, so a drive-relative name such as "C:x.dll" is not taken for a bare one.
bool HasSeparator(const std::string& text) {
    return text.find_first_of("\\/:") != std::string::npos;
}
} // namespace

DynamicLibrary::~DynamicLibrary() {
    Close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(other.handle_) {
    // Leaves other without a module, so that its destructor does not unload the one handed over.
    other.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    // On self-assignment, Close() would unload the very module that is to be kept.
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
        // Makes a further Close(), such as the destructor's, do nothing.
        handle_ = nullptr;
    }
}

Result<DynamicLibrary> DynamicLibrary::OpenPath(const std::string& path) {
    // A bare name would make the loader search its folders instead of loading one exact file.
    if (!HasSeparator(path)) {
        return Fail("not a path: " + path);
    }
    // The library's own dependencies are looked for beside it and in the system folders,
    // never in the current folder.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        // Must come before WordSizeMismatch, whose file calls can change the last error.
        const std::string reason = LastErrorText(path);
        const std::string mismatch = WordSizeMismatch(path);
        // A word size mismatch is reported in place of the system's text, as it names the program
        // to use instead.
        return Fail(mismatch.empty() ? reason : mismatch);
    }
    return DynamicLibrary(module);
}

Result<DynamicLibrary> DynamicLibrary::OpenFromSystemPath(const std::string& fileName) {
    // A folder or drive in the name could lead the load out of the system folder.
    if (fileName.empty() || HasSeparator(fileName)) {
        return Fail("not a bare library name: " + fileName);
    }
    HMODULE module = LoadLibraryExA(fileName.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        return Fail(LastErrorText(fileName));
    }
    return DynamicLibrary(module);
}

bool DynamicLibrary::OnSystemPath(const std::string& fileName) {
    if (fileName.empty() || HasSeparator(fileName)) {
        return false;
    }
    char folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
    // When the buffer is too small, the call returns the size it needs and the folder is not
    // usable.
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    // Tests only that the name exists; loading it can still fail, for instance on a library of the
    // other word size.
    return ::GetFileAttributesA(JoinPath(folder, fileName).c_str()) != INVALID_FILE_ATTRIBUTES;
}

DynamicLibrary::Proc DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    // The caller has to cast the result to the function's real type before calling it, and may use
    // it only while this object keeps the module loaded.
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
        // A path that does not fit is cut off and reported with the full buffer size, so only a
        // smaller length proves it complete. Otherwise the buffer doubles, from 260 to 520 and so
        // on, and the call is repeated.
        if (length < buffer.size()) {
            std::string path(buffer.data(), length);
            const auto slash = path.find_last_of("\\/");
            return slash == std::string::npos ? std::string() : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder gives the name alone; a separator in front of it would point to the root of
    // the current drive.
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') {
        return folder + name;
    }
    return folder + "\\" + name;
}

std::string SystemLibraryPathDescription() {
    return "the Windows system folder";
}

} // namespace haldrix::platform

// Win32 replacement of a file through a flushed temporary file and MoveFileExA.
#include "platform/atomic_file.h"

#include <windows.h>

namespace haldrix::platform {
namespace {

// Saves through a chain of Win32 calls in which a failing step returns at once with the system's
// text for its error code. The temporary file is created beside the target, filled, flushed and
// closed, and only then moved over it; that order must stay. FileHandle owns the handle until
// Close(), and TemporaryPath holds the name until Release() says that the move has taken the file.
std::string SystemMessage(DWORD error) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence the
    // cast of &text and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone,
    // as no arguments are passed for them.
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr) {
        ::LocalFree(text);
    }
    // System texts end with a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied", which fits inside a longer message.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) {
        message = "System error " + std::to_string(error);
    }
    return message;
}

Error Failure(DWORD error) {
    return Fail(SystemMessage(error));
}

// Owns a file handle; closes it on scope exit unless closed by Close().
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE get() const { return handle_; }
    // The handle is forgotten even when CloseHandle fails, so the destructor cannot close it a
    // second time.
    bool Close() {
        const BOOL done = ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return done != 0;
    }

  private:
    HANDLE handle_;
};

// Deletes the temporary file on scope exit unless the move took it.
class TemporaryPath {
  public:
    explicit TemporaryPath(std::string path) : path_(std::move(path)) {}
    ~TemporaryPath() {
        if (!path_.empty()) {
            ::DeleteFileA(path_.c_str());
        }
    }
    TemporaryPath(const TemporaryPath&) = delete;
    TemporaryPath& operator=(const TemporaryPath&) = delete;

    const std::string& path() const { return path_; }
    void Release() { path_.clear(); }

  private:
    std::string path_;
};

HANDLE CreateTemporary(const std::string& target, std::string& tmpPath) {
    const auto slash = target.find_last_of("\\/:");
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // At most 64 characters of the target's name, so that a long name still leaves room.
    const std::string name = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 64);
    // CREATE_NEW never takes a name that is there: a name in use moves on to the next attempt.
    const auto stamp = static_cast<unsigned long>(::GetCurrentProcessId()) ^ ::GetTickCount();
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmpPath = folder + "~" + name + "." + std::to_string(stamp) + "." + std::to_string(attempt) + ".tmp";
        HANDLE handle = ::CreateFileA(tmpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return handle;
        }
    }
    return INVALID_HANDLE_VALUE;
}

} // namespace

Status WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Checked before anything is created, so a refusal leaves the folder as it was.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return Failure(ERROR_ACCESS_DENIED);
        }
        if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
            return Fail(path + " is not a regular file (a device)");
        }
    }

    std::string tmpName;
    FileHandle file(CreateTemporary(path, tmpName));
    if (file.get() == INVALID_HANDLE_VALUE) {
        return Failure(::GetLastError());
    }
    TemporaryPath tmp(tmpName);

    const auto* bytes = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        // WriteFile takes a 32-bit count, so the data goes out in pieces of at most 256 MiB: 600
        // MiB takes 256, 256 and 88. With size 0 the loop is skipped and an empty file replaces
        // the target.
        const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes, chunk, &written, nullptr)) {
            return Failure(::GetLastError());
        }
        // A success that wrote nothing would otherwise repeat this loop for ever.
        if (written == 0) {
            return Failure(ERROR_DISK_FULL);
        }
        bytes += written;
        left -= written;
    }
    // On the disk before the move, so that a power loss leaves the old file or the new one.
    if (!::FlushFileBuffers(file.get())) {
        return Failure(::GetLastError());
    }
    // The file was opened without sharing, so the move would fail while this handle is open.
    if (!file.Close()) {
        return Failure(::GetLastError());
    }
    if (!::MoveFileExA(tmp.path().c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return Failure(::GetLastError());
    }
    // Without this the destructor would try to delete a name that no longer belongs to this save.
    tmp.Release();
    return {};
}

} // namespace haldrix::platform

// Opening a regular file for reading on Windows: attributes, then the handle's type.
#include "platform/file_reading.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace haldrix::platform {
namespace {

// The C library's number for a failure of the system's file functions: a path past the
// system's length limit (260 characters where long paths are not enabled) says so.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
        return EINVAL;
    default:
        return EIO;
    }
}

} // namespace

OpenedForReading OpenRegularFileForReading(const std::string& path) {
    if (path.empty()) {
        return {nullptr, OpenForReadingStatus::NotFound, ENOENT};
    }
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {nullptr, OpenForReadingStatus::NotFound, ENOENT};
        }
        return {nullptr, OpenForReadingStatus::Failed, ErrnoOf(error)};
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return {nullptr, OpenForReadingStatus::NotRegular, 0};
    }
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {nullptr, OpenForReadingStatus::NotFound, ENOENT};
        }
        return {nullptr, OpenForReadingStatus::Failed, ErrnoOf(error)};
    }
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return {nullptr, OpenForReadingStatus::NotRegular, 0};
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return {nullptr, OpenForReadingStatus::Failed, EIO};
    }
    std::FILE* file = ::_fdopen(fd, "rb");
    if (file == nullptr) {
        ::_close(fd); // closes the handle too
        return {nullptr, OpenForReadingStatus::Failed, EIO};
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return {file, OpenForReadingStatus::Ok, 0};
}

bool PathExists(const std::string& path) {
    // A failure for another reason, such as denied access, also counts as absent.
    return !path.empty() && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace haldrix::platform

// Paths on POSIX: the narrow string is the file system's own.
#include "platform/file_path.h"

namespace haldrix::platform {

std::filesystem::path FileSystemPath(std::string_view path) {
    return std::filesystem::path(path);
}

std::string PathText(const std::filesystem::path& path) {
    return path.string();
}

} // namespace haldrix::platform

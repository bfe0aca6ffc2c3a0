// A path the program keeps as a narrow string, as std::filesystem takes it.
//
// The program keeps paths as narrow strings in the system's code page: UTF-8 on POSIX and,
// through the programs' manifest, on Windows (the ANSI functions and the C runtime take
// them so). The C++ library's std::filesystem on Windows reads a narrow string in a code
// page of its own, so every path given to std::filesystem goes through FileSystemPath and
// comes back through PathText.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace haldrix::platform {

std::filesystem::path FileSystemPath(std::string_view path);
std::string PathText(const std::filesystem::path& path);

} // namespace haldrix::platform

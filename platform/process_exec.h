// Replacing the running process with another program, and finding a program that was
// installed beside the running one.
//
// Kept apart from dynamic_library.h so that a fully static program can use it without
// pulling in the system's run-time loader.
#pragma once

#include <string>

namespace haldrix::platform {

// The path of fileName in the running executable's own folder, or empty when that folder
// is unknown.
std::string ProgramBesideSelf(const std::string& fileName);

// Replaces the running process with the program at path (absolute), passing argv
// (terminated by a null pointer) as it stands. Returns only when that fails, with the
// system's reason in error. Windows has no such replacement: there it always fails.
void ReplaceProcess(const std::string& path, char** argv, std::string& error);

} // namespace haldrix::platform

// Loading shared libraries at run time, and the folder of the running executable.
//
// DynamicLibrary owns one loaded module (dlopen handle or HMODULE) and unloads it when it
// goes; copies are deleted, moves hand the module over. Loading never looks in the
// current folder, whatever the environment says: OpenPath loads one exact file,
// OpenFromSystemPath looks in the system's library folders only. On POSIX those are the
// absolute folders of LD_LIBRARY_PATH, the folders of /etc/ld.so.conf and the default
// folders, each tried by absolute path (the loader itself would take an empty or relative
// element of LD_LIBRARY_PATH as the current folder); on Windows, the System32 folder.
#pragma once

#include "platform/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace haldrix::platform {

class DynamicLibrary {
  public:
    using Proc = void (*)();

    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Loads the file at path (absolute). A failure's message is the system's reason.
    static Result<DynamicLibrary> OpenPath(const std::string& path);

    // Loads a library by bare file name from the system's library path only.
    static Result<DynamicLibrary> OpenFromSystemPath(const std::string& fileName);

    // Whether a file of that bare name lies in one of the folders OpenFromSystemPath tries.
    static bool OnSystemPath(const std::string& fileName);

    bool IsLoaded() const { return handle_ != nullptr; }

    // The exported function of that name, or nullptr.
    Proc Symbol(const char* name) const;

  private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void Close();
    void* handle_ = nullptr;
};

// "lib" + stem + ".so" on POSIX, stem + ".dll" on Windows.
std::string SharedLibraryFileName(const std::string& stem);

// The folder holding the running executable (no trailing separator), or empty if unknown.
std::string ExecutableFolder();

// Joins a folder and a file name with the system's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// How the system's library path is described to the user.
std::string SystemLibraryPathDescription();

// The elements of a colon-separated folder list (LD_LIBRARY_PATH) that name a folder by an
// absolute path, in order and without repeats; empty, "." and relative elements are dropped.
std::vector<std::string> AbsoluteFoldersOf(std::string_view list);

} // namespace haldrix::platform

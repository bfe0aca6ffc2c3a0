// Library loading on Windows never looks in the current folder: a programmer library
// planted there is not loaded by bare name, while the same file loads from its full path
// and the system's own search (which a careless LoadLibraryA would use) does find it.
#include "platform/dynamic_library.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

using haldrix::platform::DynamicLibrary;
namespace fs = std::filesystem;

// A folder holding copies of the simulated programmer library, made the current folder.
class PlantedLibraryTest : public testing::Test {
  protected:
    void SetUp() override {
        const fs::path simulator = fs::path(haldrix::platform::ExecutableFolder()) /
                                   haldrix::platform::SharedLibraryFileName("FT9DebugLib-simulated");
        if (!fs::exists(simulator)) {
            GTEST_SKIP() << "no simulated library beside the test program to plant";
        }
        folder_ = fs::temp_directory_path() / ("haldrix-plant-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(folder_);
        for (const char* name : {"FT9DebugLib.dll", "haldrix-planted.dll"}) {
            fs::copy_file(simulator, folder_ / name, fs::copy_options::overwrite_existing);
        }
        char previous[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, previous);
        previous_ = previous;
        ASSERT_TRUE(SetCurrentDirectoryA(folder_.string().c_str()));
    }
    void TearDown() override {
        if (!previous_.empty()) {
            SetCurrentDirectoryA(previous_.c_str());
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    std::string previous_;
};

TEST_F(PlantedLibraryTest, BareNameIsNotLoadedFromTheCurrentFolder) {
    for (const char* name : {"FT9DebugLib.dll", "haldrix-planted.dll"}) {
        const auto library = DynamicLibrary::OpenFromSystemPath(name);
        ASSERT_FALSE(library.ok()) << name << " was taken from the current folder";
        EXPECT_FALSE(library.error().message.empty()) << name;
        EXPECT_EQ(GetModuleHandleA(name), nullptr) << name << " is mapped into the process";
    }
}

TEST_F(PlantedLibraryTest, RelativePathsAreNotResolvedAgainstTheCurrentFolder) {
    for (const char* path : {".\\FT9DebugLib.dll", "FT9DebugLib.dll", ""}) {
        EXPECT_FALSE(DynamicLibrary::OpenPath(path).ok()) << "'" << path << "'";
    }
}

TEST_F(PlantedLibraryTest, ThePlantedFileItselfIsALoadableLibrary) {
    // The refusals above come from the search, not from the file: by its full path it
    // loads and has the programmer's entry points...
    const auto byPath = DynamicLibrary::OpenPath((folder_ / "haldrix-planted.dll").string());
    ASSERT_TRUE(byPath.ok()) << byPath.error().message;
    EXPECT_NE(byPath->Symbol("FT9_OpenProg"), nullptr);
    EXPECT_EQ(byPath->Symbol("FT9_NoSuchEntry"), nullptr);

    // ...and the system's default search, which looks in the current folder, finds it.
    HMODULE careless = LoadLibraryA("haldrix-planted.dll");
    EXPECT_NE(careless, nullptr);
    if (careless != nullptr) {
        FreeLibrary(careless);
    }
}

TEST(SystemLibrary, BareNameLoadsFromTheSystemFolder) {
    const auto library = DynamicLibrary::OpenFromSystemPath("version.dll");
    ASSERT_TRUE(library.ok()) << library.error().message;
    EXPECT_NE(library->Symbol("GetFileVersionInfoSizeA"), nullptr);

    for (const char* notBare : {"C:\\Windows\\System32\\version.dll", "sub\\version.dll", ""}) {
        EXPECT_FALSE(DynamicLibrary::OpenFromSystemPath(notBare).ok()) << notBare;
    }
}

} // namespace

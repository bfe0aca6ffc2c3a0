// Library loading on Windows never looks in the current folder: a programmer library
// planted there is not loaded by bare name, while the same file loads from its full path
// and the system's own search (which a careless LoadLibraryA would use) does find it.
#include "platform/dynamic_library.h"
#include "platform/file_path.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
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

// A library in a folder outside the system's ANSI code page loads by its path (the programs
// run with UTF-8 as their code page); the same file built for the other word size (its PE
// header's Machine field says so) is named as such, never "Bad EXE format for %1".
TEST_F(PlantedLibraryTest, WordSizeOfAFoundLibraryIsNamed) {
    const std::string folder =
        (folder_ / "").string() + "\xD0\x93\xD1\x80\xD0\xB8\xD0\xBD \xE5\x9B\xBA\xE4\xBB\xB6";
    const fs::path wide = haldrix::platform::FileSystemPath(folder);
    fs::create_directories(wide);
    fs::copy_file(folder_ / "FT9DebugLib.dll", wide / "FT9DebugLib.dll");
    const std::string path = folder + "\\FT9DebugLib.dll";
    {
        const auto library = DynamicLibrary::OpenPath(path);
        ASSERT_TRUE(library.ok()) << library.error().message;
        EXPECT_NE(library->Symbol("FT9_OpenProg"), nullptr);
    }
    {
        std::fstream file(wide / "FT9DebugLib.dll", std::ios::in | std::ios::out | std::ios::binary);
        std::int32_t peOffset = 0;
        file.seekg(0x3C);
        file.read(reinterpret_cast<char*>(&peOffset), sizeof peOffset);
        const std::uint16_t i386 = IMAGE_FILE_MACHINE_I386;
        file.seekp(peOffset + 4);
        file.write(reinterpret_cast<const char*>(&i386), sizeof i386);
        ASSERT_TRUE(file.good());
    }
    const auto library = DynamicLibrary::OpenPath(path);
    ASSERT_FALSE(library.ok());
    const std::string other = sizeof(void*) == 8 ? "32" : "64";
    const std::string own = sizeof(void*) == 8 ? "64" : "32";
    EXPECT_EQ(library.error().message,
              "FT9DebugLib.dll in " + folder + " is a " + other + "-bit library; this is the " + own +
                  "-bit program: use haldrix-windows-" + (other == "32" ? "x86" : "x64"));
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

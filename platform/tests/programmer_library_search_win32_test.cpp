// haldrix-cli.exe end to end on Windows, started as a user starts it, with the simulated
// FT9DebugLib.dll: a write lands in the simulated flash when the library sits beside the
// program, and a copy planted in the current folder is never loaded in its place.
#include "platform/dynamic_library.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>
#include <windows.h>

namespace {

namespace fs = std::filesystem;

// Four bytes at address 0, then the end record.
constexpr const char* kImageHex = ":0400000001020304F2\r\n:00000001FF\r\n";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ProgramRun {
    DWORD code = 0xFFFFFFFF;
    std::string err;
};

// Starts the program with the given arguments in the given current folder, as a console
// user would, with standard output and error going to files.
ProgramRun Start(const fs::path& program, const std::string& arguments, const fs::path& folder) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const fs::path outPath = folder / "stdout.txt";
    const fs::path errPath = folder / "stderr.txt";
    HANDLE out = CreateFileA(outPath.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileA(errPath.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ProgramRun run;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::string commandLine = "\"" + program.string() + "\" " + arguments;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.string().c_str(), &startup, &process)) {
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &run.code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "CreateProcessA failed: " << GetLastError();
    }
    CloseHandle(out);
    CloseHandle(err);
    run.err = ReadFile(errPath);
    return run;
}

struct SearchCase {
    const char* name;
    bool besideProgram;    // the simulated library is copied beside haldrix-cli.exe
    bool corrupt;          // the simulated flash gets one bit wrong, so the CRCs differ
    bool succeeds;         // exit status 0
    const char* stderrHas; // part of the program's standard error
    bool reachesFlash;     // the simulated library was called and wrote the flash
};

// A program folder with a copy of haldrix-cli.exe, and a work folder (the current folder of
// the run) holding the image and a planted FT9DebugLib.dll.
class ProgrammerLibrarySearchTest : public testing::TestWithParam<SearchCase> {
  protected:
    void SetUp() override {
        const fs::path bin = haldrix::platform::ExecutableFolder();
        const fs::path cli = bin / "haldrix-cli.exe";
        const fs::path simulator = bin / "FT9DebugLib-simulated.dll";
        if (!fs::exists(cli) || !fs::exists(simulator)) {
            GTEST_SKIP() << "haldrix-cli.exe and the simulated library are not beside the test program";
        }
        root_ = fs::temp_directory_path() /
                ("haldrix-search-" + std::to_string(GetCurrentProcessId()) + "-" + GetParam().name);
        fs::remove_all(root_);
        fs::create_directories(root_ / "program");
        fs::create_directories(root_ / "work");
        program_ = root_ / "program" / "haldrix-cli.exe";
        fs::copy_file(cli, program_);
        fs::copy_file(simulator, root_ / "work" / "FT9DebugLib.dll");
        if (GetParam().besideProgram) {
            fs::copy_file(simulator, root_ / "program" / "FT9DebugLib.dll");
        }
        std::ofstream(root_ / "work" / "image.hex", std::ios::binary) << kImageHex;
        SetEnvironmentVariableA("FT9SIM_FLASH", (root_ / "flash.bin").string().c_str());
        SetEnvironmentVariableA("FT9SIM_LOG", (root_ / "calls.log").string().c_str());
        SetEnvironmentVariableA("FT9SIM_KIBPS", "0");
    }
    void TearDown() override {
        for (const char* name : {"FT9SIM_FLASH", "FT9SIM_LOG", "FT9SIM_KIBPS"}) {
            SetEnvironmentVariableA(name, nullptr);
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
    fs::path program_;
};

TEST_P(ProgrammerLibrarySearchTest, WriteUsesOnlyTheLibraryBesideTheProgram) {
    const SearchCase& c = GetParam();
    if (c.corrupt) {
        SetEnvironmentVariableA("FT9SIM_CORRUPT", "1");
    }
    const ProgramRun run = Start(program_, "write image.hex", root_ / "work");
    SetEnvironmentVariableA("FT9SIM_CORRUPT", nullptr);
    const std::string flash = ReadFile(root_ / "flash.bin");

    if (c.succeeds) {
        EXPECT_EQ(run.code, 0u) << run.err;
    } else {
        EXPECT_NE(run.code, 0u) << "a failed write reports failure";
    }
    EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << run.err;
    if (c.reachesFlash) {
        ASSERT_EQ(flash.size(), 262144u) << "the whole buffer is written";
        if (!c.corrupt) {
            EXPECT_EQ(flash.substr(0, 5), std::string("\x01\x02\x03\x04\xFF", 5));
        }
        EXPECT_NE(ReadFile(root_ / "calls.log").find("FT9_LoadBinArray"), std::string::npos);
    } else {
        EXPECT_FALSE(fs::exists(root_ / "calls.log")) << "the planted library was called";
        EXPECT_TRUE(flash.empty()) << "the planted library wrote the flash";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, ProgrammerLibrarySearchTest,
    testing::Values(SearchCase{"BesideTheProgram", true, false, true, "", true},
                    SearchCase{"BesideTheProgramFlashCorrupted", true, true, false, "Verify failed", true},
                    SearchCase{"OnlyInTheCurrentFolder", false, false, false, "FT9DebugLib.dll", false}),
    [](const testing::TestParamInfo<SearchCase>& param) { return std::string(param.param.name); });

} // namespace

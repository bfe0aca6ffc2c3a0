// haldrix-cli's device commands end to end: the real program, started as a script starts
// it, against the simulated target in its own bin/ folder.
#include "image/image_files.h"
#include "testsupport/simulator_env.h"

#include <bit>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <random>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

using ft9sim::testing::Names;
using ft9sim::testing::ReadBytes;
using ft9sim::testing::ReadLines;
using ft9sim::testing::SetEnv;
using ft9sim::testing::SimulatorScratch;
using Strings = std::vector<std::string>;

// Result of one finished run. On POSIX, code is -1 when the program did not exit by itself, for
// example after a signal, and no row expects that value.
struct CliRun {
    int code;
    std::string out;
    std::string err;
};

// Keeps a path with blanks together as one shell argument. Quotes inside text are not escaped, so
// callers pass plain paths.
std::string Quoted(const std::string& text) {
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

// Binary mode keeps CR LF as written. A file that cannot be opened gives an empty string, not an
// error.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program through the shell and waits for it, so both redirected files are complete when
// they are read back. A second run in the same folder overwrites them.
CliRun RunCli(const std::string& arguments, const std::filesystem::path& folder) {
    const auto out = folder / "stdout.txt";
    const auto err = folder / "stderr.txt";
    std::string command =
        "\"" HALDRIX_CLI "\" " + arguments + " > \"" + out.string() + "\" 2> \"" + err.string() + "\"";
#ifdef _WIN32
    // cmd strips the first and the last quote of a line like this one. The extra outer pair is
    // what it takes, which leaves the quotes around the program and the file paths in place.
    command = "\"" + command + "\"";
#endif
    const int status = std::system(command.c_str());
#ifdef _WIN32
    const int code = status;
#else
    // On POSIX, std::system returns a wait status, not the exit code: on Linux an exit with 2
    // arrives as 0x200, and WEXITSTATUS turns it back into 2.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return {code, ReadText(out), ReadText(err)};
}

// What the flash file must hold after the run. Untouched is relative to the state just before it;
// the other three are absolute.
enum class Flash { Untouched, Image, Erased, OneBitOff };

struct Row {
    const char* name;
    const char* command; // FILE stands for the HEX image, MISSING for a file that is not there
    std::map<std::string, std::string> env;
    // Gives an erase something to remove. In EraseFails it also shows that the old content
    // survives the failed call.
    bool flashHoldsImageBefore;
    int code;
    // Substrings, not whole outputs. An empty string is found at position 0 of any text, so ""
    // checks nothing about that stream.
    const char* stderrHas;
    const char* stdoutHas;
    // The complete list in call order, so an extra, missing or swapped call fails the row. Empty
    // means that the program must stop before it calls the library.
    Strings calls;
    Flash flash;
};

// GoogleTest uses this to print a row in failure messages; without it the row would show as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.name;
}

// The calls of a write that gets past the chip check. WriteFails and WriteCorrupted expect the
// same list: even after a failed load the target is reset, the CRC is read and the programmer is
// closed.
const Strings kWriteCalls = {"FT9_OpenProg",     "FT9_GetChipID", "FT9_SetLoadProgressClbk",
                             "FT9_LoadBinArray", "FT9_Reset",     "FT9_GetFlashCRC",
                             "FT9_CloseProg"};

class CliDevice : public ::testing::TestWithParam<Row> {
  protected:
    // Runs once before the first row. The fixed seed and the standard's exact definition of
    // mt19937 give the same image on every platform, so a failure can be repeated.
    static void SetUpTestSuite() {
        std::mt19937 random(42);
        for (auto& byte : image_) {
            byte = static_cast<std::uint8_t>(random());
        }
        hexText_ = haldrix::FormatHexText(image_);
    }
    // Shared by all rows and only read after the setup; a row that changed it would affect the
    // rows after it.
    static inline haldrix::CodeImage image_{};
    static inline std::string hexText_;
};

TEST_P(CliDevice, Runs) {
    const Row& row = GetParam();
    SimulatorScratch scratch(row.name);
    const auto hex = scratch.folder / "image.hex";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program opens it.
    std::ofstream(hex, std::ios::binary) << hexText_;
    if (row.flashHoldsImageBefore) {
        std::ofstream(scratch.flash, std::ios::binary)
            .write(reinterpret_cast<const char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
    }
    // Set in the test's own process; the program started by std::system inherits them, so this
    // must come before RunCli.
    for (const auto& [name, value] : row.env) {
        SetEnv(name.c_str(), value);
    }
    std::string command = row.command;
    // The search is case-sensitive and replaces the first match only: "write FILE" becomes write
    // followed by the quoted path of image.hex. Commands without the word stay as they are.
    if (const auto at = command.find("FILE"); at != std::string::npos) {
        command.replace(at, 4, Quoted(hex.string()));
    }
    if (const auto at = command.find("MISSING"); at != std::string::npos) {
        command.replace(at, 7, Quoted((scratch.folder / "missing.hex").string()));
    }
    // Taken after the optional preload and before the run, so that Untouched compares with exactly
    // what the program found.
    const auto flashBefore = ReadBytes(scratch.flash);

    const CliRun run = RunCli(command, scratch.folder);

    EXPECT_EQ(run.code, row.code) << run.err;
    EXPECT_NE(run.err.find(row.stderrHas), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(row.stdoutHas), std::string::npos) << run.out;
    // Names reduces the log lines to function names; the arguments are checked in CliDeviceLog
    // below.
    EXPECT_EQ(Names(ReadLines(scratch.log)), row.calls);
    const auto flash = ReadBytes(scratch.flash);
    switch (row.flash) {
    case Flash::Untouched:
        EXPECT_EQ(flash, flashBefore);
        break;
    case Flash::Image:
        EXPECT_EQ(flash, std::vector<std::uint8_t>(image_.begin(), image_.end()));
        break;
    case Flash::Erased:
        EXPECT_EQ(flash, std::vector<std::uint8_t>(262144, 0xFF));
        break;
    case Flash::OneBitOff: {
        // Must stop the test on a mismatch, because the loop indexes image_ with positions taken
        // from flash.
        ASSERT_EQ(flash.size(), image_.size());
        int bits = 0;
        for (std::size_t i = 0; i < flash.size(); ++i) {
            // XOR leaves a 1 for each differing bit: 0x5A against 0x5B gives 0x01, which counts as
            // one. A total of 1 shows that the rest of the image did arrive.
            bits += std::popcount(static_cast<unsigned>(flash[i] ^ image_[i]));
        }
        EXPECT_EQ(bits, 1);
        break;
    }
    }
}

// The rows fix the exit codes: 0 success, 2 usage, 3 file not found, 4 no programmer or no
// suitable chip, 5 a failed device operation, 6 a failed verify. ResetHardwareFallsBack expects 0
// because the software reset succeeds after FT9_HWReset fails. The lambda at the end makes each
// name part of a test name, so names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, CliDevice,
    ::testing::Values(
        Row{"WriteHex",
            "write FILE",
            {},
            false,
            0,
            "simulated",
            "FT900 rev 2: wrote",
            kWriteCalls,
            Flash::Image},
        Row{"WriteNoProgrammer",
            "write FILE",
            {{"FT9SIM_FAIL", "FT9_OpenProg=2"}},
            false,
            4,
            "FT_DEVICE_NOT_FOUND",
            "",
            {"FT9_OpenProg"},
            Flash::Untouched},
        Row{"WriteCorrupted",
            "write FILE",
            {{"FT9SIM_CORRUPT", "1"}},
            false,
            6,
            "Verify failed",
            "",
            kWriteCalls,
            Flash::OneBitOff},
        Row{"WriteFails",
            "write FILE",
            {{"FT9SIM_FAIL", "FT9_LoadBinArray=10"}},
            false,
            5,
            "FT_FAILED_TO_WRITE_DEVICE",
            "",
            kWriteCalls,
            Flash::Erased},
        Row{"WriteNotAnFt90x",
            "write FILE",
            {{"FT9SIM_CHIPID", "0x09300001"}},
            false,
            4,
            "FT930",
            "",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"WriteMissingFile", "write MISSING", {}, false, 3, "File not found !", "", {}, Flash::Untouched},
        Row{"WriteUsage", "write", {}, false, 2, "usage", "", {}, Flash::Untouched},
        Row{"Detect",
            "detect",
            {},
            false,
            0,
            "",
            "FT900 rev 2: detected",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"DetectNoChip",
            "detect",
            {{"FT9SIM_CHIPID", "0"}},
            false,
            4,
            "Other Error",
            "",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"DetectNoProgrammer",
            "detect",
            {{"FT9SIM_FAIL", "FT9_OpenProg=0xC00"}},
            false,
            4,
            "PROG_NOT_FOUND\nhaldrix-cli: No Device Connected",
            "",
            {"FT9_OpenProg"},
            Flash::Untouched},
        Row{"Erase",
            "erase",
            {},
            true,
            0,
            "",
            "FT900 rev 2: erased",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_EraseChip", "FT9_Reset", "FT9_CloseProg"},
            Flash::Erased},
        Row{"EraseFails",
            "erase",
            {{"FT9SIM_FAIL", "FT9_EraseChip=0x800"}},
            true,
            5,
            "TIMEOUT_ERROR",
            "",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_EraseChip", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"ResetHardwareFallsBack",
            "reset --hardware",
            {{"FT9SIM_FAIL", "FT9_HWReset=0xE00"}},
            false,
            0,
            "",
            "reset by software (the programmer cannot reset by hardware)",
            {"FT9_OpenProg", "FT9_HWReset", "FT9_Reset", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"ResetFails",
            "reset",
            {{"FT9SIM_FAIL", "FT9_Reset=4"}},
            false,
            5,
            "Target communication error!\nhaldrix-cli: Check connection and try again.",
            "",
            {"FT9_OpenProg", "FT9_Reset", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"ResetUsage", "reset --bogus", {}, false, 2, "usage", "", {}, Flash::Untouched}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// A write sends the whole 256 KiB image without a boot file, then resets with flag 1.
TEST(CliDeviceLog, WriteSendsWholeImageWithoutBootFileAndResetsWithFlagOne) {
    SimulatorScratch scratch("log");
    const auto bin = scratch.folder / "image.bin";
    std::ofstream(bin, std::ios::binary) << std::string(1000, '\x5A');
    const CliRun run = RunCli("write " + Quoted(bin.string()), scratch.folder);
    ASSERT_EQ(run.code, 0) << run.err;
    const Strings lines = ReadLines(scratch.log);
    // Must be an ASSERT: it guarantees seven lines, so that index 3 is the FT9_LoadBinArray line
    // and index 4 the FT9_Reset line.
    ASSERT_EQ(Names(lines), kWriteCalls);
    EXPECT_NE(lines[3].find("length=262144 bootFile=null value=0x0"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("flag=1"), std::string::npos) << lines[4];
    // A raw image shorter than the flash is written whole: the rest of the buffer is erased.
    auto expected = std::vector<std::uint8_t>(262144, 0xFF);
    std::fill(expected.begin(), expected.begin() + 1000, 0x5A);
    EXPECT_EQ(ReadBytes(scratch.flash), expected);
}

} // namespace

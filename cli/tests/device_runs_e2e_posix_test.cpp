// Single haldrix-cli device runs end to end against the simulated target beside it: the
// result line, progress in a log, refused files, errors on standard error, the programmer
// closed on every path, what the flash holds afterwards, the write's arguments, and the
// --json objects.
#include "checksums/sha256.h"
#include "cli/tests/cli_process.h"
#include "image/image_files.h"
#include "testsupport/simulator_env.h"

#include <bit>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>

namespace haldrix::cli {
namespace {

using ft9sim::testing::Names;
using ft9sim::testing::ReadBytes;
using ft9sim::testing::ReadLines;
using ft9sim::testing::SetEnv;
using ft9sim::testing::SimulatorScratch;
using testing::CliRun;
using testing::Lines;
using testing::RunCli;
using Strings = std::vector<std::string>;

// The calls of a write, in order. A load that is corrupted or fails still expects these seven:
// with FT9_LoadBinArray=10 the row WriteFailsLeavesTheFlash wants the reset, the CRC read and the
// close as well. The log test further down reads entries 3 and 4 by position, so a call added
// before them shifts what it checks.
const Strings kWriteCalls = {"FT9_OpenProg",     "FT9_GetChipID", "FT9_SetLoadProgressClbk",
                             "FT9_LoadBinArray", "FT9_Reset",     "FT9_GetFlashCRC",
                             "FT9_CloseProg"};

// What the simulated flash holds after the run; before it, every byte is kFlashBefore.
enum class Flash { NotChecked, Untouched, Image, Erased, OneBitOff };
// Differs from 0xFF, so a flash left alone cannot pass for an erased one. Where char is signed
// this is a negative number, hence the cast to an unsigned byte when it is compared.
constexpr char kFlashBefore = '\xA5';

// One command line and what must come of it. Rows are filled by position, so a field added in the
// middle shifts the later ones; flash stands last with a default so that a row may leave it out.
// The name also becomes the test's name, where GoogleTest takes only letters, digits and
// underscores and wants no duplicates.
struct Row {
    const char* name;
    Strings words; // FILE is the firmware image as HEX; other names are files in the folder
    // Set in the environment before the run. FT9SIM_FAIL takes a function and the status it is to
    // return; the value NO_BOARD is replaced by a path.
    std::map<std::string, std::string> env;
    int code;
    const char* stdoutLine; // a regular expression for the one line on success; "" for none
    // Looked for anywhere in standard error. An empty string is found at position 0, so such a row
    // makes no demand here.
    const char* stderrHas;
    // The exact calls in the simulator's log. An empty list means the run must end before it calls
    // the programmer at all.
    Strings calls;
    Flash flash = Flash::NotChecked;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in Row's
// namespace. Without it a failing row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class DeviceRun : public ::testing::TestWithParam<Row> {
  protected:
    static void SetUpTestSuite() {
        // The standard fixes this generator's sequence, so a fixed seed gives the same image on
        // each run and a failure can be repeated. The cast below keeps the low eight bits of each
        // number.
        std::mt19937 random(7);
        for (auto& byte : image_) {
            byte = static_cast<std::uint8_t>(random());
        }
    }
    static inline CodeImage image_{};
};

TEST_P(DeviceRun, ReportsAndClosesTheProgrammer) {
    const Row& row = GetParam();
    SimulatorScratch scratch(row.name);
    // Each row gets the full set of files and picks from it by name. No missing.hex is among them,
    // which is what the MissingFile row relies on.
    std::ofstream(scratch.folder / "image.hex", std::ios::binary) << FormatHexText(image_);
    // Just the first 1000 bytes go in, yet the row expects 262144 bytes in the result line,
    // because a short raw image is filled up to the size of the flash.
    std::ofstream(scratch.folder / "IMAGE.BIN", std::ios::binary)
        .write(reinterpret_cast<const char*>(image_.data()), 1000);
    std::ofstream(scratch.folder / "empty.hex").close();
    // Valid HEX text under a name ending in .txt: refused by its name alone, and taken once --from
    // hex states the format.
    std::ofstream(scratch.folder / "image.hex.txt") << FormatHexText(image_);
    std::ofstream(scratch.folder / "image.ihx") << FormatHexText(image_);
    // The hex escape ends at the bracket, which is no hex digit, so the name holds the single byte
    // 0x1B and then the plain text [31m.txt.
    std::ofstream(scratch.folder / "a\x1b[31m.txt") << FormatHexText(image_);
    // The temporary stream closes at the end of the statement, so the old contents are in the file
    // before the program starts.
    std::ofstream(scratch.flash, std::ios::binary) << std::string(image_.size(), kFlashBefore);
    for (const auto& [name, value] : row.env) {
        // Nothing here creates a file called board, so NO_BOARD points the simulator at a board
        // that is not there.
        SetEnv(name.c_str(), value == "NO_BOARD" ? (scratch.folder / "board").string() : value);
    }
    Strings words;
    for (const std::string& word : row.words) {
        // A dot marks a file: missing.hex becomes a path in the folder, while --count, 3 and hex
        // pass unchanged. An option's value with a dot in it would be turned into a path too.
        const bool file = word == "FILE" || word.find('.') != std::string::npos;
        words.push_back(word == "FILE" ? (scratch.folder / "image.hex").string()
                        : file         ? (scratch.folder / word).string()
                                       : word);
    }

    const CliRun run = RunCli(words, scratch.folder);

    EXPECT_EQ(run.code, row.code) << run.err;
    if (*row.stdoutLine != '\0') {
        // regex_match has to cover the whole output, and a dot in the pattern does not match a
        // line break, so a second line on standard output fails the row.
        EXPECT_TRUE(std::regex_match(run.out, std::regex(std::string(row.stdoutLine) + "\n"))) << run.out;
    } else {
        EXPECT_EQ(run.out, "");
    }
    EXPECT_NE(run.err.find(row.stderrHas), std::string::npos) << run.err;
    // Standard error is not a terminal here: plain lines, each the program's own.
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    for (const std::string& line : Lines(run.err)) {
        // The pattern wants a digit before the final 0, so 10 and 100 pass while 0 and 15 do not.
        // A message of two lines needs the prefix on both, as DetectNoProgrammer expects.
        EXPECT_TRUE(line.starts_with("haldrix-cli: ") ||
                    std::regex_match(line, std::regex("progress: \\d+0 %")))
            << line;
    }
    Strings progress;
    for (const std::string& line : Lines(run.err)) {
        if (line.starts_with("progress: ")) {
            progress.push_back(line);
        }
    }
    // Failed writes are left out of both branches, since how far they got depends on where they
    // stopped. A quiet write has --quiet as its first word and so takes the second branch.
    if (row.words.front() == "write" && row.code == 0) {
        const Strings tenths = {"progress: 10 %", "progress: 20 %", "progress: 30 %", "progress: 40 %",
                                "progress: 50 %", "progress: 60 %", "progress: 70 %", "progress: 80 %",
                                "progress: 90 %", "progress: 100 %"};
        // Comparing whole lists means each tenth must come once and in rising order; a repeated or
        // skipped step fails.
        EXPECT_EQ(progress, tenths);
    } else if (row.code == 0) {
        EXPECT_EQ(progress, Strings{}); // --quiet, or an operation without a write
    }
    if (row.words.front() == "--quiet" && row.code == 0) {
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    }
    const Strings calls = Names(ReadLines(scratch.log));
    EXPECT_EQ(calls, row.calls);
    // The check for an empty list comes first because back() on an empty vector is undefined. Rows
    // with an injected failure are skipped, as a failed FT9_OpenProg leaves nothing to close;
    // where a close is due, their own call lists name it.
    if (!calls.empty() && row.env.count("FT9SIM_FAIL") == 0) {
        EXPECT_EQ(calls.back(), "FT9_CloseProg") << "the next run would find the programmer busy";
    }
    const auto flash = ReadBytes(scratch.flash);
    switch (row.flash) {
    case Flash::NotChecked:
        break;
    case Flash::Untouched:
        EXPECT_EQ(flash, std::vector<std::uint8_t>(image_.size(), static_cast<std::uint8_t>(kFlashBefore)));
        break;
    case Flash::Image:
        EXPECT_EQ(flash, std::vector<std::uint8_t>(image_.begin(), image_.end()));
        break;
    case Flash::Erased:
        EXPECT_EQ(flash, std::vector<std::uint8_t>(image_.size(), 0xFF));
        break;
    case Flash::OneBitOff: {
        // Stops the test when the sizes differ, because the loop below indexes image_ by the
        // length of the flash.
        ASSERT_EQ(flash.size(), image_.size());
        int bits = 0;
        for (std::size_t i = 0; i < flash.size(); ++i) {
            // XOR leaves a 1 for each bit that differs: 0xA5 against 0xA4 gives 0x01, which counts
            // as one. The result of ^ is an int and std::popcount takes unsigned types only, hence
            // the cast.
            bits += std::popcount(static_cast<unsigned>(flash[i] ^ image_[i]));
        }
        EXPECT_EQ(bits, 1);
        break;
    }
    }
}

// The exit codes follow how far a run gets: 2 for a command line or file refused at once, 3 for a
// file that is not found, 4 for no programmer or no usable chip, 5 for an operation that fails,
// and 6 for a write whose check does not match. Rows that fail after FT9_OpenProg has succeeded
// still end their call list with FT9_CloseProg.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceRun,
    ::testing::Values(
        Row{"WriteHex",
            {"write", "FILE"},
            {},
            0,
            R"(FT900 rev 2: wrote /.*/image\.hex \(262144 bytes\), CRC 0x[0-9A-F]{4} verified, \d+\.\d\d s)",
            "haldrix-cli: note: the target is simulated",
            kWriteCalls,
            Flash::Image},
        Row{"WriteBinInCapitals",
            {"write", "IMAGE.BIN"},
            {},
            0,
            R"(FT900 rev 2: wrote .*IMAGE\.BIN \(262144 bytes\), CRC 0x[0-9A-F]{4} verified, \d+\.\d\d s)",
            "",
            kWriteCalls},
        // Quiet, but a simulated target is always said: one line on standard error.
        Row{"WriteQuietSaysOnlyTheSimulation",
            {"--quiet", "write", "FILE"},
            {},
            0,
            "",
            "haldrix-cli: note: the target is simulated",
            kWriteCalls},
        Row{"RefusesOtherNames", {"write", "image.hex.txt"}, {}, 2, "", "not a firmware file", {}},
        Row{"RefusesEmptyFile", {"write", "empty.hex"}, {}, 2, "", "empty.hex: the file is empty", {}},
        Row{"EscapesControlsInPaths",
            {"write", "a\x1b[31m.txt"},
            {},
            2,
            "",
            "a\\x1B[31m.txt: not a firmware",
            {}},
        Row{"MissingFile",
            {"write", "missing.hex"},
            {},
            3,
            "",
            "missing.hex: File not found !",
            {},
            Flash::Untouched},
        Row{"WriteUsage", {"write"}, {}, 2, "", "usage: haldrix-cli write", {}, Flash::Untouched},
        Row{"WriteNoProgrammer",
            {"write", "FILE"},
            {{"FT9SIM_FAIL", "FT9_OpenProg=2"}},
            4,
            "",
            "haldrix-cli: FT_DEVICE_NOT_FOUND",
            {"FT9_OpenProg"},
            Flash::Untouched},
        Row{"IhxIsIntelHex",
            {"write", "image.ihx"},
            {},
            0,
            R"(FT900 rev 2: wrote .*image\.ihx \(262144 bytes\), CRC 0x[0-9A-F]{4} verified, \d+\.\d\d s)",
            "",
            kWriteCalls},
        Row{"FromNamesTheFormat",
            {"write", "--from", "hex", "image.hex.txt"},
            {},
            0,
            R"(FT900 rev 2: wrote .*image\.hex\.txt \(262144 bytes\), CRC 0x[0-9A-F]{4} verified, \d+\.\d\d s)",
            "",
            kWriteCalls},
        Row{"WriteNoChipCloses",
            {"write", "FILE"},
            {{"FT9SIM_CHIPID", "0"}},
            4,
            "",
            "haldrix-cli: Other Error",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"WriteNoBoardCloses",
            {"write", "FILE"},
            {{"FT9SIM_PRESENT", "NO_BOARD"}},
            4,
            "",
            "haldrix-cli: Other Error",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_CloseProg"}},
        Row{"WriteNotAnFt90xCloses",
            {"write", "FILE"},
            {{"FT9SIM_CHIPID", "0x09300001"}},
            4,
            "",
            "haldrix-cli: Unsupported chip FT930",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"WriteProgressRegistrationFailsCloses",
            {"write", "FILE"},
            {{"FT9SIM_FAIL", "FT9_SetLoadProgressClbk=0x500"}},
            5,
            "",
            "haldrix-cli: WRITE_FUNC_NOT_ASSIGNED",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_SetLoadProgressClbk", "FT9_CloseProg"}},
        Row{"WriteCorrupted",
            {"write", "FILE"},
            {{"FT9SIM_CORRUPT", "1"}},
            6,
            "",
            "haldrix-cli: Verify failed",
            kWriteCalls,
            Flash::OneBitOff},
        Row{"WriteFailsLeavesTheFlash",
            {"write", "FILE"},
            {{"FT9SIM_FAIL", "FT9_LoadBinArray=10"}},
            5,
            "",
            "haldrix-cli: FT_FAILED_TO_WRITE_DEVICE",
            kWriteCalls,
            Flash::Untouched},
        Row{"EraseFailsCloses",
            {"erase"},
            {{"FT9SIM_FAIL", "FT9_EraseChip=0x800"}},
            5,
            "",
            "haldrix-cli: TIMEOUT_ERROR",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_EraseChip", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"Erase",
            {"erase"},
            {},
            0,
            R"(FT900 rev 2: erased, \d+\.\d\d s)",
            "",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_EraseChip", "FT9_Reset", "FT9_CloseProg"},
            Flash::Erased},
        Row{"Detect",
            {"detect"},
            {},
            0,
            R"(FT900 rev 2: detected, \d+\.\d\d s)",
            "",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"DetectNoChip",
            {"detect"},
            {{"FT9SIM_CHIPID", "0"}},
            4,
            "",
            "haldrix-cli: Other Error",
            {"FT9_OpenProg", "FT9_GetChipID", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"DetectNoProgrammer",
            {"detect"},
            {{"FT9SIM_FAIL", "FT9_OpenProg=0xC00"}},
            4,
            "",
            "haldrix-cli: PROG_NOT_FOUND\nhaldrix-cli: No Device Connected\n",
            {"FT9_OpenProg"},
            Flash::Untouched},
        Row{"ResetHardware",
            {"reset", "--hardware"},
            {},
            0,
            R"(reset by hardware, \d+\.\d\d s)",
            "",
            {"FT9_OpenProg", "FT9_HWReset", "FT9_CloseProg"}},
        Row{"ResetHardwareFallsBackAndSaysSo",
            {"reset", "--hardware"},
            {{"FT9SIM_FAIL", "FT9_HWReset=0xE00"}},
            0,
            R"(reset by software \(the programmer cannot reset by hardware\), \d+\.\d\d s)",
            "",
            {"FT9_OpenProg", "FT9_HWReset", "FT9_Reset", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"ResetFailsWithoutStrayCarriageReturn",
            {"reset"},
            {{"FT9SIM_FAIL", "FT9_Reset=4"}},
            5,
            "",
            "haldrix-cli: Target communication error!\nhaldrix-cli: Check connection and try again.\n",
            {"FT9_OpenProg", "FT9_Reset", "FT9_CloseProg"},
            Flash::Untouched},
        Row{"ResetUsage", {"reset", "--bogus"}, {}, 2, "", "usage: haldrix-cli reset", {}, Flash::Untouched},
        Row{"UnknownOption", {"write", "FILE", "--bogus"}, {}, 2, "", "usage: haldrix-cli write", {}},
        Row{"CountWithoutRepeat", {"write", "FILE", "--count", "3"}, {}, 2, "", "--repeat", {}}),
    [](const auto& row) { return std::string(row.param.name); });

// A write sends the whole 256 KiB image without a boot file, then resets with flag 1; a raw
// image shorter than the flash is written whole, the rest of the buffer erased.
TEST(DeviceRunLog, WriteSendsTheWholeImageWithoutBootFileAndResetsWithFlagOne) {
    SimulatorScratch scratch("log");
    const auto bin = scratch.folder / "image.bin";
    std::ofstream(bin, std::ios::binary) << std::string(1000, '\x5A');
    const CliRun run = RunCli({"write", bin.string()}, scratch.folder);
    ASSERT_EQ(run.code, 0) << run.err;
    const Strings lines = ReadLines(scratch.log);
    // Must hold before the next two checks: it proves that lines[3] is the load and lines[4] the
    // reset, and that both exist.
    ASSERT_EQ(Names(lines), kWriteCalls);
    EXPECT_NE(lines[3].find("length=262144 bootFile=null value=0x0"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("flag=1"), std::string::npos) << lines[4];
    // 262144 bytes are 256 KiB. Bytes 0 to 999 hold 0x5A from the file, and bytes 1000 to 262143
    // stay 0xFF.
    auto expected = std::vector<std::uint8_t>(262144, 0xFF);
    std::fill(expected.begin(), expected.begin() + 1000, 0x5A);
    EXPECT_EQ(ReadBytes(scratch.flash), expected);
}

TEST(DeviceRunJson, OneObjectPerOperationWithTheImageAndTheFailure) {
    SimulatorScratch scratch("json");
    // Static keeps 256 KiB off the stack.
    static CodeImage image;
    image.fill(0xFF);
    for (std::size_t i = 0; i < 5000; ++i) {
        // The product is cut to its low eight bits: i = 37 gives 259, stored as 3.
        image[i] = static_cast<std::uint8_t>(i * 7);
    }
    const auto hex = (scratch.folder / "fw.hex").string();
    std::ofstream(hex, std::ios::binary) << FormatHexText(image);

    CliRun run = RunCli({"--json", "write", hex}, scratch.folder);
    ASSERT_EQ(run.code, 0) << run.err;
    // One line is required first, so that parsing the whole output reads exactly one object.
    ASSERT_EQ(Lines(run.out).size(), 1u) << run.out;
    auto object = nlohmann::json::parse(run.out);
    EXPECT_EQ(object["command"], "write");
    EXPECT_EQ(object["file"], hex);
    EXPECT_EQ(object["image_size"], 262144);
    // The hash covers the full decoded image with its 0xFF filling, not the text of the HEX file.
    EXPECT_EQ(object["image_sha256"], Sha256Hex(image.data(), image.size()));
    EXPECT_EQ(object["chip"], "FT900 rev 2");
    EXPECT_TRUE(std::regex_match(object["crc"].get<std::string>(), std::regex("0x[0-9A-F]{4}")));
    EXPECT_EQ(object["result"], "ok");
    EXPECT_EQ(object["simulated"], true);
    EXPECT_EQ(object["exit_status"], 0);
    EXPECT_GE(object["duration_ms"].get<int>(),
              110); // at least the fixed waits: 100 ms after the reset, 10 ms before the CRC read
    EXPECT_FALSE(object.contains("status"));
    EXPECT_EQ(object["warnings"], nlohmann::json::array());

    // Stays in force until the variable is set again below. The next run also puts --json after
    // the command, where the parser has to take it as well.
    SetEnv("FT9SIM_FAIL", "FT9_LoadBinArray=0x800");
    run = RunCli({"write", hex, "--json"}, scratch.folder);
    ASSERT_EQ(run.code, 5) << run.err;
    object = nlohmann::json::parse(run.out);
    EXPECT_EQ(object["result"], "failed");
    EXPECT_EQ(object["exit_status"], 5);
    EXPECT_EQ(object["status"], 0x800);
    EXPECT_EQ(object["status_text"], "TIMEOUT_ERROR");
    EXPECT_EQ(object["error"], "TIMEOUT_ERROR");

    // Replaces the failure of the load. Detect and erase do not call FT9_HWReset, so the setting
    // touches just the reset, which falls back to software and still exits 0.
    SetEnv("FT9SIM_FAIL", "FT9_HWReset=0xE00");
    for (const auto& [command, extra] :
         {std::pair<std::string, std::string>{"detect", ""}, {"erase", ""}, {"reset", "--hardware"}}) {
        Strings words = {"--json", command};
        if (!extra.empty()) {
            words.push_back(extra);
        }
        run = RunCli(words, scratch.folder);
        ASSERT_EQ(run.code, 0) << command << run.err;
        object = nlohmann::json::parse(run.out);
        EXPECT_EQ(object["command"], command);
        EXPECT_EQ(object["result"], "ok");
    }
    // The object is the one from the last pass of the loop, so the reset has to stay last in its
    // list.
    EXPECT_EQ(object["reset"], "by software (the programmer cannot reset by hardware)");
}

} // namespace
} // namespace haldrix::cli

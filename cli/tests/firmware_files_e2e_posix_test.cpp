// The firmware files of testsupport/firmware_file_cases.h through haldrix-cli on the simulated
// target: a file that fails to load exits 3 and never opens the programmer; a good one is
// written with its warnings on standard error and in --json; --strict refuses any warning
// before the programmer opens; convert says the same as write (with --json too).
#include "cli/tests/cli_process.h"
#include "testsupport/firmware_file_cases.h"
#include "testsupport/simulator_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace haldrix::cli {
namespace {

using ft9sim::testing::Names;
using ft9sim::testing::ReadBytes;
using ft9sim::testing::ReadLines;
using ft9sim::testing::SimulatorScratch;
using haldrix::testing::FirmwareFileCase;
using testing::CliRun;
using testing::RunCli;

class FirmwareFilesTest : public ::testing::TestWithParam<FirmwareFileCase> {};

TEST_P(FirmwareFilesTest, WriteAndConvertRefuseOrWarn) {
    const FirmwareFileCase& c = GetParam();
    SimulatorScratch scratch(c.name);
    const std::string path = (scratch.folder / c.file).string();
    std::ofstream(path, std::ios::binary) << c.text;
    std::string warningLines;
    for (const std::string& warning : c.warnings) {
        warningLines += "haldrix-cli: warning: " + path + ": " + warning + "\n";
    }

    const CliRun write = RunCli({"--json", "write", path}, scratch.folder);
    const std::vector<std::string> calls = Names(ReadLines(scratch.log));
    const CliRun convert =
        RunCli({"--json", "convert", path, (scratch.folder / "out.bin").string()}, scratch.folder);

    if (!c.failure.empty()) {
        EXPECT_EQ(write.code, 3);
        // --json: the refusal is one object too.
        const auto written = nlohmann::json::parse(write.out);
        EXPECT_EQ(written["result"], "file error");
        EXPECT_EQ(written["exit_status"], 3);
        EXPECT_EQ(written["error"], path + ": " + c.failure);
        EXPECT_EQ(write.err, "haldrix-cli: " + path + ": " + c.failure + "\n");
        EXPECT_EQ(calls, std::vector<std::string>{}) << "the programmer was opened";
        EXPECT_FALSE(std::filesystem::exists(scratch.flash)) << "the flash was touched";
        EXPECT_EQ(convert.code, 3);
        EXPECT_EQ(nlohmann::json::parse(convert.out)["exit_status"], 3);
        EXPECT_EQ(convert.err, write.err);
        EXPECT_FALSE(std::filesystem::exists(scratch.folder / "out.bin"));
        return;
    }
    ASSERT_EQ(write.code, 0) << write.err;
    EXPECT_TRUE(write.err.starts_with(warningLines)) << write.err;
    const auto object = nlohmann::json::parse(write.out);
    EXPECT_EQ(object["warnings"], nlohmann::json(c.warnings));
    EXPECT_EQ(calls.front(), "FT9_OpenProg");
    const std::vector<std::uint8_t> flash = ReadBytes(scratch.flash);
    ASSERT_EQ(flash.size(), 0x40000u);
    EXPECT_EQ(flash[c.probe], c.value);
    EXPECT_EQ(convert.code, 0) << convert.err;
    EXPECT_EQ(convert.err, warningLines);
    EXPECT_EQ(nlohmann::json::parse(convert.out)["warnings"], nlohmann::json(c.warnings));
    EXPECT_EQ(ReadBytes(scratch.folder / "out.bin"), flash);

    // --strict: any warning refuses the file before the programmer is opened.
    std::filesystem::remove(scratch.log);
    const CliRun strict = RunCli({"write", "--strict", path}, scratch.folder);
    if (c.warnings.empty()) {
        EXPECT_EQ(strict.code, 0) << strict.err;
        return;
    }
    EXPECT_EQ(strict.code, 3);
    const std::size_t n = c.warnings.size();
    EXPECT_EQ(strict.err, warningLines + "haldrix-cli: " + path + ": refused by --strict: " +
                              std::to_string(n) + (n == 1 ? " warning\n" : " warnings\n"));
    EXPECT_FALSE(std::filesystem::exists(scratch.log)) << "the programmer was opened";
}

INSTANTIATE_TEST_SUITE_P(Files, FirmwareFilesTest, ::testing::ValuesIn(haldrix::testing::FirmwareFileCases()),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace haldrix::cli

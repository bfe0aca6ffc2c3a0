// The static haldrix-cli front as a script runs it: a device command reaches
// haldrix-cli-device beside it (and through it the simulated target in bin/); without the
// device program the command fails with a clear message and exit status 4.
#include "image/tests/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace haldrix {
namespace {

struct HandOverCase {
    const char* name;
    bool copyAlone; // run a copy of haldrix-cli in a folder without the device program
    int status;
    const char* outHas;
    const char* errHas;
};

void PrintTo(const HandOverCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceHandOver : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(DeviceHandOver, Detect) {
    const HandOverCase& c = GetParam();
    testing::TempFolder folder;
    std::string cli = HALDRIX_CLI_PATH;
    if (c.copyAlone) {
        cli = folder / "haldrix-cli";
        std::filesystem::copy_file(HALDRIX_CLI_PATH, cli);
    }
    const std::string out = folder / ".stdout";
    const std::string err = folder / ".stderr";
    const std::string command = "FT9SIM_FLASH='" + std::string(folder / "flash.bin") + "' FT9SIM_KIBPS=0 '" +
                                cli + "' detect >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    const std::string outText = testing::ReadFileBytes(out);
    const std::string errText = testing::ReadFileBytes(err);

    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << errText;
    EXPECT_NE(outText.find(c.outHas), std::string::npos) << outText;
    EXPECT_NE(errText.find(c.errHas), std::string::npos) << errText;
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceHandOver,
                         ::testing::Values(HandOverCase{"ReachesDeviceProgram", false, 0, "FT900   rev: 2",
                                                        "Target is simulated"},
                                           HandOverCase{"DeviceProgramMissing", true, 4, "",
                                                        "haldrix-cli-device: No such file or directory"}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace haldrix

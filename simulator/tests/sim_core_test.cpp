// The simulated target's CRC, setting parsers and flash file.
#include "checksums/crc_catalogue.h"
#include "simulator/sim_crc.h"
#include "simulator/sim_target.h"
#include "testsupport/simulator_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace ft9sim {
namespace {

TEST(SimCrc, FollowsFt9simCrcWithCcittFalseAsTheDefault) {
    const std::string check = "123456789";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(check.data());
    struct Case {
        const char* setting; // nullptr: unset
        std::uint16_t crc;
    };
    for (const Case& c :
         {Case{nullptr, 0x29B1}, Case{"", 0x29B1}, Case{"CRC-16/XMODEM", 0x31C3}, Case{"crc-16/x-25", 0x906E},
          Case{"CRC-16/MODBUS", 0x4B37}, Case{"CRC-16/NONE", 0x29B1}}) {
        c.setting != nullptr ? testing::SetEnv("FT9SIM_CRC", c.setting) : testing::UnsetEnv("FT9SIM_CRC");
        EXPECT_EQ(Crc16(bytes, check.size()), c.crc) << (c.setting ? c.setting : "(unset)");
    }
    testing::UnsetEnv("FT9SIM_CRC");
    EXPECT_EQ(Crc16(nullptr, 0), 0xFFFF);
    // One flipped bit changes the value.
    std::vector<std::uint8_t> data(kFlashSize, 0xFF);
    const auto whole = Crc16(data.data(), data.size());
    data[0x100] ^= 1;
    EXPECT_NE(Crc16(data.data(), data.size()), whole);
}

TEST(SimCrc, TheUnlistedCrcIsNoneOfTheCatalogue) {
    const std::string check = "123456789";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(check.data());
    const std::uint16_t unlisted = Crc16Named(kUnlistedCrc, bytes, check.size());
    for (const haldrix::Crc16Algorithm& algorithm : haldrix::Crc16Catalogue()) {
        EXPECT_NE(unlisted, algorithm.check) << algorithm.name;
    }
}

struct FailCase {
    const char* name; // of the row
    const char* list;
    const char* entry;
    std::optional<std::uint32_t> expected;
};

class SimFailList : public ::testing::TestWithParam<FailCase> {};

TEST_P(SimFailList, AssignsStatus) {
    EXPECT_EQ(FailureIn(GetParam().list, GetParam().entry), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SimFailList,
    ::testing::Values(FailCase{"OneEntry", "FT9_OpenProg=2", "FT9_OpenProg", 2u},
                      FailCase{"SecondOfTwo", "FT9_OpenProg=2,FT9_HWReset=0xE00", "FT9_HWReset", 0xE00u},
                      FailCase{"UpperCaseHexPrefix", "FT9_HWReset=0XE00", "FT9_HWReset", 0xE00u},
                      FailCase{"BlanksAroundNameAndValue", " FT9_Reset = 4 ", "FT9_Reset", 4u},
                      FailCase{"MinusOneIsAllBits", "FT9_GetChipID=-1", "FT9_GetChipID", 0xFFFFFFFFu},
                      FailCase{"LeadingZeroIsDecimal", "FT9_OpenProg=010", "FT9_OpenProg", 10u},
                      FailCase{"LongerNameDoesNotMatch", "FT9_OpenProgX=2", "FT9_OpenProg", std::nullopt},
                      FailCase{"NoValue", "FT9_OpenProg", "FT9_OpenProg", std::nullopt},
                      FailCase{"ValueNotANumber", "FT9_OpenProg=zz", "FT9_OpenProg", std::nullopt},
                      FailCase{"ValueOver32Bits", "FT9_OpenProg=0x100000000", "FT9_OpenProg", std::nullopt},
                      FailCase{"EmptyList", "", "FT9_OpenProg", std::nullopt}),
    [](const ::testing::TestParamInfo<FailCase>& row) { return std::string(row.param.name); });

TEST(SimSettings, ChipIdIsACIntegerLiteral) {
    EXPECT_EQ(ParseCLiteral("0x09000002"), 0x09000002u);
    EXPECT_EQ(ParseCLiteral("151060482"), 151060482u);
    EXPECT_EQ(ParseCLiteral("010"), 8u);
    EXPECT_EQ(ParseCLiteral("0"), 0u);
    EXPECT_EQ(ParseCLiteral("9z"), std::nullopt);
}

// The board file: a board is on the fixture while it exists, and its lines are its own settings.
TEST(SimSettings, BoardFileAttachesTheTargetAndCarriesItsSettings) {
    testing::SimulatorScratch scratch("board");
    EXPECT_TRUE(TargetAttached()) << "without FT9SIM_PRESENT a target is always there";
    const auto board = scratch.folder / "board";
    testing::SetEnv("FT9SIM_PRESENT", board.string());
    testing::SetEnv("FT9SIM_CHIPID", "0x09010001");
    EXPECT_FALSE(TargetAttached());
    std::ofstream(board) << "FT9SIM_CHIPID=0x09000003\r\nFT9SIM_FAIL=FT9_EraseChip=0x800\n";
    EXPECT_TRUE(TargetAttached());
    EXPECT_EQ(ConfiguredChipId(), 0x09000003u);
    EXPECT_EQ(ConfiguredFailure("FT9_EraseChip"), 0x800u);
    std::ofstream(board, std::ios::trunc).close(); // an empty board file: the environment's settings
    EXPECT_EQ(ConfiguredChipId(), 0x09010001u);
    EXPECT_EQ(ConfiguredFailure("FT9_EraseChip"), std::nullopt);
    testing::UnsetEnv("FT9SIM_PRESENT");
}

TEST(SimFlash, MissingFileIsCreatedErasedAndReplacedWhole) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("ft9sim_core_" + std::to_string(std::random_device()()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto path = (folder / "flash.bin").string();
    testing::SetEnv("FT9SIM_FLASH", path);

    Flash flash;
    ASSERT_TRUE(LoadFlash(flash));
    EXPECT_EQ(flash, Flash(kFlashSize, 0xFF));
    EXPECT_EQ(std::filesystem::file_size(path), kFlashSize);

    flash[7] = 0x12;
    ASSERT_TRUE(StoreFlash(flash));
    Flash again;
    ASSERT_TRUE(LoadFlash(again));
    EXPECT_EQ(again, flash);
    // Only the flash file is left: no temporary files.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    // A truncated file keeps what it holds; the rest reads as erased.
    std::filesystem::resize_file(path, 4);
    ASSERT_TRUE(LoadFlash(again));
    EXPECT_EQ(again[7], 0xFF);
    testing::UnsetEnv("FT9SIM_FLASH");
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace ft9sim

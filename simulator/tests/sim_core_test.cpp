// The simulated target's CRC, setting parsers, HEX reader and flash file.
#include "checksums/crc_catalogue.h"
#include "simulator/sim_crc.h"
#include "simulator/sim_image_file.h"
#include "simulator/sim_target.h"
#include "simulator/sim_write_hold.h"
#include "testsupport/simulator_env.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace ft9sim {
namespace {

// The expected values are the CRCs of the nine digits "123456789". Names match regardless of case,
// and an empty or unknown name falls back to the default's 0x29B1. The setting changes between
// calls in one process, so Crc16 has to follow the current value.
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
    // With no bytes the result is the start value of CCITT-FALSE, 0xFFFF. The null pointer is
    // allowed because the length is zero.
    EXPECT_EQ(Crc16(nullptr, 0), 0xFFFF);
    // One flipped bit changes the value.
    std::vector<std::uint8_t> data(kFlashSize, 0xFF);
    const auto whole = Crc16(data.data(), data.size());
    data[0x100] ^= 1;
    EXPECT_NE(Crc16(data.data(), data.size()), whole);
}

// Both sides are taken over the same nine digits, so unequal values prove that the unlisted CRC
// differs from each catalogue entry. Adding an algorithm to the catalogue extends this check by
// itself.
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
    // nullopt means that the list assigns this entry no failure, which is different from a status
    // of 0.
    std::optional<std::uint32_t> expected;
};

class SimFailList : public ::testing::TestWithParam<FailCase> {};

// The list is passed as text, so these rows need no environment variable.
TEST_P(SimFailList, AssignsStatus) {
    EXPECT_EQ(FailureIn(GetParam().list, GetParam().entry), GetParam().expected);
}

// Malformed values are dropped, not cut down: 0x100000000 needs 33 bits and gives nullopt instead
// of 0. -1 wraps to 0xFFFFFFFF. Here 010 is decimal 10, whereas ParseCLiteral below reads the same
// text as octal 8.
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

struct HexCase {
    const char* name; // of the row
    const char* text;
    // 0 when the text is read; otherwise the error code, and then address and data are not used.
    std::uint32_t status;
    std::uint32_t address = 0;        // where the data lands (when the text is read)
    std::vector<std::uint8_t> data{}; // what lands there; every other byte stays erased
};

class SimHexText : public ::testing::TestWithParam<HexCase> {};

// The image is handed over empty, so ParseHex itself must bring it to kFlashSize bytes of 0xFF
// before it places data.
TEST_P(SimHexText, ReadsIntoAnErasedImage) {
    const HexCase& row = GetParam();
    Flash image;
    ASSERT_EQ(ParseHex(row.text, image), row.status);
    // After an error only the status is checked; the image's content is left open.
    if (row.status != 0) {
        return;
    }
    Flash expected(kFlashSize, 0xFF);
    // The row's data must fit: LastBytesOfTheFlash puts 2 bytes at 0x3FFFE and ends exactly at the
    // end of the buffer.
    std::copy(row.data.begin(), row.data.end(), expected.begin() + row.address);
    EXPECT_EQ(image, expected);
}

// A linear record shifts its value by 16 bits (0x0001 gives 0x10000), a segment record by 4
// (0x1000 gives 0x10000 too). The checksum makes the byte sum zero: 04+01+02+03+04 is 0x0E, hence
// F2. With base 0x30000, two bytes at 0xFFFE just fit, while at 0xFFFF the second would land on
// 0x40000 and the text is refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, SimHexText,
    ::testing::Values(
        HexCase{"DataAtZero", ":0400000001020304F2\n:00000001FF\n", 0, 0, {1, 2, 3, 4}},
        HexCase{"CrLfBlankLinesAndNoEndRecord", "\r\n\r\n:0400000001020304F2\r\n", 0, 0, {1, 2, 3, 4}},
        HexCase{"LinearAddressRecord", ":020000040001F9\n:0400000001020304F2\n", 0, 0x10000, {1, 2, 3, 4}},
        HexCase{"SegmentAddressRecord", ":020000021000EC\n:0400000001020304F2\n", 0, 0x10000, {1, 2, 3, 4}},
        HexCase{"LastBytesOfTheFlash", ":020000040003F7\n:02FFFE00AABB9C\n", 0, 0x3FFFE, {0xAA, 0xBB}},
        HexCase{"RecordsAfterTheEndAreIgnored", ":00000001FF\n:0400000001020304F2\n", 0},
        HexCase{"StartAddressRecordIsSkipped", ":0400000500000100F6\n", 0},
        HexCase{"LinearAddressRecordOfLengthZero", ":00000004FC\n:0400000001020304F2\n", kFileReadError},
        HexCase{"SegmentAddressRecordOfLengthZero", ":00000002FE\n:0400000001020304F2\n", kFileReadError},
        HexCase{"LinearAddressRecordOfLengthOne", ":0100000400FB\n", kFileReadError},
        HexCase{"SegmentAddressRecordOfLengthOne", ":0100000200FD\n", kFileReadError},
        HexCase{"LengthZeroAddressRecordAtTheEndOfTheText", ":00000004FC", kFileReadError},
        HexCase{"WrongChecksum", ":0400000001020304F3\n", kHexFileInvalidCrc},
        HexCase{"CountDisagreesWithTheLine", ":0500000001020304F2\n", kFileReadError},
        HexCase{"NotAHexDigit", ":04000000010203G4F2\n", kFileReadError},
        HexCase{"NoColon", "0400000001020304F2\n", kFileReadError},
        HexCase{"ShorterThanARecord", ":00000001F\n", kFileReadError},
        HexCase{"DataPastTheFlash", ":020000040004F6\n:0100000000FF\n", kInvalidImageSize},
        HexCase{"DataAcrossTheEndOfTheFlash", ":020000040003F7\n:02FFFF00AABB9B\n", kInvalidImageSize}),
    [](const ::testing::TestParamInfo<HexCase>& row) { return std::string(row.param.name); });

TEST(SimImageFile, BinaryFitsTheFlashAndAMissingFileIsReported) {
    testing::SimulatorScratch scratch("image");
    Flash image;
    EXPECT_EQ(LoadImageFile((scratch.folder / "none.bin").string().c_str(), false, image), kFileNotExist);
    const auto bin = (scratch.folder / "fw.bin").string();
    std::ofstream(bin, std::ios::binary) << "\x01\x02";
    ASSERT_EQ(LoadImageFile(bin.c_str(), false, image), 0u);
    EXPECT_EQ(image[1], 0x02);
    EXPECT_EQ(image[2], 0xFF);
    // Grows the file to one byte more than the flash holds, the smallest size that must be
    // refused.
    std::filesystem::resize_file(bin, kFlashSize + 1);
    EXPECT_EQ(LoadImageFile(bin.c_str(), false, image), kInvalidImageSize);
}

// The C prefixes decide the base: 010 is octal 8, and 151060482 is the decimal form of 0x09010002.
// Trailing characters void the whole text, so "9z" is not read as 9.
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
    // Differs from the ID in the board file below, so the result shows which source was used.
    testing::SetEnv("FT9SIM_CHIPID", "0x09010001");
    // The variable names a path, but nothing exists there yet, so no board is attached.
    EXPECT_FALSE(TargetAttached());
    // The first line ends in CR LF, and the CR must not spoil the number. The second has two
    // equals signs: the first ends the setting's name, and the rest, FT9_EraseChip=0x800, is its
    // value.
    std::ofstream(board) << "FT9SIM_CHIPID=0x09000003\r\nFT9SIM_FAIL=FT9_EraseChip=0x800\n";
    EXPECT_TRUE(TargetAttached());
    EXPECT_EQ(ConfiguredChipId(), 0x09000003u);
    EXPECT_EQ(ConfiguredFailure("FT9_EraseChip"), 0x800u);
    std::ofstream(board, std::ios::trunc).close(); // an empty board file: the environment's settings
    EXPECT_EQ(ConfiguredChipId(), 0x09010001u);
    // The failure from the earlier content is gone, so the file is read afresh and not remembered.
    EXPECT_EQ(ConfiguredFailure("FT9_EraseChip"), std::nullopt);
    testing::UnsetEnv("FT9SIM_PRESENT");
}

// FT9SIM_HOLD: a write waits before a position past the file's number, and goes on when
// the number grows; the call log says where it waits.
TEST(SimWriteHold, TheFileHoldsAWriteBackUntilItsNumberGrows) {
    testing::SimulatorScratch scratch("hold");
    const auto hold = scratch.folder / "hold";
    EXPECT_EQ(ConfiguredHoldLimit(), std::nullopt) << "not set";
    testing::SetEnv("FT9SIM_HOLD", hold.string());
    // An unset variable and a missing file both mean no limit, unlike an empty file, whose limit
    // of 0 holds back any write.
    EXPECT_EQ(ConfiguredHoldLimit(), std::nullopt) << "no file";
    std::ofstream(hold).close();
    EXPECT_EQ(ConfiguredHoldLimit(), 0u) << "an empty file holds at the start";

    std::ofstream(hold) << "0x20000\n";
    EXPECT_EQ(ConfiguredHoldLimit(), 0x20000u);
    // The end equals the limit, which is still allowed. If it were not, the test would hang here,
    // as nothing has been started yet that raises the number.
    WaitWhileWriteHeld(0x1F000, 0x20000); // not past the number: no wait
    // Has to run before the held call below, which blocks this thread. It raises the number only
    // once the log has a line, so the write is certain to have waited first.
    std::thread user([&] {
        while (testing::ReadLines(scratch.log).empty()) {
            std::this_thread::yield();
        }
        // Opening the file empties it for a moment; a read at that point gives 0, which keeps the
        // write held until the new number is there.
        std::ofstream(hold) << "0x40000\n";
    });
    // The end, 0x21000, is past 0x20000, so this returns only after the other thread has written
    // 0x40000.
    WaitWhileWriteHeld(0x20000, 0x21000);
    // The thread uses hold and scratch by reference, so it must end before they go out of scope.
    user.join();
    // Exactly one line: the first call, which did not have to wait, logged nothing.
    EXPECT_EQ(testing::ReadLines(scratch.log), std::vector<std::string>{"hold 0x20000"});
    testing::UnsetEnv("FT9SIM_HOLD");
}

TEST(SimFlash, MissingFileIsCreatedErasedAndReplacedWhole) {
    // A plain folder for the flash file alone, because the directory count below expects a single
    // entry.
    const haldrix::testing::ScratchFolder scratch("ft9sim-core");
    const auto& folder = scratch.path();
    const auto path = (folder / "flash.bin").string();
    testing::SetEnv("FT9SIM_FLASH", path);

    Flash flash;
    ASSERT_TRUE(LoadFlash(flash));
    EXPECT_EQ(flash, Flash(kFlashSize, 0xFF));
    EXPECT_EQ(std::filesystem::file_size(path), kFlashSize);

    flash[7] = 0x12;
    ASSERT_TRUE(StoreFlash(flash));
    // A separate object, so that the comparison tests what went through the file and not what was
    // still in memory.
    Flash again;
    ASSERT_TRUE(LoadFlash(again));
    EXPECT_EQ(again, flash);
    // Only the flash file is left: no temporary files.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);

    // A truncated file keeps what it holds; the rest reads as erased.
    std::filesystem::resize_file(path, 4);
    ASSERT_TRUE(LoadFlash(again));
    // Index 7 held 0x12 from the previous load and now lies beyond the 4 bytes left, so LoadFlash
    // must overwrite the old buffer, not just fill its start.
    EXPECT_EQ(again[7], 0xFF);
    testing::UnsetEnv("FT9SIM_FLASH");
}

} // namespace
} // namespace ft9sim

// Status texts, chip identity decoding and the target operations' reporting.
#include "device/target_operations.h"
#include "testsupport/scripted_programmer.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace haldrix {
namespace {

// Rows are named by their number in hex, as the library's documents give them.
std::string Hex(std::uint32_t value, int digits = 1) {
    // At most "0x", eight digits and the terminator are written, 11 of the 16 chars. digits is a
    // minimum width, not a limit: 0x100 gives "0x100" with the default of 1, and 0x09000002 gives
    // "0x09000002" with 8.
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// Keeps each message in order instead of showing it, so a test can check both the wording and the
// number of reports. The text is copied because a string_view need not outlive the call.
struct Box : ErrorBox {
    void ShowError(std::string_view text) override { shown.emplace_back(text); }
    std::vector<std::string> shown;
};

struct StatusCase {
    ProgrammerStatus status;
    const char* text;
};

class StatusTextTable : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTextTable, GivesText) {
    EXPECT_EQ(StatusText(GetParam().status), GetParam().text);
}

// The rows take in the edges as well as the named codes: 0, 19 and 0xFF around the low codes, and
// 0x105 between two of the high ones. 0x10100 and 0x10000 catch a status cut to 16 bits, since
// 0x10100 would then read as 0x100 and give "NUM_BYTES_SENT_INVALID".
INSTANTIATE_TEST_SUITE_P(
    Rows, StatusTextTable,
    ::testing::Values(StatusCase{0, "Other Error"}, StatusCase{1, "FT_INVALID_HANDLE"},
                      StatusCase{2, "FT_DEVICE_NOT_FOUND"}, StatusCase{8, "FT_DEVICE_NOT_OPENED_FOR_ERASE"},
                      StatusCase{15, "FT_EEPROM_NOT_PROGRAMMED"}, StatusCase{18, "FT_OTHER_ERROR"},
                      StatusCase{19, "Other Error"}, StatusCase{0xFF, "Other Error"},
                      StatusCase{0x100, "NUM_BYTES_SENT_INVALID"}, StatusCase{0x700, "DEBUG_INT_NOT_ENABLED"},
                      StatusCase{0xA00, "FILE_NOT_EXIST"}, StatusCase{0xE00, "MPSSE_NOT_SUPPORTED"},
                      StatusCase{0xF00, "Other Error"}, StatusCase{0x105, "Other Error"},
                      StatusCase{0x10100, "Other Error"}, StatusCase{0x10000, "Other Error"},
                      StatusCase{0xFFFFFFFF, "Other Error"}),
    [](const ::testing::TestParamInfo<StatusCase>& row) { return "Status" + Hex(row.param.status); });

struct IdentityCase {
    std::uint32_t identity;
    bool accepted;
    const char* partName;
    // Left "" in refused rows, where the test compares with "before" instead.
    const char* chipText; // when accepted
};

class ChipIdentityTable : public ::testing::TestWithParam<IdentityCase> {};

// ReadChipId through the fake library: accepted chips fill the text, refused ones leave it
// and show nothing.
TEST_P(ChipIdentityTable, ReadChipIdDecodes) {
    const IdentityCase& c = GetParam();
    // Checked for refused rows too: a part can be named and still not be accepted, as FT930 is.
    EXPECT_EQ(DecodeChipIdentity(c.identity).partName, c.partName);

    testing::ScriptedProgrammer fake;
    fake.chipId = c.identity;
    Box box;
    TargetOperations target(fake, box);
    std::string text = "before";
    // No row has identity 0, so a match below proves the identity was handed out, even for a
    // refused chip.
    std::uint32_t reported = 0;
    EXPECT_EQ(target.ReadChipId(text, &reported), c.accepted);
    EXPECT_EQ(reported, c.identity);
    EXPECT_EQ(text, c.accepted ? c.chipText : "before");
    EXPECT_TRUE(box.shown.empty());
}

// The expected names follow from bits 16 to 27, each group of four printed in decimal: 0x0A900003
// gives 10, 9, 0, so FT1090, and 0x0F0F0000 gives 15, 0, 15, so FT15015. The low 16 bits are the
// revision, also in decimal.
INSTANTIATE_TEST_SUITE_P(Rows, ChipIdentityTable,
                         ::testing::Values(IdentityCase{0x09000002, true, "FT900", "FT900   rev: 2"},
                                           IdentityCase{0x09010000, true, "FT901", "FT901   rev: 0"},
                                           IdentityCase{0xF9010000, true, "FT901",
                                                        "FT901   rev: 0"}, // top bits ignored
                                           IdentityCase{0x0903FFFF, true, "FT903", "FT903   rev: 65535"},
                                           IdentityCase{0x09300001, false, "FT930", ""},
                                           IdentityCase{0x0A900003, true, "FT1090", "FT1090   rev: 3"},
                                           IdentityCase{0x0F0F0000, false, "FT15015", ""},
                                           IdentityCase{0x08000001, false, "FT800", ""}),
                         [](const ::testing::TestParamInfo<IdentityCase>& row) {
                             // Eight digits keep the leading zero, so the name shows the whole
                             // identity. GoogleTest needs the names in a suite to be unique, so an
                             // identity can appear in one row only.
                             return "Identity" + Hex(row.param.identity, 8);
                         });

// The result lines of the window and haldrix-cli name the chip so; nothing when none was read.
TEST(ChipName, PartAndRevisionOrNothing) {
    // The spacing differs from ReadChipId's text, which has three spaces and a colon: "FT903
    // rev: 65535".
    EXPECT_EQ(ChipName(0xF903FFFF), "FT903 rev 65535");
    EXPECT_EQ(ChipName(0), "");
}

TEST(ReadChipId, LibraryFailureOrEmptyIdentityIsReported) {
    struct Row {
        bool fails;
        std::uint32_t identity;
        const char* box;
    };
    // The first row pairs a failing status with an acceptable identity, so only the status can
    // cause the refusal. In the second the call succeeds but yields 0, which is reported, unlike a
    // refused nonzero identity.
    for (const Row row : {Row{true, 0x09000002, "FT_IO_ERROR"}, Row{false, 0, "Other Error"}}) {
        testing::ScriptedProgrammer fake;
        fake.chipId = row.identity;
        if (row.fails) {
            fake.fail["GetChipID"] = 4;
        }
        Box box;
        TargetOperations target(fake, box);
        std::string text = "before";
        EXPECT_FALSE(target.ReadChipId(text));
        EXPECT_EQ(text, "before");
        EXPECT_EQ(box.shown, std::vector<std::string>{row.box});
    }
}

TEST(TargetOperations, EachWrapperReportsItsFailingStatusOnce) {
    testing::ScriptedProgrammer fake;
    // Each entry point fails with a different status, so the list of texts below shows which
    // wrapper reported what, and a missing or repeated report changes it.
    fake.fail = {{"OpenProg", 2},
                 {"CloseProg", 3},
                 {"EraseChip", 0xC00},
                 {"LoadBinArray", 10},
                 {"GetFlashCRC", 0x800}};
    Box box;
    TargetOperations target(fake, box);
    // A value the fake is not scripted to return, so any write to the output on failure would
    // show.
    std::uint16_t crc = 0xBEEF;
    std::uint8_t image[4] = {};
    EXPECT_FALSE(target.OpenProgrammer());
    EXPECT_FALSE(target.CloseProgrammer());
    EXPECT_FALSE(target.EraseFlash());
    EXPECT_FALSE(target.WriteFlashImage(image, 4, false, 0, &crc));
    EXPECT_FALSE(target.ReadFlashCrc(&crc));
    EXPECT_EQ(crc, 0xBEEF); // outputs left as the library left them
    EXPECT_EQ(box.shown,
              (std::vector<std::string>{"FT_DEVICE_NOT_FOUND", "FT_DEVICE_NOT_OPENED", "PROG_NOT_FOUND",
                                        "FT_FAILED_TO_WRITE_DEVICE", "TIMEOUT_ERROR"}));

    // The same target is used again, so this also checks that earlier failures do not stick.
    fake.fail.clear();
    box.shown.clear();
    EXPECT_TRUE(target.OpenProgrammer());
    EXPECT_TRUE(target.EraseFlash());
    EXPECT_TRUE(target.CloseProgrammer());
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(TargetOperations::GetFlashSize(), 262144u);
}

TEST(WriteFlashImage, BootFileNameIsNullUnlessIncluded) {
    testing::ScriptedProgrammer fake;
    Box box;
    TargetOperations target(fake, box);
    std::uint16_t crc = 0;
    std::uint8_t image[8] = {};
    EXPECT_TRUE(target.WriteFlashImage(image, 8, false, 0, &crc));
    EXPECT_TRUE(target.WriteFlashImage(image, 8, true, 7, &crc));
    // The list is compared whole, so any further recorded call would fail the test. The last
    // number is passed on both with and without the boot file.
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"LoadBinArray 8 null 0", "LoadBinArray 8 forthboot.bin 7"}));
    // Compares addresses, not contents: the caller's buffer itself must reach the library.
    EXPECT_EQ(fake.writtenImage, image);
    EXPECT_EQ(crc, 0x1234);
}

} // namespace
} // namespace haldrix

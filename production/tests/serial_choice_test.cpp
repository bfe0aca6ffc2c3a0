// A run's serials from its words: which words go together, what is refused before the first
// board, the text a job keeps (read back the same), and the records made or checked for it.
#include "production/serial_choice.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace haldrix::production {
namespace {

// Gives the tests a folder of their own, an image of erased bytes and a list file whose one block
// holds five MAC addresses, 00 to 04 in the last byte.
class Choices : public ::testing::Test {
  protected:
    Choices()
        : folder_(std::filesystem::temp_directory_path() /
                  ("serial_choice_" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(folder_);
        image_ = std::make_unique<CodeImage>();
        image_->fill(ErasedByte);
        list_ = (folder_ / "macs.txt").string();
        std::ofstream(list_) << "00:1B:C5:00:00:00-00:1B:C5:00:00:04\n";
    }
    ~Choices() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    std::unique_ptr<CodeImage> image_;
    std::string list_;
};

TEST_F(Choices, WordsThatGoTogetherAndThoseRefused) {
    // A row with errorHas expects a refusal. With errorHas and text both empty the choice must be
    // taken but its text is not compared: the list's text ends in a hash, which the next test
    // checks.
    struct Row {
        const char* name;
        std::string serial, list, encoding;
        const char* text;     // the choice's text when taken
        const char* errorHas; // else the refusal
    };
    const std::string list = "0x3FF00:" + list_;
    // A counter's text spells out what was left out: 0x3FF00:1000 becomes STEP 1 and LAST
    // 4294967295. That LAST has ten digits, so ascii:4 refuses it before any board. At 0x3FFFC a
    // MAC address would need bytes up to 0x40001, past the image's last byte 0x3FFFF.
    for (const Row& row : {
             Row{"nothing", "", "", "", "", ""},
             Row{"a counter", "0x3FF00:1000", "", "", "0x3FF00:1000:1:4294967295", ""},
             Row{"a counter as text", "0x3FF00:1:1:9999", "", "ascii:4", "0x3FF00:1:1:9999 ascii:4", ""},
             Row{"a counter whose LAST is too wide", "0x3FF00:1", "", "ascii:4", "", "LAST 4294967295"},
             Row{"a counter of MAC addresses", "0x3FF00:1", "", "mac48", "", "from a list"},
             Row{"a list", "", list, "mac48", "", ""},
             Row{"a list without its encoding", "", list, "", "", "--serial-list needs --encoding"},
             Row{"both", "0x3FF00:1", list, "mac48", "", "cannot both be given"},
             Row{"an encoding alone", "", "", "u32be", "", "--encoding needs --serial"},
             Row{"a list that is missing", "", "0x3FF00:" + (folder_ / "none").string(), "mac48", "",
                 "no such file"},
             Row{"a list of the wrong values", "", list, "u32le", "", "line 1: a block is FIRST-LAST"},
             Row{"a list outside the image", "", "0x3FFFC:" + list_, "mac48", "", "lies outside the image"},
         }) {
        const auto choice = ChooseSerials(row.serial, row.list, row.encoding, *image_, false);
        if (*row.errorHas != '\0') {
            ASSERT_FALSE(choice.ok()) << row.name;
            EXPECT_NE(choice.error().message.find(row.errorHas), std::string::npos)
                << row.name << ": " << choice.error().message;
            // A refused choice holds no value, so the checks below must not read it.
            continue;
        }
        ASSERT_TRUE(choice.ok()) << row.name << ": " << choice.error().message;
        if (*row.text != '\0') {
            EXPECT_EQ(SerialChoiceText(*choice), row.text) << row.name;
        }
    }
    (*image_)[0x3FF04] = 0x00;
    // The six bytes of a MAC address at 0x3FF00 reach to 0x3FF05, so the byte set at 0x3FF04 is in
    // the way. The refusal names that byte, not ADDR.
    const auto overData = ChooseSerials("", list, "mac48", *image_, false);
    ASSERT_FALSE(overData.ok());
    EXPECT_NE(overData.error().message.find("--serial-list: the file holds data at 0x3FF04"),
              std::string::npos)
        << overData.error().message;
    EXPECT_TRUE(ChooseSerials("", list, "mac48", *image_, true).ok());
}

// A list's text carries its address, encoding and the hash of its values, neither the values nor
// the file's path. A counter with u32le is written without its encoding, and no serials at all is
// the empty text.
TEST_F(Choices, AJobsTextReadsBackTheSameChoice) {
    const auto list = ChooseSerials("", "0x3FF00:" + list_, "mac48", *image_, false);
    ASSERT_TRUE(list.ok());
    const std::string text = SerialChoiceText(*list);
    EXPECT_EQ(text, "list 0x3FF00 mac48 " + SerialListSha256(list->values));
    for (const std::string& kept : {text, std::string("0x3FF00:1000:1:4294967295"),
                                    std::string("0x100:5:2:99 ascii:2"), std::string("")}) {
        const auto back = ParseSerialChoiceText(kept);
        ASSERT_TRUE(back.ok()) << kept;
        EXPECT_EQ(SerialChoiceText(*back), kept);
    }
    // In turn: a hash that is too short, a one-digit field for a plan with no LAST given, a word
    // too many, and no plan at all.
    for (const char* damaged : {"list 0x3FF00 mac48 abc", "0x100:5 ascii:1", "0x100:5 u32le extra", "zz"}) {
        EXPECT_FALSE(ParseSerialChoiceText(damaged).ok()) << damaged;
    }
}

TEST_F(Choices, TheRecordsAreMadeForTheChoiceOrRefuseAnother) {
    const std::string db = (folder_ / "line.db").string();
    auto records = records::ProductionRecords::Open(db, true);
    ASSERT_TRUE(records.ok());
    ASSERT_TRUE((*records)->BeginRun({"bench-1", platform::HostName(), platform::ThisProcess()}).ok());
    const auto list = ChooseSerials("", "0x3FF00:" + list_, "mac48", *image_, false);
    ASSERT_TRUE(list.ok());
    // Gives the next serial as text without taking it: the same call further down, with the choice
    // read back from the text, still answers the first address of the block.
    const auto next = UseSerials(**records, *list);
    ASSERT_TRUE(next.ok()) << next.error().message;
    EXPECT_EQ(*next, "00:1B:C5:00:00:00");
    // A job's text names the list the records hold: its values come from them.
    const auto fromJob = ParseSerialChoiceText(SerialChoiceText(*list));
    ASSERT_TRUE(fromJob.ok());
    EXPECT_EQ(*UseSerials(**records, *fromJob), "00:1B:C5:00:00:00");
    // The database now holds a list, so a counter is refused even though the choice is a good one
    // by itself.
    const auto counter = UseSerials(**records, *ChooseSerials("0x3FF00:1", "", "", *image_, false));
    ASSERT_FALSE(counter.ok());
    EXPECT_NE(counter.error().message.find("from a list"), std::string::npos) << counter.error().message;

    // A second database, because the first is bound to its list and would refuse the counter for
    // that reason.
    const std::string other = (folder_ / "other.db").string();
    auto planned = records::ProductionRecords::Open(other, true);
    ASSERT_TRUE(planned.ok());
    ASSERT_TRUE((*planned)->BeginRun({"bench-1", platform::HostName(), platform::ThisProcess()}).ok());
    // LAST 9 has one digit and so fits ascii:1. The plan is made together with its encoding.
    EXPECT_EQ(*UseSerials(**planned, *ChooseSerials("0x3FF00:7:1:9", "", "ascii:1", *image_, false)), "7");
    // The same four numbers with no encoding given mean u32le, so the encoding alone is what
    // differs from the records.
    const auto otherEncoding = UseSerials(**planned, *ChooseSerials("0x3FF00:7:1:9", "", "", *image_, false));
    ASSERT_FALSE(otherEncoding.ok());
    EXPECT_NE(otherEncoding.error().message.find("as ascii:1, not u32le"), std::string::npos)
        << otherEncoding.error().message;
}

} // namespace
} // namespace haldrix::production

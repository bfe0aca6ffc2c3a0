// The checks of every reply, on the SQLite engine (a file another program wrote rows into:
// SQLite keeps any value in any column), and server text as messages show it.
#include "records/production_records.h"
#include "records/sqlite_connection.h"
#include "testsupport/scratch_folder.h"

#include <gtest/gtest.h>

namespace haldrix::records {
namespace {

struct PlantedRow {
    const char* name;
    const char* values; // of the columns below, as SQL
    const char* found;
};

class PlantedRows : public ::testing::TestWithParam<PlantedRow> {
  protected:
    testing::ScratchFolder scratch_{"sql-reply"};
};

// A row the program did not write: the listing fails naming what it found, never reads 0
// for a text or cuts a number down to 32 bits.
TEST_P(PlantedRows, AreRefusedWithWhatWasFound) {
    const std::string db = (scratch_.path() / "line.db").string();
    {
        auto records = ProductionRecords::Open(db, true);
        ASSERT_TRUE(records.ok()) << records.error().message;
        ASSERT_TRUE((*records)->BeginRun({"bench-1", "host", platform::ThisProcess()}).ok());
    }
    {
        auto raw = SqliteConnection::Open(db, false);
        ASSERT_TRUE(raw.ok());
        const auto planted = (*raw)->Run(std::string("INSERT INTO units (run, station, unit, started, file, "
                                                     "image_sha256, chip, chip_id, serial, result, error) "
                                                     "VALUES (") +
                                         GetParam().values + ")");
        ASSERT_TRUE(planted.ok()) << planted.error().message;
    }
    auto records = ProductionRecords::Open(db, false);
    ASSERT_TRUE(records.ok()) << records.error().message;
    const auto units = (*records)->Units({});
    ASSERT_FALSE(units.ok());
    EXPECT_NE(units.error().message.find(GetParam().found), std::string::npos) << units.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlantedRows,
    ::testing::Values(
        PlantedRow{"TextChipId",
                   "1, 'b', 1, '2026-12-16T08:00:00.000Z', 'fw.hex', 'aa', 'FT900', 'x', 1000, 'ok', ''",
                   "has the text \"x\" in column 10 of row 1, not an integer"},
        PlantedRow{"SerialBeyond32Bits",
                   "1, 'b', 1, '2026-12-16T08:00:00.000Z', 'fw.hex', 'aa', 'FT900', 1, 4294968296, 'ok', ''",
                   "has the integer 4294968296 in column 11 of row 1, outside 0..4294967295"},
        PlantedRow{"RealChipId",
                   "1, 'b', 1, '2026-12-16T08:00:00.000Z', 'fw.hex', 'aa', 'FT900', 1.5, 1000, 'ok', ''",
                   "has the text \"1.5\" in column 10 of row 1, not an integer"},
        PlantedRow{"ControlsInAText",
                   "1, 'b', 1, '2026-12-16T08:00:00.000Z', 'fw.hex', 'aa', 'FT900', char(27) || '[2J', 1000, "
                   "'ok', ''",
                   "has the text \"\\x1B[2J\" in column 10 of row 1"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ShownText, EscapesControlsAndCutsAtACharacter) {
    EXPECT_EQ(ShownText("a\x1b[31m\tb\x7f"), "a\\x1B[31m\\x09b\\x7F");
    EXPECT_EQ(ShownText(std::string(199, 'a') + "\xc3\xa9" + "tail"), std::string(199, 'a') + "...")
        << "a two-byte character across the 200th byte is left out whole";
    EXPECT_EQ(ShownText(std::string(200, 'b')), std::string(200, 'b'));
    EXPECT_EQ(ShownText(std::string(201, 'b')), std::string(200, 'b') + "...");
    EXPECT_EQ(StatementShown("UPDATE serial_plan SET next = next + step WHERE id = 1"),
              "UPDATE serial_plan SET next = next + ...");
}

} // namespace
} // namespace haldrix::records

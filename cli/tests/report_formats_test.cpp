// haldrix-cli's own formats: SHA-256 against the standard's test vectors, the result line,
// the JSON object, error lines, and the CSV record as a spreadsheet or Python reads it.
#include "checksums/sha256.h"
#include "cli/run_report.h"
#include "cli/unit_log.h"
#include "records/production_records.h"
#include "testsupport/scratch_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace haldrix::cli {
namespace {

// Pins down the exact text the command line gives out for a run. Written() supplies one good
// UnitReport, and the result-line, JSON and CSV tests change copies of it to reach each case.
// Result lines and CSV are compared character by character, while JSON is parsed first, so its key
// order and spacing are free. The SHA-256 tests hash raw bytes through Sha().
std::string Sha(const std::string& text) {
    return Sha256Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Sha256, MatchesTheStandardVectorsAtEveryPaddingBoundary) {
    // An empty message still hashes one block, made of padding alone.
    EXPECT_EQ(Sha(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits in the first padding block.
    EXPECT_EQ(Sha("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 112 bytes, two blocks of message.
    EXPECT_EQ(
        Sha("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
            "mnopqrstnopqrstu"),
        "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
    // 1,000,000 bytes are exactly 15,625 blocks of 64, and the length of 8,000,000 bits needs
    // three bytes of the length field.
    EXPECT_EQ(Sha(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // 64 bytes exactly: a whole block of message, then a block of padding alone.
    EXPECT_EQ(Sha(std::string(64, 'a')), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

TEST(ErrorLines, PrefixEveryLineAndDropCarriageReturns) {
    // The message parts its lines with \n\r, not \r\n, so the \r lands at the start of the second
    // line and has to go before the prefix is put there. The last line gains a newline it did not
    // have.
    EXPECT_EQ(ErrorLines("Target communication error!\n\rCheck connection and try again."),
              "haldrix-cli: Target communication error!\nhaldrix-cli: Check connection and try again.\n");
    // ESC, tab and DEL turn into visible \xNN text with two upper-case digits, so a file name
    // cannot send control sequences to the terminal.
    EXPECT_EQ(EscapeControls("fw\x1b[2J\t.hex\x7f"), "fw\\x1B[2J\\x09.hex\\x7F");
    // Backslashes and letters outside ASCII stay as they are, which keeps Windows paths readable.
    EXPECT_EQ(EscapeControls("C:\\fw\\Ärger.hex"), "C:\\fw\\Ärger.hex");
}

// The expected strings below depend on these values, so a change here breaks rows, JSON and CSV
// alike. 2.314 seconds shows the three formats apart: 2.31 s in the result line, 2314 in
// duration_ms and 2.314 in the CSV.
UnitReport Written() {
    UnitReport report;
    report.command = "write";
    report.file = "fw.hex";
    report.imageSize = 262144;
    report.imageSha256 = std::string(64, 'a');
    report.chipIdentity = 0x09000002;
    report.crc = 0x3A7C;
    report.ok = true;
    report.result = "ok";
    report.seconds = 2.314;
    return report;
}

struct LineRow {
    const char* name;
    UnitReport report;
    const char* line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in LineRow's namespace;
// without it a failing row would be printed as raw bytes.
void PrintTo(const LineRow& row, std::ostream* out) {
    *out << row.name;
}

class ResultLines : public ::testing::TestWithParam<LineRow> {};

TEST_P(ResultLines, ReadAsTheUserExpects) {
    EXPECT_EQ(ResultLine(GetParam().report), GetParam().line);
}

// The report comes in by value, so a row's lambda changes its own copy and can be written inside
// the table.
UnitReport With(UnitReport report, auto change) {
    change(report);
    return report;
}

// The row names become test name suffixes, so each must be unique and hold just letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, ResultLines,
    ::testing::Values(
        LineRow{"Write", Written(), "FT900 rev 2: wrote fw.hex (262144 bytes), CRC 0x3A7C verified, 2.31 s"},
        LineRow{"WriteWithSerial", With(Written(), [](UnitReport& r) { r.serial = 1001; }),
                "FT900 rev 2: wrote fw.hex (262144 bytes), serial 1001, CRC 0x3A7C verified, 2.31 s"},
        LineRow{"WriteFailedEscapesPath",
                With(Written(),
                     [](UnitReport& r) {
                         // The dot ends the hex escape, leaving one ESC byte in the name. The
                         // failed line shows it escaped and leaves out the CRC, although the
                         // report still carries one.
                         r.file = "a\x1b.hex";
                         r.ok = false;
                         r.result = "failed";
                         r.error = "TIMEOUT_ERROR";
                     }),
                "FT900 rev 2: write of a\\x1B.hex (262144 bytes) failed: TIMEOUT_ERROR, 2.31 s"},
        LineRow{"ResetFallback",
                With(UnitReport{},
                     [](UnitReport& r) {
                         // This row starts from an empty report: without a chip identity the line
                         // has no "FT900 rev 2: " in front.
                         r.command = "reset";
                         r.ok = true;
                         r.resetText = "by software (the programmer cannot reset by hardware)";
                         r.seconds = 0.114;
                     }),
                "reset by software (the programmer cannot reset by hardware), 0.11 s"},
        LineRow{
            "EraseTwoLineError",
            With(UnitReport{},
                 [](UnitReport& r) {
                     r.command = "erase";
                     r.chipIdentity = 0x09010003;
                     r.result = "failed";
                     // Unlike ErrorLines, the result line must stay a single line, so \n\r becomes
                     // one space.
                     r.error = "Target communication error!\n\rCheck connection and try again.";
                 }),
            "FT901 rev 3: erase failed: Target communication error! Check connection and try again., 0.00 s"},
        LineRow{"DetectNoProgrammer",
                With(UnitReport{},
                     [](UnitReport& r) {
                         r.command = "detect";
                         // With no error text set, the result itself is given as the reason.
                         r.result = "no programmer";
                     }),
                "detect failed: no programmer, 0.00 s"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(JsonLine, HoldsTheOperationAndOnFailureTheLibraryStatus) {
    const auto ok = nlohmann::json::parse(JsonLine(Written()));
    EXPECT_EQ(ok["command"], "write");
    EXPECT_EQ(ok["file"], "fw.hex");
    EXPECT_EQ(ok["image_size"], 262144);
    EXPECT_EQ(ok["image_sha256"], std::string(64, 'a'));
    EXPECT_EQ(ok["chip"], "FT900 rev 2");
    EXPECT_EQ(ok["crc"], "0x3A7C");
    EXPECT_EQ(ok["chip_id"], "0x09000002");
    // Optional keys are left out rather than written as null, so a reader has to test for their
    // presence.
    EXPECT_FALSE(ok.contains("unit"));
    EXPECT_EQ(ok["result"], "ok");
    EXPECT_EQ(ok["exit_status"], 0);
    EXPECT_EQ(ok["duration_ms"], 2314);
    EXPECT_FALSE(ok.contains("status"));

    UnitReport failed = Written();
    failed.ok = false;
    failed.result = "failed";
    failed.exitStatus = 5;
    failed.status = 0x800;
    failed.error = "TIMEOUT_ERROR";
    failed.file = std::string("fw\xff.hex"); // not UTF-8: still one valid object
    failed.flashCrc = 0x1234;
    failed.unit = 3;
    failed.time = "2026-12-16T04:05:06.078Z";
    failed.station = "bench-2";
    // The parser throws on ill-formed UTF-8, so getting an object back shows that the 0xFF byte
    // did not go out raw.
    const auto bad = nlohmann::json::parse(JsonLine(failed));
    EXPECT_EQ(bad["status"], 0x800);
    EXPECT_EQ(bad["status_text"], "TIMEOUT_ERROR");
    EXPECT_EQ(bad["exit_status"], 5);
    EXPECT_EQ(bad["error"], "TIMEOUT_ERROR");
    EXPECT_EQ(bad["crc"], "0x3A7C");
    EXPECT_EQ(bad["flash_crc"], "0x1234");
    EXPECT_EQ(bad["unit"], 3);
    EXPECT_EQ(bad["time"], "2026-12-16T04:05:06.078Z");
    EXPECT_EQ(bad["station"], "bench-2");
}

TEST(Summary, CountsAndRate) {
    // The rate counts good units alone: 4 * 3600 / 120 = 120 per hour, where counting the failed
    // one would give 150.
    RunSummary summary{.programmed = 4, .failed = 1, .seconds = 120.0, .interrupted = true, .exitStatus = 5};
    EXPECT_EQ(SummaryLine(summary), "stopped: 4 programmed, 1 failed, 120.0 s, 120 units per hour");
    const auto json = nlohmann::json::parse(SummaryJsonLine(summary));
    EXPECT_EQ(json["units_per_hour"], 120);
    EXPECT_EQ(json["exit_status"], 5);
}

TEST(Csv, QuotesAsRfc4180Asks) {
    EXPECT_EQ(CsvField("plain"), "plain");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    // The line break stays raw inside the quotes, so one record can span several lines of the
    // file.
    EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
}

TEST(Csv, CellsAreValidUtf8AndNeverFormulas) {
    // Two rules meet here. Bytes that are not well-formed UTF-8 become \xNN text one by one, so in
    // \xC3( the bracket survives. A leading =, +, - or @ gets an apostrophe and quotes, so a
    // spreadsheet shows it as text; in a=b.hex the sign is not first and nothing changes.
    for (const auto& [raw, cell] : std::vector<std::pair<std::string, std::string>>{
             {"caf\xC3\xA9.hex", "caf\xC3\xA9.hex"},                // UTF-8 stays
             {"fw\xFF.hex", "fw\\xFF.hex"},                         // a stray byte
             {"\xC3(\xE2\x82.hex", "\\xC3(\\xE2\\x82.hex"},         // cut sequences
             {"\xED\xA0\x80\xC0\xAF", "\\xED\\xA0\\x80\\xC0\\xAF"}, // a surrogate, an overlong form
             {"=HYPERLINK(1).hex", "\"'=HYPERLINK(1).hex\""},
             {"+1.hex", "\"'+1.hex\""},
             {"-x.hex", "\"'-x.hex\""},
             {"@sum,1", "\"'@sum,1\""},
             {"a=b.hex", "a=b.hex"},
         }) {
        EXPECT_EQ(CsvField(raw), cell) << raw;
    }
}

TEST(Csv, LineHasTheHeadersColumnsAndEndsInCrLf) {
    using namespace std::chrono;
    const auto when = sys_days{year{2026} / 12 / 16} + hours{4} + minutes{5} + seconds{6} + milliseconds{78};
    EXPECT_EQ(records::Iso8601Utc(when), "2026-12-16T04:05:06.078Z");
    UnitReport report = Written();
    report.file = "my, \"best\" fw.hex";
    report.serial = 7;
    // The columns from time to error. The error is empty, hence the comma at the end.
    const std::string nine = "2026-12-16T04:05:06.078Z,\"my, \"\"best\"\" fw.hex\"," + std::string(64, 'a') +
                             ",FT900 rev 2,7,0x3A7C,ok,2.314,";
    // Four more commas stand for the empty operator, work_order, lot and board_id, which makes 13
    // columns as in CsvHeader().
    EXPECT_EQ(CsvLine(report, when), nine + ",,,,\r\n");
    EXPECT_EQ(CsvLine(report, when, false), nine + "\r\n") << "a file begun before the traceability columns";
    // The number is cleared so that the text serial fills the same column.
    report.serial.reset();
    report.serialValue = "00:1B:C5:00:00:2A";
    report.operatorName = "O'Brien, \"night\"";
    report.workOrder = "=HYPERLINK(\"x\")";
    report.lot = "LOT 4";
    report.boardId = "BRD\n1";
    EXPECT_EQ(CsvLine(report, when), "2026-12-16T04:05:06.078Z,\"my, \"\"best\"\" fw.hex\"," +
                                         std::string(64, 'a') +
                                         ",FT900 rev 2,00:1B:C5:00:00:2A,0x3A7C,ok,2.314,,\"O'Brien, "
                                         "\"\"night\"\"\",\"'=HYPERLINK(\"\"x\"\")\","
                                         "LOT 4,\"BRD\n1\"\r\n");
    EXPECT_EQ(CsvHeader(), "time,file,image_sha256,chip,serial,crc,result,duration_s,error,operator,work_"
                           "order,lot,board_id\r\n");
}

TEST(Csv, AppendWritesTheHeaderOnceAndKeepsEarlierLines) {
    testing::ScratchFolder folder;
    const std::string log = folder / "units.csv";
    const auto when = std::chrono::system_clock::time_point{};
    for (int i = 0; i < 2; ++i) {
        const Status appended = AppendUnitRecord(log, Written(), when);
        ASSERT_TRUE(appended.ok()) << appended.error().message;
    }
    // The second append finds the file already there and adds just its line.
    EXPECT_EQ(testing::ReadFileBytes(log), CsvHeader() + CsvLine(Written(), when) + CsvLine(Written(), when));
    // The folder "none" does not exist and is not created, so the append fails and the message
    // names the path.
    const Status refused = AppendUnitRecord(folder / "none/units.csv", Written(), when);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("none/units.csv: "), std::string::npos) << refused.error().message;
}

} // namespace
} // namespace haldrix::cli

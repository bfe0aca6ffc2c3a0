// haldrix-cli on a production bench, end to end against the simulated target: boards come
// and go (the simulator's FT9SIM_PRESENT file), each unit gets its serial number and its
// row in the records (and its line in the CSV copy), a failed unit keeps the serial its
// board may hold, Ctrl+C finishes the unit being written, and a restarted run continues
// the serial numbers.
#include "cli/tests/production_bench.h"

namespace haldrix::cli {
namespace {

using ft9sim::testing::Names;
using ft9sim::testing::ReadBytes;
using ft9sim::testing::ReadLines;
using ft9sim::testing::SetEnv;
using ft9sim::testing::UnsetEnv;
using testing::Bench;
using testing::CliProcess;
using testing::CountOf;
using testing::CsvFields;
using testing::ExpectEveryOpenClosed;
using testing::Lines;
using testing::RunCli;
using testing::Strings;
using testing::WaitUntil;

// Plays the operator for a run in another process: attach a board, wait for its result line, take
// it off, attach the next. After the run has ended, the same five units are checked in four
// places: standard output, the flash files, the records and the CSV copy.
TEST_F(Bench, FiveUnitsWithSerialsAndARecordOneFailing) {
    const auto log = Path("units.csv");
    // The plan reads address, first number, step: 1000, 1002, 1004, 1006 and 1008 for the five
    // units. The address is kSerialAddress, which WithSerial uses for the expected flash.
    CliProcess run({"write", firmware_, "--repeat", "--count", "5", "--serial", "0x3FF00:1000:2", "--db",
                    Db(), "--station", "bench-7", "--log", log.string()},
                   scratch_.folder);
    ASSERT_TRUE(run.Started());
    for (int unit = 1; unit <= 5; ++unit) {
        // Board 3 fails its write; the run goes on with board 4.
        Attach(unit, unit == 3 ? "FT9SIM_FAIL=FT9_LoadBinArray=0x800\n" : "");
        // Counts the result lines so far. The space after the word matters: "units per hour" in
        // the closing line is not counted.
        ASSERT_TRUE(WaitUntil([&] { return CountOf(run.Out(), "unit ") == static_cast<std::size_t>(unit); }))
            << "unit " << unit << "\n"
            << run.Out() << run.Err();
        // The fifth unit reaches --count and ends the run, so no further request for a board would
        // come and Swap would wait in vain.
        if (unit < 5) {
            Swap(run, static_cast<std::size_t>(unit));
        }
    }
    // One failed write is enough to make the whole run exit with 5, the status of a single failed
    // write, although four units are good.
    EXPECT_EQ(run.Wait(), 5) << "a unit failed";

    const Strings out = Lines(run.Out());
    // Five unit lines and the closing line; the ASSERT keeps the indexes below in range.
    ASSERT_EQ(out.size(), 6u) << run.Out();
    // Becomes part of a regular expression, so the parentheses around the size are escaped.
    const std::string wrote = "FT900 rev 2: wrote " + firmware_ + " \\(262144 bytes\\), serial ";
    const std::string verified = ", CRC 0x[0-9A-F]{4} verified, \\d+\\.\\d\\d s";
    EXPECT_TRUE(std::regex_match(out[0], std::regex("unit 1: " + wrote + "1000" + verified))) << out[0];
    EXPECT_TRUE(std::regex_match(out[1], std::regex("unit 2: " + wrote + "1002" + verified))) << out[1];
    // The failed unit's line still names its serial but has no CRC.
    EXPECT_TRUE(std::regex_match(out[2], std::regex("unit 3: FT900 rev 2: write of " + firmware_ +
                                                    " \\(262144 bytes\\), serial 1004 failed: TIMEOUT_ERROR, "
                                                    "\\d+\\.\\d\\d s")))
        << out[2];
    // The failed board may hold 1004: the next board gets the next serial.
    EXPECT_TRUE(std::regex_match(out[3], std::regex("unit 4: " + wrote + "1006" + verified))) << out[3];
    EXPECT_TRUE(std::regex_match(out[4], std::regex("unit 5: " + wrote + "1008" + verified))) << out[4];
    EXPECT_TRUE(std::regex_match(
        out[5], std::regex("done: 4 programmed, 1 failed, \\d+\\.\\d s, \\d+ units per hour")))
        << out[5];
    EXPECT_NE(run.Err().find("haldrix-cli: TIMEOUT_ERROR\n"), std::string::npos) << run.Err();
    // Four and not five: after the last unit the run ends without asking for the board to be taken
    // off.
    EXPECT_EQ(CountOf(run.Err(), "haldrix-cli: remove the programmed board\n"), 4u) << run.Err();

    // Each good board holds the firmware with its own serial; the failed one is not written.
    EXPECT_EQ(ReadBytes(Flash(1)), WithSerial(1000));
    // WithSerial puts the number in four bytes, lowest first: 1002 is 0x3EA, so the flash holds EA
    // 03 00 00 from 0x3FF00 on.
    EXPECT_EQ(ReadBytes(Flash(2)), WithSerial(1002));
    EXPECT_EQ(ReadBytes(Flash(4)), WithSerial(1006));
    EXPECT_EQ(ReadBytes(Flash(5)), WithSerial(1008));

    // Hash of the firmware without a serial, which is why one value fits all five units.
    const std::string sha = Sha256Hex(image_.data(), image_.size());
    // Includes 1004, the number used up by the failed unit. Kept as text because the CSV fields
    // are compared with the same list.
    const Strings serials = {"1000", "1002", "1004", "1006", "1008"};
    const auto units = Units();
    ASSERT_EQ(units.size(), 5u);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto& unit = units[i];
        EXPECT_EQ(unit["unit"], i + 1);
        EXPECT_EQ(unit["station"], "bench-7");
        EXPECT_EQ(std::to_string(unit["serial"].get<unsigned>()), serials[i]);
        EXPECT_EQ(unit["image_sha256"], sha);
        EXPECT_EQ(unit["chip_id"], "0x09000002");
        // Index 2 is unit 3, the board that was given the failure.
        EXPECT_EQ(unit["result"], i == 2 ? "failed" : "ok");
        EXPECT_EQ(unit["error"], i == 2 ? "TIMEOUT_ERROR" : "");
    }

    const std::string record = testing::ReadText(log);
    const Strings lines = Lines(record);
    // A heading and one row for each unit, the failed one included.
    ASSERT_EQ(lines.size(), 6u) << record;
    // The lines of the CSV end in CR LF. Lines leaves the CR in place, so it is expected here,
    // while CsvFields drops it from the rows below.
    EXPECT_EQ(lines[0],
              "time,file,image_sha256,chip,serial,crc,result,duration_s,error,operator,work_order,lot,"
              "board_id\r");
    // Starts after the heading, so row i belongs to unit i and its serial is serials[i - 1].
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const Strings fields = CsvFields(lines[i]);
        // As many fields as the heading has columns. The last four, from operator to board_id, are
        // counted but not compared.
        ASSERT_EQ(fields.size(), 13u) << lines[i];
        EXPECT_TRUE(std::regex_match(fields[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
            << fields[0];
        EXPECT_EQ(fields[1], firmware_);
        EXPECT_EQ(fields[2], sha);
        EXPECT_EQ(fields[3], "FT900 rev 2");
        EXPECT_EQ(fields[4], serials[i - 1]);
        // Three decimals in the CSV, where the result line on standard output has two.
        EXPECT_TRUE(std::regex_match(fields[7], std::regex(R"(\d+\.\d{3})"))) << fields[7];
        if (i == 3) {
            // No CRC is recorded for a failed write, so the field stays empty but keeps its
            // column.
            EXPECT_EQ(fields[5], "");
            EXPECT_EQ(fields[6], "failed");
            EXPECT_EQ(fields[8], "TIMEOUT_ERROR");
        } else {
            EXPECT_TRUE(std::regex_match(fields[5], std::regex("0x[0-9A-F]{4}"))) << fields[5];
            EXPECT_EQ(fields[6], "ok");
            EXPECT_EQ(fields[8], "");
        }
    }
    // Takes whole log lines and not Names: ExpectEveryOpenClosed looks for the status after
    // FT9_OpenProg, and with bare names it would count no connection as opened.
    const Strings calls = ReadLines(scratch_.log);
    // One load for each unit, so the failed write was not tried again.
    EXPECT_EQ(CountOf(testing::ReadText(scratch_.log), "FT9_LoadBinArray"), 5u);
    ExpectEveryOpenClosed(calls);
}

TEST_F(Bench, CtrlCDuringAWriteFinishesThatUnitThenSummarises) {
    // 256 KiB at 128 KiB a second. At full speed the write could be over before the interrupt
    // arrives.
    SetEnv("FT9SIM_KIBPS", "128"); // two seconds a write
    Attach(1);
    CliProcess run({"write", firmware_, "--repeat"}, scratch_.folder);
    ASSERT_TRUE(run.Started());
    // At 20 % the write has surely begun and about 1.6 seconds of it remain, so the interrupt
    // falls inside it.
    ASSERT_TRUE(WaitUntil([&] { return run.Err().find("progress: 20 %") != std::string::npos; }))
        << run.Err();
    run.Interrupt();
    // Stopping on request is no failure: the exit status is 0 as long as the units written are
    // good.
    EXPECT_EQ(run.Wait(), 0) << run.Err();

    const Strings out = Lines(run.Out());
    ASSERT_EQ(out.size(), 2u) << run.Out();
    EXPECT_TRUE(out[0].starts_with("unit 1: FT900 rev 2: wrote ")) << out[0];
    // The closing line begins with "stopped" here, where a run that reaches its count says "done".
    EXPECT_TRUE(std::regex_match(out[1], std::regex("stopped: 1 programmed, 0 failed, .*"))) << out[1];
    EXPECT_NE(run.Err().find("haldrix-cli: Ctrl+C: stopping after the current unit\n"), std::string::npos);
    EXPECT_NE(run.Err().find("progress: 100 %"), std::string::npos) << "the write went to its end";
    // The run has no --serial, so the flash must equal the plain image, with 0xFF at the serial's
    // place.
    EXPECT_EQ(ReadBytes(Flash(1)), std::vector<std::uint8_t>(image_.begin(), image_.end()));
    const Strings calls = Names(ReadLines(scratch_.log));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "FT9_CloseProg");
    ExpectEveryOpenClosed(ReadLines(scratch_.log));
}

// No board is ever attached, so the run can do nothing but wait when the interrupt comes.
TEST_F(Bench, CtrlCWhileWaitingForABoardEndsAtOnce) {
    CliProcess run({"write", firmware_, "--repeat", "--json"}, scratch_.folder);
    // The handler is in place before the run says it waits.
    ASSERT_TRUE(WaitUntil([&] { return run.Err().find("waiting for unit 1") != std::string::npos; }));
    run.Interrupt();
    EXPECT_EQ(run.Wait(), 0);
    const auto summary = Lines(run.Out());
    // With no unit written, the summary is the one object on standard output.
    ASSERT_EQ(summary.size(), 1u) << run.Out();
    EXPECT_NE(summary[0].find("\"command\":\"summary\""), std::string::npos);
    EXPECT_NE(summary[0].find("\"programmed\":0"), std::string::npos);
    EXPECT_NE(summary[0].find("\"interrupted\":true"), std::string::npos);
    ExpectEveryOpenClosed(ReadLines(scratch_.log));
}

// Five runs share one set of records. Their serials are 500, 501, 502 on the failed write, none
// where no chip answers, and 503.
TEST_F(Bench, ARestartContinuesTheSerialNumbers) {
    Attach(1);
    // Step and last number are left out; the refusal further down shows them filled in as 1 and
    // 4294967295, the largest 32-bit number.
    const Strings words = {"write", firmware_, "--serial", "0x3FF00:500", "--db", Db()};
    ASSERT_EQ(RunCli(words, scratch_.folder).code, 0);
    Attach(2); // the next board (the same one again would be recognised and not written)
    ASSERT_EQ(RunCli(words, scratch_.folder).code, 0);
    EXPECT_EQ(ReadBytes(Flash(2)), WithSerial(501));
    Attach(3);
    // A failed write uses its number up: the board may hold it.
    SetEnv("FT9SIM_FAIL", "FT9_LoadBinArray=0x800");
    // Exits with 5 and uses up 502.
    ASSERT_EQ(RunCli(words, scratch_.folder).code, 5);
    UnsetEnv("FT9SIM_FAIL");
    // A unit that fails before its write (no chip) takes none.
    SetEnv("FT9SIM_CHIPID", "0");
    // Exits with 4 before a number is taken, so 503 is still free for the next board.
    ASSERT_EQ(RunCli(words, scratch_.folder).code, 4);
    UnsetEnv("FT9SIM_CHIPID");
    // A unit-after-unit run after the restarts goes on from there.
    Attach(4);
    CliProcess run({"write", firmware_, "--repeat", "--count", "1", "--serial", "0x3FF00:500", "--db", Db()},
                   scratch_.folder);
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    // The comma ends the number, so 5030 would not match.
    EXPECT_NE(run.Out().find("serial 503,"), std::string::npos) << run.Out();
    EXPECT_EQ(ReadBytes(Flash(4)), WithSerial(503));
    const auto units = Units();
    // One row for each run, the two that failed among them.
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[2]["serial"], 502);
    EXPECT_EQ(units[2]["result"], "failed");
    // Null and not 0: a unit that took no number must not look like one that got serial 0.
    EXPECT_TRUE(units[3]["serial"].is_null());
    EXPECT_EQ(units[3]["result"], "no chip");
    // Another plan on the same records is refused before the programmer opens.
    const auto other = RunCli({"write", firmware_, "--serial", "0x3FF00:1", "--db", Db()}, scratch_.folder);
    // The first number differs, 1 against 500. Accepting it could give out numbers a second time.
    EXPECT_EQ(other.code, 3);
    EXPECT_NE(other.err.find("hold the serial plan 0x3FF00:500:1:4294967295"), std::string::npos)
        << other.err;
    // And so is a run without the plan: no board of these records goes without its serial.
    const auto flash = ReadBytes(Flash(4));
    const auto none = RunCli({"write", firmware_, "--db", Db()}, scratch_.folder);
    EXPECT_EQ(none.code, 3);
    EXPECT_NE(
        none.err.find("the records hold the serial plan 0x3FF00:500:1:4294967295 (ADDR:FIRST:STEP:LAST): "
                      "give it with --serial"),
        std::string::npos)
        << none.err;
    EXPECT_EQ(ReadBytes(Flash(4)), flash);
    // Neither refused run left a row.
    EXPECT_EQ(Units().size(), 5u);
}

// Covers a run that dies between writing a board and seeing it removed. The restart has to
// recognise the board by the serial it holds, or it would write it again under a new number.
TEST_F(Bench, ARestartWithTheProgrammedBoardStillOnWritesNothingAndTakesNoSerial) {
    Attach(1);
    const Strings words = {"write", firmware_, "--repeat",  "--serial", "0x3FF00:1000",
                           "--db",  Db(),      "--station", "bench-2"};
    {
        CliProcess run(words, scratch_.folder);
        // When this message appears the unit is finished, so the kill falls between two units and
        // not into a write.
        ASSERT_TRUE(WaitUntil([&] { return CountOf(run.Err(), "remove the programmed board") == 1; }))
            << run.Err();
    } // killed (SIGKILL) while it waits for the board to be taken off
    ASSERT_EQ(ReadBytes(Flash(1)), WithSerial(1000));
    // Ends before the part of the message that changes from run to run; the station that follows
    // it is checked separately.
    const std::string held = "this board already holds serial 1000 (unit 1, ";
    // One unit: refused with the advice, nothing written.
    const auto once =
        RunCli({"write", firmware_, "--serial", "0x3FF00:1000", "--db", Db(), "--station", "bench-2"},
               scratch_.folder);
    EXPECT_EQ(once.code, 5) << once.err;
    EXPECT_NE(once.err.find(held), std::string::npos) << once.err;
    EXPECT_NE(once.err.find(", bench-2): remove it, or rework it with --rework"), std::string::npos)
        << once.err;
    // Unit after unit: the same, then it waits for the board to go and the next to come.
    CliProcess again(words, scratch_.folder);
    // Exactly one message, although the board stays on the fixture until Detach.
    ASSERT_TRUE(WaitUntil([&] { return CountOf(again.Err(), held) == 1; })) << again.Err();
    Detach();
    ASSERT_TRUE(WaitUntil([&] { return CountOf(again.Err(), "connect the next board") == 1; }))
        << again.Err();
    Attach(2);
    // Result lines count units within the run, so this one is unit 1 although the records already
    // hold a unit. The serial comes from the records and goes on at 1001.
    ASSERT_TRUE(WaitUntil([&] { return CountOf(again.Out(), "unit 1: ") == 1; })) << again.Err();
    // Without --count the run would wait for another board for ever.
    again.Interrupt();
    EXPECT_EQ(again.Wait(), 0) << again.Err();
    EXPECT_NE(again.Out().find("serial 1001,"), std::string::npos) << again.Out();
    EXPECT_EQ(ReadBytes(Flash(1)), WithSerial(1000)) << "the first board is not written again";
    EXPECT_EQ(ReadBytes(Flash(2)), WithSerial(1001));
    const auto units = Units();
    ASSERT_EQ(units.size(), 2u) << "no row for the board held back";
    EXPECT_EQ(units[0]["serial"], 1000);
    EXPECT_EQ(units[0]["result"], "ok");
    EXPECT_EQ(units[1]["serial"], 1001);
    EXPECT_EQ(units[1]["result"], "ok");
    // Per station and hour: the board held back is no unit.
    const auto summary = RunCli({"units", "--db", Db(), "--summary", "--csv"}, scratch_.folder);
    ASSERT_EQ(summary.code, 0) << summary.err;
    // The first 13 characters of the start time are the date and the hour, in the form
    // YYYY-MM-DDThh, which is how the summary groups its rows.
    const std::string hour = units[0]["started"].get<std::string>().substr(0, 13);
    // Two units, two good, none failed, so the yield is 100.0. The rate after it depends on how
    // fast the test ran and is not compared.
    EXPECT_TRUE(summary.out.starts_with("station,hour,units,ok,failed,yield,units_per_hour\r\nbench-2," +
                                        hour + ",2,2,0,100.0,"))
        << summary.out;
}

// Follows one job from creation to closing. While it is open, a write must match its image and its
// plan, or may leave both out and take them from the job.
TEST_F(Bench, AJobWritesOnlyItsImageWithItsPlan) {
    Attach(1);
    const auto made = RunCli(
        {"job", "create", "--db", Db(), "--file", firmware_, "--serial", "0x3FF00:1000", "--name", "rev C"},
        scratch_.folder);
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_NE(made.out.find("job 1 (rev C): "), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("serial plan 0x3FF00:1000:1:4294967295"), std::string::npos) << made.out;
    // Another file (another SHA-256) is refused, naming both; nothing is programmed.
    auto other = image_;
    // Flips the eight bits of the first byte, 0x05 to 0xFA. One changed byte is enough for another
    // SHA-256.
    other[0] ^= 0xFF;
    const std::string otherFile = (scratch_.folder / "fw2.hex").string();
    std::ofstream(otherFile, std::ios::binary) << FormatHexText(other);
    const auto refused =
        RunCli({"write", otherFile, "--serial", "0x3FF00:1000", "--db", Db()}, scratch_.folder);
    EXPECT_EQ(refused.code, 3) << refused.err;
    EXPECT_NE(
        refused.err.find("(SHA-256 " + Sha256Hex(other.data(), other.size()) + ") is not the image of job 1"),
        std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("SHA-256 " + Sha256Hex(image_.data(), image_.size())), std::string::npos)
        << refused.err;
    // Has to be checked before the first good write below, which creates this file.
    EXPECT_FALSE(std::filesystem::exists(Flash(1))) << "nothing was written";
    // No FILE: the job's image and plan.
    const auto fromJob = RunCli({"write", "--db", Db()}, scratch_.folder);
    EXPECT_EQ(fromJob.code, 0) << fromJob.err;
    // The refused run took no number, so the job starts with its first one.
    EXPECT_NE(fromJob.out.find("serial 1000,"), std::string::npos) << fromJob.out;
    EXPECT_EQ(ReadBytes(Flash(1)), WithSerial(1000));
    // The job's file with its plan is taken as well.
    Attach(2);
    const auto sameFile =
        RunCli({"write", firmware_, "--serial", "0x3FF00:1000", "--db", Db()}, scratch_.folder);
    EXPECT_EQ(sameFile.code, 0) << sameFile.err;
    EXPECT_EQ(ReadBytes(Flash(2)), WithSerial(1001));
    const auto listed = RunCli({"job", "list", "--db", Db()}, scratch_.folder);
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_NE(listed.out.find("1  rev C  "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("  open"), std::string::npos) << listed.out;
    const auto closed = RunCli({"job", "close", "--db", Db()}, scratch_.folder);
    EXPECT_EQ(closed.code, 0) << closed.err;
    EXPECT_NE(closed.out.find("job 1 (rev C) closed"), std::string::npos) << closed.out;
    const auto none = RunCli({"write", "--db", Db()}, scratch_.folder);
    // With the job closed, a write without FILE has no image to take, which counts as a wrong
    // command line and exits with 2.
    EXPECT_EQ(none.code, 2) << none.err;
    EXPECT_NE(none.err.find("the records hold no open job"), std::string::npos) << none.err;
    // The units with 1000 and 1001; neither the refused file nor the write after closing added a
    // row.
    EXPECT_EQ(Units().size(), 2u);
}

// A rework must name the serial that the board on the fixture already holds. The test tries the
// right board, a board with another serial, and a serial that no unit got.
TEST_F(Bench, AReworkWritesTheBoardWithItsOwnSerialAndNoOther) {
    Attach(1);
    ASSERT_EQ(RunCli({"job", "create", "--db", Db(), "--file", firmware_, "--serial", "0x3FF00:1000"},
                     scratch_.folder)
                  .code,
              0);
    ASSERT_EQ(RunCli({"write", "--db", Db()}, scratch_.folder).code, 0);
    // The same board, written again with its own serial (it is recognised: allowed).
    const auto rework = RunCli({"write", "--db", Db(), "--rework", "1000"}, scratch_.folder);
    EXPECT_EQ(rework.code, 0) << rework.err;
    EXPECT_NE(rework.out.find("serial 1000,"), std::string::npos) << rework.out;
    EXPECT_NE(rework.err.find("rework of unit 1 of "), std::string::npos) << rework.err;
    EXPECT_EQ(ReadBytes(Flash(1)), WithSerial(1000));
    // The next board still gets the next serial; and never 1000.
    Attach(2);
    // The rework took no new number, so the second board gets 1001.
    const auto next = RunCli({"write", "--db", Db()}, scratch_.folder);
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(ReadBytes(Flash(2)), WithSerial(1001));
    // Board 2 holds 1001. Writing it as 1000 would leave two boards with the same serial.
    const auto wrong = RunCli({"write", "--db", Db(), "--rework", "1000"}, scratch_.folder);
    EXPECT_EQ(wrong.code, 3) << wrong.err;
    EXPECT_NE(wrong.err.find("this board holds serial 1001 (unit 1 of "), std::string::npos) << wrong.err;
    EXPECT_EQ(ReadBytes(Flash(2)), WithSerial(1001));
    Attach(3);
    // The plan could reach 1005 but has only given out 1000 and 1001, so there is no unit to
    // rework.
    const auto none = RunCli({"write", "--db", Db(), "--rework", "1005"}, scratch_.folder);
    EXPECT_EQ(none.code, 3) << none.err;
    EXPECT_NE(none.err.find("no unit got serial 1005"), std::string::npos) << none.err;
    const auto blank = ReadBytes(Flash(3));
    // A board that was never written reads 0xFF throughout.
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](std::uint8_t byte) { return byte == 0xFF; }))
        << "nothing written";
    // A rework is no new unit; the refused ones are failed units without a serial.
    std::vector<std::optional<unsigned>> serials;
    for (const auto& unit : Units()) {
        // A null cannot be converted to a number and the JSON library would throw, so it is tested
        // for first and kept as an empty optional.
        serials.push_back(unit["serial"].is_null() ? std::nullopt : std::optional<unsigned>(unit["serial"]));
        EXPECT_EQ(unit["result"], unit["serial"].is_null() ? "failed" : "ok") << unit.dump();
    }
    // Two good units, then the two refused reworks in the order they were tried. The successful
    // rework of 1000 adds no third number.
    EXPECT_EQ(serials, (std::vector<std::optional<unsigned>>{1000u, 1001u, std::nullopt, std::nullopt}));
}

TEST_F(Bench, ThePlansLastSerialEndsTheRunAndIsNeverGivenAgain) {
    // The fourth part of the plan is its last number, so there are two to give: 1000 and 1001. No
    // --count is given; the plan alone has to end the run.
    const Strings words = {"write", firmware_, "--repeat", "--serial", "0x3FF00:1000:1:1001", "--db", Db()};
    CliProcess run(words, scratch_.folder);
    Attach(1);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(run.Out(), "unit ") == 1; })) << run.Err();
    // The first request for a new board is awaited before board 2 goes on, so the run has seen the
    // fixture empty.
    Swap(run, 1);
    Attach(2);
    // Running out of numbers after a good unit is a normal end, with exit status 0.
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    // A plain search and not a regular expression, so the parentheses need no escaping here.
    EXPECT_NE(run.Out().find("unit 2: FT900 rev 2: wrote " + firmware_ + " (262144 bytes), serial 1001,"),
              std::string::npos)
        << run.Out();
    EXPECT_NE(run.Err().find("the serial numbers are used up: 1001 was the plan's last"), std::string::npos)
        << run.Err();
    EXPECT_EQ(CountOf(testing::ReadText(scratch_.log), "FT9_LoadBinArray"), 2u);

    // A restart has nothing to give: refused before the programmer opens.
    std::filesystem::remove(scratch_.log);
    // The log was removed just before, so a call found in it afterwards could only come from this
    // run.
    const auto again = RunCli(words, scratch_.folder);
    EXPECT_EQ(again.code, 3);
    EXPECT_NE(again.err.find("the serial numbers are used up: 1001 was given"), std::string::npos)
        << again.err;
    EXPECT_EQ(testing::ReadText(scratch_.log), "");
}

TEST_F(Bench, SerialPlacesRefusedBeforeTheProgrammerOpens) {
    // One reason each: 0x100 lies in the firmware's data, 0x3FF02 is not a multiple of four,
    // 0x40000 is the first address past the 256 KiB flash, and the last plan has a step of 0.
    for (const char* plan : {"0x100:1", "0x3FF02:1", "0x40000:1", "0x3FF00:1:0"}) {
        const auto run = RunCli({"write", firmware_, "--serial", plan}, scratch_.folder);
        EXPECT_EQ(run.code, 2) << plan;
        EXPECT_TRUE(run.err.starts_with("haldrix-cli: --serial")) << run.err;
    }
    // --serial-overwrite lets the number go over firmware data, so the same address now passes the
    // check and the run goes on to the programmer, where it stops for want of a board.
    EXPECT_EQ(RunCli({"write", firmware_, "--serial", "0x100:1", "--serial-overwrite"}, scratch_.folder).code,
              4)
        << "no board attached";
    // The log covers all five runs of this test. One open, one chip query and one close belong to
    // the last run, so the four refused plans made no call.
    EXPECT_EQ(Names(ReadLines(scratch_.log)), (Strings{"FT9_OpenProg", "FT9_GetChipID", "FT9_CloseProg"}));
}

} // namespace
} // namespace haldrix::cli

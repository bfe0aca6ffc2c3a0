// haldrix-cli on a production bench with serials from a list and traceability, end to end
// against the simulated target: five MAC addresses over six boards (the sixth refused, the
// list used up), a board identity line per unit on its row with the operator, work order and
// lot, and a board whose write was complete when its run was killed recognised by the run
// started after it.
#include "cli/tests/production_bench.h"

namespace haldrix::cli {
namespace {

using ft9sim::testing::ReadBytes;
using ft9sim::testing::SetEnv;
using ft9sim::testing::UnsetEnv;
using testing::Bench;
using testing::CliProcess;
using testing::CountOf;
using testing::CsvFields;
using testing::kSerialAddress;
using testing::Lines;
using testing::RunCli;
using testing::Strings;
using testing::WaitUntil;

const Strings kMacs = {"00:1B:C5:00:00:00", "00:1B:C5:00:00:01", "00:1B:C5:00:00:02", "00:1B:C5:00:00:03",
                       "00:1B:C5:00:00:04"};

TEST_F(Bench, FiveMacAddressesOverSixBoardsTheSixthRefused) {
    const auto macs = Path("macs.txt");
    std::ofstream(macs) << "00:1b:c5:00:00:00-00:1B:C5:00:00:04\n";
    const std::string list = "0x3FF00:" + macs.string();
    CliProcess run({"write", firmware_, "--repeat", "--count", "6", "--serial-list", list, "--encoding",
                    "mac48", "--db", Db(), "--station", "bench-1"},
                   scratch_.folder);
    ASSERT_TRUE(run.Started());
    for (int unit = 1; unit <= 5; ++unit) {
        Attach(unit);
        ASSERT_TRUE(WaitUntil([&] { return CountOf(run.Out(), "unit ") == static_cast<std::size_t>(unit); }))
            << run.Out() << run.Err();
        if (unit < 5) {
            Swap(run, static_cast<std::size_t>(unit));
        }
    }
    // The list's last value went to board 5: the run ends there, before a sixth board.
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_NE(run.Err().find("the serial list is used up"), std::string::npos) << run.Err();
    for (int unit = 1; unit <= 5; ++unit) {
        std::vector<std::uint8_t> expected(image_.begin(), image_.end());
        const std::string& mac = kMacs[static_cast<std::size_t>(unit - 1)];
        for (std::size_t i = 0; i < 6; ++i) {
            expected[kSerialAddress + i] =
                static_cast<std::uint8_t>(std::stoi(mac.substr(3 * i, 2), nullptr, 16));
        }
        EXPECT_EQ(ReadBytes(Flash(unit)), expected) << "board " << unit;
        EXPECT_NE(run.Out().find("unit " + std::to_string(unit) + ": FT900 rev 2: wrote " + firmware_ +
                                 " (262144 bytes), serial " + kMacs[static_cast<std::size_t>(unit - 1)]),
                  std::string::npos)
            << run.Out();
    }

    // A sixth board: the run is refused before the programmer is opened.
    Detach();
    Attach(6);
    const auto sixth = RunCli(
        {"write", firmware_, "--serial-list", list, "--encoding", "mac48", "--db", Db()}, scratch_.folder);
    EXPECT_EQ(sixth.code, 3) << sixth.err;
    EXPECT_NE(sixth.err.find("the serial list is used up"), std::string::npos) << sixth.err;
    EXPECT_FALSE(std::filesystem::exists(Flash(6))) << "board 6 was written";

    const auto units = Units();
    ASSERT_EQ(units.size(), 5u);
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i]["serial"], kMacs[i]);
        EXPECT_EQ(units[i]["result"], "ok");
    }
    const auto found =
        RunCli({"--json", "units", "--db", Db(), "--serial", "00:1b:c5:00:00:03"}, scratch_.folder);
    ASSERT_EQ(found.code, 0) << found.err;
    ASSERT_EQ(Lines(found.out).size(), 1u) << found.out;
    EXPECT_EQ(nlohmann::json::parse(found.out)["unit"], 4);
    // The records' list is theirs: another list, or a counter, is refused.
    std::ofstream(macs) << "00:1B:C5:00:01:00\n";
    const auto other = RunCli(
        {"write", firmware_, "--serial-list", list, "--encoding", "mac48", "--db", Db()}, scratch_.folder);
    EXPECT_EQ(other.code, 3);
    EXPECT_NE(other.err.find("another serial list (5 values"), std::string::npos) << other.err;
    const auto counter = RunCli({"write", firmware_, "--serial", "0x3FF00:1", "--db", Db()}, scratch_.folder);
    EXPECT_EQ(counter.code, 3);
    EXPECT_NE(counter.err.find("from a list of 5 values"), std::string::npos) << counter.err;
}

TEST_F(Bench, ABoardIdentityLinePerUnitIsOnItsRowWithTheOperatorWorkOrderAndLot) {
    const auto ids = Path("ids.txt");
    std::ofstream(ids) << "BRD-0001\n=BRD,\"2\"\nBRD-0003\n";
    const auto log = Path("units.csv");
    CliProcess run({"write", firmware_, "--repeat", "--count", "3", "--serial", "0x3FF00:1000", "--db", Db(),
                    "--log", log.string(), "--board-id-from", ids.string(), "--operator", "Ana",
                    "--work-order", "WO-7", "--lot", "LOT 4"},
                   scratch_.folder);
    ASSERT_TRUE(run.Started());
    for (int unit = 1; unit <= 3; ++unit) {
        Attach(unit);
        ASSERT_TRUE(WaitUntil([&] { return CountOf(run.Out(), "unit ") == static_cast<std::size_t>(unit); }))
            << run.Out() << run.Err();
        if (unit < 3) {
            Swap(run, static_cast<std::size_t>(unit));
        }
    }
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_NE(run.Out().find("serial 1001, board =BRD,\"2\""), std::string::npos) << run.Out();

    const Strings boards = {"BRD-0001", "=BRD,\"2\"", "BRD-0003"};
    const auto units = Units();
    ASSERT_EQ(units.size(), 3u);
    for (std::size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i]["board_id"], boards[i]);
        EXPECT_EQ(units[i]["operator"], "Ana");
        EXPECT_EQ(units[i]["work_order"], "WO-7");
        EXPECT_EQ(units[i]["lot"], "LOT 4");
        EXPECT_EQ(units[i]["serial"], 1000 + static_cast<int>(i));
    }
    const auto one = RunCli({"--json", "units", "--db", Db(), "--board-id", "=BRD,\"2\""}, scratch_.folder);
    ASSERT_EQ(one.code, 0) << one.err;
    ASSERT_EQ(Lines(one.out).size(), 1u) << one.out;
    EXPECT_EQ(nlohmann::json::parse(one.out)["serial"], 1001);
    EXPECT_TRUE(RunCli({"units", "--db", Db(), "--lot", "LOT"}, scratch_.folder).out.find("BRD-") ==
                std::string::npos)
        << "an exact match, not a prefix";
    // The CSV exports keep the free text as text: quoted, and never a formula.
    const auto csv = RunCli({"units", "--db", Db(), "--csv"}, scratch_.folder);
    ASSERT_EQ(csv.code, 0) << csv.err;
    const Strings rows = Lines(csv.out);
    ASSERT_EQ(rows.size(), 4u) << csv.out;
    EXPECT_EQ(CsvFields(rows[0]).back(), "board_id");
    EXPECT_EQ(CsvFields(rows[2]).back(), "'=BRD,\"2\"");
    const Strings logged = Lines(testing::ReadText(log));
    ASSERT_EQ(logged.size(), 4u);
    const Strings fields = CsvFields(logged[2]);
    ASSERT_EQ(fields.size(), 13u) << logged[2];
    EXPECT_EQ(Strings(fields.end() - 4, fields.end()), (Strings{"Ana", "WO-7", "LOT 4", "'=BRD,\"2\""}));

    // Standard input as a scanner types it: one line, then the next board.
    Detach();
    Attach(4);
    const auto scanned = Path("scanned.txt");
    std::ofstream(scanned) << "BRD-0004\r\n";
    CliProcess fromInput(
        {"write", firmware_, "--serial", "0x3FF00:1000", "--db", Db(), "--board-id-from", "stdin"},
        scratch_.folder, false, scanned);
    EXPECT_EQ(fromInput.Wait(), 0) << fromInput.Err();
    EXPECT_EQ(Units().back()["board_id"], "BRD-0004");

    // The lines have run out: the next board is not programmed and takes no serial.
    Detach();
    Attach(5);
    const auto more = RunCli({"write", firmware_, "--serial", "0x3FF00:1000", "--db", Db(), "--board-id-from",
                              Path("empty.txt").string()},
                             scratch_.folder);
    EXPECT_EQ(more.code, 3) << more.err;
    std::ofstream(Path("empty.txt")).close();
    const auto ended = RunCli({"write", firmware_, "--serial", "0x3FF00:1000", "--db", Db(),
                               "--board-id-from", Path("empty.txt").string()},
                              scratch_.folder);
    EXPECT_EQ(ended.code, 3) << ended.err;
    EXPECT_NE(ended.err.find("has no more lines: no board identity for this unit"), std::string::npos)
        << ended.err;
    EXPECT_FALSE(std::filesystem::exists(Flash(5)));
    EXPECT_EQ(Units().size(), 4u);
}

// A run killed at the end of a write whose bytes were all on the board (its row stays
// "writing", so the next run calls it interrupted): the run started after it with that board
// on the fixture recognises the board by the library's CRC of the image with its serial, and
// neither writes it nor takes a serial.
TEST_F(Bench, ABoardWhoseWriteWasCompleteWhenItsRunWasKilledIsRecognised) {
    Attach(1);
    const auto first =
        RunCli({"write", firmware_, "--serial", "0x3FF00:1000", "--db", Db()}, scratch_.folder);
    ASSERT_EQ(first.code, 0) << first.err; // the library's CRC is learned from this write
    Detach();
    Attach(2);
    const auto hold = Path("hold");
    std::ofstream(hold) << "0x3F000\n";
    SetEnv("FT9SIM_HOLD", hold.string());
    CliProcess killed({"write", firmware_, "--serial", "0x3FF00:1000", "--db", Db()}, scratch_.folder);
    UnsetEnv("FT9SIM_HOLD");
    ASSERT_TRUE(killed.Started());
    ASSERT_TRUE(WaitUntil([&] { return CountOf(testing::ReadText(scratch_.log), "hold 0x") > 0; }))
        << killed.Err();
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait(), -1);
    std::filesystem::remove(hold);
    // The board holds what the write sent (the simulator stores a write when it completes).
    const std::vector<std::uint8_t> held = WithSerial(1001);
    std::ofstream(Flash(2), std::ios::binary)
        .write(reinterpret_cast<const char*>(held.data()), static_cast<std::streamsize>(held.size()));

    const std::size_t writesBefore = CountOf(testing::ReadText(scratch_.log), "FT9_LoadBinArray");
    const auto again =
        RunCli({"write", firmware_, "--serial", "0x3FF00:1000", "--db", Db()}, scratch_.folder);
    EXPECT_EQ(again.code, 5) << again.err;
    EXPECT_NE(again.err.find("this board already holds serial 1001 (unit 1, "), std::string::npos)
        << again.err;
    EXPECT_EQ(CountOf(testing::ReadText(scratch_.log), "FT9_LoadBinArray"), writesBefore) << "written again";
    EXPECT_EQ(ReadBytes(Flash(2)), held);
    const auto units = Units();
    ASSERT_EQ(units.size(), 2u) << "no row for the board held back";
    EXPECT_EQ(units[1]["result"], "interrupted");
    EXPECT_EQ(units[1]["serial"], 1001);
    // The next board gets the next serial: none was taken for the one held back.
    Detach();
    Attach(3);
    const auto next = RunCli({"write", firmware_, "--serial", "0x3FF00:1000", "--db", Db()}, scratch_.folder);
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_NE(next.out.find("serial 1002,"), std::string::npos) << next.out;
}

// A job keeps its list and encoding: a write with no FILE takes both from it, and --json shows
// each job as one object.
TEST_F(Bench, AJobKeepsItsListAndShowsItselfAsJson) {
    const auto values = Path("serials.txt");
    std::ofstream(values) << "SN-0001\nSN-0002\n";
    const auto made = RunCli({"--json", "job", "create", "--db", Db(), "--file", firmware_, "--serial-list",
                              "0x3FF00:" + values.string(), "--encoding", "ascii:8", "--name", "rev D"},
                             scratch_.folder);
    ASSERT_EQ(made.code, 0) << made.err;
    const auto job = nlohmann::json::parse(made.out);
    EXPECT_EQ(job["command"], "job");
    EXPECT_EQ(job["result"], "created");
    EXPECT_EQ(job["name"], "rev D");
    const std::string plan = job["plan"];
    EXPECT_TRUE(plan.starts_with("list 0x3FF00 ascii:8 ")) << plan;
    EXPECT_EQ(job["closed"], nullptr);

    Attach(1);
    const auto written = RunCli({"write", "--db", Db()}, scratch_.folder);
    ASSERT_EQ(written.code, 0) << written.err;
    EXPECT_NE(written.out.find("serial SN-0001,"), std::string::npos) << written.out;
    std::vector<std::uint8_t> expected(image_.begin(), image_.end());
    const std::string text = "SN-0001";
    std::copy(text.begin(), text.end(), expected.begin() + kSerialAddress);
    expected[kSerialAddress + 7] = 0x00;
    EXPECT_EQ(ReadBytes(Flash(1)), expected) << "seven characters and a zero byte";
    // Another encoding than the job's is refused.
    Detach();
    Attach(2);
    const auto other = RunCli(
        {"write", "--db", Db(), "--serial-list", "0x3FF00:" + values.string(), "--encoding", "ascii:9"},
        scratch_.folder);
    EXPECT_EQ(other.code, 3) << other.err;
    EXPECT_NE(other.err.find("has the serial plan " + plan), std::string::npos) << other.err;

    const auto closed = RunCli({"--json", "job", "close", "--db", Db()}, scratch_.folder);
    ASSERT_EQ(closed.code, 0) << closed.err;
    EXPECT_EQ(nlohmann::json::parse(closed.out)["result"], "closed");
    EXPECT_NE(nlohmann::json::parse(closed.out)["closed"], nullptr);
    const auto listed = RunCli({"--json", "job", "list", "--db", Db()}, scratch_.folder);
    ASSERT_EQ(listed.code, 0) << listed.err;
    ASSERT_EQ(Lines(listed.out).size(), 1u) << listed.out;
    EXPECT_EQ(nlohmann::json::parse(listed.out)["plan"], plan);
    EXPECT_EQ(nlohmann::json::parse(listed.out)["result"], "closed");
}

} // namespace
} // namespace haldrix::cli

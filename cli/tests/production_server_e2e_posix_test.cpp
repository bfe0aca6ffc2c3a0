// Several benches on one serial plan, end to end: real haldrix-cli runs against the
// simulated target, each with its own board, call log and station, recording on a
// PostgreSQL server of the test's own. Serials are never shared, every unit has its row,
// a run killed during its write keeps its serial for good, and a server that goes away
// between two units holds the run until it answers again. A server that lies, stalls or
// drops the line (a fault proxy before the test server, a terminated session) never crashes
// the run, never makes it say a board failed verification that was never written, and
// Ctrl+C ends a wait for it at once.
#include "cli/tests/production_bench.h"
#include "records/postgres_connection.h"
#include "testsupport/postgres_fault_proxy.h"
#include "testsupport/postgres_server.h"

#include <map>
#include <set>

namespace haldrix::cli {
namespace {

using ft9sim::testing::ReadBytes;
using ft9sim::testing::SetEnv;
using ft9sim::testing::UnsetEnv;
using testing::Bench;
using testing::CliProcess;
using testing::CountOf;
using testing::RunCli;
using testing::Strings;
using testing::WaitUntil;

::haldrix::testing::PostgresServer& Server() {
    static ::haldrix::testing::PostgresServer server;
    return server;
}

// One bench of the line: its fixture (board file), its boards' flash, its call log.
struct Station {
    std::string name;
    std::filesystem::path folder;
    std::unique_ptr<CliProcess> run;
    int unit = 1; // the board on the fixture

    std::filesystem::path Board() const { return folder / "board"; }
    std::filesystem::path Flash(int n) const { return folder / ("flash" + std::to_string(n) + ".bin"); }
    std::filesystem::path Log() const { return folder / "calls.log"; }
    void Attach(int n) const {
        const auto fresh = folder / "board.new";
        std::ofstream(fresh) << "FT9SIM_FLASH=" << Flash(n).string() << "\n";
        std::filesystem::rename(fresh, Board());
    }
};

class ServerBench : public Bench {
  protected:
    void SetUp() override {
        if (!Server().Available()) {
            GTEST_SKIP() << "no PostgreSQL test server: " << Server().WhyNot();
        }
        // The spool of outcomes waiting for the server lives in the test's own folder.
        SetEnv("XDG_STATE_HOME", (scratch_.folder / "state").string());
        static int made = 0;
        uri_ = Server().NewDatabase("bench" + std::to_string(++made) + "_" + std::to_string(getpid()));
    }

    // A run of its own at station: its fixture and log in the environment it starts with.
    void Start(Station& station, const Strings& words) const {
        std::filesystem::create_directories(station.folder);
        SetEnv("FT9SIM_PRESENT", station.Board().string());
        SetEnv("FT9SIM_LOG", station.Log().string());
        station.run = std::make_unique<CliProcess>(words, station.folder);
        SetEnv("FT9SIM_PRESENT", board_.string());
        SetEnv("FT9SIM_LOG", scratch_.log.string());
        ASSERT_TRUE(station.run->Started());
    }
    // A run of two units at a station of that name on uri (the test's database when empty),
    // its first board on the fixture.
    void StartTwoUnits(Station& station, const std::string& name, const std::string& uri = {}) const {
        station.name = name;
        station.folder = scratch_.folder / name;
        std::filesystem::create_directories(station.folder);
        station.Attach(1);
        Start(station, Write(station.name, "2", uri));
    }
    // After unit 1 of the run: the server stops, the operator swaps the board for board 2, and
    // the run says it waits for the server.
    void StopServerAndSwapBoard(Station& station) const {
        ASSERT_TRUE(WaitUntil([&] { return CountOf(station.run->Out(), "unit 1:") == 1; }))
            << station.run->Err();
        ASSERT_TRUE(Server().Stop());
        std::filesystem::remove(station.Board());
        ASSERT_TRUE(WaitUntil([&] { return CountOf(station.run->Err(), "connect the next board") == 1; }));
        station.Attach(2);
        ASSERT_TRUE(WaitUntil([&] {
            return CountOf(station.run->Err(), "haldrix-cli: records server unreachable: waiting\n") == 1;
        })) << station.run->Err();
    }
    Strings Write(const std::string& station, const std::string& count, const std::string& uri = {}) const {
        return {"write",        firmware_, "--repeat",
                "--count",      count,     "--serial",
                "0x3FF00:1000", "--db",    uri.empty() ? uri_ : uri,
                "--station",    station};
    }
    // The test's database through a proxy.
    std::string Through(const ::haldrix::testing::PostgresFaultProxy& proxy) const {
        return proxy.Uri(uri_.substr(uri_.rfind('/') + 1));
    }
    // Unit 1 written, its board swapped for board 2 once the run asks for the next.
    void SwapAfterUnitOne(Station& station) const {
        ASSERT_TRUE(WaitUntil([&] { return CountOf(station.run->Out(), "unit 1:") == 1; }))
            << station.run->Err();
        std::filesystem::remove(station.Board());
        ASSERT_TRUE(WaitUntil([&] { return CountOf(station.run->Err(), "connect the next board") == 1; }));
        station.Attach(2);
    }
    std::vector<nlohmann::json> ServerUnits() const {
        const auto listed = RunCli({"--json", "units", "--db", uri_}, scratch_.folder);
        EXPECT_EQ(listed.code, 0) << listed.err;
        std::vector<nlohmann::json> units;
        for (const std::string& line : testing::Lines(listed.out)) {
            units.push_back(nlohmann::json::parse(line));
        }
        return units;
    }

    std::string uri_;
};

TEST_F(ServerBench, ThreeBenchesOnOnePlanNeverShareASerialAndEachUnitHasItsRow) {
    constexpr int kUnits = 8;
    std::vector<Station> stations(3);
    for (std::size_t i = 0; i < stations.size(); ++i) {
        stations[i].name = "fixture-" + std::to_string(i + 1);
        stations[i].folder = scratch_.folder / stations[i].name;
        std::filesystem::create_directories(stations[i].folder);
        stations[i].Attach(1);
        Start(stations[i], Write(stations[i].name, std::to_string(kUnits)));
    }
    // Each bench's operator: takes a programmed board off once it is done, and puts the
    // next one on once the run asks for it.
    const bool allDone = WaitUntil(
        [&] {
            bool done = true;
            for (Station& station : stations) {
                const std::size_t reported = CountOf(station.run->Out(), "unit ");
                if (reported == static_cast<std::size_t>(station.unit) && station.unit < kUnits) {
                    if (std::filesystem::exists(station.Board())) {
                        std::filesystem::remove(station.Board());
                    } else if (CountOf(station.run->Err(), "connect the next board") >=
                               static_cast<std::size_t>(station.unit)) {
                        station.Attach(++station.unit);
                    }
                }
                done = done && reported == kUnits;
            }
            return done;
        },
        std::chrono::seconds(120));
    for (Station& station : stations) {
        EXPECT_TRUE(allDone) << station.name << "\n" << station.run->Out() << station.run->Err();
    }
    ASSERT_TRUE(allDone);
    for (Station& station : stations) {
        EXPECT_EQ(station.run->Wait(), 0) << station.run->Err();
    }

    const auto units = ServerUnits();
    ASSERT_EQ(units.size(), 3u * kUnits);
    std::set<unsigned> serials;
    std::map<std::string, int> perStation;
    for (const auto& unit : units) {
        EXPECT_EQ(unit["result"], "ok");
        const unsigned serial = unit["serial"].get<unsigned>();
        serials.insert(serial);
        const std::string name = unit["station"];
        ++perStation[name];
        // The board of that station and unit holds that serial.
        const Station& station = stations[static_cast<std::size_t>(name.back() - '1')];
        EXPECT_EQ(ReadBytes(station.Flash(unit["unit"].get<int>())), WithSerial(serial)) << name;
    }
    EXPECT_EQ(serials.size(), 3u * kUnits) << "a serial on two boards";
    EXPECT_EQ(*serials.begin(), 1000u);
    EXPECT_EQ(*serials.rbegin(), 1000u + 3 * kUnits - 1) << "no serial skipped";
    EXPECT_EQ(perStation, (std::map<std::string, int>{
                              {"fixture-1", kUnits}, {"fixture-2", kUnits}, {"fixture-3", kUnits}}));

    // The table names each unit's station.
    const auto table = RunCli({"units", "--db", uri_}, scratch_.folder);
    ASSERT_EQ(table.code, 0) << table.err;
    for (const Station& station : stations) {
        EXPECT_EQ(CountOf(table.out, station.name), static_cast<std::size_t>(kUnits)) << table.out;
    }
}

TEST_F(ServerBench, ARunKilledDuringItsWriteKeepsItsSerialForGood) {
    Station station{"bench-9", scratch_.folder / "bench-9", nullptr};
    std::filesystem::create_directories(station.folder);
    const auto hold = station.folder / "hold";
    std::ofstream(hold) << "0x1000\n"; // the write stops after its first 4 KiB
    SetEnv("FT9SIM_HOLD", hold.string());
    station.Attach(1);
    Start(station, Write(station.name, "1"));
    UnsetEnv("FT9SIM_HOLD");
    ASSERT_TRUE(WaitUntil([&] { return CountOf(testing::ReadText(station.Log()), "hold 0x") > 0; }))
        << station.run->Err();
    station.run->Signal(SIGKILL);
    EXPECT_EQ(station.run->Wait(), -1);

    auto units = ServerUnits();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]["result"], "interrupted");
    EXPECT_EQ(units[0]["serial"], 1000);

    // The station starts again: it says which unit was interrupted, and gives the next serial.
    station.Attach(2);
    Start(station, Write(station.name, "1"));
    EXPECT_EQ(station.run->Wait(), 0) << station.run->Err();
    EXPECT_NE(station.run->Err().find("unit 1 of bench-9"), std::string::npos) << station.run->Err();
    EXPECT_NE(station.run->Out().find("serial 1001,"), std::string::npos) << station.run->Out();
    units = ServerUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0]["result"], "interrupted");
    EXPECT_EQ(units[0]["serial"], 1000);
    EXPECT_EQ(units[1]["serial"], 1001);
}

TEST_F(ServerBench, AServerGoneBetweenTwoUnitsHoldsTheNextBoardUntilItAnswers) {
    Station station;
    ASSERT_NO_FATAL_FAILURE(StartTwoUnits(station, "bench-5"));
    ASSERT_NO_FATAL_FAILURE(StopServerAndSwapBoard(station));
    // Nothing goes to the board while its serial cannot be taken.
    EXPECT_EQ(CountOf(testing::ReadText(station.Log()), "FT9_LoadBinArray"), 1u);

    ASSERT_TRUE(Server().Start());
    EXPECT_EQ(station.run->Wait(), 0) << station.run->Err();
    EXPECT_NE(station.run->Err().find("records server answers again"), std::string::npos)
        << station.run->Err();
    EXPECT_NE(
        station.run->Out().find("unit 2: FT900 rev 2: wrote " + firmware_ + " (262144 bytes), serial 1001,"),
        std::string::npos)
        << station.run->Out();
    EXPECT_EQ(ReadBytes(station.Flash(2)), WithSerial(1001));
    const auto units = ServerUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1]["serial"], 1001);
    EXPECT_EQ(units[1]["result"], "ok");
}

TEST_F(ServerBench, CtrlCWhileTheServerIsAwayEndsTheRunWithNothingProgrammed) {
    Station station{"bench-4", scratch_.folder / "bench-4", nullptr};
    std::filesystem::create_directories(station.folder);
    station.Attach(1);
    ASSERT_TRUE(Server().Stop());
    Start(station, Write(station.name, "3"));
    // Without its server at the start, the run ends before the first board.
    EXPECT_EQ(station.run->Wait(), 3);
    EXPECT_NE(station.run->Err().find("the records cannot be opened: " + uri_ + ": "), std::string::npos)
        << station.run->Err();
    ASSERT_TRUE(Server().Start());

    Start(station, Write(station.name, "3"));
    ASSERT_NO_FATAL_FAILURE(StopServerAndSwapBoard(station));
    station.run->Interrupt();
    EXPECT_EQ(station.run->Wait(), 0) << station.run->Err();
    EXPECT_NE(station.run->Err().find("unit 2 not programmed"), std::string::npos) << station.run->Err();
    EXPECT_NE(station.run->Out().find("stopped: 1 programmed, 0 failed"), std::string::npos)
        << station.run->Out();
    EXPECT_EQ(CountOf(testing::ReadText(station.Log()), "FT9_LoadBinArray"), 1u);
    ASSERT_TRUE(Server().Start());
}

TEST_F(ServerBench, AnOutcomeWhoseServerWentAwayIsKeptOnDiskAndSentFirst) {
    Station station{"bench-6", scratch_.folder / "bench-6", nullptr};
    std::filesystem::create_directories(station.folder);
    const auto hold = station.folder / "hold";
    std::ofstream(hold) << "0x1000\n";
    SetEnv("FT9SIM_HOLD", hold.string());
    station.Attach(1);
    Start(station, Write(station.name, "1"));
    UnsetEnv("FT9SIM_HOLD");
    ASSERT_TRUE(WaitUntil([&] { return CountOf(testing::ReadText(station.Log()), "hold 0x") > 0; }))
        << station.run->Err();

    // The server goes away during the write; the write ends; its outcome goes to the spool.
    ASSERT_TRUE(Server().Stop());
    std::filesystem::remove(hold);
    ASSERT_TRUE(WaitUntil([&] {
        return CountOf(station.run->Err(), "haldrix-cli: records server unreachable: waiting\n") == 1;
    })) << station.run->Err();
    EXPECT_NE(station.run->Err().find("unit 1 (serial 1000): the outcome is kept in " +
                                      scratch_.folder.string() + "/state/haldrix/records-spool.db"),
              std::string::npos)
        << station.run->Err();
    EXPECT_EQ(station.run->Out(), "") << "no result before the record";
    // Killed while it waits: the spool on the disk has the outcome.
    station.run->Signal(SIGKILL);
    station.run->Wait();
    ASSERT_TRUE(Server().Start());

    // The station starts again: the kept outcome goes to the server first.
    station.Attach(2);
    Start(station, Write(station.name, "1"));
    EXPECT_EQ(station.run->Wait(), 0) << station.run->Err();
    EXPECT_NE(station.run->Err().find("sent 1 unit outcome(s) kept while the records server was unreachable"),
              std::string::npos)
        << station.run->Err();
    const auto units = ServerUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0]["serial"], 1000);
    EXPECT_EQ(units[0]["result"], "ok") << "the board was written, and the records say so";
    EXPECT_EQ(units[1]["serial"], 1001);
}

// Said of a board that was never written: nothing of the kind may be printed.
void ExpectNothingSaidOfAnUnwrittenBoard(const std::string& err) {
    EXPECT_EQ(err.find("Other Error"), std::string::npos) << err;
    EXPECT_EQ(err.find("Verify failed"), std::string::npos) << err;
}

class BrokenLineBench : public ServerBench, public ::testing::WithParamInterface<const char*> {};

// Garbage or a closed line at unit 2's claim: the run waits for the server, connects again,
// and unit 2 gets the next serial: the broken claim took none.
TEST_P(BrokenLineBench, TheRunWaitsForTheServerAndGoesOn) {
    ::haldrix::testing::PostgresFaultProxy proxy(scratch_.folder, Server().Port(), GetParam(),
                                                 "UPDATE serial_plan SET next", 2);
    ASSERT_TRUE(proxy.Available()) << proxy.WhyNot();
    Station station;
    ASSERT_NO_FATAL_FAILURE(StartTwoUnits(station, "bench-7", Through(proxy)));
    ASSERT_NO_FATAL_FAILURE(SwapAfterUnitOne(station));
    EXPECT_EQ(station.run->Wait(), 0) << station.run->Err();
    EXPECT_NE(proxy.Applied().find("fault"), std::string::npos);
    const std::string err = station.run->Err();
    EXPECT_NE(
        err.find("haldrix-cli: records server unreachable: waiting\nhaldrix-cli: records server answers "
                 "again\n"),
        std::string::npos)
        << err;
    EXPECT_NE(
        station.run->Out().find("unit 2: FT900 rev 2: wrote " + firmware_ + " (262144 bytes), serial 1001,"),
        std::string::npos)
        << station.run->Out();
    ExpectNothingSaidOfAnUnwrittenBoard(err);
    EXPECT_EQ(ReadBytes(station.Flash(2)), WithSerial(1001));
    const auto units = ServerUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1]["result"], "ok");
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenLineBench, ::testing::Values("garbage", "close"),
                         [](const auto& test) { return std::string(test.param); });

class WrongShapeBench : public ServerBench, public ::testing::WithParamInterface<const char*> {};

// A claim answered with the wrong shape: no crash (ASan), the run stops before the board is
// written (exit 3) saying what the server answered; nothing said of a failed verification.
TEST_P(WrongShapeBench, TheRunStopsSayingWhatTheServerAnswered) {
    ::haldrix::testing::PostgresFaultProxy proxy(scratch_.folder, Server().Port(), GetParam(),
                                                 "UPDATE serial_plan SET next", 2);
    ASSERT_TRUE(proxy.Available()) << proxy.WhyNot();
    Station station;
    ASSERT_NO_FATAL_FAILURE(StartTwoUnits(station, "bench-8", Through(proxy)));
    ASSERT_NO_FATAL_FAILURE(SwapAfterUnitOne(station));
    EXPECT_EQ(station.run->Wait(), 3) << station.run->Err();
    const std::string err = station.run->Err();
    EXPECT_NE(
        err.find("the unit cannot be recorded: " + Through(proxy) + ": the reply to UPDATE serial_plan"),
        std::string::npos)
        << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << "server bytes are escaped";
    ExpectNothingSaidOfAnUnwrittenBoard(err);
    EXPECT_EQ(CountOf(testing::ReadText(station.Log()), "FT9_LoadBinArray"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, WrongShapeBench, ::testing::Values("columns", "text", "null", "rows"),
                         [](const auto& test) { return std::string(test.param); });

// A server that takes the claim and says nothing more (a pulled cable, a dead proxy): Ctrl+C
// ends the wait at once; nothing is programmed and no serial taken (the next run gets 1001).
TEST_F(ServerBench, CtrlCEndsTheWaitForASilentServerAtOnce) {
    ::haldrix::testing::PostgresFaultProxy proxy(scratch_.folder, Server().Port(), "silence",
                                                 "UPDATE serial_plan SET next", 2);
    ASSERT_TRUE(proxy.Available()) << proxy.WhyNot();
    Station station;
    ASSERT_NO_FATAL_FAILURE(StartTwoUnits(station, "bench-3", Through(proxy)));
    ASSERT_NO_FATAL_FAILURE(SwapAfterUnitOne(station));
    ASSERT_TRUE(WaitUntil([&] { return proxy.Applied().find("fault silence") != std::string::npos; }));
    const auto interrupted = std::chrono::steady_clock::now();
    station.run->Interrupt();
    EXPECT_EQ(station.run->Wait(), 0) << station.run->Err();
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(5))
        << "the program's reply timeout is 15 s";
    const std::string err = station.run->Err();
    EXPECT_NE(err.find("unit 2 not programmed"), std::string::npos) << err;
    ExpectNothingSaidOfAnUnwrittenBoard(err);
    EXPECT_EQ(CountOf(testing::ReadText(station.Log()), "FT9_LoadBinArray"), 1u);

    station.Attach(3);
    Start(station, Write(station.name, "1"));
    EXPECT_EQ(station.run->Wait(), 0) << station.run->Err();
    EXPECT_NE(station.run->Out().find("serial 1001,"), std::string::npos) << station.run->Out();
}

// A server that takes the connection and never answers: the run ends before the first board
// after connect_timeout (0 counts as none: the default), or at once on Ctrl+C.
TEST_F(ServerBench, AServerThatNeverAnswersEndsTheRunBeforeTheFirstBoard) {
    ::haldrix::testing::PostgresFaultProxy deaf(scratch_.folder, 0, "deaf");
    ASSERT_TRUE(deaf.Available()) << deaf.WhyNot();
    Station station{"bench-2", scratch_.folder / "bench-2", nullptr};
    std::filesystem::create_directories(station.folder);
    station.Attach(1);
    Start(station, Write(station.name, "1", deaf.Uri("line") + "?connect_timeout=1"));
    EXPECT_EQ(station.run->Wait(), 3) << station.run->Err();
    EXPECT_NE(station.run->Err().find("the server did not answer within 1 s"), std::string::npos)
        << station.run->Err();

    Start(station, Write(station.name, "1", deaf.Uri("line") + "?connect_timeout=0"));
    ASSERT_TRUE(WaitUntil([&] { return CountOf(deaf.Applied(), "a connection taken") == 2; }));
    const auto interrupted = std::chrono::steady_clock::now();
    station.run->Interrupt();
    EXPECT_EQ(station.run->Wait(), 3) << station.run->Err();
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(5));
    EXPECT_NE(station.run->Err().find("stopped while waiting for the server"), std::string::npos)
        << station.run->Err();
    EXPECT_EQ(CountOf(testing::ReadText(station.Log()), "FT9_LoadBinArray"), 0u);
}

// The run's connection goes stale between two units: the server ends its session (an
// administrator, a failover) or restarts while the run waits for the next board. The run says
// it waits, connects again and goes on.
class StaleConnectionBench : public ServerBench, public ::testing::WithParamInterface<const char*> {};

TEST_P(StaleConnectionBench, IsMadeAgainAndTheRunGoesOn) {
    Station station;
    ASSERT_NO_FATAL_FAILURE(StartTwoUnits(station, "bench-1"));
    ASSERT_TRUE(WaitUntil([&] { return CountOf(station.run->Out(), "unit 1:") == 1; })) << station.run->Err();
    if (std::string(GetParam()) == "restart") {
        ASSERT_TRUE(Server().Stop());
        ASSERT_TRUE(Server().Start());
    } else {
        auto admin = records::PostgresConnection::Open(uri_);
        ASSERT_TRUE(admin.ok()) << admin.error().message;
        const auto ended =
            (*admin)->Query("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                            "WHERE datname = current_database() AND pid <> pg_backend_pid()",
                            {}, {{records::Column::Integer(1, 1)}, records::ReplyShape::Rows::kOne});
        ASSERT_TRUE(ended.ok()) << ended.error().message;
    }
    std::filesystem::remove(station.Board());
    ASSERT_TRUE(WaitUntil([&] { return CountOf(station.run->Err(), "connect the next board") == 1; }));
    station.Attach(2);
    EXPECT_EQ(station.run->Wait(), 0) << station.run->Err();
    const std::string err = station.run->Err();
    EXPECT_NE(err.find("records server unreachable: waiting"), std::string::npos) << err;
    EXPECT_NE(err.find("records server answers again"), std::string::npos) << err;
    ExpectNothingSaidOfAnUnwrittenBoard(err);
    EXPECT_NE(
        station.run->Out().find("unit 2: FT900 rev 2: wrote " + firmware_ + " (262144 bytes), serial 1001,"),
        std::string::npos)
        << station.run->Out();
    const auto units = ServerUnits();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1]["serial"], 1001);
    EXPECT_EQ(units[1]["result"], "ok");
}

INSTANTIATE_TEST_SUITE_P(Ways, StaleConnectionBench, ::testing::Values("terminate", "restart"),
                         [](const auto& test) { return std::string(test.param); });

} // namespace
} // namespace haldrix::cli

// Several benches on one serial plan, end to end: real haldrix-cli runs against the
// simulated target, each with its own board, call log and station, recording on a
// PostgreSQL server of the test's own. Serials are never shared, every unit has its row,
// a run killed during its write keeps its serial for good, and a server that goes away
// between two units holds the run until it answers again.
#include "cli/tests/production_bench.h"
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
    Strings Write(const std::string& station, const std::string& count) const {
        return {"write",        firmware_, "--repeat", "--count",   count,  "--serial",
                "0x3FF00:1000", "--db",    uri_,       "--station", station};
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
        ASSERT_TRUE(allDone) << station.name << "\n" << station.run->Out() << station.run->Err();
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
    Station station{"bench-5", scratch_.folder / "bench-5", nullptr};
    std::filesystem::create_directories(station.folder);
    station.Attach(1);
    Start(station, Write(station.name, "2"));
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

} // namespace
} // namespace haldrix::cli

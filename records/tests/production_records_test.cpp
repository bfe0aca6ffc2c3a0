// The production records against both engines, a real SQLite file and a real PostgreSQL
// server of the test's own: the serial rule (a serial on at most one row, whatever the
// write did), the plan's end, restarts, interrupted runs, several writers at once, and the
// refusals.
#include "platform/password_file.h"
#include "records/outcome_spool.h"
#include "records/production_records.h"
#include "records/server_connection.h"
#include "records/sqlite_connection.h"
#include "testsupport/postgres_server.h"
#include "testsupport/scratch_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <thread>
#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace haldrix::records {
namespace {

enum class Engine { kSqlite, kPostgres };

// One server for the whole program, each test on databases of its own.
testing::PostgresServer& Server() {
    static testing::PostgresServer server;
    return server;
}

class Records : public ::testing::TestWithParam<Engine> {
  protected:
    Records()
        : folder_(std::filesystem::temp_directory_path() /
                  ("records_" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(folder_);
    }
    ~Records() override { std::filesystem::remove_all(folder_); }

    void SetUp() override {
        if (GetParam() == Engine::kPostgres && !Server().Available()) {
            GTEST_SKIP() << "no PostgreSQL test server: " << Server().WhyNot();
        }
        NewDb();
    }

    // Moves the test to a new, empty database.
    void NewDb() {
        static int made = 0;
        const std::string name = "line" + std::to_string(++made);
        db_ = GetParam() == Engine::kSqlite
                  ? (folder_ / (name + ".db")).string()
                  : Server().NewDatabase(name + "_" + std::to_string(std::random_device()()));
    }
    std::string Db() const { return db_; }
    std::string db_;

    // The database itself, past the records' checks, as another program would change it;
    // nullptr (and a failure) when it cannot be opened.
    std::unique_ptr<SqlConnection> RawConnection() const {
        if (GetParam() == Engine::kPostgres) {
            auto opened = OpenServerConnection(Db());
            EXPECT_TRUE(opened.ok()) << opened.error().message;
            return opened.ok() ? std::move(*opened) : nullptr;
        }
        auto opened = SqliteConnection::Open(Db(), false);
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        return opened.ok() ? std::unique_ptr<SqlConnection>(std::move(*opened)) : nullptr;
    }

    // A run of station on the database, registered.
    std::unique_ptr<ProductionRecords>
    Run(const std::string& station = "bench-1",
        platform::ProcessIdentity process = platform::ThisProcess()) const {
        auto records = ProductionRecords::Open(Db(), true);
        EXPECT_TRUE(records.ok()) << records.error().message;
        const auto begun = (*records)->BeginRun({station, platform::HostName(), process});
        EXPECT_TRUE(begun.ok()) << begun.error().message;
        return std::move(*records);
    }

    static UnitStart Unit(unsigned n) {
        return {n, Clock::now(), "fw.hex", std::string(64, 'a'), "FT900 rev 2", 0x09000002};
    }

    // What takes a database of the newest layout back to the fourth's predecessor, as a
    // haldrix-cli of then made it.
    static std::vector<const char*> BackToTheThirdLayout() {
        return {"DROP TABLE serial_values",
                "DROP TABLE serial_list",
                "DROP INDEX units_serial_value",
                "ALTER TABLE units DROP COLUMN board_id",
                "ALTER TABLE units DROP COLUMN lot",
                "ALTER TABLE units DROP COLUMN work_order",
                "ALTER TABLE units DROP COLUMN operator",
                "ALTER TABLE units DROP COLUMN serial_value",
                "ALTER TABLE serial_plan DROP COLUMN encoding",
                "UPDATE haldrix_schema SET version = 3"};
    }
    static UnitEnd End(const char* result) {
        return {Clock::now(), result, result == std::string("ok") ? "" : "TIMEOUT_ERROR",
                0x3A7C,       0x3A7C, 2310};
    }

    std::filesystem::path folder_;
};

TEST_P(Records, ASerialGoesToOneBoardWhateverItsWriteDid) {
    auto run = Run();
    ASSERT_TRUE(run->UsePlan({0x3FF00, 1000, 2}).ok());
    std::vector<std::optional<std::uint32_t>> serials;
    // Unit 1 ok, unit 2's write fails, unit 3 has no chip (no write, no serial), unit 4 ok.
    for (const auto& [n, result, writes] : std::vector<std::tuple<unsigned, const char*, bool>>{
             {1, "ok", true}, {2, "failed", true}, {3, "no chip", false}, {4, "ok", true}}) {
        UnitClaim claim;
        if (writes) {
            const auto claimed = run->StartUnit(Unit(n), true);
            ASSERT_TRUE(claimed.ok()) << claimed.error().message;
            claim = *claimed;
        }
        ASSERT_TRUE(run->FinishUnit(claim, Unit(n), End(result)).ok());
        serials.push_back(claim.serial);
    }
    EXPECT_EQ(serials, (std::vector<std::optional<std::uint32_t>>{1000, 1002, std::nullopt, 1004}));

    const auto units = run->Units({});
    ASSERT_TRUE(units.ok());
    ASSERT_EQ(units->size(), 4u);
    EXPECT_EQ((*units)[1].result, "failed");
    EXPECT_EQ((*units)[1].serial, 1002u) << "the failed board may hold its serial";
    EXPECT_EQ((*units)[2].serial, std::nullopt);
    EXPECT_EQ((*units)[3].station, "bench-1");
    EXPECT_EQ((*units)[3].imageCrc, 0x3A7C);
    EXPECT_EQ((*units)[3].durationMs, 2310);
    ASSERT_TRUE(run->EndRun().ok());

    // A restart with the same plan goes on after the last serial given, failed or not.
    auto again = Run();
    const auto state = again->UsePlan({0x3FF00, 1000, 2});
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(state->next, 1006u);
    // A different plan on the same records is refused, naming the one they hold.
    const auto other = again->UsePlan({0x3FF00, 1, 2});
    ASSERT_FALSE(other.ok());
    EXPECT_NE(other.error().message.find("0x3FF00:1000:2:4294967295"), std::string::npos)
        << other.error().message;
}

TEST_P(Records, TheHeldPlanIsReadBackAsGiven) {
    auto run = Run();
    const auto none = run->HeldPlan();
    ASSERT_TRUE(none.ok()) << none.error().message;
    EXPECT_FALSE(none->has_value());
    const SerialPlan plan{0x3FF00, 1000, 2, 0xFFFFFFF0};
    ASSERT_TRUE(run->UsePlan(plan).ok());
    const auto held = run->HeldPlan();
    ASSERT_TRUE(held.ok()) << held.error().message;
    EXPECT_EQ(*held, plan);
    EXPECT_EQ(ProductionRecords::PlanText(**held), "0x3FF00:1000:2:4294967280");
}

TEST_P(Records, ThePlanEndsAtLastOrTheLargestNumberAndIsNeverReused) {
    struct Case {
        SerialPlan plan;
        std::vector<std::uint32_t> given;
    };
    for (const Case& c : std::vector<Case>{
             {{0x100, 10, 5, 20}, {10, 15, 20}},
             {{0x100, 10, 5, 24}, {10, 15, 20}},
             {{0x100, 0xFFFFFFFD, 1, kLastSerial}, {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF}},
             {{0x100, 0xFFFFFFF0, 0x10, kLastSerial}, {0xFFFFFFF0}},
             {{0x100, 7, 1, 7}, {7}},
         }) {
        NewDb();
        for (int restart = 0; restart < 2; ++restart) {
            auto run = Run();
            const auto state = run->UsePlan(c.plan);
            ASSERT_TRUE(state.ok());
            std::vector<std::uint32_t> given;
            for (unsigned n = 1; n < 10; ++n) {
                const auto claim = run->StartUnit(Unit(n), true);
                ASSERT_TRUE(claim.ok());
                if (claim->serialsUsedUp) {
                    break;
                }
                given.push_back(*claim->serial);
                // The claim that takes the last serial says so, so the run stops after it.
                EXPECT_EQ(claim->lastOfPlan, given.size() == c.given.size()) << *claim->serial;
                ASSERT_TRUE(run->FinishUnit(*claim, Unit(n), End("ok")).ok());
            }
            // The first run gets the plan; a restart gets none again.
            EXPECT_EQ(given, restart == 0 ? c.given : std::vector<std::uint32_t>{}) << c.plan.first;
            EXPECT_EQ(run->UsePlan(c.plan)->next, std::nullopt);
        }
    }
}

TEST_P(Records, ARowLeftWritingByADeadRunIsInterruptedAndKeepsItsSerial) {
    // A run whose process is gone (an id no process has) left its unit "writing".
    auto dead = Run("bench-2", {0x7FFFFFF0, 1});
    ASSERT_TRUE(dead->UsePlan({0x100, 50}).ok());
    ASSERT_TRUE(dead->StartUnit(Unit(1), true).ok());

    // A reader shows it interrupted before any run marks it.
    auto reader = ProductionRecords::Open(Db(), false);
    ASSERT_TRUE(reader.ok());
    auto units = (*reader)->Units({});
    ASSERT_TRUE(units.ok());
    ASSERT_EQ(units->size(), 1u);
    EXPECT_EQ((*units)[0].result, "interrupted");
    EXPECT_EQ((*units)[0].station, "bench-2");

    // The next run marks it for good, says which, and never gives its serial again.
    auto live = ProductionRecords::Open(Db(), true);
    ASSERT_TRUE(live.ok());
    const auto marked = (*live)->BeginRun({"bench-1", platform::HostName(), platform::ThisProcess()});
    ASSERT_TRUE(marked.ok());
    ASSERT_EQ(marked->size(), 1u);
    EXPECT_EQ(marked->front().serial, 50u);
    ASSERT_EQ((*live)->UsePlan({0x100, 50})->next, 51u);
    const auto claim = (*live)->StartUnit(Unit(1), true);
    ASSERT_TRUE(claim.ok());
    EXPECT_EQ(claim->serial, 51u);

    // This live run's unit being written stays "writing" for a reader.
    units = (*reader)->Units({});
    ASSERT_EQ(units->size(), 2u);
    EXPECT_EQ((*units)[1].result, "writing");
    const auto filtered = (*reader)->Units({50, ""});
    ASSERT_EQ(filtered->size(), 1u);
    EXPECT_EQ(filtered->front().result, "interrupted");
    EXPECT_EQ((*reader)->Units({std::nullopt, "2000-01-01"})->size(), 2u);
    EXPECT_EQ((*reader)->Units({std::nullopt, "2999-01-01"})->size(), 0u);
}

TEST_P(Records, ARowWritingLongerThanAnyWriteShowsInterrupted) {
    // The run of another host cannot be asked whether it lives: time tells.
    auto run = Run();
    UnitStart old = Unit(1);
    old.started = Clock::now() - kWritingTimeout - std::chrono::minutes(1);
    ASSERT_TRUE(run->StartUnit(old, false).ok());
    ASSERT_TRUE(run->StartUnit(Unit(2), false).ok());
    const auto units = run->Units({});
    ASSERT_TRUE(units.ok()) << units.error().message;
    ASSERT_EQ(units->size(), 2u);
    EXPECT_EQ((*units)[0].result, "interrupted");
    EXPECT_EQ((*units)[1].result, "writing");
}

TEST_P(Records, SeveralRunsAtOnceNeverShareASerial) {
    ASSERT_TRUE(Run()->UsePlan({0x100, 1}).ok());
    constexpr unsigned kUnits = 40;
    std::vector<std::uint32_t> given[3];
    auto work = [&](int station) {
        auto run = Run("bench-" + std::to_string(station));
        for (unsigned n = 1; n <= kUnits; ++n) {
            const auto claim = run->StartUnit(Unit(n), true);
            ASSERT_TRUE(claim.ok()) << claim.error().message;
            given[station].push_back(*claim->serial);
            ASSERT_TRUE(run->FinishUnit(*claim, Unit(n), End("ok")).ok());
        }
    };
    std::vector<std::thread> benches;
    for (int station = 0; station < 3; ++station) {
        benches.emplace_back(work, station);
    }
    for (std::thread& bench : benches) {
        bench.join();
    }
    std::set<std::uint32_t> all;
    for (const auto& serials : given) {
        all.insert(serials.begin(), serials.end());
    }
    EXPECT_EQ(all.size(), 3 * kUnits);
    // Each row names its station.
    auto reader = ProductionRecords::Open(Db(), false);
    ASSERT_TRUE(reader.ok());
    std::map<std::string, unsigned> perStation;
    const auto units = (*reader)->Units({});
    ASSERT_TRUE(units.ok());
    for (const UnitRow& unit : *units) {
        ++perStation[unit.station];
    }
    EXPECT_EQ(perStation, (std::map<std::string, unsigned>{
                              {"bench-0", kUnits}, {"bench-1", kUnits}, {"bench-2", kUnits}}));
}

TEST(FileRecords, FilesThatCannotServeAreRefusedWithTheReason) {
    const testing::ScratchFolder scratch("records");
    const std::filesystem::path& folder = scratch.path();
    // A missing folder, a folder in the database's place, a file that is not a database.
    std::filesystem::create_directories(folder / "a-folder.db");
    std::ofstream(folder / "text.db") << "not a database, just some text that is long enough to be read\n";
    for (const std::filesystem::path& path :
         {folder / "missing" / "line.db", folder / "a-folder.db", folder / "text.db"}) {
        const auto records = ProductionRecords::Open(path.string(), true);
        ASSERT_FALSE(records.ok()) << path;
        EXPECT_TRUE(records.error().message.starts_with(path.string() + ": ")) << records.error().message;
    }
    // Reading never creates a database.
    EXPECT_FALSE(ProductionRecords::Open((folder / "new.db").string(), false).ok());
    EXPECT_FALSE(std::filesystem::exists(folder / "new.db"));
}

TEST_P(Records, ANewerLayoutIsRefused) {
    ASSERT_TRUE(ProductionRecords::Open(Db(), true).ok());
    {
        const std::unique_ptr<SqlConnection> raw = RawConnection();
        ASSERT_NE(raw, nullptr);
        ASSERT_TRUE(raw->Run("UPDATE haldrix_schema SET version = 99").ok());
    }
    const auto newer = ProductionRecords::Open(Db(), true);
    ASSERT_FALSE(newer.ok());
    EXPECT_NE(newer.error().message.find("newer layout (version 99)"), std::string::npos)
        << newer.error().message;
}

// A database that someone else prepared, or changed since: every object is checked, so a
// trigger that resets the plan, a plain index in the unique one's place or a version this
// program never wrote are refused with the object named.
TEST_P(Records, ADatabaseThatIsNotOursIsRefusedNamingWhatItHolds) {
    const bool server = GetParam() == Engine::kPostgres;
    struct Case {
        const char* what;
        std::vector<std::string> changes;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"a trigger that resets the plan",
         {server ? "CREATE FUNCTION plan_reset() RETURNS trigger LANGUAGE plpgsql AS "
                   "$$BEGIN NEW.next := NEW.first; RETURN NEW; END$$"
                 : "SELECT 1",
          server ? "CREATE TRIGGER serial_plan_reset BEFORE UPDATE OF next ON serial_plan FOR EACH ROW "
                   "EXECUTE FUNCTION plan_reset()"
                 : "CREATE TRIGGER serial_plan_reset AFTER UPDATE OF next ON serial_plan BEGIN UPDATE "
                   "serial_plan SET next = first; END"},
         "(it holds a trigger serial_plan_reset)"},
        {"a plain index in the unique one's place",
         {"DROP INDEX units_serial", "CREATE INDEX units_serial ON units (serial)"},
         "index units_serial"},
        {"the unique index only for some serials",
         {"DROP INDEX units_serial",
          "CREATE UNIQUE INDEX units_serial ON units (serial) WHERE serial > 5000"},
         "index units_serial"},
        {"no unique index", {"DROP INDEX units_serial"}, "no index units_serial"},
        {"a column of another type",
         {"ALTER TABLE units DROP COLUMN duration_ms", "ALTER TABLE units ADD COLUMN duration_ms TEXT"},
         "units"},
        {"a job table without its image", {"ALTER TABLE jobs DROP COLUMN image"}, "jobs"},
        {"no job table", {"DROP TABLE jobs"}, "no table jobs"},
        {"a list value on two units",
         {"DROP INDEX units_serial_value", "CREATE INDEX units_serial_value ON units (serial_value)"},
         "index units_serial_value"},
        {"a list whose values may repeat",
         {"DROP INDEX serial_values_value"},
         "no index serial_values_value"},
        {"a traceability column of another type",
         {"ALTER TABLE units DROP COLUMN board_id", "ALTER TABLE units ADD COLUMN board_id BIGINT"},
         "units"},
        {"no list table", {"DROP TABLE serial_list"}, "no table serial_list"},
        {"version 0", {"UPDATE haldrix_schema SET version = 0"}, "schema version is 0"},
        {"version -5", {"UPDATE haldrix_schema SET version = -5"}, "schema version is -5"},
        {"a second version row", {"INSERT INTO haldrix_schema (version) VALUES (2)"}, "2 rows"},
        {"another identity", {"UPDATE records_identity SET identity = 'x'"}, "identity"},
    };
    std::vector<Case> all = cases;
    if (server) {
        all.push_back({"a rule",
                       {"CREATE RULE units_ok AS ON UPDATE TO units DO ALSO NOTIFY units"},
                       "(it holds a rule units_ok)"});
    } else {
        all.push_back(
            {"a view", {"CREATE VIEW ok_units AS SELECT * FROM units"}, "(it holds a view ok_units)"});
        all.push_back(
            {"a version that is text", {"UPDATE haldrix_schema SET version = 'abc'"}, "not a number"});
        all.push_back({"a table of someone else's", {"CREATE TABLE notes (text TEXT)"}, "table notes"});
    }
    for (const Case& c : all) {
        NewDb();
        ASSERT_TRUE(ProductionRecords::Open(Db(), true).ok()) << c.what;
        {
            const std::unique_ptr<SqlConnection> raw = RawConnection();
            ASSERT_NE(raw, nullptr);
            for (const std::string& change : c.changes) {
                const auto done = raw->Run(change);
                ASSERT_TRUE(done.ok()) << c.what << ": " << done.error().message;
            }
        }
        for (const bool create : {true, false}) {
            const auto refused = ProductionRecords::Open(Db(), create);
            ASSERT_FALSE(refused.ok()) << c.what;
            EXPECT_NE(refused.error().message.find(c.refusal), std::string::npos)
                << c.what << ": " << refused.error().message;
        }
    }
}

// A database of the first layout (before the identity and the index of rows still writing)
// keeps its rows and gets both from the first run that writes to it.
TEST_P(Records, ADatabaseOfTheFirstLayoutIsMovedOnKeepingItsRows) {
    {
        auto records = Run();
        const auto claim = records->StartUnit(Unit(1), false);
        ASSERT_TRUE(claim.ok());
        ASSERT_TRUE(records->FinishUnit(*claim, Unit(1), End("ok")).ok());
    }
    {
        const std::unique_ptr<SqlConnection> raw = RawConnection();
        ASSERT_NE(raw, nullptr);
        std::vector<const char*> steps = BackToTheThirdLayout();
        steps.insert(steps.end(), {"DROP TABLE reworks", "DROP TABLE jobs", "DROP TABLE records_identity",
                                   "DROP INDEX units_writing", "UPDATE haldrix_schema SET version = 1"});
        for (const char* back : steps) {
            {
                const auto ran = raw->Run(back);
                ASSERT_TRUE(ran.ok()) << back << ": " << ran.error().message;
            }
        }
    }
    const auto reader = ProductionRecords::Open(Db(), false);
    ASSERT_TRUE(reader.ok()) << reader.error().message;
    EXPECT_EQ((*reader)->Identity(), "");
    const auto moved = ProductionRecords::Open(Db(), true);
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    EXPECT_EQ((*moved)->Identity().size(), 32u);
    const auto units = (*moved)->Units({});
    ASSERT_TRUE(units.ok());
    EXPECT_EQ(units->size(), 1u);
    const auto again = ProductionRecords::Open(Db(), true);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ((*again)->Identity(), (*moved)->Identity());
    NewDb();
    const auto other = ProductionRecords::Open(Db(), true);
    ASSERT_TRUE(other.ok());
    EXPECT_NE((*other)->Identity(), (*moved)->Identity());
}

// A database of the second layout (before jobs) keeps its rows and identity and gets the jobs
// table from the first run that writes to it; until a job is made it has none.
TEST_P(Records, ADatabaseOfTheSecondLayoutIsMovedOnWithNoJob) {
    std::string identity;
    {
        auto records = Run();
        identity = records->Identity();
        const auto claim = records->StartUnit(Unit(1), false);
        ASSERT_TRUE(claim.ok());
        ASSERT_TRUE(records->FinishUnit(*claim, Unit(1), End("ok")).ok());
    }
    {
        const std::unique_ptr<SqlConnection> raw = RawConnection();
        ASSERT_NE(raw, nullptr);
        std::vector<const char*> steps = BackToTheThirdLayout();
        steps.insert(steps.end(),
                     {"DROP TABLE reworks", "DROP TABLE jobs", "UPDATE haldrix_schema SET version = 2"});
        for (const char* back : steps) {
            {
                const auto ran = raw->Run(back);
                ASSERT_TRUE(ran.ok()) << back << ": " << ran.error().message;
            }
        }
    }
    const auto reader = ProductionRecords::Open(Db(), false);
    ASSERT_TRUE(reader.ok()) << reader.error().message;
    const auto moved = ProductionRecords::Open(Db(), true);
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    EXPECT_EQ((*moved)->Identity(), identity);
    const auto units = (*moved)->Units({});
    ASSERT_TRUE(units.ok());
    EXPECT_EQ(units->size(), 1u);
    const auto job = (*moved)->OpenJob(false);
    ASSERT_TRUE(job.ok()) << job.error().message;
    EXPECT_FALSE(job->has_value());
}

// A job: made once with its image, plan and maker; read back whole; one open at a time; closed.
TEST_P(Records, AJobIsKeptWithItsImageAndOnlyOneIsOpen) {
    auto records = Run();
    Job job;
    job.name = "rev C";
    job.file = "fw.hex";
    job.imageSha256 = std::string(64, 'c');
    job.image = std::string(2 * 1024, '7');
    job.plan = "0x3FF00:1000:1:4294967295";
    job.madeBy = "ana@bench-1";
    job.made = "2026-12-16T08:00:00.000Z";
    const auto made = records->CreateJob(job);
    ASSERT_TRUE(made.ok()) << made.error().message;
    const auto open = records->OpenJob(true);
    ASSERT_TRUE(open.ok()) << open.error().message;
    ASSERT_TRUE(open->has_value());
    EXPECT_EQ((*open)->id, *made);
    EXPECT_EQ((*open)->name, "rev C");
    EXPECT_EQ((*open)->image, job.image);
    EXPECT_EQ((*open)->plan, job.plan);
    EXPECT_EQ((*open)->madeBy, "ana@bench-1");
    EXPECT_TRUE((*open)->closed.empty());
    const auto second = records->CreateJob(job);
    ASSERT_FALSE(second.ok());
    EXPECT_NE(second.error().message.find("job " + std::to_string(*made) + " (rev C) is open"),
              std::string::npos)
        << second.error().message;
    ASSERT_TRUE(records->CloseJob(*made, "2026-12-16T18:00:00.000Z").ok());
    EXPECT_FALSE(records->CloseJob(*made, "2026-12-16T18:00:01.000Z").ok()) << "closed once";
    const auto none = records->OpenJob(false);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
    ASSERT_TRUE(records->CreateJob(job).ok()) << "a new job once the last is closed";
    const auto jobs = records->Jobs();
    ASSERT_TRUE(jobs.ok()) << jobs.error().message;
    ASSERT_EQ(jobs->size(), 2u);
    EXPECT_EQ((*jobs)[0].closed, "2026-12-16T18:00:00.000Z");
    EXPECT_TRUE((*jobs)[0].image.empty()) << "listed without the image";
    EXPECT_TRUE((*jobs)[1].closed.empty());
}

// A rework names the unit that got the serial, takes none, and is refused for a serial no
// unit got or one written with another image.
TEST_P(Records, AReworkNamesTheFirstUnitAndTakesNoSerial) {
    auto run = Run();
    ASSERT_TRUE(run->UsePlan({0x3FF00, 1000, 1}).ok());
    const auto claim = run->StartUnit(Unit(1), true);
    ASSERT_TRUE(claim.ok());
    ASSERT_TRUE(run->FinishUnit(*claim, Unit(1), End("ok")).ok());
    const auto rework = run->StartRework(1000, std::string(64, 'a'));
    ASSERT_TRUE(rework.ok()) << rework.error().message;
    EXPECT_EQ(rework->first.id, claim->row);
    EXPECT_EQ(rework->first.serial, 1000u);
    ASSERT_TRUE(run->FinishRework(*rework, End("ok")).ok());
    EXPECT_FALSE(run->FinishRework(*rework, End("ok")).ok()) << "completed once";
    const auto reworks = run->Reworks();
    ASSERT_TRUE(reworks.ok()) << reworks.error().message;
    ASSERT_EQ(reworks->size(), 1u);
    EXPECT_EQ((*reworks)[0].unit, claim->row);
    EXPECT_EQ((*reworks)[0].serial, 1000u);
    EXPECT_EQ((*reworks)[0].result, "ok");
    const auto none = run->StartRework(1001, std::string(64, 'a'));
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().message.find("no unit got serial 1001"), std::string::npos)
        << none.error().message;
    const auto other = run->StartRework(1000, std::string(64, 'b'));
    ASSERT_FALSE(other.ok());
    EXPECT_NE(other.error().message.find("not this image"), std::string::npos) << other.error().message;
    const auto state = run->UsePlan({0x3FF00, 1000, 1});
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(state->next, 1001u) << "no serial taken by a rework";
    // A rework whose run died during the write is interrupted by the next run.
    ASSERT_TRUE(run->StartRework(1000, std::string(64, 'a')).ok());
    auto next = ProductionRecords::Open(Db(), true);
    ASSERT_TRUE(next.ok());
    (*next)->SetLivenessCheck([](const std::string&, const platform::ProcessIdentity&) { return false; });
    ASSERT_TRUE((*next)->BeginRun({"bench-1", platform::HostName(), platform::ThisProcess()}).ok());
    const auto after = (*next)->Reworks();
    ASSERT_TRUE(after.ok());
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ((*after)[1].result, "interrupted");
}

#ifndef _WIN32 // modes and owners: POSIX
// The records files are the user's own: made 0600, and refused (naming the file and its
// owner) when another user owns them or their journals, when others may write them, or when
// their folder lets anyone replace them.
TEST(FileRecords, TheFilesAreTheUsersOwnOrRefused) {
    const testing::ScratchFolder scratch("records");
    const std::filesystem::path db = scratch.path() / "line.db";
    {
        auto records = ProductionRecords::Open(db.string(), true);
        ASSERT_TRUE(records.ok()) << records.error().message;
        ASSERT_TRUE((*records)->BeginRun({"bench-1", platform::HostName(), platform::ThisProcess()}).ok());
        for (const char* suffix : {"", "-wal", "-shm"}) {
            struct stat info {};
            ASSERT_EQ(::stat((db.string() + suffix).c_str(), &info), 0) << suffix;
            EXPECT_EQ(info.st_mode & 0777, 0600u) << suffix;
        }
    }
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo;
        std::string refusal;
    };
    const std::string wal = db.string() + "-wal";
    const std::vector<Case> cases = {
        {"a database others may write", [&] { ::chmod(db.c_str(), 0606); },
         [&] { ::chmod(db.c_str(), 0600); }, db.string() + ": every user may write it"},
        {"a journal its group may write",
         [&] {
             std::ofstream(wal) << "";
             ::chmod(wal.c_str(), 0660);
         },
         [&] { std::filesystem::remove(wal); }, wal + ": its group"},
        {"a folder anyone may write", [&] { ::chmod(scratch.path().c_str(), 0777); },
         [&] { ::chmod(scratch.path().c_str(), 0700); }, "may be written by every user"},
        {"a link in the database's place",
         [&] {
             std::filesystem::rename(db, db.string() + ".real");
             std::filesystem::create_symlink(db.string() + ".real", db);
         },
         [&] {
             std::filesystem::remove(db);
             std::filesystem::rename(db.string() + ".real", db);
         },
         db.string() + ": a symbolic link"},
    };
    std::vector<Case> all = cases;
    if (::geteuid() == 0) { // only root can give a file to another user
        all.push_back({"a journal of another user",
                       [&] {
                           std::ofstream(wal) << "";
                           ::chmod(wal.c_str(), 0600);
                           ASSERT_EQ(::chown(wal.c_str(), 65534, 65534), 0);
                       },
                       [&] { std::filesystem::remove(wal); }, wal + ": belongs to another user ("});
        all.push_back({"a database of another user", [&] { ASSERT_EQ(::chown(db.c_str(), 65534, 65534), 0); },
                       [&] { ASSERT_EQ(::chown(db.c_str(), 0, 0), 0); },
                       db.string() + ": belongs to another user ("});
    }
    for (const Case& c : all) {
        c.make();
        const auto refused = ProductionRecords::Open(db.string(), true);
        c.undo();
        ASSERT_FALSE(refused.ok()) << c.what;
        EXPECT_NE(refused.error().message.find(c.refusal), std::string::npos)
            << c.what << ": " << refused.error().message;
        EXPECT_TRUE(ProductionRecords::Open(db.string(), true).ok()) << c.what;
    }
}

// Records shared with a group (--db-group): made 0660 with the group, and a file of another
// member that has the group is taken; without the group it is not, nor a group the user is not in.
TEST(FileRecords, AGroupsRecordsAreSharedWithItsMembersOnly) {
    const testing::ScratchFolder scratch("records");
    const std::string db = (scratch.path() / "line.db").string();
    struct group* own = ::getgrgid(::getegid());
    ASSERT_NE(own, nullptr);
    const platform::RecordsAccess shared{own->gr_name};
    {
        auto records = ProductionRecords::Open(db, true, shared);
        ASSERT_TRUE(records.ok()) << records.error().message;
    }
    struct stat info {};
    ASSERT_EQ(::stat(db.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    EXPECT_EQ(info.st_gid, ::getegid());
    EXPECT_FALSE(ProductionRecords::Open(db, true).ok()) << "a group-writable file without --db-group";
    const auto stranger = ProductionRecords::Open(db, true, {"haldrix-no-such-group"});
    ASSERT_FALSE(stranger.ok());
    EXPECT_NE(stranger.error().message.find("no such group"), std::string::npos) << stranger.error().message;
    if (::geteuid() == 0) { // a file of another member of the group
        ::chmod(scratch.path().c_str(), 0770);
        ASSERT_EQ(::chown(db.c_str(), 65534, ::getegid()), 0);
        const auto member = ProductionRecords::Open(db, true, shared);
        EXPECT_TRUE(member.ok()) << member.error().message;
    }
}

// A database deleted or replaced while a run has it open is noticed before the next unit.
TEST(FileRecords, ADeletedOrReplacedDatabaseIsNoLongerInPlace) {
    const testing::ScratchFolder scratch("records");
    const std::string db = (scratch.path() / "line.db").string();
    for (const bool deleted : {true, false}) {
        auto records = ProductionRecords::Open(db, true);
        ASSERT_TRUE(records.ok()) << records.error().message;
        EXPECT_TRUE((*records)->StillInPlace().ok());
        if (deleted) {
            std::filesystem::remove(db);
        } else {
            std::filesystem::copy_file(db, db + ".copy");
            std::filesystem::rename(db + ".copy", db);
        }
        const Status here = (*records)->StillInPlace();
        ASSERT_FALSE(here.ok());
        EXPECT_NE(here.error().message.find(deleted ? "deleted" : "another file"), std::string::npos)
            << here.error().message;
    }
}
#endif

// A kept outcome goes only to its own database and row: not to a database made anew at the
// same place (whose row of the same number is another board's), nor to a row that is gone;
// either is set aside and said once.
TEST_P(Records, AKeptOutcomeGoesOnlyToItsOwnDatabaseAndRow) {
    const testing::ScratchFolder scratch("spool");
    auto spool = OutcomeSpool::Open((scratch.path() / "spool.db").string());
    ASSERT_TRUE(spool.ok()) << spool.error().message;
    auto noLines = [](const std::string&, const std::string&) { return Status{}; };
    {
        auto first = Run();
        ASSERT_TRUE(first->UsePlan({0x3FF00, 500, 1, kLastSerial}).ok());
        const auto claim = first->StartUnit(Unit(1), true);
        ASSERT_TRUE(claim.ok());
        ASSERT_TRUE((*spool)->Keep(*first, *claim, 1, End("ok"), "", "").ok());
    }
    // The database made anew at the same place; its first board has the same row number.
    if (GetParam() == Engine::kSqlite) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(Db() + suffix);
        }
    } else {
        auto raw = OpenServerConnection(Db());
        ASSERT_TRUE(raw.ok());
        ASSERT_TRUE(
            (*raw)
                ->Run("DROP TABLE units, runs, serial_plan, haldrix_schema, records_identity, jobs, reworks, "
                      "serial_list, serial_values")
                .ok());
    }
    auto second = Run();
    ASSERT_TRUE(second->UsePlan({0x3FF00, 500, 1, kLastSerial}).ok());
    const auto other = second->StartUnit(Unit(1), true);
    ASSERT_TRUE(other.ok());
    const auto sent = (*spool)->SendTo(*second, noLines);
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    EXPECT_EQ(sent->sent, 0);
    ASSERT_EQ(sent->notes.size(), 1u);
    EXPECT_NE(sent->notes[0].find("belongs to another database"), std::string::npos) << sent->notes[0];
    EXPECT_NE(sent->notes[0].find("--serial 500"), std::string::npos) << sent->notes[0];
    const auto units = second->Units({});
    ASSERT_TRUE(units.ok());
    EXPECT_EQ(units->front().result, "writing") << "another board's row was overwritten";
    const auto again = (*spool)->SendTo(*second, noLines);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->notes.empty()) << "said twice";

    // An outcome of this database whose row is no longer there.
    ASSERT_TRUE((*spool)->Keep(*second, *other, 1, End("ok"), "", "").ok());
    {
        const std::unique_ptr<SqlConnection> raw = RawConnection();
        ASSERT_NE(raw, nullptr);
        ASSERT_TRUE(raw->Run("DELETE FROM units").ok());
    }
    const auto gone = (*spool)->SendTo(*second, noLines);
    ASSERT_TRUE(gone.ok()) << gone.error().message;
    ASSERT_EQ(gone->notes.size(), 1u);
    EXPECT_NE(gone->notes[0].find("finds no row of its own"), std::string::npos) << gone->notes[0];
}

// A spool of an older haldrix-cli (outcomes by row id only) gets the new columns; its
// outcomes are set aside with a note, never sent by row id alone.
TEST_P(Records, AnOlderSpoolsOutcomesAreSetAsideNotSentByRowIdAlone) {
    const testing::ScratchFolder scratch("spool");
    const std::string file = (scratch.path() / "spool.db").string();
    auto records = Run();
    const auto claim = records->StartUnit(Unit(1), false);
    ASSERT_TRUE(claim.ok());
    {
        auto old = SqliteConnection::Open(file, true);
        ASSERT_TRUE(old.ok()) << old.error().message;
        ASSERT_TRUE(
            (*old)
                ->Run("CREATE TABLE outcomes (id INTEGER PRIMARY KEY, location TEXT NOT NULL, row BIGINT "
                      "NOT NULL, finished_ms BIGINT NOT NULL, result TEXT NOT NULL, error TEXT NOT NULL, "
                      "image_crc BIGINT, flash_crc BIGINT, duration_ms BIGINT NOT NULL)")
                .ok());
        const std::string place = GetParam() == Engine::kSqlite
                                      ? std::filesystem::absolute(Db()).lexically_normal().string()
                                      : Db();
        ASSERT_TRUE((*old)
                        ->Run("INSERT INTO outcomes (location, row, finished_ms, result, error, duration_ms) "
                              "VALUES ($1, $2, 0, 'ok', '', 2310)",
                              {place, claim->row})
                        .ok());
    }
    auto spool = OutcomeSpool::Open(file);
    ASSERT_TRUE(spool.ok()) << spool.error().message;
    const auto sent = (*spool)->SendTo(*records, {});
    ASSERT_TRUE(sent.ok()) << sent.error().message;
    EXPECT_EQ(sent->sent, 0);
    ASSERT_EQ(sent->notes.size(), 1u);
    EXPECT_NE(sent->notes[0].find("older haldrix-cli"), std::string::npos) << sent->notes[0];
    const auto units = records->Units({});
    ASSERT_TRUE(units.ok());
    EXPECT_EQ(units->front().result, "writing");
}

TEST(ServerRecords, APasswordInTheUriIsRefusedAndNeverShown) {
    const auto records = ProductionRecords::Open("postgresql://line:s3cret@127.0.0.1:1/records", true);
    ASSERT_FALSE(records.ok());
    EXPECT_EQ(records.error().message.find("s3cret"), std::string::npos) << records.error().message;
    // The advice names the password file this system's libpq reads.
    EXPECT_NE(records.error().message.find(platform::PasswordFileName()), std::string::npos)
        << records.error().message;
    EXPECT_EQ(ShownLocation("postgres://u@h/d?sslmode=require&password=x1&a=b"),
              "postgres://u@h/d?sslmode=require&password=***&a=b");
}

TEST(ServerRecords, AServerThatDoesNotAnswerIsNamedInTheReason) {
    // A port no server listens on (the test server's, stopped).
    testing::PostgresServer server;
    if (!server.Available()) {
        GTEST_SKIP() << "no PostgreSQL test server: " << server.WhyNot();
    }
    const std::string uri = server.NewDatabase("gone");
    ASSERT_TRUE(server.Stop());
    const auto records = ProductionRecords::Open(uri, true);
    ASSERT_FALSE(records.ok());
    EXPECT_TRUE(records.error().message.starts_with(uri + ": ")) << records.error().message;
}

// A list of assigned values: each value to one board, in order, marked as that unit's; the
// sixth board of a list of five gets nothing; several benches at once never share a value;
// the list stays the records' own (another list, or a counter, is refused).
TEST_P(Records, AListGivesEachValueToOneBoardInOrder) {
    SerialList list{0x3FF00,
                    "mac48",
                    std::string(64, 'c'),
                    {"00:1B:C5:00:00:00", "00:1B:C5:00:00:01", "00:1B:C5:00:00:02", "00:1B:C5:00:00:03",
                     "00:1B:C5:00:00:04"}};
    {
        auto run = Run();
        const auto state = run->UseList(list);
        ASSERT_TRUE(state.ok()) << state.error().message;
        EXPECT_EQ(state->nextValue, "00:1B:C5:00:00:00");
        // Two values, each a unit of its own.
        for (unsigned n = 1; n <= 2; ++n) {
            const auto claim = run->StartUnit(Unit(n), SerialSource::List);
            ASSERT_TRUE(claim.ok()) << claim.error().message;
            EXPECT_EQ(claim->serialValue, list.values[n - 1]);
            EXPECT_EQ(claim->serial, std::nullopt);
            ASSERT_TRUE(run->FinishUnit(*claim, Unit(n), End(n == 1 ? "ok" : "verify failed")).ok());
        }
    }
    // Three benches share the three values left, and a fourth board each finds them used up.
    std::vector<std::string> given[3];
    std::vector<bool> usedUp[3];
    auto work = [&](int station) {
        auto run = Run("bench-" + std::to_string(station));
        ASSERT_TRUE(run->UseList(list).ok());
        for (unsigned n = 1; n <= 2; ++n) {
            const auto claim = run->StartUnit(Unit(n), SerialSource::List);
            ASSERT_TRUE(claim.ok()) << claim.error().message;
            usedUp[station].push_back(claim->serialsUsedUp);
            if (!claim->serialsUsedUp) {
                given[station].push_back(claim->serialValue);
                ASSERT_TRUE(run->FinishUnit(*claim, Unit(n), End("ok")).ok());
            }
        }
    };
    std::vector<std::thread> benches;
    for (int station = 0; station < 3; ++station) {
        benches.emplace_back(work, station);
    }
    for (std::thread& bench : benches) {
        bench.join();
    }
    std::multiset<std::string> shared;
    for (const auto& values : given) {
        shared.insert(values.begin(), values.end());
    }
    EXPECT_EQ(shared, (std::multiset<std::string>{list.values[2], list.values[3], list.values[4]}));

    auto reader = Run("bench-9");
    const auto state = reader->UseList(list);
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(state->used, 5);
    EXPECT_EQ(state->nextValue, std::nullopt);
    const auto sixth = reader->StartUnit(Unit(6), SerialSource::List);
    ASSERT_TRUE(sixth.ok());
    EXPECT_TRUE(sixth->serialsUsedUp);
    // Each value is marked with the row of the unit that got it.
    const auto values = reader->ListValues();
    ASSERT_TRUE(values.ok());
    const auto units = reader->Units({});
    ASSERT_TRUE(units.ok());
    ASSERT_EQ(values->size(), 5u);
    ASSERT_EQ(units->size(), 5u);
    for (const auto& [value, row] : *values) {
        const auto unit =
            std::find_if(units->begin(), units->end(), [&](const UnitRow& u) { return u.id == row; });
        ASSERT_NE(unit, units->end()) << value;
        EXPECT_EQ(unit->serialValue, value);
        EXPECT_EQ(SerialShown(*unit), value);
    }
    EXPECT_EQ((*reader->Units({.serialValue = "00:1B:C5:00:00:01"}))[0].result, "verify failed");

    // The list is the records' own.
    SerialList other = list;
    other.sha256 = std::string(64, 'd');
    const auto refused = reader->UseList(other);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("another serial list (5 values, SHA-256 " + list.sha256),
              std::string::npos)
        << refused.error().message;
    SerialList moved = list;
    moved.address = 0x3FF10;
    EXPECT_FALSE(reader->UseList(moved).ok()) << "the same values elsewhere in the image";
    const auto counter = reader->UsePlan({0x3FF00, 1000});
    ASSERT_FALSE(counter.ok());
    EXPECT_NE(counter.error().message.find("from a list of 5 values"), std::string::npos)
        << counter.error().message;
    NewDb();
    auto planned = Run();
    ASSERT_TRUE(planned->UsePlan({0x3FF00, 1000}).ok());
    const auto listed = planned->UseList(list);
    ASSERT_FALSE(listed.ok());
    EXPECT_NE(listed.error().message.find("hold the serial plan 0x3FF00:1000:1:4294967295"),
              std::string::npos)
        << listed.error().message;
}

// A list unit killed during its write is one a board may hold, as a counter's is.
TEST_P(Records, AListUnitInterruptedDuringItsWriteIsComparedLikeACounters) {
    {
        auto run = Run();
        ASSERT_TRUE(run->UseList({0x100, "ascii:8", std::string(64, 'c'), {"SN-1", "SN-2"}}).ok());
        ASSERT_EQ(run->StartUnit(Unit(1), SerialSource::List)->serialValue, "SN-1");
    }
    auto records = ProductionRecords::Open(Db(), true);
    ASSERT_TRUE(records.ok());
    (*records)->SetLivenessCheck([](const std::string&, const platform::ProcessIdentity&) { return false; });
    ASSERT_TRUE((*records)->BeginRun({"bench-1", platform::HostName(), platform::ThisProcess()}).ok());
    const auto recent = (*records)->RecentWrites("bench-1", std::string(64, 'a'), 20);
    ASSERT_TRUE(recent.ok());
    ASSERT_EQ(recent->size(), 1u);
    EXPECT_EQ((*recent)[0].result, "interrupted");
    EXPECT_EQ((*recent)[0].serialValue, "SN-1");
}

// A number names a counter's serial or a list's value that is that number.
TEST_P(Records, ASerialNumberFindsAListsValueOfThatNumber) {
    auto run = Run();
    ASSERT_TRUE(run->UseList({0x100, "u32be", std::string(64, 'c'), {"7", "8"}}).ok());
    for (unsigned n = 1; n <= 2; ++n) {
        const auto claim = run->StartUnit(Unit(n), SerialSource::List);
        ASSERT_TRUE(claim.ok());
        ASSERT_TRUE(run->FinishUnit(*claim, Unit(n), End("ok")).ok());
    }
    const auto found = run->Units({.serial = 8, .serialValue = "8"});
    ASSERT_TRUE(found.ok()) << found.error().message;
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].unit, 2u);
    EXPECT_TRUE(run->Units({.serial = 9, .serialValue = "9"})->empty());
}

// The counter's encoding is kept with its plan: a later run writing the serials otherwise is
// refused; a plan whose serials went out before encodings were kept wrote them as u32le.
TEST_P(Records, ThePlansEncodingIsKeptWithIt) {
    {
        auto run = Run();
        ASSERT_TRUE(run->UsePlan({0x3FF00, 1000}).ok());
        const Status kept = run->UsePlanEncoding("ascii:8");
        ASSERT_TRUE(kept.ok()) << kept.error().message;
        ASSERT_TRUE(run->StartUnit(Unit(1), true).ok());
    }
    auto again = Run();
    ASSERT_TRUE(again->UsePlan({0x3FF00, 1000}).ok());
    EXPECT_TRUE(again->UsePlanEncoding("ascii:8").ok());
    const Status other = again->UsePlanEncoding("u32le");
    ASSERT_FALSE(other.ok());
    EXPECT_NE(other.error().message.find("writes its serials as ascii:8, not u32le"), std::string::npos)
        << other.error().message;

    NewDb();
    {
        auto old = Run();
        ASSERT_TRUE(old->UsePlan({0x3FF00, 1000}).ok());
        ASSERT_TRUE(old->StartUnit(Unit(1), true).ok()); // no encoding given, as before
    }
    auto later = Run();
    ASSERT_TRUE(later->UsePlan({0x3FF00, 1000}).ok());
    EXPECT_FALSE(later->UsePlanEncoding("u32be").ok());
    EXPECT_TRUE(later->UsePlanEncoding("u32le").ok());
}

// Who made a unit, for what, and which board: kept as given on the row (the claimed one and
// the whole row of a unit that never reached its write), and each a filter of its own.
TEST_P(Records, TraceabilityIsKeptOnTheRowAndFiltersTheUnits) {
    auto run = Run();
    ASSERT_TRUE(run->UsePlan({0x3FF00, 1000}).ok());
    const Traceability first{"O'Brien, \"night\"", "WO-17", "LOT 4", "BRD\t0001"};
    const Traceability second{"Ana", "WO-17", "LOT 5", "BRD-0002"};
    UnitStart one = Unit(1);
    one.trace = first;
    const auto claim = run->StartUnit(one, true);
    ASSERT_TRUE(claim.ok()) << claim.error().message;
    ASSERT_TRUE(run->FinishUnit(*claim, one, End("ok")).ok());
    UnitStart two = Unit(2);
    two.trace = second;
    ASSERT_TRUE(run->FinishUnit({}, two, End("no chip")).ok());
    ASSERT_TRUE(run->FinishUnit({}, Unit(3), End("no chip")).ok());

    const auto all = run->Units({});
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0].trace, first);
    EXPECT_EQ((*all)[1].trace, second);
    EXPECT_EQ((*all)[2].trace, Traceability{});
    const auto count = [&](const UnitFilter& filter) {
        const auto units = run->Units(filter);
        EXPECT_TRUE(units.ok());
        return units.ok() ? units->size() : 0;
    };
    EXPECT_EQ(count({.trace = {.operatorName = "O'Brien, \"night\""}}), 1u);
    EXPECT_EQ(count({.trace = {.workOrder = "WO-17"}}), 2u);
    EXPECT_EQ(count({.trace = {.workOrder = "WO-17", .lot = "LOT 5"}}), 1u);
    EXPECT_EQ(count({.trace = {.boardId = "BRD-0002"}}), 1u);
    EXPECT_EQ(count({.trace = {.lot = "LOT"}}), 0u) << "exact, not a prefix";
    EXPECT_EQ(count({.serial = 1000, .trace = {.lot = "LOT 5"}}), 0u);
}

// A database of the third layout keeps its rows and plan, and gets the traceability and the
// lists from the first run that writes to it; its serials were written as u32le.
TEST_P(Records, ADatabaseOfTheThirdLayoutIsMovedOnKeepingItsRowsAndPlan) {
    std::string identity;
    {
        auto records = Run();
        identity = records->Identity();
        ASSERT_TRUE(records->UsePlan({0x3FF00, 1000}).ok());
        const auto claim = records->StartUnit(Unit(1), true);
        ASSERT_TRUE(claim.ok());
        ASSERT_TRUE(records->FinishUnit(*claim, Unit(1), End("ok")).ok());
    }
    {
        const std::unique_ptr<SqlConnection> raw = RawConnection();
        ASSERT_NE(raw, nullptr);
        for (const char* back : BackToTheThirdLayout()) {
            {
                const auto ran = raw->Run(back);
                ASSERT_TRUE(ran.ok()) << back << ": " << ran.error().message;
            }
        }
    }
    const auto reader = ProductionRecords::Open(Db(), false);
    ASSERT_TRUE(reader.ok()) << reader.error().message;
    const auto units = (*reader)->Units({});
    ASSERT_TRUE(units.ok()) << units.error().message;
    ASSERT_EQ(units->size(), 1u);
    EXPECT_EQ((*units)[0].serial, 1000u);

    auto moved = Run();
    EXPECT_EQ(moved->Identity(), identity);
    ASSERT_TRUE(moved->UsePlan({0x3FF00, 1000}).ok());
    EXPECT_FALSE(moved->UsePlanEncoding("ascii:8").ok());
    ASSERT_TRUE(moved->UsePlanEncoding("u32le").ok());
    UnitStart two = Unit(2);
    two.trace.boardId = "BRD-2";
    const auto claim = moved->StartUnit(two, true);
    ASSERT_TRUE(claim.ok()) << claim.error().message;
    EXPECT_EQ(claim->serial, 1001u);
    const auto after = moved->Units({});
    ASSERT_TRUE(after.ok());
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ((*after)[0].trace, Traceability{});
    EXPECT_EQ((*after)[1].trace.boardId, "BRD-2");
    // A third layout's database checked as the newest is refused: the move is the program's.
    const auto again = ProductionRecords::Open(Db(), true);
    ASSERT_TRUE(again.ok()) << again.error().message;
}

INSTANTIATE_TEST_SUITE_P(Engines, Records, ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         [](const ::testing::TestParamInfo<Engine>& engine) {
                             return engine.param == Engine::kSqlite ? "SQLite" : "PostgreSQL";
                         });

} // namespace
} // namespace haldrix::records

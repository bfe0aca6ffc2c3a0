// The unit lifecycle through every failure point of the database, on both engines: a test
// engine fails the Nth call (a statement, a commit), either before the database acts on it or
// after (the reply lost). The run stops at the first failure, as a bench does; then a clean
// run on the same records sends what the spool kept. After each: a serial on at most one row,
// every board whose write started has its row with its serial, and the CSV copy never holds a
// unit the database does not have with the same result.
#include "records/outcome_spool.h"
#include "records/production_records.h"
#include "records/server_connection.h"
#include "records/sqlite_connection.h"
#include "testsupport/postgres_server.h"
#include "testsupport/scratch_folder.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace haldrix::records {
namespace {

enum class Engine { kSqlite, kPostgres };
enum class When { kBefore, kAfter }; // the failure comes before the call acts, or after (reply lost)

testing::PostgresServer& Server() {
    static testing::PostgresServer server;
    return server;
}

// A connection that fails its Nth call (1, 2, ...; 0: never) and counts them.
class FailingConnection : public SqlConnection {
  public:
    FailingConnection(std::unique_ptr<SqlConnection> real, int failAt, When when, int* calls)
        : real_(std::move(real)), failAt_(failAt), when_(when), calls_(calls) {}

    Result<std::vector<SqlRow>> Run(std::string_view sql, const std::vector<SqlValue>& parameters) override {
        if (!Fails()) {
            return real_->Run(sql, parameters);
        }
        if (when_ == When::kAfter) {
            static_cast<void>(real_->Run(sql, parameters));
        }
        return Fail(Location() + ": injected failure of statement " + std::to_string(*calls_));
    }
    Status BeginWrite() override {
        if (!Fails()) {
            return real_->BeginWrite();
        }
        if (when_ == When::kAfter) {
            static_cast<void>(real_->BeginWrite());
        }
        return Fail(Location() + ": injected failure of BEGIN");
    }
    Status Commit() override {
        if (!Fails()) {
            return real_->Commit();
        }
        if (when_ == When::kAfter) {
            static_cast<void>(real_->Commit()); // committed, but the caller hears it failed
        } else {
            real_->Rollback();
        }
        return Fail(Location() + ": injected failure of COMMIT");
    }
    void Rollback() override { real_->Rollback(); }
    Status Reach() override { return real_->Reach(); }
    Status StillInPlace() override { return real_->StillInPlace(); }
    bool IsServer() const override { return real_->IsServer(); }
    std::string_view KeyColumnType() const override { return real_->KeyColumnType(); }
    const std::string& Location() const override { return real_->Location(); }

  private:
    bool Fails() { return ++*calls_ == failAt_; }
    std::unique_ptr<SqlConnection> real_;
    int failAt_;
    When when_;
    int* calls_;
};

class FaultInjection : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (GetParam() == Engine::kPostgres) {
            if (!Server().Available()) {
                GTEST_SKIP() << "no PostgreSQL test server: " << Server().WhyNot();
            }
            location_ = Server().NewDatabase("faults_" + std::to_string(std::random_device()()));
        }
    }

    // A new, empty database for one case.
    void Fresh(int n) {
        if (GetParam() == Engine::kSqlite) {
            location_ = (scratch_ / ("line" + std::to_string(n) + ".db")).string();
            return;
        }
        auto raw = OpenServerConnection(location_);
        ASSERT_TRUE(raw.ok()) << raw.error().message;
        ASSERT_TRUE((*raw)
                        ->Run("DROP TABLE IF EXISTS units, runs, serial_plan, haldrix_schema, "
                              "records_identity, jobs, reworks, serial_list, serial_values")
                        .ok());
    }

    std::unique_ptr<SqlConnection> Raw() const {
        if (GetParam() == Engine::kSqlite) {
            auto file = SqliteConnection::Open(location_, true);
            EXPECT_TRUE(file.ok()) << file.error().message;
            return file.ok() ? std::unique_ptr<SqlConnection>(std::move(*file)) : nullptr;
        }
        auto server = OpenServerConnection(location_);
        EXPECT_TRUE(server.ok()) << server.error().message;
        return server.ok() ? std::move(*server) : nullptr;
    }

    // What a bench did: the serials that went to boards, and the CSV copy's lines (serial, result).
    struct Bench {
        std::vector<std::uint32_t> boards;
        std::vector<std::pair<std::uint32_t, std::string>> csv;
    };

    static UnitStart Unit(unsigned n) {
        return {n, Clock::now(), "fw.hex", std::string(64, 'a'), "FT900 rev 2", 0x09000002};
    }

    // A run of two units through a connection that fails its failAt-th call.
    void FailingRun(int failAt, When when, int* calls, Bench& bench, OutcomeSpool& spool) const {
        ProductionRecords records(std::make_unique<FailingConnection>(Raw(), failAt, when, calls));
        if (!records.Prepare(true).ok() || !records.BeginRun({"bench-1", "host", {1, 1}}).ok() ||
            !records.UsePlan({0x3FF00, 1000, 1, kLastSerial}).ok()) {
            return;
        }
        records.SetLivenessCheck([](const std::string&, const platform::ProcessIdentity&) { return false; });
        for (unsigned n = 1; n <= 2; ++n) {
            const auto claim = records.StartUnit(Unit(n), true);
            if (!claim.ok()) {
                return; // nothing goes to the board without its serial
            }
            bench.boards.push_back(*claim->serial);
            const UnitEnd end{Clock::now(), n == 1 ? "ok" : "failed", "", 0x1234, 0x1234, 100};
            if (records.FinishUnit(*claim, Unit(n), end).ok()) {
                bench.csv.emplace_back(*claim->serial, end.result);
                continue;
            }
            EXPECT_TRUE(spool
                            .Keep(records, *claim, n, end, "units.csv",
                                  std::to_string(*claim->serial) + "," + end.result)
                            .ok());
            return;
        }
    }

    std::string location_;
    testing::ScratchFolder folder_{"faults"};
    std::filesystem::path scratch_ = folder_.path();
};

TEST_P(FaultInjection, EveryFailurePointKeepsTheSerialRuleAndTheCsvBehindTheDatabase) {
    // A clean run's calls: every one of them fails in turn.
    int total = 0;
    {
        Fresh(0);
        Bench bench;
        auto spool = OutcomeSpool::Open((scratch_ / "count-spool.db").string());
        ASSERT_TRUE(spool.ok()) << spool.error().message;
        FailingRun(0, When::kBefore, &total, bench, **spool);
        ASSERT_EQ(bench.boards.size(), 2u);
    }
    ASSERT_GT(total, 10);
    int cases = 0;
    for (const When when : {When::kBefore, When::kAfter}) {
        for (int failAt = 1; failAt <= total; ++failAt) {
            const std::string what = std::string(when == When::kBefore ? "before" : "after") + " call " +
                                     std::to_string(failAt) + " of " + std::to_string(total);
            Fresh(++cases);
            auto spool = OutcomeSpool::Open((scratch_ / ("spool" + std::to_string(cases) + ".db")).string());
            ASSERT_TRUE(spool.ok()) << spool.error().message;
            Bench bench;
            int calls = 0;
            FailingRun(failAt, when, &calls, bench, **spool);

            // The next run on the same records: the spool first, then the run itself.
            auto next = ProductionRecords::Open(location_, true);
            ASSERT_TRUE(next.ok()) << what << ": " << next.error().message;
            (*next)->SetLivenessCheck(
                [](const std::string&, const platform::ProcessIdentity&) { return false; });
            const auto sent = (*spool)->SendTo(**next, [&](const std::string&, const std::string& line) {
                const auto comma = line.find(',');
                bench.csv.emplace_back(static_cast<std::uint32_t>(std::stoul(line.substr(0, comma))),
                                       line.substr(comma + 1));
                return Status{};
            });
            ASSERT_TRUE(sent.ok()) << what << ": " << sent.error().message;
            EXPECT_TRUE(sent->notes.empty()) << what << ": " << sent->notes.front();
            ASSERT_TRUE((*next)->BeginRun({"bench-1", "host", {2, 2}}).ok()) << what;
            const auto units = (*next)->Units({});
            ASSERT_TRUE(units.ok()) << what;

            std::map<std::uint32_t, std::string> rows; // serial -> result
            for (const UnitRow& unit : *units) {
                if (unit.serial) {
                    EXPECT_TRUE(rows.emplace(*unit.serial, unit.result).second)
                        << what << ": serial " << *unit.serial << " on two rows";
                }
            }
            for (const std::uint32_t serial : bench.boards) {
                EXPECT_TRUE(rows.contains(serial))
                    << what << ": the board with serial " << serial << " has no row";
            }
            for (const auto& [serial, result] : bench.csv) {
                ASSERT_TRUE(rows.contains(serial))
                    << what << ": the CSV has serial " << serial << ", the database not";
                EXPECT_EQ(rows[serial], result) << what << ": the CSV says more than the database";
            }
            // Every board whose outcome was known has it in the database now.
            const std::set<std::uint32_t> inCsv = [&] {
                std::set<std::uint32_t> serials;
                for (const auto& line : bench.csv) {
                    serials.insert(line.first);
                }
                return serials;
            }();
            for (const std::uint32_t serial : bench.boards) {
                EXPECT_TRUE(inCsv.contains(serial) || rows[serial] == "interrupted")
                    << what << ": serial " << serial << " ends " << rows[serial];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FaultInjection, ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         [](const ::testing::TestParamInfo<Engine>& engine) {
                             return engine.param == Engine::kSqlite ? "SQLite" : "PostgreSQL";
                         });

} // namespace
} // namespace haldrix::records

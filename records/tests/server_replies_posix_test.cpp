// A records server that lies, stalls or drops the line: a fault proxy before the test
// server answers one statement of the unit lifecycle wrongly (too few columns, texts, NULLs,
// extra rows), with garbage, with silence or a closed line, or takes connections and never
// answers. Every such reply fails the call with what was found (no crash: the tests run
// under ASan), a connection that broke says so and is made again, nothing is taken by a
// failed claim, and a stop request ends a wait for a late reply at once. Also: the session's
// timeouts, a terminated session, a lock held by a stopped bench, and the URI rules.
#include "records/postgres_connection.h"
#include "records/production_records.h"
#include "records/server_connection.h"
#include "testsupport/postgres_fault_proxy.h"
#include "testsupport/postgres_server.h"
#include "testsupport/scratch_folder.h"

#include <atomic>
#include <gtest/gtest.h>
#include <random>

namespace haldrix::records {
namespace {

using namespace std::chrono_literals;

testing::PostgresServer& Server() {
    static testing::PostgresServer server;
    return server;
}

std::string NewDatabaseName() {
    static int made = 0;
    return "replies" + std::to_string(++made) + "_" + std::to_string(std::random_device()() % 100000);
}

UnitStart Unit(unsigned n) {
    return {n, Clock::now(), "fw.hex", std::string(64, 'a'), "FT900 rev 2", 0x09000002};
}

// Short waits, so that a silent server costs the test a second, not the program's 15.
ServerSession QuickSession() {
    ServerSession session;
    session.connectTimeout = 2s;
    session.replyTimeout = 1500ms;
    session.lockTimeout = 500ms;
    return session;
}

class ServerReplies : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Server().Available()) {
            GTEST_SKIP() << "no PostgreSQL test server: " << Server().WhyNot();
        }
        name_ = NewDatabaseName();
        direct_ = Server().NewDatabase(name_);
    }

    // The records at uri, prepared, with a run registered and the plan 0x3FF00:1000.
    std::unique_ptr<ProductionRecords> Open(const std::string& uri, const ServerSession& session) {
        auto connection = PostgresConnection::Open(uri, session);
        EXPECT_TRUE(connection.ok()) << connection.error().message;
        if (!connection.ok()) {
            return nullptr;
        }
        auto records = std::make_unique<ProductionRecords>(std::move(*connection));
        EXPECT_TRUE(records->Prepare(true).ok());
        EXPECT_TRUE(records->BeginRun({"bench-1", platform::HostName(), platform::ThisProcess()}).ok());
        EXPECT_TRUE(records->UsePlan({0x3FF00, 1000}).ok());
        return records;
    }

    testing::ScratchFolder scratch_{"replies"};
    std::string name_;
    std::string direct_; // the database, without the proxy
};

struct WrongReply {
    const char* fault;
    const char* found; // what the failure says it found
};

class WrongShapes : public ServerReplies, public ::testing::WithParamInterface<WrongReply> {};

// The claim of a serial answered with the wrong shape: refused with what was found; the
// connection stays; nothing was taken (the next claim gets the first serial).
TEST_P(WrongShapes, AClaimAnsweredWronglyFailsWithWhatWasFoundAndTakesNothing) {
    testing::PostgresFaultProxy proxy(scratch_.path(), Server().Port(), GetParam().fault,
                                      "UPDATE serial_plan");
    ASSERT_TRUE(proxy.Available()) << proxy.WhyNot();
    auto records = Open(proxy.Uri(name_), QuickSession());
    ASSERT_TRUE(records);

    const auto claimed = records->StartUnit(Unit(1), true);
    ASSERT_FALSE(claimed.ok());
    const std::string& message = claimed.error().message;
    EXPECT_NE(proxy.Applied().find("fault"), std::string::npos);
    EXPECT_NE(message.find("the reply to UPDATE serial_plan SET next = next + ..."), std::string::npos)
        << message;
    EXPECT_NE(message.find(GetParam().found), std::string::npos) << message;
    EXPECT_EQ(message.find('\x1b'), std::string::npos) << "server bytes are escaped";
    EXPECT_FALSE(records->Lost()) << "the server answered; the line is fine";

    const auto again = records->StartUnit(Unit(1), true);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(again->serial, 1000u);
}

INSTANTIATE_TEST_SUITE_P(Faults, WrongShapes,
                         ::testing::Values(WrongReply{"columns", "has 2 column(s), not 3"},
                                           WrongReply{"text",
                                                      "has the text \"x\\x1B[31m\\x07\\x0A\" in column 1 "
                                                      "of row 1, not an integer"},
                                           WrongReply{"null", "has NULL in column 1 of row 1"},
                                           WrongReply{"rows", "has 2 row(s), not 0 or 1"}),
                         [](const auto& test) { return std::string(test.param.fault); });

// The other readers of replies: the run's registration, the plan, the interrupted units,
// the listing (read row by row).
struct WrongReader {
    const char* fault;
    const char* match;
    const char* found;
};

class WrongReaders : public ServerReplies, public ::testing::WithParamInterface<WrongReader> {};

TEST_P(WrongReaders, EveryReaderOfAReplyChecksIt) {
    const WrongReader& wrong = GetParam();
    {
        // A unit left "writing" by a run that ended: the next run looks at it.
        auto records = Open(direct_, QuickSession());
        ASSERT_TRUE(records);
        ASSERT_TRUE(records->StartUnit(Unit(1), true).ok());
        ASSERT_TRUE(records->EndRun().ok());
    }
    testing::PostgresFaultProxy proxy(scratch_.path(), Server().Port(), wrong.fault, wrong.match);
    ASSERT_TRUE(proxy.Available()) << proxy.WhyNot();
    auto connection = PostgresConnection::Open(proxy.Uri(name_), QuickSession());
    ASSERT_TRUE(connection.ok()) << connection.error().message;
    ProductionRecords records(std::move(*connection));

    std::string failed;
    const std::string which = wrong.match;
    if (which.starts_with("SELECT address")) {
        const auto plan = records.UsePlan({0x3FF00, 1000});
        failed = plan.ok() ? "" : plan.error().message;
    } else if (which.starts_with("FROM units")) {
        const auto units = records.Units({});
        failed = units.ok() ? "" : units.error().message;
    } else {
        const auto begun = records.BeginRun({"bench-2", platform::HostName(), platform::ThisProcess()});
        failed = begun.ok() ? "" : begun.error().message;
    }
    EXPECT_NE(proxy.Applied().find("fault"), std::string::npos);
    EXPECT_NE(failed.find(wrong.found), std::string::npos) << failed;
    EXPECT_EQ(failed.find('\x1b'), std::string::npos) << failed;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WrongReaders,
    ::testing::Values(WrongReader{"null", "INSERT INTO runs", "has NULL in column 1 of row 1"},
                      WrongReader{"columns", "SELECT id, host", "has 4 column(s), not 5"},
                      WrongReader{"text", "SELECT address", "not an integer"},
                      WrongReader{"columns", "FROM units u WHERE 1 = 1", "has 20 column(s), not 21"},
                      WrongReader{"null", "FROM units u WHERE 1 = 1", "has NULL in column 1 of row 1"}),
    [](const auto& test) {
        std::string name = std::string(test.param.fault) + "_" + test.param.match;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

struct BrokenLine {
    const char* fault;
    const char* said;
};

class BrokenLines : public ServerReplies, public ::testing::WithParamInterface<BrokenLine> {};

// Garbage, silence or a closed line during the claim: the connection is lost (and says so),
// made again by Reach, and the claim tried again takes the first serial: the broken one took
// nothing.
TEST_P(BrokenLines, AClaimOnABrokenLineIsLostAndTriedAgain) {
    testing::PostgresFaultProxy proxy(scratch_.path(), Server().Port(), GetParam().fault,
                                      "UPDATE serial_plan");
    ASSERT_TRUE(proxy.Available()) << proxy.WhyNot();
    auto records = Open(proxy.Uri(name_), QuickSession());
    ASSERT_TRUE(records);

    const auto claimed = records->StartUnit(Unit(1), true);
    ASSERT_FALSE(claimed.ok());
    EXPECT_NE(claimed.error().message.find(GetParam().said), std::string::npos) << claimed.error().message;
    EXPECT_EQ(claimed.error().message.find('\x1b'), std::string::npos) << claimed.error().message;
    EXPECT_TRUE(records->Lost());

    const Status reached = records->Reach();
    ASSERT_TRUE(reached.ok()) << reached.error().message;
    EXPECT_FALSE(records->Lost());
    const auto again = records->StartUnit(Unit(1), true);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(again->serial, 1000u);
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenLines,
                         ::testing::Values(BrokenLine{"garbage", "\\x1B"},
                                           BrokenLine{"silence", "did not answer within 1.5 s"},
                                           BrokenLine{"close", "server closed the connection"}),
                         [](const auto& test) { return std::string(test.param.fault); });

TEST_F(ServerReplies, AStopRequestEndsTheWaitForALateReplyAtOnce) {
    testing::PostgresFaultProxy proxy(scratch_.path(), Server().Port(), "silence", "UPDATE serial_plan");
    ASSERT_TRUE(proxy.Available()) << proxy.WhyNot();
    std::atomic<bool> stop = false;
    ServerSession session = QuickSession();
    session.replyTimeout = 60s;
    session.stop = [&] { return stop.load(); };
    auto records = Open(proxy.Uri(name_), session);
    ASSERT_TRUE(records);
    stop = true; // Ctrl+C came before; answers that come at once still count
    ASSERT_TRUE(records->Reach().ok());

    const auto started = std::chrono::steady_clock::now();
    const auto claimed = records->StartUnit(Unit(1), true);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(claimed.ok());
    EXPECT_NE(claimed.error().message.find("stopped while waiting for the server"), std::string::npos)
        << claimed.error().message;
    EXPECT_LT(waited, 5s) << "the stop came long before the reply timeout";
    EXPECT_TRUE(records->Lost());
}

TEST_F(ServerReplies, AServerThatNeverAnswersIsGivenUpAfterTheConnectTimeoutWhateverTheUriSays) {
    testing::PostgresFaultProxy deaf(scratch_.path(), 0, "deaf");
    ASSERT_TRUE(deaf.Available()) << deaf.WhyNot();
    for (const char* timeout : {"?connect_timeout=1", "?connect_timeout=0", ""}) {
        ServerSession session;
        session.connectTimeout = 1s; // the program's is 10 s
        const auto started = std::chrono::steady_clock::now();
        const auto opened = PostgresConnection::Open(deaf.Uri("line") + timeout, session);
        const auto waited = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(opened.ok()) << timeout;
        EXPECT_NE(opened.error().message.find("did not answer within 1 s"), std::string::npos)
            << opened.error().message;
        EXPECT_LT(waited, 4s) << timeout;
    }
}

TEST_F(ServerReplies, EverySessionHasItsTimeouts) {
    auto connection = PostgresConnection::Open(direct_);
    ASSERT_TRUE(connection.ok()) << connection.error().message;
    const auto shown =
        (*connection)
            ->Query(
                "SELECT current_setting('statement_timeout'), current_setting('lock_timeout'), "
                "current_setting('idle_in_transaction_session_timeout'), application_name FROM "
                "pg_stat_activity "
                "WHERE pid = pg_backend_pid()",
                {},
                {{Column::Text(), Column::Text(), Column::Text(), Column::Text()}, ReplyShape::Rows::kOne});
    ASSERT_TRUE(shown.ok()) << shown.error().message;
    EXPECT_EQ(shown->front(), (SqlRow{std::string("10s"), std::string("5s"), std::string("1min"),
                                      std::string("haldrix-cli")}));
    // And again on a connection made again.
    ASSERT_TRUE((*connection)->Reach().ok());
}

// A session the server ends (pg_terminate_backend: an administrator, a failover) between two
// units: the next call fails as lost; Reach makes the connection again; the claim works.
TEST_F(ServerReplies, ATerminatedSessionIsLostAndMadeAgain) {
    ServerSession session = QuickSession();
    auto records = Open(direct_, session);
    ASSERT_TRUE(records);
    auto admin = PostgresConnection::Open(direct_);
    ASSERT_TRUE(admin.ok());
    const auto ended = (*admin)->Query("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                                       "datname = current_database() AND pid <> pg_backend_pid()",
                                       {}, {{Column::Integer(1, 1)}, ReplyShape::Rows::kOne});
    ASSERT_TRUE(ended.ok()) << ended.error().message;

    const auto claimed = records->StartUnit(Unit(1), true);
    ASSERT_FALSE(claimed.ok());
    EXPECT_TRUE(records->Lost()) << claimed.error().message;
    ASSERT_TRUE(records->Reach().ok());
    const auto again = records->StartUnit(Unit(1), true);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(again->serial, 1000u);
}

// A bench stopped inside its write transaction holds the writers' lock: the others give up
// after the lock timeout, as for a lost connection (to be tried again), instead of freezing.
TEST_F(ServerReplies, ALockHeldByAStoppedBenchIsGivenUpAfterTheLockTimeout) {
    auto records = Open(direct_, QuickSession());
    ASSERT_TRUE(records);
    auto stopped = PostgresConnection::Open(direct_);
    ASSERT_TRUE(stopped.ok());
    ASSERT_TRUE((*stopped)->BeginWrite().ok()); // and never commits

    const auto started = std::chrono::steady_clock::now();
    const auto claimed = records->StartUnit(Unit(1), true);
    ASSERT_FALSE(claimed.ok());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_NE(claimed.error().message.find("lock timeout"), std::string::npos) << claimed.error().message;
    EXPECT_TRUE(records->Lost()) << "tried again once the server answers";

    (*stopped)->Rollback();
    ASSERT_TRUE(records->Reach().ok());
    const auto again = records->StartUnit(Unit(1), true);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(again->serial, 1000u);
}

TEST_F(ServerReplies, TheUrisSslmodeIsKept) {
    // The test server has no TLS: a URI that requires it is refused, not quietly downgraded.
    const auto opened = ProductionRecords::Open(direct_ + "?sslmode=require", true);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().message.find("SSL"), std::string::npos) << opened.error().message;
    // Upper case scheme: a server URI all the same.
    std::string upper = direct_;
    upper.replace(0, std::string("postgresql").size(), "POSTGRESQL");
    const auto uppercase = ProductionRecords::Open(upper, true);
    EXPECT_TRUE(uppercase.ok()) << uppercase.error().message;
}

TEST(ServerUris, APasswordInAnyFormIsRefusedAndNeverShown) {
    for (const std::string uri :
         {"postgresql://u@127.0.0.1:1/d?%70assword=hunter2",
          "postgresql://u@127.0.0.1:1/d?pass%77ord=hunter2&sslmode=disable",
          "POSTGRESQL://u:hunter2@127.0.0.1:1/d", "postgres://u@127.0.0.1:1/d?password=hunter2"}) {
        const auto opened = ProductionRecords::Open(uri, true);
        ASSERT_FALSE(opened.ok()) << uri;
        EXPECT_EQ(opened.error().message.find("hunter2"), std::string::npos) << opened.error().message;
        EXPECT_NE(opened.error().message.find("~/.pgpass"), std::string::npos) << opened.error().message;
    }
    EXPECT_EQ(ShownLocation("postgresql://u@h/d?%70assword=x&a=b"), "postgresql://u@h/d?%70assword=***&a=b");
    // A URI libpq cannot read is named without its password.
    const auto bad = ProductionRecords::Open("postgresql://u:hunter2@h/d?x y", true);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message.find("hunter2"), std::string::npos) << bad.error().message;
}

TEST(ServerUris, AConnectionStringOfKeywordsIsRefusedUnshown) {
    const auto opened = ProductionRecords::Open("host=db.example password=hunter2 dbname=line", true);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message.find("hunter2"), std::string::npos) << opened.error().message;
    EXPECT_NE(opened.error().message.find("postgresql://"), std::string::npos) << opened.error().message;
    EXPECT_FALSE(std::filesystem::exists("host=db.example password=hunter2 dbname=line"));
}

} // namespace
} // namespace haldrix::records

// A production unit's steps against the scripted programmer and both records engines (a real
// SQLite file, the test's own PostgreSQL server): the order of the steps, no claim before the
// board's check, a board already programmed never written and given nothing, and a claim
// that is refused never reaching the board.
#include "production/recognised_board.h"
#include "production/unit_steps.h"
#include "testsupport/postgres_server.h"
#include "testsupport/recording_view.h"
#include "testsupport/scripted_programmer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace haldrix::production {
namespace {

using Strings = std::vector<std::string>;
using haldrix::testing::RecordingView;
using haldrix::testing::ScriptedProgrammer;

// The parameter of the Steps tests: each of them runs once per records engine.
enum class Engine { kSqlite, kPostgres };

// Made at the first call and then shared by the tests of this process. SetUp asks for it just for
// PostgreSQL, so a run of the SQLite tests alone does not construct it.
haldrix::testing::PostgresServer& Server() {
    static haldrix::testing::PostgresServer server;
    return server;
}

// A multiple of 4, as a 32-bit serial needs, with 0x100 bytes left up to the image's end.
constexpr std::uint32_t kAddress = 0x3FF00;
// Has the length of a SHA-256 in hexadecimal but is not computed from the image: the steps and
// records use it as the image's identity, and a test can stand for another image by giving another
// string.
const std::string kSha(64, 'a');

// Records that always answer: no wait, never stopping.
struct AnsweringView : UnitView {
    bool AwaitRecords(const std::string&) override { return false; }
    bool Stopping() override { return false; }
};

// Each test gets an erased image, a folder of its own and an empty database of the engine under
// test. Run opens that database as a station's run, and Unit takes one scripted board through the
// steps and records it.
class Steps : public ::testing::TestWithParam<Engine> {
  protected:
    Steps()
        : folder_(std::filesystem::temp_directory_path() /
                  ("unit_steps_" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(folder_);
        image_ = std::make_unique<CodeImage>();
        image_->fill(ErasedByte);
    }
    ~Steps() override { std::filesystem::remove_all(folder_); }

    // Tests that go through several cases call this again for each of them, to get a new empty
    // database; the serials taken by an earlier case would otherwise change the numbers expected.
    void SetUp() override {
        if (GetParam() == Engine::kPostgres && !Server().Available()) {
            // Leaves SetUp at once, and GoogleTest then skips the test's body, so no test runs
            // with db_ unset.
            GTEST_SKIP() << "no PostgreSQL test server: " << Server().WhyNot();
        }
        // The counter keeps apart the databases of one process. For PostgreSQL a random number is
        // added, because the folder's random name, which does this for SQLite files, does not
        // separate databases on a server.
        static int made = 0;
        const std::string name = "steps" + std::to_string(++made);
        db_ = GetParam() == Engine::kSqlite
                  ? (folder_ / (name + ".db")).string()
                  : Server().NewDatabase(name + "_" + std::to_string(std::random_device()()));
    }

    // A run of station on the database with the plan, registered and the plan in use.
    std::unique_ptr<records::ProductionRecords> Run(const std::string& station, const SerialPlan& plan) {
        // Here and in the other helpers that return a value the checks are EXPECT: the ASSERT
        // macros return without a value and would not compile.
        auto records = records::ProductionRecords::Open(db_, true);
        EXPECT_TRUE(records.ok()) << records.error().message;
        // The run is registered before the plan is used, the order the other tests keep as well.
        EXPECT_TRUE((*records)->BeginRun({station, platform::HostName(), platform::ThisProcess()}).ok());
        EXPECT_TRUE((*records)->UsePlan(plan).ok());
        return std::move(*records);
    }

    // One unit on fake (whose flash reads crc before and after its write), recorded as the
    // write ended.
    UnitOutcome Unit(records::ProductionRecords* records, const std::string& station, const SerialPlan& plan,
                     ScriptedProgrammer& fake, unsigned n, const std::string& sha = kSha,
                     std::optional<std::uint32_t> rework = std::nullopt) {
        RecordingView view;
        ProgrammingOperations operations(fake, view, *image_);
        AnsweringView answering;
        // The steps get a pointer to the fixture's image, which must outlive them. They stamp the
        // serial into a copy, so the next unit starts again from erased bytes at the serial's
        // address.
        UnitSteps steps({records, plan, station, image_.get(), sha, {}, rework}, answering);
        records::UnitStart facts{n, records::Clock::now(), "fw.hex", sha, {}, 0};
        UnitOutcome outcome = steps.Program(operations, facts);
        // A unit that was recognised or refused has no finished write to record; its outcome goes
        // back to the test as it is.
        if (outcome.stop == UnitStop::None) {
            const bool ok = outcome.operation.outcome == OperationOutcome::Success;
            // The flash CRC stored here is what a later check compares a board with. Two calls
            // whose fakes have the same flashCrc therefore stand for the same board, and another
            // value for another board.
            EXPECT_TRUE(steps
                            .Record(outcome.claim, facts,
                                    {records::Clock::now(), ok ? "ok" : "failed", "",
                                     outcome.operation.imageCrc, fake.flashCrc, 100})
                            .ok());
        }
        return outcome;
    }

    // Reads the rows through the records themselves, so it can also be called from the
    // programmer's callbacks, in the middle of a unit.
    std::size_t Rows(records::ProductionRecords& records) {
        const auto units = records.Units({});
        EXPECT_TRUE(units.ok());
        return units.ok() ? units->size() : 0;
    }

    std::filesystem::path folder_;
    // What ProductionRecords::Open is given: a file's path for SQLite, or what the test server
    // returned for its new database.
    std::string db_;
    std::unique_ptr<CodeImage> image_;
};

// Looks for the start of the call's text, so that whatever follows the name does not matter.
bool Wrote(const ScriptedProgrammer& fake) {
    return std::any_of(fake.calls.begin(), fake.calls.end(),
                       [](const std::string& call) { return call.starts_with("LoadBinArray"); });
}

TEST_P(Steps, TheBoardIsCheckedBeforeTheClaimAndNothingGoesOutBeforeIt) {
    const SerialPlan plan{kAddress, 1000, 1};
    auto records = Run("bench-1", plan);
    ScriptedProgrammer fake;
    // Equal, so that the flash read back after the write agrees with the image's CRC.
    fake.flashCrc = fake.imageCrc = 0x1111;
    std::vector<std::size_t> rowsAt; // rows when the flash CRC is read, then when the image goes out
    std::vector<std::uint8_t> written;
    fake.onCall = [&](const std::string& call) -> ProgrammerStatus {
        // These two calls mark the moments of interest: the flash CRC is read by the check and
        // again after the write, and LoadBinArray lies between. That makes three entries in
        // rowsAt.
        if (call == "GetFlashCRC" || call.starts_with("LoadBinArray")) {
            rowsAt.push_back(Rows(*records));
        }
        return 0;
    };
    // Copies the four bytes while the write is going on, so they are the ones the programmer was
    // handed and not what the caller's image holds afterwards.
    fake.duringWrite = [&](const std::uint8_t* image, std::uint32_t, const LoadProgress&) {
        written.assign(image + kAddress, image + kAddress + 4);
    };
    const UnitOutcome outcome = Unit(records.get(), "bench-1", plan, fake, 1);
    EXPECT_EQ(outcome.steps, (Strings{kIdentify, kCheck, kClaim, kStamp, kWrite}));
    EXPECT_EQ(outcome.stop, UnitStop::None);
    EXPECT_EQ(outcome.claim.serial, 1000u);
    // The check reads the flash with no row written; the image goes out once the row is there;
    // the read back after the write finds it too.
    EXPECT_EQ(rowsAt, (std::vector<std::size_t>{0, 1, 1}));
    EXPECT_EQ(written, (std::vector<std::uint8_t>{0xE8, 0x03, 0x00, 0x00})) << "1000, little-endian";
    EXPECT_EQ((*image_)[kAddress], ErasedByte) << "the image given is not changed";
}

TEST_P(Steps, ABoardAlreadyProgrammedIsNeverWrittenAndTakesNoSerial) {
    struct Case {
        const char* name;
        std::string station;    // of the second run
        std::string sha;        // its image
        std::uint16_t boardCrc; // the second board's flash CRC
        bool recognised;
    };
    // The first row repeats station, image and flash CRC and is recognised. Each of the others
    // changes one of the three, which is enough for the board to count as new and be written.
    for (const Case& c :
         {Case{"the same board on the same bench", "bench-1", kSha, 0x1111, true},
          Case{"another board", "bench-1", kSha, 0x2222, false},
          Case{"another bench's unit is not compared", "bench-2", kSha, 0x1111, false},
          Case{"another image's unit is not compared", "bench-1", std::string(64, 'b'), 0x1111, false}}) {
        SetUp();
        const SerialPlan plan{kAddress, 1000, 1};
        {
            auto first = Run("bench-1", plan);
            ScriptedProgrammer fake;
            fake.flashCrc = fake.imageCrc = 0x1111;
            // Unit 12 in the first run, while the second run begins at 1, so the text below can
            // name unit 12 only from the records.
            ASSERT_EQ(Unit(first.get(), "bench-1", plan, fake, 12).claim.serial, 1000u) << c.name;
            // Ends the first run in good order. The block then closes its records, so the second
            // run opens the database anew, as a restarted program would.
            ASSERT_TRUE(first->EndRun().ok());
        }
        auto again = Run(c.station, plan); // a restart, with the board still on the fixture
        ScriptedProgrammer fake;
        fake.flashCrc = fake.imageCrc = c.boardCrc;
        const UnitOutcome outcome = Unit(again.get(), c.station, plan, fake, 1, c.sha);
        // Using the same plan again takes no serial; it answers with the plan's state, whose next
        // shows what the unit above did.
        const auto state = again->UsePlan(plan);
        ASSERT_TRUE(state.ok()) << c.name;
        if (c.recognised) {
            EXPECT_EQ(outcome.stop, UnitStop::Recognised) << c.name;
            EXPECT_EQ(outcome.steps, (Strings{kIdentify, kCheck})) << c.name;
            EXPECT_FALSE(Wrote(fake)) << c.name;
            // The first run took 1000. Had the recognised board been given a serial too, next
            // would be 1002.
            EXPECT_EQ(state->next, 1001u) << c.name << ": no serial taken";
            EXPECT_EQ(Rows(*again), 1u) << c.name;
            ASSERT_TRUE(outcome.heldBy.has_value()) << c.name;
            EXPECT_TRUE(RecognisedText(*outcome.heldBy)
                            .starts_with("this board already holds serial 1000 (unit 12, "))
                << RecognisedText(*outcome.heldBy);
        } else {
            EXPECT_EQ(outcome.stop, UnitStop::None) << c.name;
            EXPECT_TRUE(Wrote(fake)) << c.name;
            // The first run's 1000 stays with its own unit, so a board that counts as new gets the
            // number after it.
            EXPECT_EQ(outcome.claim.serial, 1001u) << c.name;
        }
    }
}

TEST_P(Steps, ABoardWhoseWriteWasInterruptedIsKnownByTheLibrarysCrcOfItsImage) {
    // Any algorithm of the catalogue would do: the board's CRC below is computed with the same one
    // that Program is given.
    const Crc16Algorithm* crc = &Crc16Catalogue()[0];
    for (const bool known : {true, false}) {
        SetUp();
        const SerialPlan plan{kAddress, 1000, 1};
        {
            // Killed during its write: the row stays "writing", with its serial and no CRC.
            auto first = Run("bench-1", plan);
            // Takes serial 1000 and writes the row, but neither FinishUnit nor EndRun follows.
            // Closing the records at the end of the block leaves the database as a killed program
            // would.
            ASSERT_EQ(
                first->StartUnit({1, records::Clock::now(), "fw.hex", kSha, "FT900 rev 2", 0x09000002}, true)
                    ->serial,
                1000u);
        }
        auto records = records::ProductionRecords::Open(db_, true);
        ASSERT_TRUE(records.ok());
        (*records)->SetLivenessCheck(
            [](const std::string&, const platform::ProcessIdentity&) { return false; });
        // The liveness answer set above has to be there before this call. The unfinished run was
        // registered with this very process, which is still alive, so without it the run would not
        // look abandoned and its unit would not become interrupted.
        ASSERT_TRUE((*records)->BeginRun({"bench-1", platform::HostName(), platform::ThisProcess()}).ok());
        ASSERT_TRUE((*records)->UsePlan(plan).ok());
        auto held = std::make_unique<CodeImage>(*image_);
        // The default encoding is u32le, so this gives the same bytes at the same place as the
        // steps would have written for serial 1000.
        StampSerial(*held, kAddress, 1000);
        ScriptedProgrammer fake; // the board holds the image with serial 1000
        // The interrupted row has no CRC of its own to compare. The board can be known by
        // computing the CRC of the image with that row's serial in it, which needs the algorithm.
        fake.flashCrc = fake.imageCrc = ComputeCrc16(*crc, *held);
        RecordingView view;
        ProgrammingOperations operations(fake, view, *image_);
        AnsweringView answering;
        UnitSteps steps({records->get(), plan, "bench-1", image_.get(), kSha, {}, {}}, answering);
        records::UnitStart facts{1, records::Clock::now(), "fw.hex", kSha, {}, 0};
        // A null algorithm means that the library's CRC is not known; it is the one difference
        // between the two passes of the loop.
        const UnitOutcome outcome = steps.Program(operations, facts, std::nullopt, known ? crc : nullptr);
        if (known) {
            EXPECT_EQ(outcome.stop, UnitStop::Recognised);
            EXPECT_FALSE(Wrote(fake));
            ASSERT_TRUE(outcome.heldBy.has_value());
            EXPECT_EQ(outcome.heldBy->serial, 1000u);
            EXPECT_EQ(outcome.heldBy->result, "interrupted");
        } else {
            // While the library's CRC is not known the board cannot be told: written anew.
            EXPECT_EQ(outcome.stop, UnitStop::None);
            // Serial 1000 stays with the interrupted row and is not given out a second time,
            // although that board may never have been finished.
            EXPECT_EQ(outcome.claim.serial, 1001u);
        }
    }
}

TEST_P(Steps, AReworkKeepsTheBoardsOwnSerialAndNeverGivesItToAnother) {
    const SerialPlan plan{kAddress, 1000, 1};
    auto records = Run("bench-1", plan);
    // Sets up two finished units: unit 1 with serial 1000 and flash CRC 0x1111, unit 2 with serial
    // 1001 and 0x2222.
    for (const std::uint16_t crc : {std::uint16_t{0x1111}, std::uint16_t{0x2222}}) { // serial 1000, then 1001
        ScriptedProgrammer fake;
        fake.flashCrc = fake.imageCrc = crc;
        ASSERT_EQ(Unit(records.get(), "bench-1", plan, fake, crc == 0x1111 ? 1 : 2).stop, UnitStop::None);
    }
    // The board of serial 1000 (recognised by its CRC) gets 1000 again.
    ScriptedProgrammer same;
    same.flashCrc = same.imageCrc = 0x1111;
    std::vector<std::uint8_t> written;
    same.duringWrite = [&](const std::uint8_t* image, std::uint32_t, const LoadProgress&) {
        written.assign(image + kAddress, image + kAddress + 4);
    };
    // The last argument asks for a rework of serial 1000. Without it this board, whose CRC is on
    // record, would be recognised and not written.
    const UnitOutcome again = Unit(records.get(), "bench-1", plan, same, 3, kSha, 1000);
    EXPECT_EQ(again.stop, UnitStop::None) << again.refusal;
    // The same steps as for a new board. The claim step gives the serial the board already holds,
    // not the plan's next one.
    EXPECT_EQ(again.steps, (Strings{kIdentify, kCheck, kClaim, kStamp, kWrite}));
    EXPECT_EQ(again.claim.serial, 1000u);
    EXPECT_EQ(written, (std::vector<std::uint8_t>{0xE8, 0x03, 0x00, 0x00}));
    ASSERT_TRUE(again.rework.has_value());
    EXPECT_EQ(again.rework->first.serial, 1000u);
    // The board of serial 1001 is never given 1000.
    ScriptedProgrammer other;
    other.flashCrc = other.imageCrc = 0x2222;
    // The CRC 0x2222 belongs to unit 2, so the board is known to hold 1001. Writing 1000 to it
    // would put one serial on two boards.
    const UnitOutcome refused = Unit(records.get(), "bench-1", plan, other, 4, kSha, 1000);
    EXPECT_EQ(refused.stop, UnitStop::Refused);
    EXPECT_NE(refused.refusal.find("this board holds serial 1001 (unit 2 of bench-1), not serial 1000"),
              std::string::npos)
        << refused.refusal;
    EXPECT_FALSE(Wrote(other));
    const auto reworks = records->Reworks();
    ASSERT_TRUE(reworks.ok());
    // One entry for two attempts: the refused one leaves none.
    ASSERT_EQ(reworks->size(), 1u);
    EXPECT_EQ((*reworks)[0].result, "ok");
    EXPECT_EQ((*reworks)[0].serial, 1000u);
    const auto state = records->UsePlan(plan);
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(state->next, 1002u) << "no serial taken by the rework";
    // Reworks are kept apart from units: after three writes there are still two unit rows.
    EXPECT_EQ(Rows(*records), 2u);
}

TEST_P(Steps, WithoutAPlanEveryBoardHoldsTheSameImageAndNoneIsHeldBack) {
    auto records = records::ProductionRecords::Open(db_, true);
    ASSERT_TRUE(records.ok());
    ASSERT_TRUE((*records)->BeginRun({"bench-1", platform::HostName(), platform::ThisProcess()}).ok());
    // Two units in one run with the same image and nothing that tells their boards apart. Their
    // CRCs say nothing about which board it is, since without a serial each finished board reads
    // the same.
    for (unsigned n = 1; n <= 2; ++n) {
        ScriptedProgrammer fake;
        RecordingView view;
        ProgrammingOperations operations(fake, view, *image_);
        AnsweringView answering;
        // No plan and no list address, so there is no serial to claim or stamp.
        UnitSteps steps({records->get(), std::nullopt, "bench-1", image_.get(), kSha, {}, {}}, answering);
        records::UnitStart facts{n, records::Clock::now(), "fw.hex", kSha, {}, 0};
        const UnitOutcome outcome = steps.Program(operations, facts);
        EXPECT_EQ(outcome.stop, UnitStop::None) << n;
        EXPECT_TRUE(Wrote(fake)) << n;
        // Both units are recorded with the same flash CRC, which would be a match if recognising
        // were in force.
        ASSERT_TRUE(
            steps.Record(outcome.claim, facts, {records::Clock::now(), "ok", "", 0x1234, 0x1234, 10}).ok());
    }
}

TEST_P(Steps, AClaimRefusedNeverReachesTheBoard) {
    const SerialPlan plan{kAddress, 7, 1, 7}; // one serial
    auto records = Run("bench-1", plan);
    ScriptedProgrammer first;
    first.flashCrc = first.imageCrc = 0x1111;
    ASSERT_EQ(Unit(records.get(), "bench-1", plan, first, 1).claim.serial, 7u);
    ScriptedProgrammer second;
    // Another CRC than the first board's: with 0x1111 the unit would stop at the check as
    // recognised and not get as far as the claim.
    second.flashCrc = second.imageCrc = 0x2222;
    const UnitOutcome outcome = Unit(records.get(), "bench-1", plan, second, 2);
    EXPECT_EQ(outcome.stop, UnitStop::Refused);
    EXPECT_NE(outcome.refusal.find("used up"), std::string::npos) << outcome.refusal;
    // A step is listed once it is begun, so the refused claim is in the list, while stamping and
    // writing are not.
    EXPECT_EQ(outcome.steps, (Strings{kIdentify, kCheck, kClaim}));
    EXPECT_FALSE(Wrote(second));
}

TEST_P(Steps, NoChipNoCheckNoClaim) {
    const SerialPlan plan{kAddress, 1000, 1};
    auto records = Run("bench-1", plan);
    ScriptedProgrammer fake;
    // A chip ID of 0 is how the scripted programmer says that no chip is there.
    fake.chipId = 0;
    const UnitOutcome outcome = Unit(records.get(), "bench-1", plan, fake, 1);
    // Without a chip not even the identify step is listed, so nothing was compared and no serial
    // was taken.
    EXPECT_TRUE(outcome.steps.empty());
    EXPECT_EQ(outcome.operation.outcome, OperationOutcome::NoChip);
    EXPECT_FALSE(outcome.claim.serial.has_value());
}

// A list's values, each to one board in order, in their encoding; its sixth board finds the
// list used up and is not written; every row carries the run's traceability and its board's
// identity.
TEST_P(Steps, AListGivesItsValuesInOrderAndTheBoardAfterItsLastIsNotWritten) {
    const std::vector<std::string> macs = {"00:1B:C5:00:00:00", "00:1B:C5:00:00:01", "00:1B:C5:00:00:02",
                                           "00:1B:C5:00:00:03", "00:1B:C5:00:00:04"};
    auto records = records::ProductionRecords::Open(db_, true);
    ASSERT_TRUE(records.ok());
    ASSERT_TRUE((*records)->BeginRun({"bench-1", platform::HostName(), platform::ThisProcess()}).ok());
    // Two bytes past kAddress, so not a multiple of 4: a MAC address may lie at any byte. The hash
    // is that of the values handed over with it.
    ASSERT_TRUE((*records)->UseList({kAddress + 2, "mac48", SerialListSha256(macs), macs}).ok());
    UnitSetup setup{records->get(), std::nullopt, "bench-1", image_.get(), kSha, {}, {}};
    setup.encoding = *ParseEncoding("mac48");
    // The steps encode and place the value by these two fields, so they must say the same as the
    // list given to the records.
    setup.listAddress = kAddress + 2;
    // The first three texts hold for the whole run. The fourth is replaced by the unit's own
    // boardId set in the loop, which the rows read at the end confirm.
    setup.trace = {"Ana", "WO-17", "LOT 4", "ignored: the board's own is the unit's"};
    AnsweringView answering;
    // One object serves all six units, as in a run; what the steps do for one unit must not leak
    // into the next.
    UnitSteps steps(setup, answering);
    std::vector<std::vector<std::uint8_t>> written;
    for (unsigned n = 1; n <= 6; ++n) {
        ScriptedProgrammer fake;
        // The CRCs run from 0x1001 to 0x1006. With equal ones the second board would be recognised
        // as the first and take no value.
        fake.flashCrc = fake.imageCrc = static_cast<std::uint16_t>(0x1000 + n); // six boards
        fake.duringWrite = [&](const std::uint8_t* data, std::uint32_t, const LoadProgress&) {
            // Eight bytes from kAddress: the two in front of the list's address, which must stay
            // erased, and the six of the MAC address.
            written.emplace_back(data + kAddress, data + kAddress + 8);
        };
        RecordingView view;
        ProgrammingOperations operations(fake, view, *image_);
        records::UnitStart facts{n, records::Clock::now(), "fw.hex", kSha, {}, 0};
        facts.trace.boardId = "BRD-" + std::to_string(n);
        const UnitOutcome outcome = steps.Program(operations, facts);
        if (n == 6) {
            EXPECT_EQ(outcome.stop, UnitStop::Refused);
            EXPECT_EQ(outcome.refusal, "the serial list is used up (every value went to a board)");
            EXPECT_FALSE(Wrote(fake));
            // The refused unit has no claim, so there is nothing to record for it.
            continue;
        }
        ASSERT_EQ(outcome.stop, UnitStop::None) << outcome.refusal;
        EXPECT_EQ(outcome.claim.serialValue, macs[n - 1]);
        // Set together with the fifth value, so that the end of the list is known before a sixth
        // board is tried.
        EXPECT_EQ(outcome.claim.lastOfPlan, n == 5);
        ASSERT_TRUE(steps
                        .Record(outcome.claim, facts,
                                {records::Clock::now(), "ok", "", fake.imageCrc, fake.flashCrc, 10})
                        .ok());
    }
    ASSERT_EQ(written.size(), 5u);
    // The fourth board's bytes, at index 3, with the address ending in 03.
    EXPECT_EQ(written[3], (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00, 0x1B, 0xC5, 0x00, 0x00, 0x03}))
        << "the address's own bytes after two erased ones, first byte first";
    const auto units = (*records)->Units({});
    ASSERT_TRUE(units.ok());
    ASSERT_EQ(units->size(), 5u);
    for (unsigned n = 1; n <= 5; ++n) {
        const records::UnitRow& unit = (*units)[n - 1];
        EXPECT_EQ(unit.serialValue, macs[n - 1]);
        EXPECT_EQ(unit.trace, (records::Traceability{"Ana", "WO-17", "LOT 4", "BRD-" + std::to_string(n)}));
    }
    const auto values = (*records)->ListValues();
    ASSERT_TRUE(values.ok());
    for (std::size_t i = 0; i < values->size(); ++i) {
        // The pairs come in the list's order and the units in the order they were written, so the
        // same index must name the same board.
        EXPECT_EQ((*values)[i].second, (*units)[i].id) << "each value marked with its unit";
    }
}

// A board that holds a list's value (the same board on the fixture after a restart, or one
// whose write was interrupted) is not written and takes no value.
TEST_P(Steps, ABoardHoldingAListsValueIsRecognised) {
    const Crc16Algorithm* crc = &Crc16Catalogue()[0];
    const std::vector<std::string> values = {"SN-0001", "SN-0002", "SN-0003"};
    const records::SerialList list{kAddress, "ascii:8", SerialListSha256(values), values};
    // The two ways a board can be known: by the flash CRC recorded for a finished unit, and by the
    // CRC computed from the image of an interrupted one.
    for (const bool interrupted : {false, true}) {
        SetUp();
        std::uint16_t held = 0x1111;
        {
            auto first = records::ProductionRecords::Open(db_, true);
            ASSERT_TRUE(first.ok());
            ASSERT_TRUE((*first)->BeginRun({"bench-1", platform::HostName(), platform::ThisProcess()}).ok());
            ASSERT_TRUE((*first)->UseList(list).ok());
            // Claims SN-0001 from the list directly in the records, with no programmer involved.
            // What follows decides whether the unit was finished or broken off.
            const auto claim =
                (*first)->StartUnit({1, records::Clock::now(), "fw.hex", kSha, "FT900 rev 2", 0x09000002},
                                    records::SerialSource::List);
            ASSERT_TRUE(claim.ok());
            if (interrupted) {
                // Killed during its write: its image with SN-0001, under the library's CRC.
                auto image = std::make_unique<CodeImage>(*image_);
                // SN-0001 has seven characters, so in ascii:8 a zero byte follows. It must be in
                // the image too, or the CRC would not match that of a written board.
                StampBytes(*image, kAddress, *EncodeValue(*ParseEncoding("ascii:8"), "SN-0001"));
                held = ComputeCrc16(*crc, *image);
            } else {
                ASSERT_TRUE(
                    (*first)
                        ->FinishUnit(*claim,
                                     {1, records::Clock::now(), "fw.hex", kSha, "FT900 rev 2", 0x09000002},
                                     {records::Clock::now(), "ok", "", held, held, 10})
                        .ok());
                ASSERT_TRUE((*first)->EndRun().ok());
            }
        }
        auto records = records::ProductionRecords::Open(db_, true);
        ASSERT_TRUE(records.ok());
        (*records)->SetLivenessCheck(
            [](const std::string&, const platform::ProcessIdentity&) { return false; });
        ASSERT_TRUE((*records)->BeginRun({"bench-1", platform::HostName(), platform::ThisProcess()}).ok());
        ASSERT_TRUE((*records)->UseList(list).ok());
        UnitSetup setup{records->get(), std::nullopt, "bench-1", image_.get(), kSha, {}, {}};
        setup.encoding = *ParseEncoding("ascii:8");
        setup.listAddress = kAddress;
        AnsweringView answering;
        UnitSteps steps(setup, answering);
        ScriptedProgrammer fake;
        fake.flashCrc = fake.imageCrc = held;
        RecordingView view;
        ProgrammingOperations operations(fake, view, *image_);
        records::UnitStart facts{1, records::Clock::now(), "fw.hex", kSha, {}, 0};
        // The algorithm is given in both cases. For the finished unit 0x1111 is no computed CRC of
        // this image, so the recorded value has to be what matches.
        const UnitOutcome outcome = steps.Program(operations, facts, std::nullopt, crc);
        EXPECT_EQ(outcome.stop, UnitStop::Recognised) << interrupted;
        EXPECT_FALSE(Wrote(fake)) << interrupted;
        ASSERT_TRUE(outcome.heldBy.has_value());
        EXPECT_TRUE(
            RecognisedText(*outcome.heldBy).starts_with("this board already holds serial SN-0001 (unit 1, "))
            << RecognisedText(*outcome.heldBy);
        const auto state = (*records)->UseList(list);
        ASSERT_TRUE(state.ok());
        // Had the recognised board taken a value, the next one would be SN-0003.
        EXPECT_EQ(state->nextValue, "SN-0002") << "no value taken";
    }
}

struct EncodedRow {
    const char* encoding;
    // Five bytes: the four of a 32-bit number and the erased byte behind it, or the five digits of
    // ascii:5, where 1000 is filled up to 01000.
    std::vector<std::uint8_t> bytes; // of serial 1000 at the plan's address
};

// A counter's serial in each encoding it takes.
TEST_P(Steps, ACountersSerialIsWrittenInItsEncoding) {
    for (const EncodedRow& row : {EncodedRow{"u32le", {0xE8, 0x03, 0x00, 0x00, 0xFF}},
                                  EncodedRow{"u32be", {0x00, 0x00, 0x03, 0xE8, 0xFF}},
                                  EncodedRow{"ascii:5", {'0', '1', '0', '0', '0'}}}) {
        // A new database for each encoding, so that each row starts at serial 1000 and no encoding
        // of an earlier row is on record.
        SetUp();
        const SerialPlan plan{kAddress, 1000, 1};
        auto records = Run("bench-1", plan);
        // Comes after Run has put the plan in use, and names the encoding to the records; the
        // steps learn it separately through their setup below.
        ASSERT_TRUE(records->UsePlanEncoding(row.encoding).ok());
        UnitSetup setup{records.get(), plan, "bench-1", image_.get(), kSha, {}, {}};
        setup.encoding = *ParseEncoding(row.encoding);
        AnsweringView answering;
        UnitSteps steps(setup, answering);
        ScriptedProgrammer fake;
        std::vector<std::uint8_t> written;
        fake.duringWrite = [&](const std::uint8_t* data, std::uint32_t, const LoadProgress&) {
            written.assign(data + kAddress, data + kAddress + 5);
        };
        RecordingView view;
        ProgrammingOperations operations(fake, view, *image_);
        records::UnitStart facts{1, records::Clock::now(), "fw.hex", kSha, {}, 0};
        const UnitOutcome outcome = steps.Program(operations, facts);
        EXPECT_EQ(outcome.claim.serial, 1000u) << row.encoding;
        EXPECT_EQ(written, row.bytes) << row.encoding;
    }
}

// The engine's name becomes part of the test's name, so one engine can be chosen with a filter.
// GoogleTest accepts letters and digits there.
INSTANTIATE_TEST_SUITE_P(Engines, Steps, ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         [](const ::testing::TestParamInfo<Engine>& engine) {
                             return engine.param == Engine::kSqlite ? "SQLite" : "PostgreSQL";
                         });

TEST(RecognisedBoard, TheNewestMatchIsNamedWithItsTimeAndBench) {
    records::UnitRow older;
    older.unit = 3;
    older.serial = 997;
    older.flashCrc = 0xBEEF;
    records::UnitRow newest;
    newest.unit = 12;
    newest.serial = 1000;
    newest.station = "bench-2";
    newest.finished = "2026-12-16T10:42:01.123Z";
    newest.flashCrc = 0xBEEF;
    // Both rows have the CRC 0xBEEF and the newest is given first; the text below must name unit
    // 12, not unit 3.
    const auto held = RecognisedBoard(0xBEEF, {newest, older});
    ASSERT_TRUE(held.has_value());
    // Of the finishing time only hour and minute are shown, as they stand in the record:
    // 10:42:01.123Z becomes 10:42.
    EXPECT_EQ(RecognisedText(*held), "this board already holds serial 1000 (unit 12, 10:42, bench-2): remove "
                                     "it, or rework it with --rework");
    // One bit away from both rows: a CRC that is merely close is no match.
    EXPECT_FALSE(RecognisedBoard(0xBEEE, {newest, older}).has_value());
}

TEST(UnitStepsWithoutRecords, OneUnitGetsThePlansFirstSerialInACopy) {
    auto image = std::make_unique<CodeImage>();
    image->fill(ErasedByte);
    ScriptedProgrammer fake;
    std::vector<std::uint8_t> written;
    fake.duringWrite = [&](const std::uint8_t* data, std::uint32_t, const LoadProgress&) {
        written.assign(data + 16, data + 20);
    };
    RecordingView view;
    ProgrammingOperations operations(fake, view, *image);
    struct : UnitView {
        bool AwaitRecords(const std::string&) override { return false; }
        bool Stopping() override { return false; }
    } answering;
    // With no records there is nothing to claim from, so the unit gets the plan's FIRST. Nothing
    // is kept either, and Record is not called.
    UnitSteps steps({nullptr, SerialPlan{16, 0x01020304, 1}, "bench-1", image.get(), kSha, {}, {}},
                    answering);
    records::UnitStart facts{1, records::Clock::now(), "fw.hex", kSha, {}, 0};
    const UnitOutcome outcome = steps.Program(operations, facts);
    EXPECT_EQ(outcome.claim.serial, 0x01020304u);
    // 0x01020304 has four different bytes, so a wrong order would show, lowest byte first.
    EXPECT_EQ(written, (std::vector<std::uint8_t>{4, 3, 2, 1}));
    // The image handed over is still erased at the plan's address: the serial went into a copy
    // here as well.
    EXPECT_EQ((*image)[16], ErasedByte);
}

} // namespace
} // namespace haldrix::production

// What a production bench meets, end to end: signals during a write, kill -9 and a restart,
// a reader that goes away (`| head -1`), two runs on one database, records that cannot be
// written, a full disk, a programmer that is missing for a while. After each: no serial on
// two boards, and every board that may hold a serial has its row.
#include "cli/tests/production_bench.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/mount.h>

namespace haldrix::cli {
namespace {

using ft9sim::testing::ReadBytes;
using ft9sim::testing::SetEnv;
using ft9sim::testing::UnsetEnv;
using testing::Bench;
using testing::CliProcess;
using testing::CountOf;
using testing::CsvFields;
using testing::Lines;
using testing::ReadText;
using testing::RunCli;
using testing::Strings;
using testing::WaitUntil;

// The serial plan every run of these tests uses.
const Strings kPlan = {"--serial", "0x3FF00:1000"};

// The first list is taken by value and extended, so the caller's list stays as it was and calls
// can be nested.
Strings Words(Strings words, const Strings& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// A restart on the same records gives the next board the next serial, never one given.
void ExpectRestartGives(const Bench& bench, std::uint32_t serial) {
    // The tests here use small board numbers, so 99 has a flash file of its own. Attach also
    // replaces whatever board is still on the fixture.
    bench.Attach(99);
    const auto again =
        RunCli(Words({"write", bench.firmware_, "--db", bench.Db()}, kPlan), bench.scratch_.folder);
    EXPECT_EQ(again.code, 0) << again.err;
    // The whole flash is compared, so this checks the firmware around the serial as well as the
    // number itself.
    EXPECT_EQ(ReadBytes(bench.Flash(99)), bench.WithSerial(serial));
}

// One case of the Signals tests: which signal is sent, when, and to which kind of run.
struct SignalRow {
    const char* name;
    int signal;
    const char* moment; // the progress line after which the signal comes
    bool repeat;
    // The word the program uses for the signal in its message: SIGINT is shown as "Ctrl+C", the
    // others by their own names.
    const char* notice;
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter, which
// would otherwise be printed as raw bytes.
void PrintTo(const SignalRow& row, std::ostream* out) {
    *out << row.name;
}

// Bench already is a ::testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class Signals : public Bench, public ::testing::WithParamInterface<SignalRow> {};

// The unit being written is finished, recorded and shown; then the run ends as Ctrl+C ends it.
TEST_P(Signals, FinishAndRecordTheUnitBeingWritten) {
    const SignalRow& row = GetParam();
    SetEnv("FT9SIM_KIBPS", "128"); // two seconds a write
    Attach(1);
    const auto log = Path("units.csv");
    Strings words = Words({"write", firmware_, "--db", Db(), "--log", log.string()}, kPlan);
    if (row.repeat) {
        words.push_back("--repeat");
    }
    CliProcess run(words, scratch_.folder);
    // Progress goes to standard error, so the test can pick the moment of the signal while the
    // write is still running.
    ASSERT_TRUE(WaitUntil([&] { return run.Err().find(row.moment) != std::string::npos; })) << run.Err();
    run.Signal(row.signal);
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    // The slow rate served only to catch the write midway; the restart at the end of this test
    // does not need it.
    SetEnv("FT9SIM_KIBPS", "0");

    // The match stops after "the", so it holds for a run of many units and for a single write,
    // whatever words follow.
    EXPECT_NE(run.Err().find(std::string("haldrix-cli: ") + row.notice + ": stopping after the"),
              std::string::npos)
        << run.Err();
    // The text starts at "wrote" and leaves out what stands before it, so it fits the output with
    // and without --repeat.
    EXPECT_NE(run.Out().find("wrote " + firmware_ + " (262144 bytes), serial 1000, CRC"), std::string::npos)
        << run.Out();
    EXPECT_EQ(ReadBytes(Flash(1)), WithSerial(1000));
    const auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]["serial"], 1000);
    EXPECT_EQ(units[0]["result"], "ok");
    // The header and the one unit: the signal cost the CSV copy neither its line nor part of it.
    EXPECT_EQ(Lines(ReadText(log)).size(), 2u) << ReadText(log);
    ExpectRestartGives(*this, 1001);
}

// Two rows signal a --repeat run and two a single write. The 100 % row sends its signal after the
// last progress step, the others while blocks are still being written.
INSTANTIATE_TEST_SUITE_P(
    Rows, Signals,
    ::testing::Values(SignalRow{"TermEarlyInARun", SIGTERM, "progress: 20 %", true, "SIGTERM"},
                      SignalRow{"HangUpAfterTheLastBlock", SIGHUP, "progress: 100 %", true, "SIGHUP"},
                      SignalRow{"CtrlCInASingleWrite", SIGINT, "progress: 50 %", false, "Ctrl+C"},
                      SignalRow{"TermInASingleWrite", SIGTERM, "progress: 30 %", false, "SIGTERM"}),
    [](const auto& row) { return std::string(row.param.name); });

// SIGKILL cannot be caught, so the killed run has no chance to record anything afterwards. That
// its row and serial 1000 are found at all shows that they were stored before the write had ended.
TEST_F(Bench, KillDashNineMidWriteLeavesAnInterruptedRowWhoseSerialIsNeverGivenAgain) {
    SetEnv("FT9SIM_KIBPS", "128");
    Attach(1);
    CliProcess run(Words({"write", firmware_, "--repeat", "--db", Db()}, kPlan), scratch_.folder);
    ASSERT_TRUE(WaitUntil([&] { return run.Err().find("progress: 40 %") != std::string::npos; }))
        << run.Err();
    run.Signal(SIGKILL);
    // A run ended by a signal has no exit status of its own, and Wait gives -1 for it.
    EXPECT_EQ(run.Wait(), -1);
    SetEnv("FT9SIM_KIBPS", "0");

    // Read before any run marks it: the row of the killed run shows "interrupted".
    auto units = Units();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]["serial"], 1000);
    EXPECT_EQ(units[0]["result"], "interrupted");

    Attach(2);
    const auto again = RunCli(Words({"write", firmware_, "--db", Db()}, kPlan), scratch_.folder);
    EXPECT_EQ(again.code, 0) << again.err;
    // The message is checked in two parts because the text between them is not fixed by this test.
    EXPECT_NE(again.err.find("unit 1 of "), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("serial 1000) was interrupted during its write"), std::string::npos)
        << again.err;
    EXPECT_EQ(ReadBytes(Flash(2)), WithSerial(1001));
    units = Units();
    ASSERT_EQ(units.size(), 2u);
    // The later run leaves the old row as interrupted and adds its own with 1001: the killed board
    // may hold 1000, so that number stays used.
    EXPECT_EQ(units[0]["result"], "interrupted");
    EXPECT_EQ(units[1]["serial"], 1001);
}

// `write ... --repeat | head -1`: the reader takes unit 1's line and goes; unit 2 is written,
// recorded, and its line cannot be shown: the run ends there (exit 3), its record kept.
TEST_F(Bench, AReaderThatGoesAwayEndsTheOutputNeverTheRecord) {
    const auto log = Path("units.csv");
    Attach(1);
    // The last argument leaves standard output with the test as a pipe, so that ReadOutLine can
    // take one line and CloseOut can then close the reading end.
    CliProcess run(Words({"write", firmware_, "--repeat", "--db", Db(), "--log", log.string()}, kPlan),
                   scratch_.folder, true);
    EXPECT_TRUE(run.ReadOutLine().starts_with("unit 1: ")) << run.Err();
    // The pipe is closed before the next board is attached, so unit 2's line is the first output
    // that meets the closed end.
    run.CloseOut();
    // Swap watches standard error, which is still open, so the bench can go on after the reader of
    // standard output has left.
    Swap(run, 1);
    Attach(2);
    // No --count is given, so it is the failed output that ends the run, with 3 although both
    // boards were written well.
    EXPECT_EQ(run.Wait(), 3) << run.Err();
    EXPECT_NE(run.Err().find("haldrix-cli: the output cannot be written (Broken pipe)"), std::string::npos)
        << run.Err();
    EXPECT_EQ(ReadBytes(Flash(2)), WithSerial(1001));
    const auto units = Units();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1]["serial"], 1001);
    EXPECT_EQ(units[1]["result"], "ok");
    // The header and two units: the line that could not be shown is in the CSV copy all the same.
    EXPECT_EQ(Lines(ReadText(log)).size(), 3u);
    ExpectRestartGives(*this, 1002);
}

// The records' folder deleted during a run: the next board is not programmed, exit 3.
TEST_F(Bench, RecordsDeletedDuringARunStopItBeforeTheNextBoard) {
    const auto folder = Path("records");
    std::filesystem::create_directories(folder);
    Attach(1);
    CliProcess run(Words({"write", firmware_, "--repeat", "--db", (folder / "line.db").string()}, kPlan),
                   scratch_.folder, true);
    EXPECT_TRUE(run.ReadOutLine().starts_with("unit 1: ")) << run.Err();
    std::filesystem::remove_all(folder);
    Detach();
    // The run sees it before it asks for the next board, or when that board comes.
    ASSERT_TRUE(WaitUntil([&] {
        return CountOf(run.Err(), "connect the next board") +
                   CountOf(run.Err(), "no longer where they were opened") >
               0;
    })) << run.Err();
    Attach(2);
    EXPECT_EQ(run.Wait(), 3) << run.Err();
    EXPECT_NE(run.Err().find("the records are no longer where they were opened: "), std::string::npos)
        << run.Err();
    EXPECT_EQ(CountOf(ReadText(scratch_.log), "FT9_LoadBinArray"), 1u) << "the next board was programmed";
}

// Two processes run at once, each with its own folder, board file and flash files. The database is
// the one thing they share, so it alone has to keep their serials apart.
TEST_F(Bench, TwoRunsOnOneDatabaseNeverShareASerial) {
    constexpr int kUnits = 4;
    struct Fixture {
        std::string station;
        std::filesystem::path folder;
        std::filesystem::path board;
    };
    std::vector<Fixture> fixtures;
    // The runs are held by pointer, so a growing vector does not move a process object that is
    // already running.
    std::vector<std::unique_ptr<CliProcess>> runs;
    for (const char* station : {"bench-a", "bench-b"}) {
        const auto folder = Path(station);
        std::filesystem::create_directories(folder);
        fixtures.push_back({station, folder, folder / "board"});
        // A child gets a copy of the environment when it starts. Setting the variable again for
        // the second run therefore does not reach the first one.
        SetEnv("FT9SIM_PRESENT", fixtures.back().board.string()); // each run sees its own fixture
        runs.push_back(
            std::make_unique<CliProcess>(Words({"write", firmware_, "--repeat", "--count",
                                                std::to_string(kUnits), "--db", Db(), "--station", station},
                                               kPlan),
                                         folder));
    }
    // The flash file is named after the run's own unit number, which lets the check at the end go
    // from a row of the records to its board.
    auto flash = [&](std::size_t bench, int n) {
        return fixtures[bench].folder / ("flash" + std::to_string(n));
    };
    // Each fixture gets its boards one after the other, both at once.
    auto operate = [&](std::size_t bench) {
        // Attach and Swap work on the bench's single board file, so the same steps are done here
        // by hand for two fixtures, including the rename that puts a finished file in place in one
        // step.
        CliProcess& run = *runs[bench];
        for (int n = 1; n <= kUnits; ++n) {
            const auto fresh = fixtures[bench].folder / "board.new";
            std::ofstream(fresh) << "FT9SIM_FLASH=" << flash(bench, n).string() << "\n";
            std::filesystem::rename(fresh, fixtures[bench].board);
            // A failed ASSERT returns from this lambda only. The thread then ends normally and the
            // joins below still work.
            ASSERT_TRUE(WaitUntil([&] { return CountOf(run.Out(), "unit ") == static_cast<std::size_t>(n); }))
                << run.Err();
            std::filesystem::remove(fixtures[bench].board);
            // After its last unit a run ends and asks for no further board, so there is nothing to
            // wait for.
            if (n < kUnits) {
                ASSERT_TRUE(WaitUntil([&] {
                    return CountOf(run.Err(), "connect the next board") >= static_cast<std::size_t>(n);
                })) << run.Err();
            }
        }
    };
    // Both vectors are complete before the threads start, and each thread uses only its own index,
    // so they need no lock between them.
    std::thread first(operate, 0);
    std::thread second(operate, 1);
    first.join();
    second.join();
    for (auto& run : runs) {
        EXPECT_EQ(run->Wait(), 0) << run->Err();
    }

    const auto units = Units();
    ASSERT_EQ(units.size(), 2u * kUnits);
    // A set drops duplicates, so eight entries from eight rows mean eight different serials. Which
    // bench got which number depends on timing and is left open.
    std::set<unsigned> serials;
    std::map<std::string, int> perStation;
    for (const auto& unit : units) {
        serials.insert(unit["serial"].get<unsigned>());
        ++perStation[unit["station"].get<std::string>()];
        EXPECT_EQ(unit["result"], "ok");
    }
    EXPECT_EQ(serials.size(), 2u * kUnits) << "a serial went to two boards";
    EXPECT_EQ(perStation["bench-a"], kUnits);
    EXPECT_EQ(perStation["bench-b"], kUnits);
    // Each board holds the serial its row names.
    for (const auto& unit : units) {
        // Both runs count their units from 1, so a unit number alone is ambiguous: the station
        // picks the fixture, then the number picks the flash file.
        const std::size_t bench = unit["station"] == "bench-a" ? 0 : 1;
        EXPECT_EQ(ReadBytes(flash(bench, unit["unit"].get<int>())),
                  WithSerial(unit["serial"].get<unsigned>()));
    }
}

// One case of records that cannot be used: the options that name them and a part of the error they
// must cause.
struct UnwritableRow {
    const char* name;
    Strings words; // DB and LOG stand for the scratch paths below
    const char* errorHas;
};

void PrintTo(const UnwritableRow& row, std::ostream* out) {
    *out << row.name;
}

class UnwritableRecords : public Bench, public ::testing::WithParamInterface<UnwritableRow> {};

// Checked before the first board: the programmer is never opened.
TEST_P(UnwritableRecords, ProgramNothing) {
    const UnwritableRow& row = GetParam();
    // A folder that already has the database's name cannot be opened as a file, even by a user
    // with all rights.
    std::filesystem::create_directories(Path("a-folder.db"));
    // With a board in place, only the check of the records keeps the run from programming.
    Attach(1);
    Strings words = {"write", firmware_, "--repeat"};
    // The table of cases is built before a test has its scratch folder, so it holds placeholder
    // words, which become real paths here. Other words, such as "--db", pass unchanged.
    for (const std::string& word : row.words) {
        words.push_back(word == "MISSING"  ? Path("missing").string() + "/line.db"
                        : word == "FOLDER" ? Path("a-folder.db").string()
                        : word == "DB"     ? Db()
                        : word == "LOG"    ? Path("missing").string() + "/units.csv"
                                           : word);
    }
    const auto run = RunCli(words, scratch_.folder);
    EXPECT_EQ(run.code, 3) << run.err;
    EXPECT_NE(run.err.find(row.errorHas), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(scratch_.log), "") << "the programmer was opened";
}

// The log case comes with a database that can be opened, so the refusal has to come from the log
// and not from the records.
INSTANTIATE_TEST_SUITE_P(Rows, UnwritableRecords,
                         ::testing::Values(UnwritableRow{"DatabaseInAMissingFolder",
                                                         {"--db", "MISSING", "--serial", "0x3FF00:1"},
                                                         "the records cannot be opened: "},
                                           UnwritableRow{"DatabaseIsAFolder",
                                                         {"--db", "FOLDER"},
                                                         "the records cannot be opened: "},
                                           UnwritableRow{"LogInAMissingFolder",
                                                         {"--db", "DB", "--log", "LOG"},
                                                         "the unit record cannot be written: "}),
                         [](const auto& row) { return std::string(row.param.name); });

// A small file system of its own (tmpfs; needs the right to mount, else skipped).
class SmallDisk : public Bench {
  protected:
    // GTEST_SKIP returns from this function only, not from the test that called it. A test must
    // therefore look at mounted_ after the call and return by itself, or it would go on in an
    // ordinary folder.
    void Mount(const char* options) {
        disk_ = Path("disk");
        std::filesystem::create_directories(disk_);
        if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, options) != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                         << "): the full-disk case is not run";
        }
        mounted_ = true;
    }
    // This body runs before the members of Bench are destroyed, so the mount is taken off while
    // the scratch folder it lies in is still there. MNT_DETACH lets that succeed even if a file on
    // the disk is still open.
    ~SmallDisk() override {
        if (mounted_) {
            ::umount2(disk_.c_str(), MNT_DETACH);
        }
    }
    // Takes every free block of the disk.
    void Fill() const {
        // The loop ends at the first write that stores nothing, which on a full disk is the ENOSPC
        // error. The file stays behind and holds the blocks until a test removes it.
        const int fd = ::open((disk_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    std::filesystem::path disk_;
    // Set only after a successful mount: the tests read it to stop early, and the destructor to
    // unmount only what was mounted.
    bool mounted_ = false;
};

TEST_F(SmallDisk, AFullDiskStopsTheRunWithoutAPartialLine) {
    Mount("size=64k");
    if (!mounted_) {
        return;
    }
    // The CSV's first block is nearly full of earlier lines; the disk has no block left.
    const auto log = disk_ / "units.csv";
    std::string earlier = "time,file,image_sha256,chip,serial,crc,result,duration_s,error\r\n";
    const std::string line = "2026-01-01T00:00:00.000Z,old.hex,,FT900 rev 2,1,0x0000,ok,0.100,\r\n";
    while (earlier.size() + line.size() <= 4096 - 40) {
        earlier += line;
    }
    // The file is written and closed before Fill runs, so it already owns its block when the rest
    // of the disk is taken.
    std::ofstream(log, std::ios::binary) << earlier;
    Fill();

    Attach(1);
    // Only the CSV is on the small disk. The database is in the scratch folder outside it and can
    // still take the unit's row.
    CliProcess run(
        Words({"write", firmware_, "--repeat", "--count", "3", "--db", Db(), "--log", log.string()}, kPlan),
        scratch_.folder);
    EXPECT_EQ(run.Wait(), 3) << run.Err();
    // The message names the unit and its serial, so the operator knows which line the CSV lacks.
    EXPECT_NE(run.Err().find("No space left on device; unit 1 (serial 1000) is not in it"), std::string::npos)
        << run.Err();
    // The file must equal its earlier text byte for byte, so the part of the new line that did fit
    // may not remain.
    EXPECT_EQ(ReadText(log), earlier) << "half a line was left";
    EXPECT_EQ(CountOf(ReadText(scratch_.log), "FT9_LoadBinArray"), 1u) << "the run went on to the next board";
    const auto units = Units();
    // The board was programmed and its row is complete in the database, though the run ended with
    // 3 for the missing CSV line.
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]["serial"], 1000);
    EXPECT_EQ(units[0]["result"], "ok");

    // With room again the next line follows the earlier ones whole.
    std::filesystem::remove(disk_ / "filler");
    Attach(2);
    const auto again =
        RunCli(Words({"write", firmware_, "--db", Db(), "--log", log.string()}, kPlan), scratch_.folder);
    EXPECT_EQ(again.code, 0) << again.err;
    const Strings lines = Lines(ReadText(log));
    // Nine fields show that the new line begins on a line of its own: joined to a leftover piece,
    // it would have more. Its serial is 1001, since unit 1 used 1000 although its line is missing
    // here.
    EXPECT_EQ(CsvFields(lines.back()).size(), 9u) << lines.back();
    EXPECT_EQ(CsvFields(lines.back())[4], "1001");
}

// The disk of the database fills during a write: the serial was taken, the board is
// written, but its outcome cannot be committed. It goes to the spool (on another disk), the
// CSV gets no line the database does not have, and the next run completes the row, then
// writes the line: at its end the CSV and the database agree.
TEST_F(SmallDisk, AFullDiskDuringAWriteLeavesTheCsvBehindTheDatabaseUntilTheNextRun) {
    Mount("size=256k");
    if (!mounted_) {
        return;
    }
    SetEnv("XDG_STATE_HOME", (scratch_.folder / "state").string());
    const std::string db = (disk_ / "line.db").string();
    const auto log = disk_ / "units.csv";
    const Strings records = Words({"write", firmware_, "--db", db, "--log", log.string()}, kPlan);
    SetEnv("FT9SIM_KIBPS", "128"); // two seconds a write
    Attach(1);
    CliProcess run(Words({"--json"}, records), scratch_.folder);
    ASSERT_TRUE(WaitUntil([&] { return run.Err().find("progress: 30 %") != std::string::npos; }))
        << run.Err();
    Fill();
    EXPECT_EQ(run.Wait(), 3) << run.Err();
    SetEnv("FT9SIM_KIBPS", "0");
    // The board is programmed, the run fails on its record: the object says so.
    ASSERT_FALSE(Lines(run.Out()).empty()) << run.Err();
    const auto shown = nlohmann::json::parse(Lines(run.Out()).front());
    EXPECT_EQ(shown["exit_status"], 3) << run.Out();
    EXPECT_EQ(shown["result"], "records failed") << run.Out();
    EXPECT_NE(shown.value("record_error", std::string()).find("has no complete record"), std::string::npos)
        << run.Out();
    EXPECT_EQ(ReadBytes(Flash(1)), WithSerial(1000));
    EXPECT_NE(run.Err().find("unit 1 (serial 1000): the outcome is kept in "), std::string::npos)
        << run.Err();
    EXPECT_EQ(Lines(ReadText(log)).size(), 1u) << "the CSV said more than the database: " << ReadText(log);

    std::filesystem::remove(disk_ / "filler");
    Attach(2);
    const auto again = RunCli(records, scratch_.folder);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.err.find("sent 1 unit outcome(s)"), std::string::npos) << again.err;
    const auto listed = RunCli({"--json", "units", "--db", db}, scratch_.folder);
    ASSERT_EQ(listed.code, 0) << listed.err;
    const Strings rows = Lines(listed.out);
    const Strings lines = Lines(ReadText(log));
    ASSERT_EQ(rows.size(), 2u) << listed.out;
    ASSERT_EQ(lines.size(), 3u) << ReadText(log);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto row = nlohmann::json::parse(rows[i]);
        EXPECT_EQ(row["result"], "ok") << rows[i];
        EXPECT_EQ(CsvFields(lines[i + 1])[4], std::to_string(row["serial"].get<int>())) << lines[i + 1];
        EXPECT_EQ(CsvFields(lines[i + 1])[6], "ok") << lines[i + 1];
    }
    UnsetEnv("XDG_STATE_HOME");
}

TEST_F(SmallDisk, RecordsOnAReadOnlyMountProgramNothing) {
    Mount("size=64k,mode=0755");
    if (!mounted_) {
        return;
    }
    // The disk is mounted writable first and then changed to read-only in place. From here on no
    // file can be created on it, whatever rights the user has.
    ASSERT_EQ(::mount("tmpfs", disk_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    Attach(1);
    // The first turn puts the database on the read-only disk. The second puts only the log there,
    // with a database that works, so both checks are met separately.
    for (const Strings& records : {Strings{"--db", (disk_ / "line.db").string()},
                                   Strings{"--db", Db(), "--log", (disk_ / "units.csv").string()}}) {
        const auto run =
            RunCli(Words(Words({"write", firmware_, "--repeat"}, kPlan), records), scratch_.folder);
        EXPECT_EQ(run.code, 3) << run.err;
        EXPECT_EQ(ReadText(scratch_.log), "") << "the programmer was opened";
    }
}

TEST_F(Bench, AMissingProgrammerIsSaidOnceAndTheRunWaitsForIt) {
    Attach(1, "FT9SIM_FAIL=FT9_OpenProg=2\n");
    CliProcess run({"write", firmware_, "--repeat", "--count", "1"}, scratch_.folder);
    // Four attempts to open have been logged by now, so the run has met the missing programmer
    // several times. Only then does the count of one message below prove that it is not repeated.
    ASSERT_TRUE(WaitUntil([&] { return CountOf(ReadText(scratch_.log), "FT9_OpenProg") >= 4; })) << run.Err();
    // The new board file has no fault setting and replaces the old one, so the next attempt to
    // open succeeds.
    Attach(1);
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_EQ(CountOf(run.Err(), "haldrix-cli: no programmer: FT_DEVICE_NOT_FOUND (waiting for it"), 1u)
        << run.Err();
    EXPECT_NE(run.Err().find("haldrix-cli: the programmer is back\n"), std::string::npos) << run.Err();
    EXPECT_NE(run.Out().find("unit 1: FT900 rev 2: wrote"), std::string::npos) << run.Out();
}

// With --json every outcome is one object on standard output, early failures too.
TEST_F(Bench, EveryOutcomeIsAJsonObject) {
    // This file exists and can be read but holds no firmware, which gives "refused" and 2; a file
    // that is missing gives "file error" and 3.
    std::ofstream(Path("notes.txt")) << "not firmware";
    struct Case {
        Strings words;
        int code;
        const char* command;
        const char* result;
    };
    // No board is attached during these cases. Most fail on their arguments or files, and the one
    // that succeeds is a convert, which needs no programmer.
    for (const Case& c : std::vector<Case>{
             {{"write", Path("notes.txt").string()}, 2, "write", "refused"},
             {{"write", Path("missing.hex").string()}, 3, "write", "file error"},
             {{"write", firmware_, "--bogus"}, 2, "write", "usage error"},
             {{"write", firmware_, "--repeat", "--count", "0"}, 2, "write", "usage error"},
             {{"write", firmware_, "--log", ""}, 2, "write", "usage error"},
             {{"write", firmware_, "--serial", "0x3FF00:1", "--serial-state", "next.txt"},
              2,
              "write",
              "usage error"},
             {{"write", firmware_, "--repeat", "--serial", "0x3FF00:1"}, 2, "write", "usage error"},
             {{"write", firmware_, "--db", Path("none").string() + "/line.db"}, 3, "write", "records failed"},
             {{"convert", firmware_, Path("out.bin").string()}, 0, "convert", "ok"},
             {{"convert", Path("missing.hex").string(), Path("out.bin").string()},
              3,
              "convert",
              "file error"},
             {{"flash"}, 2, nullptr, "usage error"},
         }) {
        // --json stands before the command, so it is known even when the words after it cannot be
        // understood.
        const auto run = RunCli(Words({"--json"}, c.words), scratch_.folder);
        EXPECT_EQ(run.code, c.code) << c.words[0] << " " << run.err;
        const Strings lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
        const auto object = nlohmann::json::parse(lines[0]);
        // The word "flash" is not a command of the program, so the object carries a null command
        // instead of repeating it.
        EXPECT_EQ(object["command"],
                  c.command != nullptr ? nlohmann::json(c.command) : nlohmann::json(nullptr));
        EXPECT_EQ(object["result"], c.result) << lines[0];
        EXPECT_EQ(object["exit_status"], c.code);
        // The error key is there exactly when the exit status is not 0, so a reader can go by
        // either of them.
        EXPECT_EQ(object.contains("error"), c.code != 0) << lines[0];
    }
    EXPECT_EQ(ReadText(scratch_.log), "") << "no case reached the programmer";

    // A result that cannot be written out is no success.
    Attach(1);
    // The program is started by hand here because its standard output has to be /dev/full, a Linux
    // device on which each write fails with "no space left".
    const pid_t child = fork();
    if (child == 0) {
        const int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, 1);
        ::execl(HALDRIX_CLI_PATH, HALDRIX_CLI_PATH, "--json", "write", firmware_.c_str(), "-q", nullptr);
        // Reached only if the program could not be started. _exit leaves without running the test
        // process's exit handlers a second time, and 127 cannot be mistaken for the expected 3.
        _exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit status has a meaning only if the child ended by itself and was not killed by a
    // signal, so that is checked first.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

} // namespace
} // namespace haldrix::cli

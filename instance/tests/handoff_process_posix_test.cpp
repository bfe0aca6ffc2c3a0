// The hand-off between real processes: the probe runs the real start-up sequence with a stub
// window part and logs what it receives (instance_probe.cpp).
#include "platform/command_line.h"
#include "testsupport/runtime_folder.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Drives the hand-off with real processes: the fixture spawns the probe program, which appends a
// line per event to a log, and the tests judge the run mainly by re-reading that log, with exit
// statuses and standard error beside it. A typical test starts processes, polls until the expected
// lines appear, and then compares their text. The log path and the probe's switches travel in this
// process's environment, which is passed on at spawn, so a variable must be set before Start and
// stays in force until it is unset. Started pids stay in a set until they are waited for; teardown
// kills the rest.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One parsed log line. The probe also writes a time between pid and event; it is read past and not
// kept, so order comes from the position in the file.
struct LogLine {
    pid_t pid = 0;
    std::string event;
    std::string text;
};

class HandOffProcessTest : public ::testing::Test {
  protected:
    // The variable has to be set before the first Start: a probe without it logs nothing, and a
    // wait on the log would then never end.
    void SetUp() override {
        log_ = folder_.runtime() + "/probe.log";
        ::setenv("HALDRIX_PROBE_LOG", log_.c_str(), 1);
    }
    // Kills and reaps what a test left running, for example a first instance still in its loop
    // after a failed ASSERT. The switches are cleared here as well, because a test that stops
    // early would otherwise pass them on to the next test in the same process.
    void TearDown() override {
        for (const pid_t pid : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::unsetenv("HALDRIX_PROBE_LOG");
        ::unsetenv("HALDRIX_PROBE_RELEASE");
        ::unsetenv("HALDRIX_PROBE_LIBRARY");
    }

    // Starts the probe with the given arguments; releaseFd (if not -1) becomes descriptor 3;
    // standard error goes to errorFile when one is named.
    pid_t Start(const std::vector<std::string>& arguments, int releaseFd = -1, int closeFd = -1,
                const std::string& errorFile = {}) {
        // argv will point into these strings, so all words are in place before the first pointer
        // is taken; a vector that grew afterwards could move them.
        std::vector<std::string> words{HALDRIX_PROBE_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child gets the read end as descriptor 3 and loses its copy of the write end
        // (closeFd). A probe that kept the write end would hold the pipe open itself and wait for
        // an end of file that never comes.
        if (releaseFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, releaseFd, 3);
            posix_spawn_file_actions_addclose(&actions, closeFd);
        }
        if (!errorFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        }
        pid_t pid = 0;
        // posix_spawn returns the error number itself rather than setting errno, so 0 means that
        // the process was started.
        const int result = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(result, 0);
        running_.insert(pid);
        return pid;
    }

    // Waits for the process to end; its exit status.
    int Finish(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Forgotten once reaped: the system may reuse the number, and TearDown would then kill an
        // unrelated process.
        running_.erase(pid);
        // A death by signal is mapped above 128, so SIGKILL (9) gives 137 and cannot pass for an
        // exit status of 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Waits after the signal, so the process is really gone, and the locks it held with it, before
    // the caller starts the next one.
    void Kill(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        running_.erase(pid);
    }

    // Reads the whole log anew on each call and keeps the lines that match. An empty event or a
    // pid of 0 matches everything; a log that does not exist yet gives an empty list, which lets
    // the waits begin before the first event.
    std::vector<LogLine> Lines(const std::string& event = {}, pid_t pid = 0) const {
        std::vector<LogLine> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            LogLine parsed;
            long long when = 0;
            fields >> parsed.pid >> when >> parsed.event;
            std::getline(fields, parsed.text);
            // The space that separates event and text is still in front. Just that one is removed,
            // so a text that itself starts with a space stays intact.
            if (!parsed.text.empty() && parsed.text[0] == ' ') {
                parsed.text.erase(0, 1);
            }
            if ((event.empty() || parsed.event == event) && (pid == 0 || parsed.pid == pid)) {
                lines.push_back(parsed);
            }
        }
        return lines;
    }

    // With any number of outcomes other than one, the count is returned in words, such as "0
    // outcomes". It equals no outcome name, so the caller's comparison fails and shows why.
    std::string Outcome(pid_t pid) const {
        const auto lines = Lines("outcome", pid);
        if (lines.size() != 1) {
            std::ostringstream count;
            count << lines.size() << " outcomes";
            return count.str();
        }
        return lines.front().text;
    }

    // Polls the log until condition() holds (no time limit: a hang is stopped by CTest).
    bool WaitFor(const std::function<bool()>& condition) const {
        while (!condition()) {
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // Where start number i writes its standard error.
    std::string ErrorFile(int i) const { return folder_.runtime() + "/start" + std::to_string(i) + ".err"; }

    // Whether start number i reached the running instance. A start whose message finds the
    // queue full for a moment says so and gives up; on a busy machine some may.
    bool Reached(int i) const {
        // Meaningful only after the start has ended and if Start was given ErrorFile(i): a missing
        // or unfinished file lacks the sentence too and would count as reached.
        std::ifstream in(ErrorFile(i));
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return said.find("Cannot reach the running instance") == std::string::npos;
    }

    // Starts a first instance and waits until its loop runs.
    pid_t StartFirst() {
        // The probe logs "ready" on entering its loop, when the block exists and the receiver is
        // attached, so a start made after this is a later one.
        const pid_t first = Start({"first"});
        EXPECT_TRUE(WaitFor([&] { return !Lines("ready", first).empty(); })) << "no first instance came up";
        return first;
    }

    // A later start that hands over its arguments and ends with 0.
    void HandOver(const std::vector<std::string>& arguments) { EXPECT_EQ(Finish(Start(arguments)), 0); }

    // The text that a start with these arguments hands over.
    static std::string Handed(const std::vector<std::string>& arguments) {
        return haldrix::platform::EncodeArgumentList(arguments);
    }

    haldrix::testing::ScopedRuntimeFolder folder_;
    std::string log_;
    // Started processes that nobody has waited for yet.
    std::set<pid_t> running_;
};

TEST_F(HandOffProcessTest, KillNineThenRestartMakesANewFirstInstanceEveryTime) {
    for (int round = 0; round < 4; ++round) {
        const pid_t first = StartFirst();
        // The own broadcast is awaited first; checking for "received" before it was taken from the
        // queue would prove nothing about ignoring it.
        EXPECT_TRUE(WaitFor([&] { return !Lines("own", first).empty(); })) << "own broadcast arrives";
        EXPECT_TRUE(Lines("received", first).empty()) << "and is ignored";

        const std::vector<std::string> job{"-e", "round" + std::to_string(round)};
        HandOver(job);
        // The log keeps growing over the rounds, but the pid filter limits this to the current
        // first instance, so index 0 is this round's job.
        ASSERT_TRUE(WaitFor([&] { return !Lines("received", first).empty(); })) << "round " << round;
        EXPECT_EQ(Lines("received", first).at(0).text, Handed(job));
        Kill(first); // leaves its block and socket behind
    }
}

TEST_F(HandOffProcessTest, TwentyStartsReleasedTogetherMakeExactlyOneFirstInstance) {
    int release[2];
    // Each probe blocks reading this pipe until every write end is closed. Start closes the
    // children's copies, so closing release[1] below lets all twenty go at once.
    ASSERT_EQ(::pipe(release), 0);
    ::setenv("HALDRIX_PROBE_RELEASE", "3", 1);
    std::vector<pid_t> starts;
    for (int i = 0; i < 20; ++i) {
        starts.push_back(Start({"start" + std::to_string(i)}, release[0], release[1], ErrorFile(i)));
    }
    ::unsetenv("HALDRIX_PROBE_RELEASE");
    ::close(release[0]);
    ::close(release[1]); // all of them go now

    // The first instance logs its outcome only after its loop ends, so 19 outcomes and one "ready"
    // account for all twenty starts.
    ASSERT_TRUE(WaitFor([&] { return Lines("outcome").size() == 19 && Lines("ready").size() == 1; }));
    const pid_t first = Lines("ready").at(0).pid;
    std::size_t reached = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (starts[i] != first) {
            EXPECT_EQ(Finish(starts[i]), 0);
            EXPECT_EQ(Outcome(starts[i]), "later-handed-over");
            reached += Reached(static_cast<int>(i)) ? 1u : 0u;
        }
    }
    // Without this, a run in which no message arrived would pass the next comparison as 0 == 0.
    EXPECT_GT(reached, 0u);
    EXPECT_TRUE(WaitFor([&] { return Lines("received", first).size() == reached; }))
        << Lines("received", first).size() << " of " << reached << " messages arrived";
    // Sent after the count was checked, because this text is logged as "received" too and would
    // make it one too many.
    HandOver({"probequit"});
    EXPECT_EQ(Finish(first), 0);
    EXPECT_EQ(Outcome(first), "first-ran");
}

TEST_F(HandOffProcessTest, ABurstOfFiftyIsHandledOneMessageEachWithWholeTexts) {
    const pid_t first = StartFirst();
    std::set<std::string> sent;
    std::vector<pid_t> starts;
    for (int i = 0; i < 50; ++i) {
        // The fill runs from 200 to 690 bytes with a changing letter. Starts 0 and 26 share the
        // letter 'a' but have 200 and 460 bytes, so a mixture of two texts matches no entry in the
        // set.
        const std::vector<std::string> job{
            "burst" + std::to_string(i),
            std::string(200 + 10 * static_cast<std::size_t>(i), static_cast<char>('a' + i % 26))};
        sent.insert(Handed(job));
        starts.push_back(Start(job, -1, -1, ErrorFile(i)));
    }
    std::size_t reached = 0;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(Finish(starts[static_cast<std::size_t>(i)]), 0);
        reached += Reached(i) ? 1u : 0u;
    }
    EXPECT_GT(reached, 0u);
    // A message whose text was lost is still logged as "received" with an empty text, so the count
    // must match exactly.
    EXPECT_TRUE(WaitFor([&] { return Lines("received", first).size() == reached; }))
        << Lines("received", first).size() << " of " << reached << " messages handled";
    for (const LogLine& line : Lines("received", first)) {
        if (!line.text.empty()) { // a text being replaced while read is lost, not torn
            EXPECT_TRUE(sent.count(line.text) == 1) << "torn text: " << line.text.substr(0, 80);
        }
    }
    HandOver({"probequit"});
    EXPECT_EQ(Finish(first), 0) << "still responsive";
}

// Each argument arrives as it was given, whatever bytes it holds: the running instance
// gets the same words and paths, never a re-split text.
TEST_F(HandOffProcessTest, ArgumentsArriveByteForByte) {
    const pid_t first = StartFirst();
    // Holds what a re-split or a conversion would damage: quotes and spaces, a byte that is not
    // valid UTF-8, an empty argument, one that looks like a length prefix, and a control byte. A
    // newline is left out because the log is read line by line.
    const std::vector<std::string> job{"-F",  "/tmp/a \"b\" -q/\xC3\xBC\xFF 'x'.hex", "-w", "", "12:x",
                                       "\x01"};
    HandOver(job);
    ASSERT_TRUE(WaitFor([&] { return !Lines("received", first).empty(); }));
    const std::string received = Lines("received", first).back().text;
    EXPECT_EQ(received, Handed(job));
    EXPECT_EQ(haldrix::platform::DecodeArgumentList(received), job);
    HandOver({"probequit"});
    EXPECT_EQ(Finish(first), 0);
}

TEST_F(HandOffProcessTest, LongCommandLinesArriveWholeOrNotAtAll) {
    const pid_t first = StartFirst();
    for (const std::size_t total : {std::size_t{1023}, std::size_t{1024}, std::size_t{5000}}) {
        // One argument: the marker, its length in digits, a colon and its bytes.
        std::size_t length = total - 2;
        // The digits of the length count towards the total, so the length shrinks until all fits.
        // For 1023 it starts at 1021, which would need 1 + 4 + 1 + 1021 = 1027, and stops at 1017.
        while (1 + std::to_string(length).size() + 1 + length > total) {
            --length;
        }
        const std::vector<std::string> job{std::string(length, 'w')};
        ASSERT_EQ(Handed(job).size(), total);
        const std::size_t before = Lines("received", first).size();
        HandOver(job);
        ASSERT_TRUE(WaitFor([&] { return Lines("received", first).size() == before + 1; })) << total;
        // 1023 is the longest text that arrives. From 1024 on the message still comes, but with an
        // empty text rather than a shortened one.
        EXPECT_EQ(Lines("received", first).back().text, total <= 1023 ? Handed(job) : "") << total;
    }
}

TEST_F(HandOffProcessTest, LibraryFailureEndsTheFirstInstanceWithZero) {
    ::setenv("HALDRIX_PROBE_LIBRARY", "fail", 1);
    const pid_t first = Start({});
    EXPECT_EQ(Finish(first), 0);
    // The probe's load error has its own wording, so this also shows that the user sees the fixed
    // text instead.
    const auto boxes = Lines("error-box", first);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().text, "Failed to load FT9DebugLib.dll");
    EXPECT_EQ(Outcome(first), "first-library-failed");
}

TEST_F(HandOffProcessTest, APlantedLinkInPlaceOfTheFolderIsRefusedNotFollowed) {
    fs::create_directory(folder_.runtime() + "/elsewhere");
    fs::create_directory_symlink(folder_.runtime() + "/elsewhere", folder_.folder());
    const pid_t start = Start({});
    EXPECT_EQ(Finish(start), 0);
    EXPECT_EQ(Outcome(start), "registration-refused");
    const auto boxes = Lines("error-box", start);
    ASSERT_EQ(boxes.size(), 1u) << "the reason is shown, not only written to standard error";
    EXPECT_EQ(boxes.front().text,
              "The private folder " + folder_.folder() + " cannot be used: it is a symbolic link.");
    // The link's target is a real, usable folder, so a start that followed the link would have
    // left its files there.
    EXPECT_TRUE(fs::is_empty(folder_.runtime() + "/elsewhere"));
}

} // namespace

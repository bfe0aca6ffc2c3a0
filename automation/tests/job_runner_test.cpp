// The job runner against a fake main window with its own message queue.
#include "automation/job_runner.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

// Expected records name only the fields they set; the rest keep their defaults.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace haldrix {
namespace {

// The events of the fake queue.
enum FakeEvent { kJobStep = 1, kHandOffReceived, kJobQuit };

// A main window that logs every call and queues the posted events. Hooks stand in for
// the modal error boxes and dialogs that run the event loop in the middle of a step.
class FakeWindow : public JobHost {
  public:
    std::vector<std::string> log;
    std::deque<int> queue;
    std::string received;
    std::string currentFile;
    bool autoReload = false;
    std::set<std::string> unreadable; // LoadCodeFile fails for these
    std::function<void()> onErase, onLoad, onOptions;
    JobRunner* runner = nullptr;
    bool includeBootFile = false;
    bool operationRunning = false;
    int depth = 0; // nesting of Pump, as nested event loops
    int maxDepth = 0;

    void PostNextStep() override {
        log.push_back("post step");
        queue.push_back(kJobStep);
    }
    void PostQuit() override {
        log.push_back("post quit");
        queue.push_back(kJobQuit);
    }
    void ShowOptionsDialog() override { Call("options", onOptions); }
    bool LoadCodeFile(const std::string& path) override {
        Call("load " + path, onLoad);
        currentFile = path;
        return unreadable.count(path) == 0;
    }
    void SetOpenDialogFolder(const std::string& folder) override { log.push_back("folder " + folder); }
    void ShowFileInStatusBar(const std::string& path) override { log.push_back("status " + path); }
    void RunErase() override { Call("erase", onErase); }
    void RunWrite() override { log.push_back(includeBootFile ? "write+boot" : "write"); }
    void SetIncludeBootFile(bool include) override { includeBootFile = include; }
    void ProcessPendingEvents() override {
        log.push_back("pending");
        Pump();
    }
    void BringToFront() override { log.push_back("front"); }
    void CloseAboutAndHistory() override { log.push_back("close about+history"); }
    void CloseMainWindow() override { log.push_back("close"); }
    std::string ReceivedCommandLine() const override { return received; }
    std::string CurrentFile() const override { return currentFile; }
    bool AutoReload() const override { return autoReload; }
    bool OperationRunning() const override { return operationRunning; }

    // Dispatches queued events until the queue is empty, as the event loop would.
    void Pump() {
        maxDepth = std::max(maxDepth, ++depth);
        while (!queue.empty()) {
            const int message = queue.front();
            queue.pop_front();
            if (message == kJobStep) {
                log.push_back("| step");
                runner->RunJobStep();
            } else if (message == kJobQuit) {
                log.push_back("| quit");
                runner->JobQuit();
            } else if (message == kHandOffReceived) {
                log.push_back("| handoff");
                runner->HandoffReceived();
            }
        }
        --depth;
    }

    // A later start hands text over `count` times: the window queues one event each.
    void HandOver(const std::string& text, int count = 1) {
        received = text;
        queue.insert(queue.end(), static_cast<std::size_t>(count), kHandOffReceived);
    }

  private:
    void Call(const std::string& entry, std::function<void()>& hook) {
        log.push_back(entry);
        if (hook) {
            auto once = std::move(hook); // a hook runs once
            hook = nullptr;
            once();
        }
    }
};

const std::set<std::string> kFiles = {"/fw/a.hex", "/fw/b.hex", "/fw/bad.hex", "/fw/last.hex"};

class JobRunnerTest : public testing::Test {
  protected:
    JobRunnerTest()
        : runner(window,
                 ParseInputs{"haldrix", "", false, kPosixPathRules,
                             [](const std::string& p) { return kFiles.count(p) > 0; }},
                 rec) {
        window.runner = &runner;
    }

    // Starts a job as the first activation does and runs the event loop to the end.
    std::vector<std::string> RunOwnJob(const std::string& options) {
        runner.StartOwnJob("\"/usr/bin/haldrix\" " + options);
        window.Pump();
        return window.log;
    }

    FakeWindow window;
    TCmdRec rec;
    JobRunner runner;
};

using Log = std::vector<std::string>;

TEST_F(JobRunnerTest, StepsRunInFixedOrderOnePerMessage) {
    const Log log = RunOwnJob("-q -w -e -DBG -PFT900 F\"/fw/a.hex\" -o");
    const Log expected = {
        "post step",
        "| step",
        "options",
        "post step", // Options first
        "| step",
        "post step", // device name: no effect
        "| step",
        "load /fw/a.hex",
        "folder /fw/",
        "status /fw/a.hex",
        "post step",
        "| step",
        "erase",
        "post step",
        "| step",
        "write+boot",
        "post step", // boot file only
                     // around the write
        "| step",
        "post quit", // the end
        "| quit",
        "pending",
        "close",
    };
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(window.includeBootFile);
    EXPECT_FALSE(rec.bActive);
    EXPECT_FALSE(runner.JobStepBusy());
}

TEST_F(JobRunnerTest, EndStepKeepsFlagsWithoutAStepAndClearsTheRest) {
    RunOwnJob("-r -v -b -uon -ton -w F\"/fw/a.hex\"");
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "write"), 1); // no DBG: no boot file
    TCmdRec expected{.bHEXcode = true, .bREAD = true, .bVERIFY = true, .bBLANKCHK = true, .iCODEPROT = 1};
    EXPECT_EQ(rec, expected);
}

TEST_F(JobRunnerTest, FirstStartsWithoutWork) {
    struct Case {
        const char* options;
        bool autoReload;
        Log expected;
    };
    const Case cases[] = {
        // No options, an existing recent file under AutoReload: load only, nothing written.
        {"",
         true,
         {"post step", "| step", "load /fw/last.hex", "folder /fw/", "status /fw/last.hex", "post step",
          "| step"}},
        // W with no file to fall back on: nothing written.
        {"-w", false, {"post step", "| step"}},
        // Q alone: the first step is the end.
        {"-q", false, {"post step", "| step", "post quit", "| quit", "pending", "close"}},
    };
    for (const Case& c : cases) {
        window.log.clear();
        window.currentFile = "/fw/last.hex";
        window.autoReload = c.autoReload;
        EXPECT_EQ(RunOwnJob(c.options), c.expected) << "options '" << c.options << "'";
    }
}

TEST_F(JobRunnerTest, FailedLoadDropsOnlyTheWrite) {
    window.unreadable = {"/fw/bad.hex"};
    const Log log = RunOwnJob("-e -w -dbg F\"/fw/bad.hex\" -q");
    const Log expected = {
        "post step", "| step", "load /fw/bad.hex", "folder /fw/", "status /fw/bad.hex", "post step",
        "| step",    "erase",  "post step",        "| step",      "post quit",          "| quit",
        "pending",   "close",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(JobRunnerTest, StepMessageDuringAStepDoesNothing) {
    window.onErase = [this] {
        EXPECT_TRUE(runner.JobStepBusy());
        runner.RunJobStep(); // the error box's loop takes a step message
    };
    window.onOptions = [this] { runner.RunJobStep(); };
    const Log log = RunOwnJob("-o -e");
    const Log expected = {
        "post step", "| step", "options", "post step", "| step", "erase", "post step", "| step",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(JobRunnerTest, HandoffDuringAStepWaitsForItsEndThenReplacesTheJob) {
    // The old job erases and would quit; while its erase shows an error box, a later start
    // hands over a new job. It waits until the erase step has ended and then replaces the
    // old job as a whole: the old quit is dropped, every step of the new job runs.
    window.onErase = [this] {
        window.HandOver("\"/usr/bin/haldrix\" -e -w F\"/fw/b.hex\"");
        window.ProcessPendingEvents(); // the error box's loop
    };
    const Log log = RunOwnJob("-e -q");
    const Log expected = {
        "post step",
        "| step",
        "erase",
        "pending",
        "| handoff", // only noted
        "post step", // the erase step ends
        "post step", // for the hand-off
        "| step",
        "front",
        "close about+history",
        "pending",
        "| step", // waits too
        "post step",
        "| step",
        "load /fw/b.hex",
        "folder /fw/",
        "status /fw/b.hex",
        "post step",
        "| step",
        "erase",
        "post step",
        "| step",
        "write",
        "post step",
        "| step",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(JobRunnerTest, HandoffDuringLoadRunsTheNewJobWithItsOwnFile) {
    // The old job's load ends with the old file; the new job then loads its own file
    // before its erase and its write, so the write programs the file it names.
    window.onLoad = [this] {
        window.HandOver("\"/usr/bin/haldrix\" -w -e F\"/fw/b.hex\"");
        window.ProcessPendingEvents();
    };
    const Log log = RunOwnJob("-w F\"/fw/a.hex\"");
    const std::vector<std::string> devices(std::find(log.begin(), log.end(), "front"), log.end());
    const Log expected = {
        "front",
        "close about+history",
        "pending",
        "| step",
        "post step",
        "| step",
        "load /fw/b.hex",
        "folder /fw/",
        "status /fw/b.hex",
        "post step",
        "| step",
        "erase",
        "post step",
        "| step",
        "write",
        "post step",
        "| step",
    };
    EXPECT_EQ(devices, expected);
    EXPECT_EQ(std::count(log.begin(), log.end(), "write"), 1);
}

TEST_F(JobRunnerTest, FloodOfHandoffsNeverNests) {
    // 30,000 hand-offs, while idle and while a step shows an error box: each flood is taken
    // once, with the latest text, and the event loop nests no deeper than a step's box.
    window.HandOver("\"/usr/bin/haldrix\" -e", 30000);
    window.Pump();
    EXPECT_LE(window.maxDepth, 2);
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "front"), 1);
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "erase"), 1);

    window.log.clear();
    window.maxDepth = 0;
    window.onErase = [this] {
        window.HandOver("\"/usr/bin/haldrix\" -e", 29999);
        window.HandOver("\"/usr/bin/haldrix\" F\"/fw/last.hex\"");
        window.ProcessPendingEvents();
    };
    RunOwnJob("-e -w");
    EXPECT_LE(window.maxDepth, 2);
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "front"), 1);
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "erase"), 1);
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "write"), 0); // replaced
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "load /fw/last.hex"), 1);
    EXPECT_FALSE(runner.HandoffPending());
    EXPECT_FALSE(rec.bActive);
}

TEST_F(JobRunnerTest, NothingStartsWhileAnOperationRuns) {
    // A button's operation runs: shortcuts are ignored, step messages and hand-offs wait,
    // and the end of the operation lets the waiting hand-off run.
    window.operationRunning = true;
    EXPECT_TRUE(runner.ShortcutPressed('E', kAltKey));
    EXPECT_FALSE(rec.bActive);
    window.HandOver("\"/usr/bin/haldrix\" -e");
    window.queue.push_back(kJobStep);
    window.Pump();
    EXPECT_EQ(window.log, (Log{"| handoff", "| step"}));
    EXPECT_TRUE(runner.HandoffPending());

    window.operationRunning = false;
    window.log.clear();
    runner.OperationEnded();
    window.Pump();
    const Log expected = {"post step", "| step", "front", "close about+history", "pending",
                          "post step", "| step", "erase", "post step",           "| step"};
    EXPECT_EQ(window.log, expected);
}

TEST_F(JobRunnerTest, HandoffBringsToFrontThenRunsWithReload) {
    window.currentFile = "/fw/last.hex";
    window.autoReload = true;
    window.received = "\"/usr/bin/haldrix\" -e -q";
    runner.HandoffReceived();
    window.Pump();
    const Log expected = {
        "front",       "close about+history", "pending",   "post step", "| step", "load /fw/last.hex",
        "folder /fw/", "status /fw/last.hex", "post step", "| step",    "erase",  "post step",
        "| step",      "post quit",           "| quit",    "pending",   "close",
    };
    EXPECT_EQ(window.log, expected);
}

TEST_F(JobRunnerTest, EmptyHandoffLeavesThePendingJob) {
    runner.StartOwnJob("\"/usr/bin/haldrix\" -e");
    window.received.clear();
    runner.HandoffReceived();
    window.Pump();
    const Log expected = {"post step", "| step", "erase", "post step", "| step"};
    EXPECT_EQ(window.log, expected);
}

TEST_F(JobRunnerTest, QuitIsPostedOnceWhateverTheExtraSteps) {
    runner.StartOwnJob("\"/usr/bin/haldrix\" -q");
    window.queue.push_back(kJobStep);
    window.queue.push_back(kJobStep);
    window.Pump();
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "post quit"), 1);
    EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "close"), 1);
}

TEST(ShortcutJobFor, AltAloneWithELetterWVR) {
    struct Case {
        int key;
        unsigned modifiers;
        std::optional<ShortcutJob> job;
    };
    const Case cases[] = {
        {'E', kAltKey, ShortcutJob::Erase},
        {'W', kAltKey, ShortcutJob::Write},
        {'V', kAltKey, ShortcutJob::Verify},
        {'R', kAltKey, ShortcutJob::Read},
        {'W', kAltKey | kShiftKey, std::nullopt},
        {'E', kAltKey | kCtrlKey, std::nullopt},
        {'R', kCtrlKey | kShiftKey, std::nullopt},
        {'E', kAltKey | kMouseButton, std::nullopt},
        {'E', kAltKey | kMetaKey, std::nullopt},
        {'E', 0, std::nullopt},
        {'Q', kAltKey, std::nullopt},
        {'e', kAltKey, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortcutJobFor(c.key, c.modifiers), c.job)
            << static_cast<char>(c.key) << " " << c.modifiers;
    }
}

TEST_F(JobRunnerTest, AltShortcutsRunThroughTheJobPath) {
    // Alt+W writes the buffer as it is, with no load.
    EXPECT_TRUE(runner.ShortcutPressed('W', kAltKey));
    window.Pump();
    EXPECT_EQ(window.log, (Log{"post step", "| step", "write", "post step", "| step"}));

    // Alt+V has no step: the end clears bActive only, and no device work is done.
    window.log.clear();
    EXPECT_TRUE(runner.ShortcutPressed('V', kAltKey));
    window.Pump();
    EXPECT_EQ(window.log, (Log{"post step", "| step"}));
    EXPECT_TRUE(rec.bVERIFY);
    EXPECT_FALSE(rec.bActive);

    // Alt+E while a job is pending adds its step to that job.
    window.log.clear();
    runner.StartOwnJob("\"/usr/bin/haldrix\" -q");
    EXPECT_TRUE(runner.ShortcutPressed('E', kAltKey));
    EXPECT_FALSE(runner.ShortcutPressed('E', kAltKey | kShiftKey));
    window.Pump();
    EXPECT_EQ(window.log, (Log{"post step", "post step", "| step", "erase", "post step", "| step",
                               "post quit", "| step", "| quit", "pending", "close"}));
}

} // namespace
} // namespace haldrix

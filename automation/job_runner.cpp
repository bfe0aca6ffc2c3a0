// The command-job runner: one step of the pending job per job-step event, and the
// handlers that start jobs (hand-off, first activation, Alt shortcuts).
#include "automation/job_runner.h"

#include <utility>

namespace haldrix {

std::optional<ShortcutJob> ShortcutJobFor(int key, unsigned modifiers) {
    if (modifiers != kAltKey) {
        return std::nullopt;
    }
    switch (key) {
    case 'E':
        return ShortcutJob::Erase;
    case 'W':
        return ShortcutJob::Write;
    case 'V':
        return ShortcutJob::Verify;
    case 'R':
        return ShortcutJob::Read;
    default:
        return std::nullopt;
    }
}

void ApplyShortcutJob(ShortcutJob job, TCmdRec& rec) {
    rec.bActive = true;
    switch (job) {
    case ShortcutJob::Erase:
        rec.bERASE = true;
        break;
    case ShortcutJob::Write:
        rec.bWRITE = true;
        break;
    case ShortcutJob::Verify:
        rec.bVERIFY = true;
        break;
    case ShortcutJob::Read:
        rec.bREAD = true;
        break;
    }
}

JobRunner::JobRunner(JobHost& host, ParseInputs parseBase, TCmdRec& rec)
    : host_(host), parseBase_(std::move(parseBase)), rec_(rec) {}

namespace {
struct FlagScope {
    bool& flag;
    explicit FlagScope(bool& f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
};
} // namespace

void JobRunner::RunJobStep() {
    if (Occupied()) {
        return;
    }
    if (handoffPending_ && TakeHandoff()) {
        return;
    }
    if (!rec_.bActive) {
        return;
    }
    {
        const FlagScope scope(busy_);
        RunStep();
    }
    if (handoffPending_) {
        host_.PostNextStep(); // the hand-off that came meanwhile
    }
}

void JobRunner::RunStep() {
    if (rec_.bOPTIONS) {
        host_.ShowOptionsDialog();
        rec_.bOPTIONS = false;
        host_.PostNextStep();
        return;
    }
    rec_.bTimeBench = false;
    if (!rec_.sMCU.empty()) {
        rec_.sMCU.clear();
        host_.PostNextStep();
        return;
    }
    if (!rec_.sHEX.empty()) {
        LoadStep();
        host_.PostNextStep();
        return;
    }
    if (rec_.bERASE) {
        host_.RunErase();
        rec_.bERASE = false;
        host_.PostNextStep();
        return;
    }
    if (rec_.bWRITE) {
        if (rec_.bDEBUG) {
            host_.SetIncludeBootFile(true);
        }
        host_.RunWrite();
        rec_.bWRITE = false;
        rec_.bDEBUG = false;
        host_.SetIncludeBootFile(false);
        host_.PostNextStep();
        return;
    }
    // The end of the job. R, V, B and code protection have no step and stay as they are.
    if (rec_.bQUIT) {
        rec_.bQUIT = false;
        host_.PostQuit();
    }
    rec_.bActive = false;
}

void JobRunner::LoadStep() {
    // The record may be replaced while the load shows an error box; keep our own copy.
    const std::string path = rec_.sHEX;
    const std::uint64_t parsesBefore = parses_;
    const bool loaded = host_.LoadCodeFile(path);
    host_.SetOpenDialogFolder(FolderPart(path, parseBase_.rules));
    host_.ShowFileInStatusBar(path);

    // A job never writes a buffer other than the one its load asked for: a failed read
    // drops the write; so does a new job whose own load this step is about to discard.
    const bool replaced = parses_ != parsesBefore;
    if (!loaded || (replaced && !rec_.sHEX.empty())) {
        rec_.bWRITE = false;
        rec_.bDEBUG = false;
    }
    rec_.sHEX.clear();
    rec_.bHEXcode = true;
}

void JobRunner::HandoffReceived() {
    if (Occupied()) {
        handoffPending_ = true;
        return;
    }
    TakeHandoff();
}

bool JobRunner::TakeHandoff() {
    handoffPending_ = false;
    if (host_.ReceivedCommandLine().empty()) {
        return false;
    }
    const FlagScope scope(inHandoff_);
    host_.BringToFront();
    host_.CloseAboutAndHistory();
    host_.ProcessPendingEvents();
    // Hand-offs and step events taken meanwhile waited; this takes the latest text.
    handoffPending_ = false;
    const std::string text = host_.ReceivedCommandLine();
    if (!text.empty()) {
        Parse(text);
    }
    host_.PostNextStep();
    return true;
}

void JobRunner::OperationEnded() {
    if (!busy_ && !inHandoff_ && (handoffPending_ || rec_.bActive)) {
        host_.PostNextStep();
    }
}

void JobRunner::JobQuit() {
    host_.ProcessPendingEvents();
    host_.CloseMainWindow();
}

void JobRunner::StartOwnJob(std::string_view commandLine) {
    Parse(commandLine);
    host_.PostNextStep();
}

bool JobRunner::ShortcutPressed(int key, unsigned modifiers) {
    const auto job = ShortcutJobFor(key, modifiers);
    if (!job) {
        return false;
    }
    if (busy_ || host_.OperationRunning()) {
        return true; // never a job that would start after the running one
    }
    ApplyShortcutJob(*job, rec_);
    host_.PostNextStep();
    return true;
}

void JobRunner::Parse(std::string_view text) {
    ParseInputs inputs = parseBase_;
    inputs.currentFile = host_.CurrentFile();
    inputs.autoReload = host_.AutoReload();
    ParseCommandLine(text, inputs, rec_);
    ++parses_;
}

} // namespace haldrix

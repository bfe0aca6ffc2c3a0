// Carries out the pending command job, one step per job-step event.
//
// Steps run in a fixed order, whatever the order of the words: Options dialog, device
// name, load, erase, write, end. Every step but the end posts the next job-step event, so
// the event loop runs (and the window repaints) between steps. A step counts as done
// whether its operation succeeded or not; a failing operation shows its own error box.
// One exception: when the load step cannot read its file, the job drops its write step,
// so that the buffer loaded before is not programmed in place of the file asked for.
//
// JobStepBusy guards against re-entry: modal dialogs and error boxes run the event loop
// in the middle of a step, and a job-step event taken from the queue meanwhile does nothing.
// While an operation runs (a step's, or one the user started with a button), steps wait:
// the window posts a job-step event again when the operation ends.
//
// Hand-offs never nest. One that arrives while a step or an operation runs, or while
// another hand-off is being taken, is only noted; any number of them make one pending
// hand-off, taken (with the latest text) by the next job-step event once the step has ended,
// before any further step of the old job. It then replaces the job as a whole.
//
// The runner is the main window's job side. The window implements JobHost and forwards
// its own posted events and key presses to the runner:
//   job step             -> RunJobStep()
//   hand-off received    -> HandoffReceived()
//   job quit             -> JobQuit()
//   first activation     -> StartOwnJob(own command line)   (FormActivate, or its deferred event)
//   key press            -> ShortcutPressed(key, modifiers)
// The own command line is OwnCommandLine() (command_line_paths.h), the same form that a
// later start hands over, its file paths already absolute.
#pragma once

#include "automation/cmd_rec.h"
#include "automation/command_line_parser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace haldrix {

// What the runner needs from the main window. All calls come on the UI thread. The
// operations report their own failures and must not throw.
class JobHost {
  public:
    virtual ~JobHost() = default;

    // Queue the next job-step event, or the job-quit event that ends the program, on the
    // main window's queue; neither may be handled inside the call.
    virtual void PostNextStep() = 0;
    virtual void PostQuit() = 0;

    // The Options button: shows the Options dialog modally and applies it.
    virtual void ShowOptionsDialog() = 0;

    // LoadCodeFile: loads path into the code buffer, makes it the CurrentFile and the
    // first recent file. Returns whether the file was read into the buffer; a failure has
    // already been shown to the user.
    virtual bool LoadCodeFile(const std::string& path) = 0;

    // Makes folder the open-file dialog's initial folder.
    virtual void SetOpenDialogFolder(const std::string& folder) = 0;

    // Shows path in the status bar's file panel, shortened as that panel shortens paths.
    virtual void ShowFileInStatusBar(const std::string& path) = 0;

    // The Erase and Write buttons' operations, complete with their error boxes.
    virtual void RunErase() = 0;
    virtual void RunWrite() = 0;

    // Sets or clears IncludeBootFile, read by the Write operation.
    virtual void SetIncludeBootFile(bool include) = 0;

    // Lets the pending events of the event loop run (handlers may re-enter the runner).
    virtual void ProcessPendingEvents() = 0;

    // Brings the main window to the front (ForceForeground); the result is not used.
    virtual void BringToFront() = 0;

    // Closes the About and the History windows where they are visible.
    virtual void CloseAboutAndHistory() = 0;

    // Closes the main window by its ordinary path (settings saved, the loop ends).
    virtual void CloseMainWindow() = 0;

    // True while a programming operation runs (its events are handled meanwhile).
    virtual bool OperationRunning() const { return false; }

    // The text of the latest hand-off; empty when none could be read.
    virtual std::string ReceivedCommandLine() const = 0;

    // The main window's CurrentFile and AutoReload, as they stand now.
    virtual std::string CurrentFile() const = 0;
    virtual bool AutoReload() const = 0;
};

// Key modifiers as the shortcuts compare them (a set of these bits).
enum KeyModifier : unsigned {
    kShiftKey = 1u << 0,
    kCtrlKey = 1u << 1,
    kAltKey = 1u << 2,
    kMetaKey = 1u << 3,
    kMouseButton = 1u << 4, // any mouse button held
};

// The job an Alt shortcut starts.
enum class ShortcutJob { Erase, Write, Verify, Read };

// Alt+E, Alt+W, Alt+V, Alt+R with Alt as the only modifier. key is the letter's upper
// case character code ('E'), which is also its Qt key code and its Windows virtual key.
std::optional<ShortcutJob> ShortcutJobFor(int key, unsigned modifiers);

// Sets bActive and the flag of the shortcut's job; the rest of rec stays as it is.
void ApplyShortcutJob(ShortcutJob job, TCmdRec& rec);

class JobRunner {
  public:
    // parseBase gives the program name, path rules and file test; its currentFile and
    // autoReload are taken from the host at each parse. The runner works on rec.
    JobRunner(JobHost& host, ParseInputs parseBase, TCmdRec& rec);
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // A job-step event: carries out the first pending step, at most one.
    void RunJobStep();

    // A hand-off event: with a non-empty ReceivedCommandLine, brings the window to the
    // front, closes About and History, lets pending events run, parses the text (the new
    // job replaces the pending one) and posts a job-step event. While a step or an operation
    // runs, or another hand-off is being taken, it only notes the hand-off (see above).
    void HandoffReceived();

    // The window's programming operation has ended: a step or a hand-off that waited for
    // it gets its job-step event.
    void OperationEnded();

    // The job-quit event: lets pending events run, then closes the main window.
    void JobQuit();

    // The main window's first activation: parses the program's own command line and
    // posts a job-step event.
    void StartOwnJob(std::string_view commandLine);

    // A key press of the main window. Starts the shortcut's job (sets its flag, posts a
    // job-step event) and returns true when the keys are an Alt shortcut. The caller does
    // not consume the key. While a step or an operation runs the shortcut does nothing.
    bool ShortcutPressed(int key, unsigned modifiers);

    bool JobStepBusy() const { return busy_; }
    bool HandoffPending() const { return handoffPending_; }
    const TCmdRec& Job() const { return rec_; }

  private:
    // A step or a hand-off is under way, or the window runs an operation: nothing new starts.
    bool Occupied() const { return busy_ || inHandoff_ || host_.OperationRunning(); }
    void RunStep();
    bool TakeHandoff(); // false: the text is empty, nothing was done
    void Parse(std::string_view text);
    void LoadStep();

    JobHost& host_;
    ParseInputs parseBase_;
    TCmdRec& rec_;
    bool busy_ = false;
    bool inHandoff_ = false;      // TakeHandoff runs (its pending events included)
    bool handoffPending_ = false; // a hand-off arrived while it could not be taken
    std::uint64_t parses_ = 0;    // counts parses, so a step sees that its job was replaced
};

} // namespace haldrix

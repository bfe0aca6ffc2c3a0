// The programming operations off the user-interface thread.
//
// An operation's library calls (and its fixed waits) run on a worker thread while the
// user-interface thread keeps handling events: the window repaints when uncovered, the
// progress bar moves and the desktop's "is it responding" ping is answered. The caller of
// RunOnWorker waits in a local event loop until the operation has ended, so an operation
// still runs to its end inside the event or job step that started it.
//
// UiThreadView is the view the operations talk to. Each event it is told on the worker is
// passed on to the window's view on the user-interface thread, and the worker waits for it
// (an error box thus holds the operation until OK), so the events keep their order.
// PauseOperation stays on the worker: the fixed waits pause the operation, not the window.
// Progress is the other exception: the worker does not wait for the bar; positions travel
// through the event queue, thinned to about 1/256 of the range, and the last one always
// arrives.
#pragma once

#include "device/programming_operations.h"

#include <QEvent>
#include <QObject>
#include <functional>
#include <mutex>

namespace haldrix::ui {

class UiThreadView : public QObject, public ProgrammingView {
  public:
    // target is the window's own view; it lives on the thread that creates this object.
    explicit UiThreadView(ProgrammingView& target, QObject* parent = nullptr);

    void OperationStarted() override;
    void OperationEnded(const OperationResult& result) override;
    void ProgressRange(std::int32_t maximum) override;
    void ProgressPosition(std::int32_t position) override;
    void ChipIdentified(std::string_view chipText) override;
    void NoDeviceConnected() override;
    ResetMode ChosenResetMode() const override;
    void SoftwareResetChosen(SoftwareResetReason reason) override;
    void PauseOperation(std::chrono::milliseconds duration) override; // on the worker, not carried over
    void ShowError(std::string_view text) override;

  private:
    // Runs call on this object's thread and returns when it has run.
    void OnUiThread(const std::function<void()>& call) const;
    void ApplyProgressPosition(std::int32_t posted);

    ProgrammingView& target_;
    std::mutex gaugeMutex_;
    std::int32_t gaugeMax_ = 0;
    std::int32_t gaugeLatest_ = 0;
    std::int32_t gaugeLastPosted_ = 0;
    int gaugePending_ = 0;
};

// The events by which a user gives input (clicks, keys, shortcuts, context menus, drops):
// the ones the main window drops while an operation runs.
bool IsUserInput(QEvent::Type type);

// Runs body on a new worker thread. Meanwhile the calling thread handles its events (it is
// the user-interface thread); the call returns once body has ended. An exception of body is
// thrown again here.
void RunOnWorker(const std::function<void()>& body);

} // namespace haldrix::ui

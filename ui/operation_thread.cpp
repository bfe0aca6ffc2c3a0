// The worker thread of the programming operations and the view that brings their calls back
// to the user-interface thread.
#include "ui/operation_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace haldrix::ui {

// Lets an operation run on a worker thread while its view calls reach the window's view on the
// thread that owns this object. RunOnWorker starts the worker and keeps handling events on the
// calling thread, and those events include the calls that UiThreadView sends over. Most calls
// block the worker until the window's view has returned. Progress positions are queued without
// waiting, with the gauge fields, guarded by gaugeMutex_, deciding which are posted. Blocking
// calls therefore need the owning thread to keep processing events, or the worker would wait
// forever.
UiThreadView::UiThreadView(ProgrammingView& target, QObject* parent) : QObject(parent), target_(target) {}

void UiThreadView::OnUiThread(const std::function<void()>& call) const {
    // A blocking queued call to one's own thread would deadlock, so it is made directly.
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(const_cast<UiThreadView*>(this), call, Qt::BlockingQueuedConnection);
}

void UiThreadView::OperationStarted() {
    OnUiThread([this] { target_.OperationStarted(); });
}

void UiThreadView::OperationEnded(const OperationResult& result) {
    // Capturing by reference is sound because the worker stays blocked until the call has run.
    // Positions queued earlier go to the same receiver and so arrive before this call.
    OnUiThread([this, &result] { target_.OperationEnded(result); });
}

void UiThreadView::ChipIdentified(std::string_view chipText) {
    OnUiThread([this, chipText] { target_.ChipIdentified(chipText); });
}

void UiThreadView::NoDeviceConnected() {
    OnUiThread([this] { target_.NoDeviceConnected(); });
}

void UiThreadView::ProgressRange(std::int32_t maximum) {
    {
        // The lock ends before the blocking call. Held longer, it would deadlock with a queued
        // ApplyProgressPosition that needs the same mutex on the other thread.
        const std::lock_guard lock(gaugeMutex_);
        gaugeMax_ = maximum;
    }
    OnUiThread([this, maximum] { target_.ProgressRange(maximum); });
}

// A position is posted when none is on its way or when it moved far enough from the last
// one posted; the last event on its way shows the latest position, so the end is never lost.
void UiThreadView::ProgressPosition(std::int32_t position) {
    if (QThread::currentThread() == thread()) {
        target_.ProgressPosition(position);
        return;
    }
    {
        const std::lock_guard lock(gaugeMutex_);
        gaugeLatest_ = position;
        // A maximum of 262144 gives steps of 1024; below 512 the step is 1.
        const std::int32_t step = std::max(1, gaugeMax_ / 256);
        // Skipping is allowed only while an event is pending, since that event will pick up
        // gaugeLatest_.
        if (gaugePending_ > 0 && std::abs(position - gaugeLastPosted_) < step) {
            return;
        }
        gaugeLastPosted_ = position;
        ++gaugePending_;
    }
    QMetaObject::invokeMethod(
        this, [this, position] { ApplyProgressPosition(position); }, Qt::QueuedConnection);
}

void UiThreadView::ApplyProgressPosition(std::int32_t posted) {
    std::int32_t shown = posted;
    {
        const std::lock_guard lock(gaugeMutex_);
        // Counting down and reading the latest position under one lock leaves no gap: a new
        // position either finds this event pending and is shown by it, or finds none and posts its
        // own. If 1024 was posted and 1500 then skipped, this shows 1500.
        if (--gaugePending_ == 0) {
            shown = gaugeLatest_;
        }
    }
    target_.ProgressPosition(shown);
}

ResetMode UiThreadView::ChosenResetMode() const {
    ResetMode mode = ResetMode::None;
    OnUiThread([this, &mode] { mode = target_.ChosenResetMode(); });
    return mode;
}

void UiThreadView::SoftwareResetChosen(SoftwareResetReason reason) {
    OnUiThread([this, reason] { target_.SoftwareResetChosen(reason); });
}

void UiThreadView::PauseOperation(std::chrono::milliseconds duration) {
    // Runs on the calling thread, so the target's implementation must not touch widgets.
    target_.PauseOperation(duration);
}

void UiThreadView::ShowError(std::string_view text) {
    OnUiThread([this, text] { target_.ShowError(text); });
}

bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

void RunOnWorker(const std::function<void()>& body) {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    // Fetched here because inside the lambda currentThread() would be the worker.
    QAbstractEventDispatcher* const dispatcher = QThread::currentThread()->eventDispatcher();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            body();
        } catch (...) {
            // An exception that left the thread function would end the program, so it is carried
            // over.
            failure = std::current_exception();
        }
        done.store(true);
        if (dispatcher != nullptr) {
            // Without this wake-up the loop below could sleep on after done is set, until some
            // unrelated event came. The flag must be set first.
            dispatcher->wakeUp();
        }
    }));
    worker->start();
    // Not QEventLoop::exec: a quit of the application must not end this wait while the
    // worker may still be waiting for a call to run here.
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // The thread must have finished before failure goes out of scope and the QThread is destroyed,
    // also when the exception is rethrown.
    worker->wait();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace haldrix::ui

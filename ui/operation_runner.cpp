// The main window's operations: the run on the worker, the operations' view on the widgets,
// the running status, the end-of-program box and the result line.
#include "ui/operation_runner.h"

#include "ui/device_label.h"
#include "ui/modal_boxes.h"
#include "ui/operation_thread.h"
#include "ui/window_placement.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

namespace haldrix::ui {
namespace {

// Takes the length from the view, so the text needs no terminating zero. The bytes are read in the
// system's local encoding.
QString FromBytes(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

OperationRunner::OperationRunner(Programmer& programmer, const CodeImage& image,
                                 const OperationWidgets& widgets, OperationWindow& window, ModalBoxes& boxes,
                                 bool simulated)
    : widgets_(widgets), window_(window), boxes_(boxes), simulated_(simulated) {
    // The operations keep working with the view by reference. Moving the pointer into the member
    // afterwards does not move the view itself, so that reference stays good.
    auto threadView = std::make_unique<UiThreadView>(*this);
    operations_ = std::make_unique<ProgrammingOperations>(programmer, *threadView, image);
    threadView_ = std::move(threadView);
    runningTimer_ = new QTimer(this);
    // One tick a second keeps the running time and the quiet time moving even when the library
    // reports nothing.
    runningTimer_->setInterval(1000);
    connect(runningTimer_, &QTimer::timeout, this, [this] { UpdateRunningStatus(); });
    // _Exit runs no destructors and no exit handlers, so the process does not wait for a worker
    // that is stuck in a library call. Whatever must be saved has to be saved before.
    ender_ = [] { std::_Exit(0); };
}

// Defined here because this file knows the complete types of the owned view and operations, which
// deleting them needs.
OperationRunner::~OperationRunner() = default;

// Runs `body` on the worker and returns true when a close was asked for meanwhile; the caller then
// has to close the window. Without a kind, no result line is shown. A call while another run is
// active, or after the user ended the program, does nothing and returns false.
bool OperationRunner::Run(std::optional<OperationKind> kind, std::string written,
                          const std::function<OperationResult()>& body) {
    if (running_ || stopped_) {
        return false;
    }
    running_ = true;
    // A task without a kind shows the texts of Detect while it runs.
    runningKind_ = kind.value_or(OperationKind::Detect);
    runningWritten_ = std::move(written);
    firstError_.clear();
    progressTotal_ = 0;
    progressDone_ = 0;
    // -1 means that no write has begun; RunningNow gives no progress until ProgressRange sets a
    // start.
    writeStartMs_ = -1;
    // The other times are milliseconds on this clock, so it restarts together with the resets of
    // boxOpenMs_ and lastSign_.
    clock_.start();
    boxOpenMs_ = 0;
    lastSign_.store(0);
    UpdateRunningStatus();
    runningTimer_->start();
    OperationResult result;
    try {
        RunOnWorker([&body, &result] { result = body(); });
    } catch (...) {
        // Cleared before the exception goes on to the caller, or every later Run would be refused.
        running_ = false;
        runningTimer_->stop();
        throw;
    }
    // Time spent in error boxes is not counted: 5 seconds on the clock with a box open for 2 gives
    // "3.0 s".
    const double seconds = static_cast<double>(clock_.elapsed() - boxOpenMs_) / 1000.0;
    runningTimer_->stop();
    // Cleared before the end box closes, so its button handler can no longer end the program.
    running_ = false;
    // Undoes the swap that UpdateRunningStatus made when progress came.
    widgets_.rate->hide();
    widgets_.progressCaption->show();
    if (endBox_ != nullptr) {
        endBox_->close(); // the question is answered by the end itself
    }
    if (kind) { // a task's caller shows its own result
        OperationReport report;
        report.kind = *kind;
        report.result = result;
        report.written = runningWritten_;
        if (kind == OperationKind::Write && result.outcome == OperationOutcome::Success) {
            report.crc = result.imageCrc;
        }
        // Read after the run, because SoftwareResetChosen may have changed the selection during
        // it; the line then names the mode now selected.
        report.resetMode = ChosenResetMode();
        report.firstError = firstError_;
        report.seconds = seconds;
        report.simulated = simulated_;
        window_.ShowStatus(FromBytes(ResultText(report)));
    }
    // The request is used up here, so it does not carry over to the next run.
    const bool closeNow = closePending_;
    closePending_ = false;
    return closeNow;
}

// The first request is only remembered and shown in the status line; a further one brings up the
// question.
void OperationRunner::CloseRequested() {
    if (!closePending_) {
        closePending_ = true;
        UpdateRunningStatus();
    } else {
        AskToEndProgram();
    }
}

QMessageBox* OperationRunner::EndProgramBox() const {
    return endBox_.data();
}

// Restarts the quiet time that RunningNow measures. Outside a run there is nothing to measure, and
// the call has no effect.
void OperationRunner::NoteLibrarySign() const {
    if (running_) {
        lastSign_.store(clock_.elapsed());
    }
}

// Takes one reading of the clock for all its times, so the speed, the running time and the quiet
// time in one text belong to the same moment.
RunningState OperationRunner::RunningNow() const {
    RunningState state;
    state.kind = runningKind_;
    state.written = runningWritten_;
    const qint64 now = clock_.isValid() ? clock_.elapsed() : 0;
    if (progressTotal_ > 0 && writeStartMs_ >= 0) {
        state.progress =
            ProgressText(progressDone_, progressTotal_, static_cast<double>(now - writeStartMs_) / 1000.0);
    }
    state.seconds = static_cast<double>(now - boxOpenMs_) / 1000.0;
    state.quietSeconds = static_cast<double>(now - lastSign_.load()) / 1000.0;
    state.closePending = closePending_;
    return state;
}

void OperationRunner::UpdateRunningStatus() {
    // A late call must not write over the result line.
    if (!running_) {
        return;
    }
    const RunningState state = RunningNow();
    window_.ShowStatus(FromBytes(RunningText(state)));
    if (!state.progress.empty()) {
        widgets_.progressCaption->hide();
        widgets_.rate->setText(FromBytes(state.progress));
        widgets_.rate->show();
    }
    // An open question is kept up to date with the same state as the status line.
    if (endBox_ != nullptr) {
        endBox_->setText(FromBytes(EndProgramQuestion(state)));
    }
}

// Not modal for the operation: the box stays open while the call runs, and the end of the
// operation closes it (the remembered close then closes the window).
void OperationRunner::AskToEndProgram() {
    // At most one question is open; asking again brings it to the front.
    if (endBox_ != nullptr) {
        endBox_->raise();
        endBox_->activateWindow();
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Warning, boxes_.Title(), FromBytes(EndProgramQuestion(RunningNow())),
                        QMessageBox::NoButton, widgets_.window);
    box->setObjectName(QStringLiteral("EndProgramBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QAbstractButton* end = box->addButton(QStringLiteral("&") + QString::fromLatin1(kEndProgramButton),
                                          QMessageBox::DestructiveRole);
    QPushButton* wait = box->addButton(QStringLiteral("&") + QString::fromLatin1(kKeepWaitingButton),
                                       QMessageBox::RejectRole);
    // Enter, Escape and the close box all mean waiting, so ending the program takes a deliberate
    // choice.
    box->setDefaultButton(wait);
    box->setEscapeButton(wait);
    box->setWindowModality(Qt::ApplicationModal);
    OpenAboveProgram(*box, widgets_.window);
    connect(box, &QMessageBox::buttonClicked, this, [this, end](QAbstractButton* clicked) {
        // The operation may have ended before the click is handled; then there is nothing left to
        // stop.
        if (clicked == end && running_) {
            // The settings are saved as on every close; then the process ends where the call stands.
            window_.PrepareToEnd();
            // Set before ender_ is called, so that Run refuses new operations should ender_
            // return.
            stopped_ = true;
            window_.ShowStatus(QStringLiteral("Ended by the user while the operation ran"));
            ender_();
        }
    });
    endBox_ = box;
    // show returns at once, unlike exec, so the running operation's events go on being handled by
    // the loop that is already active.
    box->show();
}

// ---- the operations' view

void OperationRunner::OperationStarted() {
    window_.ShowBusy(true);
}

void OperationRunner::OperationEnded(const OperationResult& /*result*/) {
    window_.ShowBusy(false); // the result line follows when Run returns
}

void OperationRunner::SetDeviceLabel(std::string_view text) {
    NoteLibrarySign();
    widgets_.deviceLabel->setText(FromBytes(text));
    widgets_.deviceLabel->SetTextColour(
        qRgb(kDeviceLabelColour.r, kDeviceLabelColour.g, kDeviceLabelColour.b));
    // Paints at once instead of waiting for the next paint event.
    widgets_.deviceLabel->repaint();
}

void OperationRunner::ChipIdentified(std::string_view chipText) {
    SetDeviceLabel(chipText);
}

void OperationRunner::NoDeviceConnected() {
    SetDeviceLabel(kNoDeviceConnected);
}

// A write begins: its progress is measured from here.
void OperationRunner::ProgressRange(std::int32_t maximum) {
    NoteLibrarySign();
    if (running_) {
        progressTotal_ = maximum;
        progressDone_ = 0;
        writeStartMs_ = clock_.elapsed();
    }
    widgets_.gauge->setMaximum(maximum);
    // Read after setMaximum, because Qt resets the bar when its value lies outside the new range.
    gaugePainted_ = widgets_.gauge->value();
}

// Positions of a running write come through the event queue; the bar paints at once, at
// least every 1/128 of the range, and at both ends. Assistive technology hears each value.
void OperationRunner::ProgressPosition(std::int32_t position) {
    NoteLibrarySign();
    // Progress only moves forward; a repeated or smaller position leaves the status text as it is.
    if (running_ && progressTotal_ > 0 && position > progressDone_) {
        progressDone_ = position;
        UpdateRunningStatus();
    }
    QProgressBar* gauge = widgets_.gauge;
    gauge->setValue(position);
    // With a maximum of 262144 the step is 2048. Ranges below 128 would give 0, so the step is at
    // least 1.
    const std::int32_t step = std::max(1, gauge->maximum() / 128);
    if (position == 0 || position >= gauge->maximum() || std::abs(position - gaugePainted_) >= step) {
        gaugePainted_ = position;
        gauge->repaint();
    }
}

// Neither button checked is a valid state and means None.
ResetMode OperationRunner::ChosenResetMode() const {
    NoteLibrarySign();
    if (widgets_.resetHardware->isChecked()) {
        return ResetMode::Hardware;
    }
    if (widgets_.resetSoftware->isChecked()) {
        return ResetMode::Software;
    }
    return ResetMode::None;
}

void OperationRunner::SoftwareResetChosen(SoftwareResetReason /*reason*/) {
    NoteLibrarySign();
    SelectResetMode(ResetMode::Software); // both reasons select the Software button
}

// Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is off
// during the change. Without that, None could not clear both buttons.
void OperationRunner::SelectResetMode(ResetMode mode) {
    QRadioButton* hardware = widgets_.resetHardware;
    QRadioButton* software = widgets_.resetSoftware;
    hardware->setAutoExclusive(false);
    software->setAutoExclusive(false);
    hardware->setChecked(mode == ResetMode::Hardware);
    software->setChecked(mode == ResetMode::Software);
    hardware->setAutoExclusive(true);
    software->setAutoExclusive(true);
}

void OperationRunner::PauseOperation(std::chrono::milliseconds duration) {
    lastSign_.store(clock_.elapsed()); // on the worker: a call has just returned
    // A sleeper_ that is set replaces the real wait.
    if (sleeper_) {
        sleeper_(duration);
    } else {
        QThread::msleep(static_cast<unsigned long>(duration.count()));
    }
}

// Keeps the run's first error for the result line, without the advice that only the box shows.
// Later errors get their box but do not replace it.
void OperationRunner::ShowError(std::string_view text) {
    NoteLibrarySign();
    if (running_ && firstError_.empty()) {
        firstError_ = std::string(text);
    }
    // ErrorBox is expected to return when the user has closed the box; the time in between is what
    // boxOpenMs_ collects.
    QElapsedTimer open;
    open.start();
    boxes_.ErrorBox(widgets_.window, FromBytes(ErrorBoxText(std::string(text))));
    if (running_) {
        boxOpenMs_ += open.elapsed(); // the operation's duration leaves the box out
    }
    NoteLibrarySign(); // the time the box was open is not the library's
}

} // namespace haldrix::ui

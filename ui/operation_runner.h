// The main window's programming operations, below its widgets: the runner starts an operation
// on the worker (ui/operation_thread.h), is the operations' view (it moves the device label,
// the progress bar, the rate line and the reset buttons it is given), times the operation
// without the time its error boxes stay open, keeps the first error, says in the status line
// how long it has run and how far a write is, and gives the result line at the end. A close
// request while an operation runs is remembered (and carried out by the window at the end); a
// further one opens the box that offers to end the program at once, since a library call
// that does not return cannot be cancelled.
//
// The window builds the widgets and maps its events; the runner tells it only what the
// widgets it does not own must show (OperationWindow).
#pragma once

#include "device/programming_operations.h"
#include "ui/modal_boxes.h"
#include "ui/operation_report.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QMessageBox;
class QProgressBar;
class QRadioButton;
class QTimer;
class QWidget;

namespace haldrix {
class DeviceLabel;
}

namespace haldrix::ui {

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
// The device label's colour, RGB(218, 165, 32).
inline constexpr Rgb kDeviceLabelColour{218, 165, 32};

// The widgets an operation moves. All must outlive the runner.
struct OperationWidgets {
    QWidget* window = nullptr; // the parent of the boxes
    DeviceLabel* deviceLabel = nullptr;
    QProgressBar* gauge = nullptr;
    QLabel* progressCaption = nullptr; // "Progress:", which a write's rate line replaces
    QLabel* rate = nullptr;            // "42 %, 128 KiB/s, 2 s left"
    QRadioButton* resetHardware = nullptr;
    QRadioButton* resetSoftware = nullptr;
};

// What the window does for its operations.
class OperationWindow {
  public:
    virtual ~OperationWindow() = default;
    virtual void ShowBusy(bool busy) = 0; // the busy set (true) or the idle set (false)
    virtual void ShowStatus(const QString& text) = 0;
    // The user ends the program during an operation: what every close stores, stored now.
    virtual void PrepareToEnd() = 0;
};

class OperationRunner : public QObject, public ProgrammingView {
    Q_OBJECT
  public:
    // image: what Write programs and the checks compare, kept by the caller for the runner's
    // life. simulated: the library is our simulated target (said in every result line). boxes
    // shows the error boxes and gives the title of the end-program box; it must outlive the runner.
    OperationRunner(Programmer& programmer, const CodeImage& image, const OperationWidgets& widgets,
                    OperationWindow& window, ModalBoxes& boxes, bool simulated);
    ~OperationRunner() override;

    ProgrammingOperations& Operations() { return *operations_; }
    bool Running() const { return running_; }

    // Runs body on the worker and returns when it has ended; nothing while another operation
    // runs or once Stop() was called. With a kind, the result goes into the status line
    // (written: what a write programs, as ui::WrittenName gives it). True when the window
    // is to close now (a close was requested while it ran).
    bool Run(std::optional<OperationKind> kind, std::string written,
             const std::function<OperationResult()>& body);
    // The window closed: no operation starts any more.
    void Stop() { stopped_ = true; }

    // A close request while an operation runs: the first is remembered (the status line says
    // so), a further one asks whether to end the program now.
    void CloseRequested();
    bool ClosePending() const { return closePending_; }
    QMessageBox* EndProgramBox() const;

    // The fixed waits of the operations (tests shorten them).
    void SetSleeper(std::function<void(std::chrono::milliseconds)> sleeper) { sleeper_ = std::move(sleeper); }
    // What ends the program at once when the user asks for it (the program's own ends the
    // process with exit status 0; tests record it).
    void SetProgramEnder(std::function<void()> ender) { ender_ = std::move(ender); }

    // ProgrammingView, on this thread (the worker's events come through UiThreadView).
    void OperationStarted() override;
    void OperationEnded(const OperationResult& result) override;
    void ProgressRange(std::int32_t maximum) override;
    void ProgressPosition(std::int32_t position) override;
    void ChipIdentified(std::string_view chipText) override;
    void NoDeviceConnected() override;
    ResetMode ChosenResetMode() const override;
    void SoftwareResetChosen(SoftwareResetReason reason) override;
    void PauseOperation(std::chrono::milliseconds duration) override; // on the worker
    void ShowError(std::string_view text) override;

  private:
    void SetDeviceLabel(std::string_view text);
    void SelectResetMode(ResetMode mode);
    RunningState RunningNow() const;
    void UpdateRunningStatus();
    void AskToEndProgram();
    void NoteLibrarySign() const;

    OperationWidgets widgets_;
    OperationWindow& window_;
    ModalBoxes& boxes_;
    bool simulated_;
    std::unique_ptr<QObject> threadView_; // the UiThreadView the operations talk to
    std::unique_ptr<ProgrammingOperations> operations_;
    bool running_ = false;
    bool stopped_ = false;
    bool closePending_ = false;
    OperationKind runningKind_ = OperationKind::Write;
    std::string runningWritten_;
    std::string firstError_;
    QElapsedTimer clock_;
    qint64 boxOpenMs_ = 0;                    // how long the running operation's error boxes were open
    mutable std::atomic<qint64> lastSign_{0}; // ms on clock_ of the library's last sign
    QTimer* runningTimer_ = nullptr;
    std::int64_t progressTotal_ = 0;
    std::int64_t progressDone_ = 0;
    qint64 writeStartMs_ = -1;
    std::int32_t gaugePainted_ = 0;
    QPointer<QMessageBox> endBox_;
    std::function<void()> ender_;
    std::function<void(std::chrono::milliseconds)> sleeper_;
};

} // namespace haldrix::ui

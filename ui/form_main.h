// The main window: a fixed narrow column of buttons, the File menu with the recent files,
// a progress bar, the device label and a status bar that shows the current file.
//
// TForm_MAIN builds the widgets and maps their events; its operations (Detect, Write, Erase
// and Reset of device/programming_operations.h, and the flash checks) run through its
// ui::OperationRunner (ui/operation_runner.h), which moves the widgets it is given, times
// the operation and writes the status line's running and result texts. It is the JobHost (the command job
// runner of automation/job_runner.h runs one step per job-step event posted to it). The other windows and the
// settings store are reached through MainWindowPeers; modal boxes and file dialogs through the
// ui::ModalBoxes it is given.
// The current file, the recent files and every load belong to its FileSession (session/file_session.h); the
// window shows what it reports.
//
// Start-up: the constructor is FormCreate (reset mode Software, recent files and position
// read, drops accepted, the deferred activation event posted). FormActivate runs once, on the
// first activation or that event: options read, the current file := entry 1, caption set,
// recent menu rebuilt, the window shown and the program's own command line started as a job.
// A close (close box, Exit, a job's Q) saves the recent files and positions and emits
// closed(). A close request while an operation runs goes to the runner: remembered and
// carried out when the operation ends, a further one asks whether to end the program.
//
// What a write would program is always shown: the file panel of the status bar names what
// the code buffer holds (the file and its size, "no file loaded" or "changed in the dump
// window"), and Write asks first when nothing is loaded, the dump window changed the buffer
// or the file changed on the disk; Verify asks in the last case (session/buffer_origin.h).
// Erase asks unless the Options turned that off (a command job's erase never asks). The
// status line below it shows the result of every operation and what the last load or save
// did, and while an operation runs, how long it has run (a write's progress above the bar);
// a long file name there gives way in its middle. Every dialog and box opens above every
// window of the program (ui/window_placement.h).
//
// The operations run their library calls on a worker thread (ui/operation_thread.h) while
// this thread keeps handling events. Meanwhile every click, key, shortcut, context menu and
// drop meant for the program's windows is dropped (only an error box of the operation takes
// input), so nothing given during an operation starts anything after it.
#pragma once

#include "automation/job_runner.h"
#include "device/programming_operations.h"
#include "platform/handoff_channel.h"
#include "session/file_session.h"
#include "settings/settings_store.h"
#include "ui/main_window_peers.h"
#include "ui/operation_report.h"
#include "ui/operation_runner.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMessageBox;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace haldrix {
namespace ui {
class FlashCheckActions;
class ModalBoxes;
} // namespace ui

// The status bar: one panel that shows the shortened current file; a click anywhere on it
// is reported by clicked().
class StatusPathBar;

class TForm_MAIN : public QMainWindow, public JobHost, private FileSessionView, private ui::OperationWindow {
    Q_OBJECT
  public:
    // commandLine: the program's own command line (its path first), started as the first
    // job; programName: the executable's file name. simulated: the library is our
    // simulated target (shown in the title and the device label's hint).
    // programmer, image (the program's code image, which the window loads, saves and writes)
    // and boxes (which shows every box and file dialog of the window): must outlive the window.
    TForm_MAIN(MainWindowPeers& peers, Programmer& programmer, CodeImage& image, ui::ModalBoxes& boxes,
               std::string commandLine, std::string programName, bool simulated = false,
               QWidget* parent = nullptr);
    ~TForm_MAIN() override; // FormDestroy

    // Controls, named as the window's design names them.
    QWidget* Panel_Buttons = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* AdvGlowButton_Detect = nullptr;
    QPushButton* SpeedButton_ERASE = nullptr;
    QPushButton* SpeedButton_WR = nullptr;
    QGroupBox* GroupBox_Reset = nullptr;
    QPushButton* SpeedButton_RESET = nullptr;
    QRadioButton* rbnResetHW = nullptr;
    QRadioButton* rbnResetSW = nullptr;
    QGroupBox* GroupBox_HEX = nullptr;
    QPushButton* SpeedButton_HEXload = nullptr;
    QPushButton* SpeedButton_HEXsave = nullptr;
    QPushButton* SpeedButton_HEXreload = nullptr;
    QPushButton* SpeedButton_CODE = nullptr;
    QLabel* Label_PROGRESS = nullptr;
    QProgressBar* Gauge = nullptr;
    QPushButton* SpeedButton_RD = nullptr;
    QPushButton* SpeedButton_VERIFY = nullptr;
    QPushButton* SpeedButton_BLANK = nullptr;
    QPushButton* SpeedButton_Options = nullptr;
    StatusPathBar* LMDStatusBar_Devices = nullptr;
    QLabel* Label_Rate = nullptr;      // a write's percentage, speed and time left, above the bar
    QLabel* Label_Status = nullptr;    // the status line: results, running time, a pending close
    QLabel* Label_Simulated = nullptr; // the simulated target's band (only there)

    // Main menu and context menu.
    QMenu* MenuItem_File = nullptr;
    QAction* MenuItem_LoadHEX = nullptr;
    QAction* MenuItem_SaveHEX = nullptr;
    QMenu* MenuItem_Reload = nullptr;
    std::array<QAction*, 10> MenuItem_Hist{}; // MenuItem_Hist1 .. MenuItem_Hist10
    QAction* MenuItem_ClearHist = nullptr;
    QAction* MenuItem_Info = nullptr;
    QAction* MenuItem_Exit = nullptr;
    QAction* MenuItem_About = nullptr;
    QAction* MenuItem_History = nullptr;
    QMenu* AdvPopupMenu1 = nullptr;
    QAction* Load1 = nullptr;
    QAction* SaveHEX1 = nullptr;
    QAction* ReloadHEX1 = nullptr;
    QAction* Read1 = nullptr;
    QAction* Write1 = nullptr;
    QAction* Verify1 = nullptr;
    QAction* Blank1 = nullptr;
    QAction* Exit1 = nullptr;

    // Idle and busy sets, hint sets.
    void EnableControls();
    void DisableControls();
    void EnableHints();
    void DisableHints();

    // Programming operations.
    void AdvGlowButton_DetectClick();
    void SpeedButton_WRClick();
    void SpeedButton_ERASEClick();
    void SpeedButton_RESETClick();

    // File actions; the rules are the file session's (session/file_session.h).
    bool LoadCodeFile(const std::string& path) override;
    void SpeedButton_HEXloadClick(); // the Load action
    void SpeedButton_HEXsaveClick(); // the Save action
    void ReloadCurrentFile();
    void MenuItem_HistxClick(int tag);
    void MenuItem_ClearHistClick();
    void RebuildRecentMenu();
    // Files dropped from the shell, in their order; one box per file of another type.
    void DropFiles(const QStringList& paths);
    void OpenDroppedFile(const QString& path);
    FileSession& Files() { return files_; }
    const CodeImage& Image() const { return image_; }
    // The dump window's Erase or Randomise replaced the code buffer.
    void BufferEditedInDump();

    // Other windows.
    void SpeedButton_CODEClick();
    void SpeedButton_OptionsClick();
    void MenuItem_InfoClick();
    void MenuItem_AboutClick();
    void MenuItem_HistoryClick();
    void LMDStatusBar_DevicesClick();

    // Stores the recent files and the window positions (also when the dump window closes).
    void SaveRecentAndPositions();

    // The start-up part 2 (runs once).
    void FormActivate();
    // The key preview: every key press of the window, before the focused control.
    void FormKeyDown(int key, unsigned modifiers);

    // An error box as the operations show it (the flash checks' own errors too).
    void ShowError(std::string_view text);

    // JobHost.
    void PostNextStep() override;
    void PostQuit() override;
    void ShowOptionsDialog() override;
    void SetOpenDialogFolder(const std::string& folder) override;
    void ShowFileInStatusBar(const std::string& path) override;
    void RunErase() override;
    void RunWrite() override;
    void SetIncludeBootFile(bool include) override;
    void ProcessPendingEvents() override;
    void BringToFront() override;
    void CloseAboutAndHistory() override;
    void CloseMainWindow() override;
    std::string ReceivedCommandLine() const override;
    std::string CurrentFile() const override;
    bool AutoReload() const override { return autoReload_; }
    bool OperationRunning() const override { return runner_->Running(); }

    // A later start's command line, as the hand-off receiver reports it: kept as the latest
    // received text (with the start's activation token, which the window's next bringing to
    // the front takes) and the hand-off event posted, which the job runner handles.
    void ReceiveHandOff(const std::string& commandLine, const platform::ActivationToken& token = {});
    // The fixed waits of the operations (tests shorten them).
    void SetSleeper(std::function<void(std::chrono::milliseconds)> sleeper);
    // What ends the program at once when the user asks for it while a library call does
    // not return (tests record it; the program's own ends the process, exit status 0).
    void SetProgramEnder(std::function<void()> ender);
    bool ClosePending() const { return runner_->ClosePending(); }
    QMessageBox* EndProgramBox() const; // the open question, if any

    ProgrammingOperations& Operations() { return runner_->Operations(); }
    ui::OperationRunner& Runner() { return *runner_; }
    // Runs body, which drives Operations(), on the worker as the operations' buttons do;
    // nothing while another operation runs.
    void RunDeviceTask(const std::function<void()>& body);
    // The status line under the buttons: the result of the last operation.
    void ShowStatus(const QString& text) override;
    // Asks before a write or a verify where the buffer is not what the user would expect
    // (session/buffer_origin.h); false when nothing is to be done.
    bool ConfirmBufferUse(BufferUse use);
    // What a verify compares the flash with: "fw.hex as loaded at 10:42".
    QString ComparedImage() const;
    ui::FlashCheckActions& FlashChecks() { return *flashChecks_; } // Verify, Blank check
    JobRunner& Jobs() { return *jobs_; }
    const RecentAndPositions& Positions() const { return positions_; }
    bool FirstActivationDone() const { return firstActivated_; }
    QString OpenDialogFolder() const { return openFolder_; }

  signals:
    void closed();

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void BuildControls();
    void BuildMenus();
    void FormCreate();
    bool FormCloseQuery();

    void SetCaption();

    // FileSessionView (ShowFileInStatusBar is public above).
    bool CanStorePath(const std::string& path) override;
    void StoreRecentFiles(const RecentFileList& list) override;
    void ShowRecentFiles() override { RebuildRecentMenu(); }
    void ShowCodeBuffer() override;
    void ResetTitle() override { SetCaption(); }
    void ReloadingFrom(const std::string& file) override;
    void DroppedFileLoaded(const std::string& path) override;
    void RefuseUnstorableName(const std::string& path) override;
    void ShowLoadError(const std::string& reason, const std::string& path) override;
    void ShowLoadWarning(const std::string& warning, const std::string& path) override;
    void ShowUnsupportedType(const std::string& path) override;
    void ApplyHintState(bool disabled);
    QPoint PlaceOnScreens(QPoint stored) const;
    // Runs one programming operation on the worker; does nothing while another runs or
    // once the window closed. Shows its result and gives the focus back afterwards.
    void RunOperation(ui::OperationKind kind, OperationResult (ProgrammingOperations::*operation)());
    // What RunOperation and RunDeviceTask share; with a kind, the result goes into the status line.
    void RunOnWorker(std::optional<ui::OperationKind> kind, const std::function<OperationResult()>& body);
    // Asks before an erase unless the Options turned the question off; false when nothing
    // is to be erased.
    bool ConfirmErase();
    void RefreshBufferPanel();
    // OperationWindow.
    void ShowBusy(bool busy) override;
    void PrepareToEnd() override;
    void ShowLoadStatus(std::uint64_t goodLoadsBefore, const std::string& asked);
    // True when event is user input that an operation's run drops.
    bool DroppedWhileBusy(QObject* watched, QEvent* event) const;

    MainWindowPeers& peers_;
    CodeImage& image_;
    ui::ModalBoxes& boxes_;
    std::string commandLine_;
    bool simulated_ = false;
    std::unique_ptr<ui::OperationRunner> runner_;
    std::unique_ptr<ui::FlashCheckActions> flashChecks_;
    bool closed_ = false; // the window closed: no operation starts any more
    TCmdRec job_;         // the pending command job, which jobs_ works on
    std::unique_ptr<JobRunner> jobs_;
    RecentAndPositions positions_;
    FileSession files_{*this, image_};
    bool autoReload_ = true;
    bool firstActivated_ = false;
    QString openFolder_;
    std::vector<std::pair<QWidget*, QString>> hints_; // the thirteen hinted controls
    std::string receivedCommandLine_;
    platform::ActivationToken handedOverToken_; // taken by BringToFront
    struct KeySeen {
        const void* event = nullptr;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
        bool operator==(const KeySeen&) const = default;
    };
    KeySeen lastKey_;
};

} // namespace haldrix

// The main window while an operation runs on its worker thread: input given meanwhile is
// dropped and starts nothing afterwards, the window keeps handling events (the progress bar
// moves while the library call is still running), an error box is shown on the window's
// thread and holds the operation until it is closed, and job steps still run one after
// another.
#include "main_window_fixture.h"
#include "ui/operation_report.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace haldrix::testing {
namespace {

// What the test sees of the scripted programmer: every call is logged (with the thread it
// came on) and answers 0 unless scripted otherwise. The write can be held until the test
// lets it go.
struct Script {
    std::mutex mutex;
    std::condition_variable changed; // a paint of the bar, or the write let go
    std::vector<std::string> log;    // programmer calls and boxes, in the order they happened
    std::vector<bool> onUiThread;    // per programmer call
    std::string failing;             // an entry point that answers 4
    std::atomic<bool> holdWrite{false};
    bool released = false;               // under mutex
    int paintedPosition = -1;            // under mutex: the bar's value at its last paint
    std::vector<int> paintedDuringWrite; // positions (not 0) the bar painted while the write ran
    std::atomic<bool> inWrite{false};

    ProgrammerStatus Call(const std::string& name) {
        const std::lock_guard lock(mutex);
        log.push_back(name);
        onUiThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        return failing == name ? 4 : 0;
    }

    // Waits on the programmer's (worker) thread until done() holds; the window's thread
    // signals every change. No time limit: the event either comes or the test hangs and is
    // stopped.
    template <class Done> void WaitFor(Done done) {
        std::unique_lock lock(mutex);
        changed.wait(lock, done);
    }

    void Release() {
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }

    // Makes programmer answer for this script.
    void Drive(ScriptedProgrammer& programmer) {
        programmer.onCall = [this](const std::string& call) { return Call(call.substr(0, call.find(' '))); };
        programmer.duringWrite = [this](const std::uint8_t*, std::uint32_t length,
                                        const LoadProgress& progress) {
            inWrite = true;
            // Each position reaches the bar while this call still runs.
            for (const std::uint32_t position : {length / 4, length / 2, length}) {
                progress(static_cast<std::int32_t>(position));
                WaitFor([&] { return paintedPosition == static_cast<int>(position); });
            }
            if (holdWrite) {
                WaitFor([this] { return released; });
            }
            inWrite = false;
        };
    }
};

const std::vector<std::string> kOneWrite = {
    "OpenProg", "GetChipID", "SetLoadProgressClbk", "LoadBinArray", "Reset", "GetFlashCRC", "CloseProg"};
const std::vector<std::string> kOneErase = {"OpenProg", "GetChipID", "EraseChip", "Reset", "CloseProg"};

class GaugePaints : public QObject {
  public:
    GaugePaints(QProgressBar* gauge, Script& script) : gauge_(gauge), script_(script) {
        gauge_->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            {
                const std::lock_guard lock(script_.mutex);
                script_.paintedPosition = gauge_->value();
                auto& painted = script_.paintedDuringWrite;
                const int value = gauge_->value();
                if (script_.inWrite && value != 0 && (painted.empty() || painted.back() != value)) {
                    painted.push_back(value);
                }
            }
            script_.changed.notify_all();
        }
        return false;
    }

  private:
    QProgressBar* gauge_;
    Script& script_;
};

// Boxes that also log, so that their place among the library calls shows.
class LoggingBoxes : public RecordingBoxes {
  public:
    explicit LoggingBoxes(Script& script) : script_(script) {}
    void ErrorBox(QWidget* parent, const QString& text) override {
        const bool uiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        {
            const std::lock_guard lock(script_.mutex);
            script_.log.push_back("box " + text.toStdString() + (uiThread ? "" : " (worker thread)"));
        }
        RecordingBoxes::ErrorBox(parent, text);
    }

  private:
    Script& script_;
};

class MainWindowBusy : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        script.Drive(programmer_);
        windowBoxes = &logging_;
    }
    TForm_MAIN& OpenActive() {
        TForm_MAIN& form = Open(programmer_);
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        paints_ = std::make_unique<GaugePaints>(form.Gauge, script);
        return form;
    }
    void Settle() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
        }
    }
    static void PostClick(QWidget* widget) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        const QPointF global = widget->mapToGlobal(at);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QCoreApplication::postEvent(
                widget, new QMouseEvent(type, at, global, Qt::LeftButton,
                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                        Qt::NoModifier));
        }
    }
    static void PostKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        const QString text = modifiers == Qt::NoModifier ? QKeySequence(key).toString().toLower() : QString();
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
    }

    Script script;
    ScriptedProgrammer programmer_;
    LoggingBoxes logging_{script};
    std::unique_ptr<GaugePaints> paints_;
};

TEST_F(MainWindowBusy, InputDuringAWriteIsDroppedAndNothingRunsAfterIt) {
    TForm_MAIN& form = OpenActive();
    const QString file = QString::fromStdString(MakeFile(QStringLiteral("A.HEX"), HexWithFirstByte(1)));
    logging_.answer = file;
    script.holdWrite = true;

    // A double-click: the second click is already queued when the first one starts the write.
    PostClick(form.SpeedButton_WR);
    // While the write runs (the library call is held): clicks on Erase, on the Hardware
    // radio and on Write again, Alt+E, Alt+W, Ctrl+O and Ctrl+R, as a user gives them. The
    // write is let go by a call queued behind them, so all of them are handled before it ends.
    int handledDuringWrite = 0;
    QTimer::singleShot(0, &form, [&] {
        ++handledDuringWrite;
        PostClick(form.SpeedButton_ERASE);
        PostClick(form.rbnResetHW);
        PostClick(form.SpeedButton_WR);
        PostKey(&form, Qt::Key_E, Qt::AltModifier);
        PostKey(form.SpeedButton_WR, Qt::Key_W, Qt::AltModifier);
        PostKey(&form, Qt::Key_O, Qt::ControlModifier);
        PostKey(&form, Qt::Key_R, Qt::ControlModifier);
        QMetaObject::invokeMethod(
            &form,
            [&] {
                ++handledDuringWrite;
                script.Release();
            },
            Qt::QueuedConnection);
    });
    QTest::mouseClick(form.SpeedButton_WR, Qt::LeftButton);
    EXPECT_EQ(handledDuringWrite, 2); // the window handled events while the library call ran
    Settle();

    EXPECT_EQ(script.log, kOneWrite);
    EXPECT_TRUE(logging_.requests.empty()); // no file dialog
    EXPECT_TRUE(form.rbnResetSW->isChecked());
    EXPECT_FALSE(form.Jobs().Job().bActive);
    EXPECT_EQ(peers.writes, 0); // no load
    EXPECT_TRUE(form.SpeedButton_ERASE->isEnabled());

    // Input after the write acts as usual.
    QTest::mouseClick(form.SpeedButton_ERASE, Qt::LeftButton);
    std::vector<std::string> expected = kOneWrite;
    expected.insert(expected.end(), kOneErase.begin(), kOneErase.end());
    EXPECT_EQ(script.log, expected);
}

TEST_F(MainWindowBusy, LibraryRunsOnTheWorkerAndProgressReachesTheBarDuringTheCall) {
    TForm_MAIN& form = OpenActive();
    QTest::mouseClick(form.SpeedButton_WR, Qt::LeftButton);
    EXPECT_EQ(script.log, kOneWrite);
    for (bool onUi : script.onUiThread) {
        EXPECT_FALSE(onUi);
    }
    // Painted while LoadBinArray still ran: the quarter, the half and the end.
    const std::vector<int> expected = {0x10000, 0x20000, 0x40000};
    EXPECT_EQ(script.paintedDuringWrite, expected);
    EXPECT_EQ(form.Gauge->value(), 0);
    EXPECT_EQ(form.Gauge->maximum(), 0x40000);
}

TEST_F(MainWindowBusy, FailingStepShowsItsBoxOnTheWindowThreadAndTheOperationWaitsForIt) {
    script.failing = "LoadBinArray";
    programmer_.flashCrc = 0; // the failed write reports no CRC: nothing to compare
    TForm_MAIN& form = OpenActive();
    QTest::mouseClick(form.SpeedButton_WR, Qt::LeftButton);
    const std::vector<std::string> expected = {"OpenProg",
                                               "GetChipID",
                                               "SetLoadProgressClbk",
                                               "LoadBinArray",
                                               "box " + ui::ErrorBoxText(StatusText(4)),
                                               "Reset",
                                               "GetFlashCRC",
                                               "CloseProg"};
    EXPECT_EQ(script.log, expected);
    EXPECT_TRUE(form.SpeedButton_WR->isEnabled());
}

TEST_F(MainWindowBusy, JobStepsStillRunOneAfterAnother) {
    TForm_MAIN& form = OpenActive();
    // A job that erases and writes, and a flood of step messages meanwhile.
    form.FormKeyDown('E', kAltKey);
    form.FormKeyDown('W', kAltKey);
    for (int i = 0; i < 100; ++i) {
        form.PostNextStep();
    }
    while (form.Jobs().Job().bActive) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    EXPECT_FALSE(form.Jobs().Job().bActive);
    std::vector<std::string> expected = kOneErase;
    expected.insert(expected.end(), kOneWrite.begin(), kOneWrite.end());
    EXPECT_EQ(script.log, expected);
}

} // namespace
} // namespace haldrix::testing

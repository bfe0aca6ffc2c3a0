// Programming from the main window against a scripted programmer: the busy set
// while an operation runs, the idle set after every path, error boxes, the device label,
// the reset pair and the progress bar's repaints during a write.
#include "main_window_fixture.h"
#include "ui/contrast.h"
#include "ui/device_label.h"
#include "ui/operation_report.h"
#include "ui/status_path_bar.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <map>
#include <string>

namespace haldrix::testing {
namespace {

// Clicks and shortcuts on a real main window run operations against a scripted programmer, which
// records its calls and can be told to fail at a chosen entry point. At each call the fixture
// samples WindowBusy, which is true only if all the listed controls and menu entries are disabled
// together; a single enabled one makes it false. The samples gather in busyAtCall_ and are judged
// after the click returns, along with the error boxes, the label and the call counts. Failures are
// scripted after ResetScript and before the operation starts.
bool WindowBusy(TForm_MAIN& w) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             w.AdvGlowButton_Detect, w.SpeedButton_WR, w.SpeedButton_ERASE, w.SpeedButton_RESET,
             w.SpeedButton_HEXload, w.SpeedButton_HEXreload, w.SpeedButton_HEXsave, w.SpeedButton_CODE,
             static_cast<QWidget*>(w.LMDStatusBar_Devices)}) {
        if (control->isEnabled()) {
            return false;
        }
    }
    return !w.MenuItem_File->menuAction()->isEnabled() && !w.MenuItem_About->isEnabled() &&
           !w.MenuItem_History->isEnabled();
}

class CountPaints : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
    int paints = 0;
};

// The scripted programmer: every call answers its scripted status (0 by default) and the
// test notes whether the window showed the busy set when it was called.
class MainWindowDevice : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ResetScript();
    }
    void ResetScript() {
        // Replacing the content also drops the recorded calls, the scripted failures and both
        // handlers, so the handlers are set again below and a test adds its failures after this
        // call.
        programmer_ = ScriptedProgrammer{};
        busyAtCall_.clear();
        programmer_.onCall = [this](const std::string&) {
            // A call arriving with no window open is noted as not busy, so CalledBusyThroughout
            // turns false.
            busyAtCall_.push_back(window != nullptr && WindowBusy(*window));
            return ProgrammerStatus{0};
        };
        programmer_.duringWrite = [](const std::uint8_t*, std::uint32_t length,
                                     const LoadProgress& progress) {
            // Reports 0 and then every 4096 bytes up to and including length: an image of 0x40000
            // bytes gives 65 reports, 64 of them with a new position above 0.
            for (std::uint32_t position = 0; position <= length; position += 4096) {
                progress(static_cast<std::int32_t>(position));
            }
        };
    }
    TForm_MAIN& OpenScripted() { return Open(programmer_); }
    // True for an empty list as well, so a test has to check separately that the programmer was
    // called.
    bool CalledBusyThroughout() const {
        return std::all_of(busyAtCall_.begin(), busyAtCall_.end(), [](bool b) { return b; });
    }
    // How many calls of the entry point (named without "FT9_") the programmer had.
    long Calls(const std::string& entry) const {
        // A logged call may carry more text after its name and a space; asking for that space
        // keeps a longer name with the same beginning out of the count.
        return std::count_if(
            programmer_.calls.begin(), programmer_.calls.end(),
            [&](const std::string& call) { return call == entry || call.starts_with(entry + " "); });
    }
    ScriptedProgrammer programmer_;
    std::vector<bool> busyAtCall_;
};

TEST_F(MainWindowDevice, EveryPathEndsIdleWithItsBoxes) {
    struct Case {
        const char* name;
        QPushButton* TForm_MAIN::*button;
        const char* failing; // entry point (without "FT9_") that fails, "" for none
        Ft9Status status;
        std::size_t boxes;
    };
    const Case cases[] = {
        {"DetectOk", &TForm_MAIN::AdvGlowButton_Detect, "", 0, 0},
        {"DetectNoProgrammer", &TForm_MAIN::AdvGlowButton_Detect, "OpenProg", 2, 1},
        {"WriteOk", &TForm_MAIN::SpeedButton_WR, "", 0, 0},
        {"WriteNoProgrammer", &TForm_MAIN::SpeedButton_WR, "OpenProg", 2, 1},
        {"WriteNoChip", &TForm_MAIN::SpeedButton_WR, "GetChipID", 4, 1},
        {"WriteProgressRefused", &TForm_MAIN::SpeedButton_WR, "SetLoadProgressClbk", 0x100, 1},
        {"WriteFails", &TForm_MAIN::SpeedButton_WR, "LoadBinArray", 10, 1},
        {"EraseOk", &TForm_MAIN::SpeedButton_ERASE, "", 0, 0},
        {"EraseFails", &TForm_MAIN::SpeedButton_ERASE, "EraseChip", 10, 1},
        {"ResetFails", &TForm_MAIN::SpeedButton_RESET, "Reset", 0, 1}, // its own text, below
        {"CloseFails", &TForm_MAIN::SpeedButton_RESET, "CloseProg", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetScript();
        if (*c.failing != '\0') {
            // ResetFails names a failing call but has status 0, which would mean success, so the
            // call answers 4; the 0 only says that the box shows its own fixed text.
            programmer_.fail[c.failing] = c.status != 0 ? c.status : 4;
        }
        if (std::string(c.failing) == "LoadBinArray") {
            programmer_.flashCrc = 0; // a failed write reports no CRC: nothing to compare
        }
        // The boxes outlive the row, and ResetScript does not empty them.
        boxes.errors.clear();
        TForm_MAIN& form = OpenScripted();
        // An empty history keeps Reload disabled in the idle state checked below.
        form.Files().SetRecentFiles({});
        QTest::mouseClick(form.*c.button, Qt::LeftButton);
        EXPECT_FALSE(programmer_.calls.empty());
        EXPECT_TRUE(CalledBusyThroughout());
        EXPECT_EQ(boxes.errors.size(), c.boxes);
        if (c.boxes == 1 && c.status != 0) {
            // The status text, then what the user can do about it.
            EXPECT_EQ(boxes.errors[0], QString::fromStdString(ui::ErrorBoxText(StatusText(c.status))));
        } else if (c.boxes == 1) {
            EXPECT_EQ(boxes.errors[0], QString::fromLatin1(kTargetCommunicationError.data()));
        }
        EXPECT_FALSE(WindowBusy(form));
        // WindowBusy is already false when a single control is enabled, so each one is checked on
        // its own.
        for (QWidget* w :
             {form.AdvGlowButton_Detect, form.SpeedButton_WR, form.SpeedButton_ERASE, form.SpeedButton_RESET,
              form.SpeedButton_HEXload, form.SpeedButton_HEXsave, form.SpeedButton_CODE}) {
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        }
        EXPECT_FALSE(form.SpeedButton_HEXreload->isEnabled()); // no history
        EXPECT_EQ(form.Gauge->value(), 0);
        // Closes this window before ResetScript replaces the content of the programmer it was
        // opened with.
        window.reset();
    }
}

TEST_F(MainWindowDevice, WriteShowsChipRepaintsProgressAndSelectsSoftwareReset) {
    TForm_MAIN& form = OpenScripted();
    CountPaints counter;
    form.Gauge->installEventFilter(&counter);
    // Starts from Hardware, so that the change to Software can be seen after the write, both on
    // the radio buttons and in the single Reset call.
    form.rbnResetHW->setChecked(true);
    QTest::mouseClick(form.SpeedButton_WR, Qt::LeftButton);
    EXPECT_TRUE(boxes.errors.empty());
    EXPECT_EQ(form.Label1->text(), QString::fromStdString(DecodeChipIdentity(programmer_.chipId).chipText));
    // Gold is asked for; what is drawn is gold, or the nearest gold that reads on the panel.
    EXPECT_EQ(static_cast<DeviceLabel*>(form.Label1)->WantedColour(), qRgb(218, 165, 32));
    EXPECT_EQ(
        form.Label1->palette().color(QPalette::WindowText).rgb(),
        ui::ReadableTextColour(qRgb(218, 165, 32), form.Label1->palette().color(QPalette::Window).rgb()));
    EXPECT_EQ(form.Gauge->maximum(), 0x40000);
    EXPECT_EQ(form.Gauge->value(), 0);
    EXPECT_GE(counter.paints, 64); // at least every 1/64 of the image
    EXPECT_TRUE(form.rbnResetSW->isChecked());
    EXPECT_FALSE(form.rbnResetHW->isChecked());
    EXPECT_EQ(Calls("Reset"), 1);
    EXPECT_EQ(Calls("HWReset"), 0);

    programmer_.flashCrc = 0x4321; // a differing flash CRC
    // Same window and no reset of the script, so the one box in the list belongs to this write:
    // the first one left none.
    form.Write1->trigger();        // the context menu's Write
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_EQ(boxes.errors[0], QString::fromStdString(ui::ErrorBoxText("Verify failed")));
    EXPECT_TRUE(boxes.errors[0].startsWith(QStringLiteral("Verify failed\n")));
}

TEST_F(MainWindowDevice, HardwareResetFallsBackToSoftware) {
    // The hardware reset answers an error, which the window does not report: it resets by software
    // once and moves the radio button along.
    programmer_.fail["HWReset"] = 0xE00;
    TForm_MAIN& form = OpenScripted();
    form.rbnResetHW->setChecked(true);
    QTest::mouseClick(form.SpeedButton_RESET, Qt::LeftButton);
    EXPECT_TRUE(boxes.errors.empty());
    EXPECT_TRUE(form.rbnResetSW->isChecked());
    EXPECT_EQ(Calls("Reset"), 1);
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Device")); // Reset reads no identity
}

TEST_F(MainWindowDevice, DetectWithoutProgrammerSaysSo) {
    programmer_.fail["OpenProg"] = 2;
    TForm_MAIN& form = OpenScripted();
    QTest::mouseClick(form.AdvGlowButton_Detect, Qt::LeftButton);
    EXPECT_EQ(form.Label1->text(), QStringLiteral("No Device Connected"));
    EXPECT_EQ(boxes.errors.size(), 1u);
}

TEST_F(MainWindowDevice, AltShortcutsRunThroughTheJobPath) {
    struct Case {
        const char* name;
        Qt::Key key;
        // Modifiers have to match exactly: a further Shift or Ctrl makes the key do nothing.
        Qt::KeyboardModifiers modifiers;
        const char* expectedCall; // "" for no device work
    };
    const Case cases[] = {
        {"AltW", Qt::Key_W, Qt::AltModifier, "LoadBinArray"},
        {"AltE", Qt::Key_E, Qt::AltModifier, "EraseChip"},
        {"AltV", Qt::Key_V, Qt::AltModifier, ""},
        {"AltShiftW", Qt::Key_W, Qt::AltModifier | Qt::ShiftModifier, ""},
        {"CtrlAltE", Qt::Key_E, Qt::AltModifier | Qt::ControlModifier, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetScript();
        TForm_MAIN& form = OpenScripted();
        form.activateWindow();
        // Shortcuts act only in the active window; without this wait a row with no expected call
        // could pass for the wrong reason.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, c.key, c.modifiers);
        // The job's steps arrive as posted events, so the event loop is turned a fixed number of
        // times, which also ends for keys that start no job.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        if (*c.expectedCall == '\0') {
            EXPECT_TRUE(programmer_.calls.empty());
        } else {
            EXPECT_EQ(Calls(c.expectedCall), 1);
        }
        EXPECT_FALSE(WindowBusy(form));
        window.reset();
    }
}

} // namespace
} // namespace haldrix::testing

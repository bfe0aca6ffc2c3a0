// Programming from the main window against a scripted programmer library: the busy set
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

// The scripted library: every entry point answers its scripted status (0 by default) and
// records whether the window showed the busy set when it was called.
struct Script {
    std::map<std::string, Ft9Status> failing;
    TForm_MAIN* window = nullptr;
    std::vector<std::string> calls;
    std::vector<bool> busyAtCall;
    FT9_LoadProgressFn progress = nullptr;
    std::uint32_t identity = 0x09000002;
    std::uint16_t imageCrc = 0x1234;
    std::uint16_t flashCrc = 0x1234;
    int gaugePaints = 0;
};
Script script;

bool WindowBusy() {
    TForm_MAIN& w = *script.window;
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

Ft9Status Call(const char* name) {
    script.calls.emplace_back(name);
    script.busyAtCall.push_back(WindowBusy());
    const auto found = script.failing.find(name);
    return found == script.failing.end() ? 0 : found->second;
}

ProgrammerLibrary ScriptedLibrary() {
    ProgrammerLibrary l;
    l.FT9_OpenProg = [] { return Call("FT9_OpenProg"); };
    l.FT9_CloseProg = [] { return Call("FT9_CloseProg"); };
    l.FT9_GetChipID = [](std::uint32_t* id) {
        *id = script.identity;
        return Call("FT9_GetChipID");
    };
    l.FT9_EraseChip = [] { return Call("FT9_EraseChip"); };
    l.FT9_Reset = [](std::uint8_t) { return Call("FT9_Reset"); };
    l.FT9_HWReset = [] { return Call("FT9_HWReset"); };
    l.FT9_SetLoadProgressClbk = [](FT9_LoadProgressFn fn) {
        script.progress = fn;
        return Call("FT9_SetLoadProgressClbk");
    };
    l.FT9_LoadBinArray = [](const std::uint8_t*, std::uint32_t length, const char*, std::uint32_t,
                            std::uint16_t* crc) {
        const Ft9Status status = Call("FT9_LoadBinArray");
        for (std::uint32_t position = 0; position <= length && script.progress != nullptr; position += 4096) {
            script.progress(static_cast<std::int32_t>(position));
        }
        *crc = script.imageCrc;
        return status;
    };
    l.FT9_GetFlashCRC = [](std::uint16_t* crc) {
        *crc = script.flashCrc;
        return Call("FT9_GetFlashCRC");
    };
    return l;
}

class CountPaints : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++script.gaugePaints;
        }
        return false;
    }
};

class MainWindowDevice : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        script = Script{};
        library_ = ScriptedLibrary();
    }
    TForm_MAIN& OpenScripted() {
        TForm_MAIN& form = Open(library_);
        script.window = &form;
        return form;
    }
    bool CalledBusyThroughout() const {
        return std::all_of(script.busyAtCall.begin(), script.busyAtCall.end(), [](bool b) { return b; });
    }
    ProgrammerLibrary library_;
};

TEST_F(MainWindowDevice, EveryPathEndsIdleWithItsBoxes) {
    struct Case {
        const char* name;
        QPushButton* TForm_MAIN::*button;
        const char* failing; // entry point that fails, "" for none
        Ft9Status status;
        std::size_t boxes;
    };
    const Case cases[] = {
        {"DetectOk", &TForm_MAIN::AdvGlowButton_Detect, "", 0, 0},
        {"DetectNoProgrammer", &TForm_MAIN::AdvGlowButton_Detect, "FT9_OpenProg", 2, 1},
        {"WriteOk", &TForm_MAIN::SpeedButton_WR, "", 0, 0},
        {"WriteNoProgrammer", &TForm_MAIN::SpeedButton_WR, "FT9_OpenProg", 2, 1},
        {"WriteNoChip", &TForm_MAIN::SpeedButton_WR, "FT9_GetChipID", 4, 1},
        {"WriteProgressRefused", &TForm_MAIN::SpeedButton_WR, "FT9_SetLoadProgressClbk", 0x100, 1},
        {"WriteFails", &TForm_MAIN::SpeedButton_WR, "FT9_LoadBinArray", 10, 1},
        {"EraseOk", &TForm_MAIN::SpeedButton_ERASE, "", 0, 0},
        {"EraseFails", &TForm_MAIN::SpeedButton_ERASE, "FT9_EraseChip", 10, 1},
        {"ResetFails", &TForm_MAIN::SpeedButton_RESET, "FT9_Reset", 0, 1}, // its own text, below
        {"CloseFails", &TForm_MAIN::SpeedButton_RESET, "FT9_CloseProg", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        if (*c.failing != '\0') {
            script.failing[c.failing] = c.status != 0 ? c.status : 4;
        }
        boxes.errors.clear();
        TForm_MAIN& form = OpenScripted();
        form.Files().SetRecentFiles({});
        QTest::mouseClick(form.*c.button, Qt::LeftButton);
        EXPECT_FALSE(script.calls.empty());
        EXPECT_TRUE(CalledBusyThroughout());
        EXPECT_EQ(boxes.errors.size(), c.boxes);
        if (c.boxes == 1 && c.status != 0) {
            // The status text, then what the user can do about it.
            EXPECT_EQ(boxes.errors[0], QString::fromStdString(ui::ErrorBoxText(StatusText(c.status))));
        } else if (c.boxes == 1) {
            EXPECT_EQ(boxes.errors[0], QString::fromLatin1(kTargetCommunicationError.data()));
        }
        EXPECT_FALSE(WindowBusy());
        for (QWidget* w :
             {form.AdvGlowButton_Detect, form.SpeedButton_WR, form.SpeedButton_ERASE, form.SpeedButton_RESET,
              form.SpeedButton_HEXload, form.SpeedButton_HEXsave, form.SpeedButton_CODE}) {
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        }
        EXPECT_FALSE(form.SpeedButton_HEXreload->isEnabled()); // no history
        EXPECT_EQ(form.Gauge->value(), 0);
        window.reset();
    }
}

TEST_F(MainWindowDevice, WriteShowsChipRepaintsProgressAndSelectsSoftwareReset) {
    TForm_MAIN& form = OpenScripted();
    CountPaints counter;
    form.Gauge->installEventFilter(&counter);
    form.rbnResetHW->setChecked(true);
    QTest::mouseClick(form.SpeedButton_WR, Qt::LeftButton);
    EXPECT_TRUE(boxes.errors.empty());
    EXPECT_EQ(form.Label1->text(), QString::fromStdString(DecodeChipIdentity(script.identity).chipText));
    // Gold is asked for; what is drawn is gold, or the nearest gold that reads on the panel.
    EXPECT_EQ(static_cast<DeviceLabel*>(form.Label1)->WantedColour(), qRgb(218, 165, 32));
    EXPECT_EQ(
        form.Label1->palette().color(QPalette::WindowText).rgb(),
        ui::ReadableTextColour(qRgb(218, 165, 32), form.Label1->palette().color(QPalette::Window).rgb()));
    EXPECT_EQ(form.Gauge->maximum(), 0x40000);
    EXPECT_EQ(form.Gauge->value(), 0);
    EXPECT_GE(script.gaugePaints, 64); // at least every 1/64 of the image
    EXPECT_TRUE(form.rbnResetSW->isChecked());
    EXPECT_FALSE(form.rbnResetHW->isChecked());
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "FT9_Reset"), 1);
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "FT9_HWReset"), 0);

    script.flashCrc = 0x4321; // a differing flash CRC
    form.Write1->trigger();   // the context menu's Write
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_EQ(boxes.errors[0], QString::fromStdString(ui::ErrorBoxText("Verify failed")));
    EXPECT_TRUE(boxes.errors[0].startsWith(QStringLiteral("Verify failed\n")));
}

TEST_F(MainWindowDevice, HardwareResetFallsBackToSoftware) {
    script.failing["FT9_HWReset"] = 0xE00;
    TForm_MAIN& form = OpenScripted();
    form.rbnResetHW->setChecked(true);
    QTest::mouseClick(form.SpeedButton_RESET, Qt::LeftButton);
    EXPECT_TRUE(boxes.errors.empty());
    EXPECT_TRUE(form.rbnResetSW->isChecked());
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "FT9_Reset"), 1);
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Device")); // Reset reads no identity
}

TEST_F(MainWindowDevice, DetectWithoutProgrammerSaysSo) {
    script.failing["FT9_OpenProg"] = 2;
    TForm_MAIN& form = OpenScripted();
    QTest::mouseClick(form.AdvGlowButton_Detect, Qt::LeftButton);
    EXPECT_EQ(form.Label1->text(), QStringLiteral("No Device Connected"));
    EXPECT_EQ(boxes.errors.size(), 1u);
}

TEST_F(MainWindowDevice, AltShortcutsRunThroughTheJobPath) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* expectedCall; // "" for no device work
    };
    const Case cases[] = {
        {"AltW", Qt::Key_W, Qt::AltModifier, "FT9_LoadBinArray"},
        {"AltE", Qt::Key_E, Qt::AltModifier, "FT9_EraseChip"},
        {"AltV", Qt::Key_V, Qt::AltModifier, ""},
        {"AltShiftW", Qt::Key_W, Qt::AltModifier | Qt::ShiftModifier, ""},
        {"CtrlAltE", Qt::Key_E, Qt::AltModifier | Qt::ControlModifier, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        TForm_MAIN& form = OpenScripted();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, c.key, c.modifiers);
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        if (*c.expectedCall == '\0') {
            EXPECT_TRUE(script.calls.empty());
        } else {
            EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), c.expectedCall), 1);
        }
        EXPECT_FALSE(WindowBusy());
        window.reset();
    }
}

} // namespace
} // namespace haldrix::testing

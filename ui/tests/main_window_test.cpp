// The main window's controls, menus, hints, idle and busy sets, start-up and shortcuts.
#include "main_window_fixture.h"
#include "ui/main_window_texts.h"
#include "ui/status_path_bar.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace haldrix::testing {
namespace {

// Compares the main window with literal tables of captions, places, states, hints and shortcuts,
// then drives it through its busy, idle, start-up and closing states. Tests mostly open the window
// through the fixture, act on its public controls and read the effect from the widgets or from two
// recorders: peers, which holds the stored settings and counts their writes, and boxes, which
// collects dialog requests. Stored settings and options have to be set before the window opens,
// since it reads them at start-up. CaptionOf lets one table cover group boxes, which keep their
// caption in title, and widgets with a text property.
QString CaptionOf(const QWidget* widget) {
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
        return box->title();
    }
    // A widget without a text property gives an invalid variant, which converts to an empty
    // string, so a wrong widget type shows up as a caption mismatch rather than a crash.
    return widget->property("text").toString();
}

class MainWindowLayout : public MainWindowFixture {};

TEST_F(MainWindowLayout, ControlsHaveTheirCaptionsPlacesStatesAndHints) {
    struct Expected {
        const char* name;
        const char* caption;
        QRect place;
        bool shown;
        bool enabled;
        const char* hint; // title and notes as the hint shows them, "" for none
    };
    const Expected table[] = {
        {"Label1", "Device", {2, 11, 167, 16}, true, true, ""},
        {"AdvGlowButton_Detect", "Detect MCU", {15, 33, 140, 26}, true, true, ""},
        {"SpeedButton_ERASE", "Erase", {16, 65, 66, 26}, true, true, "Erase|Erase your MCU"},
        {"SpeedButton_WR", "Write", {88, 65, 66, 26}, true, true, "Write Code|Write your code to MCU"},
        {"GroupBox_Reset", "Reset options", {8, 97, 151, 64}, true, true, ""},
        {"SpeedButton_RESET", "Reset", {5, 20, 65, 35}, true, true, "Reset|Reset your MCU"},
        {"rbnResetHW", "Hardware", {76, 19, 70, 20}, true, true, ""},
        {"rbnResetSW", "Software", {76, 38, 74, 20}, true, true, ""},
        {"GroupBox_HEX", "HEX/BIN File", {8, 167, 151, 86}, true, true, ""},
        {"SpeedButton_HEXload", "Load", {5, 20, 66, 26}, true, true, "Load|Load HEX File"},
        {"SpeedButton_HEXsave", "Save", {80, 20, 66, 26}, true, true, "Save|Save HEX File"},
        {"SpeedButton_HEXreload", "Reload", {5, 50, 141, 26}, true, false, "Reload|Reload HEX File"},
        {"SpeedButton_CODE", "CODE", {15, 259, 140, 26}, true, true, "Code|Code Buffer Map"},
        {"Label_PROGRESS", "Progress:", {8, 291, 53, 13}, true, true, ""},
        {"SpeedButton_RD",
         "Read",
         {101, 1, 66, 26},
         false,
         false,
         "Read from MCU|With this function you can read code from MCU"},
        {"SpeedButton_VERIFY", "Verify", {101, 1, 66, 26}, false, false, "Verify|Verify Programing"},
        {"SpeedButton_BLANK", "Blank", {101, 1, 66, 26}, false, false, "Blank|Check if your MCU is blank"},
        {"SpeedButton_Options", "Options", {16, 259, 141, 26}, false, false, "Options|Open options Menu"},
        {"LMDStatusBar_Devices", "no file loaded", {0, 333, 163, 19}, true, true, "HEX File Path|"},
    };
    TForm_MAIN& form = Open();
    for (const Expected& e : table) {
        SCOPED_TRACE(e.name);
        const auto* widget = form.findChild<QWidget*>(QString::fromLatin1(e.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(CaptionOf(widget), QString::fromLatin1(e.caption));
        EXPECT_EQ(widget->geometry(), e.place);
        EXPECT_EQ(widget->isVisible(), e.shown);
        EXPECT_EQ(widget->isEnabled(), e.enabled);
        const QString hint = QString::fromLatin1(e.hint);
        if (hint.isEmpty()) {
            EXPECT_TRUE(widget->toolTip().isEmpty());
        } else {
            const QStringList parts = hint.split(QLatin1Char('|'));
            EXPECT_EQ(widget->toolTip(), ui::OfficeHintHtml(parts[0], parts[1]));
            EXPECT_FALSE(widget->toolTip().contains(QStringLiteral("F1"))); // no help to open
            // Assistive technology reads plain text, never the hint's markup.
            EXPECT_FALSE(widget->accessibleDescription().contains(QLatin1Char('<')));
            EXPECT_FALSE(widget->accessibleDescription().isEmpty());
        }
    }
    EXPECT_TRUE(form.rbnResetSW->isChecked());
    EXPECT_FALSE(form.rbnResetHW->isChecked());
    EXPECT_EQ(form.Gauge->value(), 0);
    EXPECT_EQ(form.Gauge->geometry(), QRect(14, 308, 141, 17));
    EXPECT_EQ(form.Gauge->toolTip(), QStringLiteral("Indicate progress of programming"));
    EXPECT_EQ(form.Panel_Buttons->geometry(), QRect(-4, 0, 167, 333));
    EXPECT_EQ(form.LMDStatusBar_Devices->text(), QStringLiteral("no file loaded")); // what a write would send
    EXPECT_EQ(form.Label_Status->geometry(), QRect(0, 352, 163, 44)); // the status line below the column
}

TEST_F(MainWindowLayout, FixedToolWindowWithTitleAfterFirstActivation) {
    peers.stored.mainLeft = 40;
    peers.stored.mainTop = 30;
    ScriptedProgrammer programmer;
    auto early = std::make_unique<TForm_MAIN>(peers, programmer, code, boxes, "\"haldrix\"", "haldrix");
    EXPECT_EQ(early->windowTitle(), QStringLiteral("Tarvosyn - FT900"));
    EXPECT_EQ(early->pos(), QPoint(40, 30)); // set in creation, before the window is shown
    early.reset();

    TForm_MAIN& form = Open();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Haldrix Suite for FT900"));
    EXPECT_EQ(form.centralWidget()->size(), QSize(163, 352 + 44)); // the column and the status line
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.Label1->font().pixelSize(), 13);
    EXPECT_TRUE(form.Label1->font().bold());
}

TEST_F(MainWindowLayout, MenusCarryTheirCaptionsAndShortcuts) {
    TForm_MAIN& form = Open();
    struct Item {
        QAction* action;
        const char* caption;
        const char* shortcut;
        bool visible;
    };
    const Item items[] = {
        {form.MenuItem_File->menuAction(), "&File", "", true},
        {form.MenuItem_LoadHEX, "Load HEX", "Ctrl+O", true},
        {form.MenuItem_SaveHEX, "Save HEX", "Ctrl+S", true},
        {form.MenuItem_Reload->menuAction(), "&FLASH Reload", "", true},
        {form.MenuItem_ClearHist, "&Clear History", "", true},
        {form.MenuItem_Info, "&Info", "", true},
        {form.MenuItem_Exit, "&Exit", "", true},
        {form.MenuItem_About, "&About", "", true},
        {form.MenuItem_History, "&History", "", true},
        {form.Load1, "&Load HEX", "", true},
        {form.SaveHEX1, "&Save HEX", "", true},
        {form.ReloadHEX1, "&Reload HEX", "", true},
        {form.Read1, "R&ead", "", false},
        {form.Write1, "&Write", "", true},
        {form.Verify1, "&Verify", "", true},
        {form.Blank1, "&Blank check", "", true},
        {form.Exit1, "E&xit", "", true},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.caption);
        EXPECT_EQ(item.action->text(), QString::fromLatin1(item.caption));
        // toString() uses the portable form by default, so "Ctrl+O" compares equal on each
        // platform, and an action without a shortcut gives "". Load1 has none although
        // MenuItem_LoadHEX has Ctrl+O: Qt treats one key sequence on two active actions as
        // ambiguous and triggers neither.
        EXPECT_EQ(item.action->shortcut().toString(), QString::fromLatin1(item.shortcut));
        EXPECT_EQ(item.action->isVisible(), item.visible);
    }
    // The menu bar: File, then About and History acting on click.
    const QList<QAction*> top = form.menuBar()->actions();
    // Fatal, because the next lines index the list.
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[1], form.MenuItem_About);
    EXPECT_EQ(top[2], form.MenuItem_History);
    form.MenuItem_About->trigger();
    form.MenuItem_History->trigger();
    EXPECT_EQ(peers.abouts, 1);
    EXPECT_EQ(peers.histories, 1);
    // Ten hidden history items, then the separator and Clear History.
    const QList<QAction*> history = form.MenuItem_Reload->actions();
    ASSERT_EQ(history.size(), 12);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(history[i], form.MenuItem_Hist[static_cast<std::size_t>(i)]);
        EXPECT_FALSE(history[i]->isVisible());
    }
    // The captions count from one while the array counts from zero, so index 2 reads "3 -"; an
    // empty entry has no path after the dash.
    EXPECT_EQ(history[2]->text(), QStringLiteral("3 -"));
    EXPECT_TRUE(history[10]->isSeparator());
    EXPECT_EQ(history[11], form.MenuItem_ClearHist);
}

TEST_F(MainWindowLayout, HintSetsActOnExactlyThirteenControls) {
    TForm_MAIN& form = Open();
    // Walks the whole widget tree anew at each call, so a hint on a control missing from the table
    // is counted too.
    const auto hinted = [&form] {
        int count = 0;
        for (const QWidget* widget : form.findChildren<QWidget*>()) {
            count += widget->toolTip().isEmpty() ? 0 : 1;
        }
        return count;
    };
    // Twelve rows of the layout table carry a hint, four of them on hidden buttons, and the
    // progress gauge makes thirteen. A new hinted control changes this number.
    EXPECT_EQ(hinted(), 13);
    form.DisableHints();
    EXPECT_EQ(hinted(), 0);
    form.EnableHints();
    EXPECT_EQ(hinted(), 13);

    // The option read at start-up applies the hint state.
    window.reset();
    peers.options.hintsDisabled = true;
    EXPECT_EQ(Open().SpeedButton_WR->toolTip(), QString());
}

TEST_F(MainWindowLayout, BusyAndIdleSets) {
    TForm_MAIN& form = Open();
    const std::vector<QWidget*> commands = {
        form.AdvGlowButton_Detect, form.SpeedButton_WR, form.SpeedButton_ERASE, form.SpeedButton_RESET,
        form.SpeedButton_HEXload, form.SpeedButton_HEXsave, form.SpeedButton_CODE, form.LMDStatusBar_Devices,
        // the reset mode: no focus or click changes it during an operation
        form.rbnResetHW, form.rbnResetSW};
    const std::vector<QAction*> menus = {form.MenuItem_File->menuAction(), form.MenuItem_About,
                                         form.MenuItem_History};
    const std::vector<QWidget*> untouched = {form.Gauge, form.Label1};
    for (const bool hasHistory : {false, true}) {
        SCOPED_TRACE(hasHistory);
        RecentFileList recent{};
        recent[4] = hasHistory ? "/x/E.HEX" : "";
        form.Files().SetRecentFiles(recent);
        form.SpeedButton_HEXreload->setEnabled(!hasHistory); // the idle set decides, not the past
        form.DisableControls();
        for (QWidget* w : commands) {
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        }
        for (QAction* a : menus) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
        EXPECT_FALSE(form.SpeedButton_HEXreload->isEnabled());
        for (QWidget* w : untouched) {
            EXPECT_TRUE(w->isEnabled());
        }
        form.EnableControls();
        for (QWidget* w : commands) {
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        }
        for (QAction* a : menus) {
            EXPECT_TRUE(a->isEnabled());
        }
        EXPECT_EQ(form.SpeedButton_HEXreload->isEnabled(), hasHistory);
        for (QWidget* w : {form.SpeedButton_RD, form.SpeedButton_VERIFY, form.SpeedButton_BLANK,
                           form.SpeedButton_Options}) {
            EXPECT_FALSE(w->isEnabled());
            EXPECT_FALSE(w->isVisible());
        }
    }
}

TEST_F(MainWindowLayout, StartUpTakesFirstRecentFileAndCloseSavesPosition) {
    peers.stored.recentFiles[0] = "/gone/A.HEX";
    TForm_MAIN& form = Open();
    // The path becomes the current file without being read. Reload is offered on the strength of
    // the name alone, whether or not the file can be opened.
    EXPECT_EQ(form.Files().CurrentFile(), "/gone/A.HEX");
    EXPECT_TRUE(form.SpeedButton_HEXreload->isEnabled());
    EXPECT_TRUE(form.MenuItem_Hist[0]->isVisible());
    // A filled entry has a mnemonic on its number, unlike the "3 -" of an empty one.
    EXPECT_EQ(form.MenuItem_Hist[0]->text(), QStringLiteral("&1 - /gone/A.HEX"));
    EXPECT_EQ(peers.writes, 0); // nothing loaded at start-up

    form.move(25, 35);
    form.close();
    EXPECT_EQ(peers.writes, 1);
    // Compared with the window's own position rather than 25 and 35, since a window manager may
    // place it elsewhere than asked.
    EXPECT_EQ(peers.stored.mainLeft, form.x());
    EXPECT_EQ(peers.stored.mainTop, form.y());
    EXPECT_EQ(peers.stored.recentFiles[0], "/gone/A.HEX");
    // Closing hides the window but does not destroy it, so its members can still be read. The
    // closed window is back to not activated, with its controls disabled.
    EXPECT_FALSE(form.FirstActivationDone());
    EXPECT_FALSE(form.LMDStatusBar_Devices->isEnabled());
}

TEST_F(MainWindowLayout, ShortcutsRunTheirActionOnce) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // With the focus on a button the key arrives there first and has to reach the window's
        // action exactly once: CtrlRFromButton expects one reload, not none and not two.
        bool fromButton; // a button has the focus
        std::size_t dialogs;
        int reloads;
    };
    // Extra modifiers must not match: Ctrl+R reloads, while Ctrl+Shift+R and Ctrl+Alt+R do
    // nothing. Ctrl+R appears on none of the menu items checked above, so these rows cover it
    // separately.
    const Case cases[] = {
        {"CtrlO", Qt::Key_O, Qt::ControlModifier, false, 1, 0},
        {"CtrlOFromButton", Qt::Key_O, Qt::ControlModifier, true, 1, 0},
        {"CtrlS", Qt::Key_S, Qt::ControlModifier, false, 1, 0},
        {"CtrlR", Qt::Key_R, Qt::ControlModifier, false, 0, 1},
        {"CtrlRFromButton", Qt::Key_R, Qt::ControlModifier, true, 0, 1},
        {"CtrlShiftR", Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, false, 0, 0},
        {"CtrlAltR", Qt::Key_R, Qt::ControlModifier | Qt::AltModifier, false, 0, 0},
        {"PlainR", Qt::Key_R, Qt::NoModifier, false, 0, 0},
        {"CtrlShiftO", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, false, 0, 0},
    };
    // A real file, unlike the missing path in the start-up test, because the Ctrl+R cases count a
    // load that succeeds.
    const std::string file = MakeFile(QStringLiteral("A.HEX"), HexWithFirstByte(0x12));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.requests.clear();
        peers.stored.recentFiles[0] = file;
        TForm_MAIN& form = Open();
        form.activateWindow();
        // Qt matches shortcuts against the active window, so a key sent before activation could be
        // lost and the rows expecting nothing would pass for the wrong reason.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QWidget* target = &form;
        if (c.fromButton) {
            form.SpeedButton_WR->setFocus();
            target = form.SpeedButton_WR;
        }
        // The counter runs on across the cases and is never reset, so each case measures its own
        // difference, taken after start-up.
        const int writesBefore = peers.writes;
        QTest::keyClick(target, c.key, c.modifiers);
        // Lets work that the key press has queued run before the counts are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.requests.size(), c.dialogs);
        EXPECT_EQ(peers.writes - writesBefore, c.reloads); // each load stores the history once
        window.reset();
    }
}

// A later start's activation token raises the window for that hand-off only: a later
// hand-off without one leaves none behind.
TEST_F(MainWindowLayout, AHandedOverActivationTokenIsUsedForItsOwnHandOffOnly) {
    TForm_MAIN& form = Open();
    const auto takeHandOff = [&](const platform::ActivationToken& token) {
        const int taken = peers.aboutAndHistoryCloses;
        form.ReceiveHandOff("\"haldrix\"", token);
        for (int i = 0; i < 50 && peers.aboutAndHistoryCloses == taken; ++i) {
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(peers.aboutAndHistoryCloses, taken + 1);
    };
    qunsetenv("XDG_ACTIVATION_TOKEN");
    takeHandOff({"XDG_ACTIVATION_TOKEN", "kwin-8f2e_TIME1234"});
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArrayLiteral("kwin-8f2e_TIME1234"));
    qunsetenv("XDG_ACTIVATION_TOKEN");
    takeHandOff({});
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")) << "the token was used once";
    takeHandOff({"DESKTOP_STARTUP_ID", "xterm/haldrix/77-0-host_TIME99"});
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")) << "an X11 startup id is not Wayland's";
}

TEST_F(MainWindowLayout, SimulatedTargetIsMarked) {
    ScriptedProgrammer programmer;
    auto form = std::make_unique<TForm_MAIN>(peers, programmer, code, boxes, "\"haldrix\"", "haldrix", true);
    form->FormActivate();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Haldrix Suite for FT900 [SIMULATED TARGET]"));
    EXPECT_TRUE(form->Label1->toolTip().contains(QStringLiteral("Simulated")));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Device"));
    // Inside the window, whatever the title bar shows: the band above the buttons.
    ASSERT_NE(form->Label_Simulated, nullptr);
    EXPECT_EQ(form->Label_Simulated->text(),
              QString::fromUtf8("Simulated target \u2014 no programmer library found"));
    EXPECT_LE(form->Label_Simulated->geometry().bottom(), form->Panel_Buttons->geometry().top());
    EXPECT_GE(form->Label_Status->geometry().bottom(), form->LMDStatusBar_Devices->geometry().bottom());
    // And in every result line.
    form->AdvGlowButton_DetectClick();
    EXPECT_TRUE(form->Label_Status->text().startsWith(
        QStringLiteral("Detected FT900 rev 2 on the simulated target, ")))
        << form->Label_Status->text().toStdString();
    form->SpeedButton_RESETClick();
    EXPECT_TRUE(form->Label_Status->text().endsWith(QStringLiteral(" (simulated target)")))
        << form->Label_Status->text().toStdString();
    // The real library's window has no band.
    EXPECT_EQ(Open().Label_Simulated, nullptr);
}

// A long file name gives way in its middle, so that "verified" and the time still show; the
// hint keeps the whole text.
TEST_F(MainWindowLayout, LongNamesInTheStatusLineAreElidedInTheMiddle) {
    TForm_MAIN& form = Open();
    const QString name = QStringLiteral("firmware-for-the-production-line-board-rev-c-final-build.hex");
    const QString full =
        QStringLiteral("Wrote ") + name + QStringLiteral(" (262144 bytes), CRC 0x3A7C verified, 2.3 s");
    form.ShowStatus(full);
    const QString shown = form.Label_Status->text();
    EXPECT_NE(shown, full);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Wrote firm"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("build.hex"))) << shown.toStdString(); // the end of the name
    EXPECT_TRUE(shown.endsWith(QStringLiteral("(262144 bytes), CRC 0x3A7C verified, 2.3 s")))
        << shown.toStdString();
    const QRect area = form.Label_Status->contentsRect();
    const QRect needed = form.Label_Status->fontMetrics().boundingRect(
        QRect(0, 0, area.width() - 2 * form.Label_Status->indent(), 1000), Qt::TextWordWrap, shown);
    EXPECT_LE(needed.height(), area.height());
    EXPECT_EQ(form.Label_Status->toolTip(), full);
    form.ShowStatus(QStringLiteral("Erased, 0.1 s"));
    EXPECT_EQ(form.Label_Status->text(), QStringLiteral("Erased, 0.1 s")); // a short text stays as it is
}

} // namespace
} // namespace haldrix::testing

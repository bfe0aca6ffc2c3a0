// The Options dialog: what Ok, Escape, a style pick and "Hints Disabled" write and apply.
#include "automation/command_line_parser.h"
#include "settings/settings_store.h"
#include "ui/form_finfo.h"
#include "ui/form_settings.h"
#include "ui/modal_boxes.h"
#include "ui/style_table.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace haldrix {
namespace {

// Runs the Options dialog on a real settings file in a temporary folder and checks both what is
// stored and what is applied. A test usually seeds the file, lets ReadOptions take the values in,
// then plays the user inside Run and reads the file back with Stored. Style changes are followed
// through a property on the main window, File Information and the dialog itself, hint changes
// through a signal. Ok stores the options, a style pick stores them at once, and Escape stores
// nothing but leaves the ticks as they are.
class OptionsDialogTest : public ::testing::Test {
  protected:
    // The windows are handed over before any test reads options, because ReadOptions already
    // applies the stored style to them.
    OptionsDialogTest() { dialog_.SetStyledWindows(&mainWindow_, &fileInformation_); }

    QString StorePath() const { return dir_.filePath(QStringLiteral("store.conf")); }

    // The store is local, so its destructor has written the values to the file by the time Seed
    // returns.
    void Seed(std::initializer_list<std::pair<const char*, QVariant>> values) {
        QSettings store(StorePath(), QSettings::IniFormat);
        for (const auto& [name, value] : values) {
            store.setValue(QStringLiteral("1.00/") + QString::fromLatin1(name), value);
        }
    }
    // The default text tells a key that was never written from one stored as empty or 0.
    QString Stored(const char* name) const {
        return QSettings(StorePath(), QSettings::IniFormat)
            .value(QStringLiteral("1.00/") + QString::fromLatin1(name), QStringLiteral("<missing>"))
            .toString();
    }

    // Opens the dialog modally and runs `whileOpen` inside its loop; gives Execute()'s result.
    bool Run(const std::function<void()>& whileOpen) {
        // Execute blocks until the dialog closes, so the callback is queued first and runs from
        // the dialog's event loop.
        QTimer::singleShot(0, &dialog_, [&] {
            EXPECT_TRUE(dialog_.isVisible());
            EXPECT_EQ(dialog_.focusWidget(), dialog_.JvXPButton_Ok);
            whileOpen();
            // Without this way out, a key or click that failed to close the dialog would leave the
            // test hanging in Execute instead of failing.
            if (dialog_.isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog_.reject();
            }
        });
        return dialog_.Execute();
    }
    // A key as the user types it on a check box; the box passes Enter and Escape on.
    void Type(Qt::Key key) { QTest::keyClick(dialog_.CheckBox_VerifyWR, key); }
    // Finds the item by the theme number it carries, not by its place or caption; a number that no
    // item has triggers nothing.
    void PickStyle(int theme) {
        for (QAction* item : dialog_.AdvPopupMenu1->actions()) {
            if (item->data().toInt() == theme) {
                item->trigger();
            }
        }
    }
    // A window that was never given a theme has no such property, and toInt() then yields 0, the
    // same as the default look.
    static QVariant ThemeOf(const QWidget& window) { return window.property("haldrixTheme"); }

    // The order matters: the dialog's initialiser calls StorePath(), which needs this folder, and
    // the windows the dialog is told about must outlive it.
    QTemporaryDir dir_;
    QWidget mainWindow_;
    ui::QtModalBoxes boxes_;
    TForm_FInfo fileInformation_{boxes_};
    // The dialog gets a function that opens the store, not an open store; the path is copied into
    // it.
    TForm_Settings dialog_{
        [path = StorePath()] { return std::make_unique<QSettings>(path, QSettings::IniFormat); }};
};

TEST_F(OptionsDialogTest, EnterWithoutAChangeWritesBackWhatWasRead) {
    // A 2 counts as ticked and comes back as 1, since a check box knows only two states. Theme 9
    // has no style but must survive the round trip.
    Seed({{"Verify Writes", 2},
          {"Auto HEX Reload", 0},
          {"Clr Buffs PreLoad", 1},
          {"Hints Disabled", 0},
          {"Theme", 9}});
    dialog_.ReadOptions();
    EXPECT_TRUE(Run([&] { Type(Qt::Key_Return); }));
    EXPECT_EQ(Stored("Verify Writes"), QStringLiteral("1"));
    EXPECT_EQ(Stored("Auto HEX Reload"), QStringLiteral("0"));
    EXPECT_EQ(Stored("Clr Buffs PreLoad"), QStringLiteral("1"));
    EXPECT_EQ(Stored("Hints Disabled"), QStringLiteral("0"));
    EXPECT_EQ(Stored("Theme"), QStringLiteral("9")); // unknown, kept as it was
    EXPECT_EQ(dialog_.AdvGlowMenuButton1->text(), QStringLiteral("Default"));
    EXPECT_EQ(ThemeOf(mainWindow_).toInt(), 0) << "an unknown theme leaves the design look";
}

// "Ask Before Erase": read into its box, unticked with a click, stored with Ok.
TEST_F(OptionsDialogTest, TheEraseQuestionCanBeTurnedOffAndIsStored) {
    Seed({{"Ask Before Erase", 1}});
    dialog_.ReadOptions();
    // The boxes exist only once the dialog has built its controls, so this must come before the
    // first look at one.
    dialog_.EnsureBuilt();
    EXPECT_TRUE(dialog_.CheckBox_AskErase->isChecked());
    EXPECT_TRUE(Run([&] {
        QTest::mouseClick(dialog_.CheckBox_AskErase, Qt::LeftButton);
        Type(Qt::Key_Return);
    }));
    EXPECT_EQ(Stored("Ask Before Erase"), QStringLiteral("0"));
    EXPECT_FALSE(dialog_.Options().askBeforeErase);
}

TEST_F(OptionsDialogTest, StylePickThenEscapeKeepsTheStyleAndStoresItAtOnce) {
    dialog_.ReadOptions();
    const bool ok = Run([&] {
        // The file is still empty, so both boxes start from their defaults, ticked. This click
        // comes before the pick and is stored with it as 0, while Verify Writes goes in as 1 and
        // is unticked only afterwards.
        dialog_.CheckBox_ClrBuffOnLOAD->click();
        PickStyle(2);
        EXPECT_EQ(Stored("Theme"), QStringLiteral("2"));
        dialog_.CheckBox_VerifyWR->click(); // after the pick: stored only by a later Ok or pick
        Type(Qt::Key_Escape);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(Stored("Clr Buffs PreLoad"), QStringLiteral("0"));
    EXPECT_EQ(Stored("Verify Writes"), QStringLiteral("1"));
    EXPECT_EQ(dialog_.AdvGlowMenuButton1->text(), QStringLiteral("Office 2003 Blue"));
    for (const QWidget* window : {static_cast<QWidget*>(&mainWindow_), static_cast<QWidget*>(&dialog_),
                                  static_cast<QWidget*>(&fileInformation_)}) {
        EXPECT_EQ(ThemeOf(*window).toInt(), 2) << window->objectName().toStdString();
    }
    EXPECT_FALSE(dialog_.CheckBox_VerifyWR->isChecked()) << "Escape takes nothing back";
}

TEST_F(OptionsDialogTest, HintsDisabledThenEscapeAppliesAtOnceButStoresNothing) {
    dialog_.ReadOptions();
    // Attached after the read, so that only the click on the box is counted.
    QSignalSpy hints(&dialog_, &TForm_Settings::hintsDisabledChanged);
    EXPECT_FALSE(Run([&] {
        dialog_.CheckBox_HINTSD->click();
        Type(Qt::Key_Escape);
    }));
    ASSERT_EQ(hints.count(), 1);
    EXPECT_TRUE(hints.at(0).at(0).toBool());
    EXPECT_EQ(Stored("Hints Disabled"), QStringLiteral("<missing>"));
}

TEST_F(OptionsDialogTest, UntickedAutoReloadAfterOkStopsTheNextHandOffLoadingTheCurrentFile) {
    const QString current = dir_.filePath(QStringLiteral("fw.hex"));
    // Creates an empty file, so that a missing file cannot be the reason why nothing is loaded
    // below.
    QFile(current).open(QIODevice::WriteOnly);
    dialog_.ReadOptions();
    bool autoReload = dialog_.AutoHexReloadChecked();
    ASSERT_TRUE(autoReload);
    if (Run([&] {
            dialog_.CheckBox_AutoHEXReload->click();
            dialog_.JvXPButton_Ok->click();
        })) {
        autoReload = dialog_.AutoHexReloadChecked(); // what the main window does after Ok
    }
    EXPECT_FALSE(autoReload);
    EXPECT_EQ(Stored("Auto HEX Reload"), QStringLiteral("0"));

    ParseInputs inputs;
    inputs.programName = "haldrix";
    inputs.currentFile = current.toStdString();
    inputs.autoReload = autoReload;
    TCmdRec rec;
    // The command line names only the program, which leaves the current file as the one candidate
    // for loading.
    ParseCommandLine("\"/usr/bin/haldrix\"", inputs, rec);
    EXPECT_EQ(rec.sHEX, "");
}

TEST_F(OptionsDialogTest, WrongKindStopsTheReadBeforeStyleAndHints) {
    // "Blue" is not a number, so the read fails at the theme. The values taken before it stay, but
    // theme remains 0 and neither style nor hints are applied.
    Seed({{"Verify Writes", 0}, {"Hints Disabled", 1}, {"Theme", "Blue"}});
    QSignalSpy hints(&dialog_, &TForm_Settings::hintsDisabledChanged);
    const OptionValues read = dialog_.ReadOptions();
    EXPECT_FALSE(read.verifyWrites);
    dialog_.EnsureBuilt();
    // The option was read and shows in its box, yet the signal count below stays 0: taking a value
    // in and applying it are separate steps.
    EXPECT_TRUE(dialog_.CheckBox_HINTSD->isChecked());
    EXPECT_EQ(read.theme, 0);
    EXPECT_EQ(hints.count(), 0);
    EXPECT_EQ(ThemeOf(mainWindow_).toInt(), 0);
}

TEST_F(OptionsDialogTest, AGoodReadAppliesTheStoredStyleAndHints) {
    Seed({{"Hints Disabled", 1}, {"Theme", 6}});
    // Attached before the read this time, because the read itself must send the signal.
    QSignalSpy hints(&dialog_, &TForm_Settings::hintsDisabledChanged);
    dialog_.ReadOptions();
    ASSERT_EQ(hints.count(), 1);
    EXPECT_TRUE(hints.at(0).at(0).toBool());
    dialog_.EnsureBuilt();
    EXPECT_EQ(dialog_.AdvGlowMenuButton1->text(), QStringLiteral("Windows 98"));
    EXPECT_EQ(ThemeOf(fileInformation_).toInt(), 6);
}

// The options read before the controls exist are what the controls show once made, and
// the boxes' ticks are the options from then on.
TEST_F(OptionsDialogTest, ControlsMadeAfterAReadShowTheOptionsReadAndFollowTheTicks) {
    // Every box is seeded against its ticked or unticked default, so controls that ignored the
    // read would show up.
    Seed({{"Verify Writes", 0},
          {"Auto HEX Reload", 0},
          {"Clr Buffs PreLoad", 0},
          {"Hints Disabled", 1},
          {"Theme", 6},
          {"Ask Before Erase", 0}});
    dialog_.ReadOptions();
    dialog_.EnsureBuilt();
    for (const QCheckBox* box : {dialog_.CheckBox_VerifyWR, dialog_.CheckBox_AutoHEXReload,
                                 dialog_.CheckBox_ClrBuffOnLOAD, dialog_.CheckBox_AskErase}) {
        EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
    }
    EXPECT_TRUE(dialog_.CheckBox_HINTSD->isChecked());
    for (const QAction* item : dialog_.AdvPopupMenu1->actions()) {
        // Exactly the item for the stored theme may be ticked; a second tick would fail as much as
        // a missing one.
        EXPECT_EQ(item->isChecked(), item->data().toInt() == 6) << item->text().toStdString();
    }
    EXPECT_EQ(dialog_.AdvGlowMenuButton1->property("tag").toInt(), 6);
    EXPECT_NE(dialog_.style(), QApplication::style());
    EXPECT_EQ(dialog_.CheckBox_AskErase->style(), dialog_.style()) << "made later, in the style given before";
    // A menu is a window of its own, and Qt does not hand a parent's palette to such windows
    // unasked, so it is checked separately.
    EXPECT_EQ(dialog_.AdvPopupMenu1->palette(), dialog_.palette());

    // Nobody presses Ok here: the options must follow the clicks directly, and Auto HEX Reload,
    // left alone, keeps the 0 it was read with.
    dialog_.CheckBox_ClrBuffOnLOAD->click();
    dialog_.CheckBox_HINTSD->click();
    EXPECT_TRUE(dialog_.Options().clearBuffersPreLoad);
    EXPECT_FALSE(dialog_.Options().hintsDisabled);
    EXPECT_FALSE(dialog_.AutoHexReloadChecked());
}

// File Information makes its controls when first shown: those take the style it was given before.
TEST_F(OptionsDialogTest, FileInformationControlsMadeLaterTakeTheStyleGivenBefore) {
    Seed({{"Theme", 6}});
    dialog_.ReadOptions();
    fileInformation_.EnsureBuilt();
    EXPECT_NE(fileInformation_.style(), QApplication::style());
    // Qt does not pass a style set on a widget to its children, so the dialog has to give it to
    // each control it makes later.
    EXPECT_EQ(fileInformation_.Edit_Name->style(), fileInformation_.style());
    EXPECT_EQ(fileInformation_.BitBtn_Close->style(), fileInformation_.style());
}

} // namespace
} // namespace haldrix

// The screenshot program: the dialogs and windows of this folder in every visual style,
// saved into the folder HALDRIX_SCREENSHOT_DIR names. Not a test; scripts/screenshots.sh
// builds it and runs it under Xvfb.
#include "image/code_buffer.h"
#include "testsupport/elf_file.h"
#include "testsupport/scripted_programmer.h"
#include "ui/dump_format.h"
#include "ui/form_about.h"
#include "ui/form_changes.h"
#include "ui/form_code.h"
#include "ui/form_finfo.h"
#include "ui/form_main.h"
#include "ui/form_settings.h"
#include "ui/modal_boxes.h"
#include "ui/style_table.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace haldrix {
namespace {

// Gives an empty string when the variable is unset, which SetUp turns into a failure.
QString ShotDir() {
    return qEnvironmentVariable("HALDRIX_SCREENSHOT_DIR");
}

// Shows the widget and runs the event loop by hand, so that layout and painting, and the events
// these post in turn, are done before the grab. A failed assertion leaves only this function: the
// calling test is marked failed but goes on to its next picture. The widget stays visible, so
// hiding it is up to the caller.
void Save(QWidget* widget, const QString& name) {
    widget->show();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    const QString path = QDir(ShotDir()).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
}

// The caption as part of a file name: "Dark Blue" would become "dark-blue". The length is passed
// along, so the caption needs no terminating zero.
QString FileName(const VisualStyle& style) {
    return QString::fromLatin1(style.caption.data(), static_cast<qsizetype>(style.caption.size()))
        .toLower()
        .replace(QLatin1Char(' '), QLatin1Char('-'));
}

class ScreenshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running; with an empty name QDir would
        // mean the current folder and the pictures would land there.
        if (ShotDir().isEmpty()) {
            GTEST_FAIL() << "HALDRIX_SCREENSHOT_DIR names no folder";
        }
        QDir().mkpath(ShotDir());
    }
    // The test's own settings store, a file in dir_.
    SettingsStoreFactory Store() const {
        // The path is captured by value, so the factory does not depend on the fixture. Each call
        // opens a new QSettings on the same file.
        return [path = dir_.filePath(QStringLiteral("store.conf"))] {
            return std::make_unique<QSettings>(path, QSettings::IniFormat);
        };
    }
    // Deleted with its contents after each test, so a style stored by one test cannot reach the
    // next.
    QTemporaryDir dir_;
    ui::QtModalBoxes boxes_;
};

TEST_F(ScreenshotTest, OptionsAndFileInformationInEveryStyle) {
    const QString firmware = dir_.filePath(QStringLiteral("FT900_BLINKY_V2.HEX"));
    {
        QFile file(firmware);
        file.open(QIODevice::WriteOnly);
        // Only the size matters here: 48217 colons are no valid HEX records.
        file.write(QByteArray(48217, ':'));
    }
    QWidget mainWindow;
    TForm_FInfo info(boxes_);
    info.SetFile(firmware);
    TForm_Settings options(Store());
    options.SetStyledWindows(&mainWindow, &info);
    options.EnsureBuilt();
    options.CheckBox_ClrBuffOnLOAD->setChecked(false);
    for (const VisualStyle& style : StyleTable) {
        options.PickStyle(style.theme);
        // The theme number keeps the names apart even if two captions were equal.
        Save(&options, QStringLiteral("options-%1-%2").arg(style.theme).arg(FileName(style)));
        Save(&info, QStringLiteral("file-information-%1-%2").arg(style.theme).arg(FileName(style)));
        // Hidden so that the next round shows it afresh under the next style.
        info.hide();
    }
    // Sets one fixed style for the menu picture, whatever entry the loop ended on.
    options.PickStyle(5);
    // Unlike exec(), popup() returns at once, so Save can grab the open menu.
    options.AdvPopupMenu1->popup(options.mapToGlobal(QPoint(20, 250)));
    Save(options.AdvPopupMenu1, QStringLiteral("options-style-menu"));
    options.AdvPopupMenu1->hide();
}

TEST_F(ScreenshotTest, FileInformationOfAnElfExecutable) {
    const QString firmware = dir_.filePath(QStringLiteral("blinky.elf"));
    // The load addresses follow on: 0x1A40 + 0x120 = 0x1B60. The second segment runs at 0x800000,
    // away from where it is loaded, and the third follows it at 0x800120 with no bytes in the
    // file, only 0x3E0 of memory.
    const std::string elf = testing::MakeElf(
        {.segments = {{.loadAddress = 0, .bytes = testing::Pattern(0x1A40, 0)},
                      {.loadAddress = 0x1A40, .bytes = testing::Pattern(0x120, 0), .runAddress = 0x800000},
                      {.loadAddress = 0x1B60, .bytes = {}, .runAddress = 0x800120, .memorySize = 0x3E0}}});
    {
        QFile file(firmware);
        file.open(QIODevice::WriteOnly);
        file.write(elf.data(), static_cast<qint64>(elf.size()));
    }
    TForm_FInfo info(boxes_);
    info.SetFile(firmware);
    Save(&info, QStringLiteral("file-information-elf"));
}

TEST_F(ScreenshotTest, MainWindowInEveryStyle) {
    ProgramPeers peers(Store());
    testing::ScriptedProgrammer noLibrary;
    const auto image = std::make_unique<CodeImage>();
    TForm_MAIN mainWindow(peers, noLibrary, *image, boxes_, "\"haldrix\"", "haldrix", true);
    TForm_FInfo info(boxes_);
    TForm_Settings options(Store());
    options.SetStyledWindows(&mainWindow, &info);
    mainWindow.show();
    QCoreApplication::processEvents();
    // The device label as a Detect leaves it, and a path longer than the status bar.
    mainWindow.Runner().ChipIdentified("FT900   rev: 2");
    mainWindow.ShowFileInStatusBar("/home/someone/projects/firmware/for/testing/purposes.hex");
    for (const VisualStyle& style : StyleTable) {
        options.PickStyle(style.theme);
        Save(&mainWindow, QStringLiteral("main-window-%1-%2").arg(style.theme).arg(FileName(style)));
    }
    mainWindow.MenuItem_File->popup(mainWindow.mapToGlobal(QPoint(0, 20)));
    Save(mainWindow.MenuItem_File, QStringLiteral("main-window-file-menu"));
    mainWindow.MenuItem_File->hide();
    mainWindow.hide();
}

TEST_F(ScreenshotTest, DumpAboutAndHistory) {
    // Something that looks like a firmware image: a vector table, code and strings.
    const auto owned = std::make_unique<CodeImage>();
    CodeImage& code = *owned;
    for (std::size_t i = 0; i < CodeBufferSize; ++i) {
        // A repeatable pattern from bits 13 to 20 of the product: i = 0 gives 0x00, i = 1 gives
        // 0xBB, i = 2 gives 0x77.
        code[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    const char banner[] = "FT900 Blinky v2.0 - (c) Tarvosyn. UART ready at 115200 baud.\r\n";
    // sizeof counts the terminating zero too: 63 bytes, ending at 0x1FE, well before the 0xFF
    // block at 0x300.
    std::memcpy(code.data() + 0x1C0, banner, sizeof banner);
    std::memset(code.data() + 0x300, 0xFF, 0x200);
    TForm_CODE dump(code, nullptr, 36);
    dump.ScrollBar_V->setValue(16);
    Save(&dump, QStringLiteral("dump-window"));
    // The 36 must match the one given to the constructor, or this is not the last page of that
    // window.
    dump.ScrollBar_V->setValue(GreatestScrollPosition(36));
    Save(&dump, QStringLiteral("dump-window-last-page"));

    TForm_About about;
    Save(&about, QStringLiteral("about"));
    TForm_Changes history;
    Save(&history, QStringLiteral("history"));
}

} // namespace
} // namespace haldrix

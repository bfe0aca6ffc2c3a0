// The main window's file actions: Load, Reload, history clicks, Clear History, drops,
// load failures, Save, and the status bar's path and clipboard copy.
#include "main_window_fixture.h"
#include "testsupport/firmware_file_cases.h"
#include "ui/main_window_texts.h"
#include "ui/status_path_bar.h"

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace haldrix::testing {
namespace {

// Drives the main window through its file actions and checks what each leaves behind: the buffer
// in code, the current file, the history, the menu, the status texts and the boxes shown. Each
// test writes firmware files into the fixture's temporary folder, opens the window, and then loads
// by dialog, button, menu item, drop or direct call. The fixture's boxes object supplies the
// dialog's answer and records the messages, while peers holds what the window stored, so a test
// sets boxes.answer before the action and reads the records after it. Distinct first bytes in the
// files show which one the buffer holds. A last test needs no window and checks path shortening
// alone.
class MainWindowFiles : public MainWindowFixture {
  protected:
    // Files A..K whose first byte is 0xA0 + index.
    std::vector<std::string> MakeNumberedFiles(int count) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(MakeFile(QStringLiteral("%1.HEX").arg(QChar('A' + i)),
                                     HexWithFirstByte(static_cast<std::uint8_t>(0xA0 + i))));
        }
        return paths;
    }
    // A drop as the shell delivers it: the paths as local-file URLs.
    void Drop(TForm_MAIN& form, const std::vector<std::string>& paths) {
        // The paths go through QUrl and QMimeData and back to local paths before DropFiles gets
        // them, so a path that did not survive the URL round trip would show up here. No
        // QDropEvent is sent; the window's own event handling is not exercised.
        QList<QUrl> urls;
        for (const auto& path : paths) {
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        }
        QMimeData mime;
        mime.setUrls(urls);
        QStringList local;
        for (const QUrl& url : mime.urls()) {
            local << url.toLocalFile();
        }
        form.DropFiles(local);
    }
};

TEST_F(MainWindowFiles, LoadByDialogFillsBufferHistoryMenuAndStatusBar) {
    TForm_MAIN& form = Open();
    const std::string path = MakeFile(QStringLiteral("first.hex"), HexWithFirstByte(0x5A));
    // The dialog hands back boxes.answer as the chosen path; an empty answer stands for Cancel, as
    // used at the end of this test.
    boxes.answer = QString::fromStdString(path);
    QTest::mouseClick(form.SpeedButton_HEXload, Qt::LeftButton);
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].filter,
              QStringLiteral("HEX Files|*.HEX|BIN Files|*.BIN|ELF Files|*.ELF|All Files|*.*"));
    EXPECT_EQ(boxes.requests[0].defaultSuffix, QStringLiteral("HEX"));
    EXPECT_FALSE(boxes.requests[0].save);
    EXPECT_EQ(code[0], 0x5A);
    EXPECT_EQ(code[1], 0xFF);                    // cleared first
    EXPECT_EQ(form.Files().CurrentFile(), path); // POSIX paths keep their case
    EXPECT_EQ(form.Files().RecentFiles()[0], path);
    EXPECT_EQ(peers.stored.recentFiles[0], path);
    EXPECT_TRUE(form.SpeedButton_HEXreload->isEnabled());
    EXPECT_TRUE(form.MenuItem_Hist[0]->isVisible());
    // The ampersand makes the digit the menu shortcut. Only filled slots are visible, so the
    // second item stays hidden after one load.
    EXPECT_EQ(form.MenuItem_Hist[0]->text(), QStringLiteral("&1 - ") + QString::fromStdString(path));
    EXPECT_FALSE(form.MenuItem_Hist[1]->isVisible());
    // The file that the buffer holds, and its size.
    const QString size = QStringLiteral(", %1 bytes").arg(QFileInfo(boxes.answer).size());
    // The size suffix is never shortened: its width is taken off the usable width first, and the
    // path has to fit in what is left. Measuring with the label's own font metrics keeps the
    // expected text right on any font.
    const QFontMetrics metrics = form.LMDStatusBar_Devices->fontMetrics();
    EXPECT_EQ(
        form.LMDStatusBar_Devices->text(),
        ui::ShortenPathToWidth(boxes.answer, metrics,
                               form.LMDStatusBar_Devices->UsableWidth() - metrics.horizontalAdvance(size)) +
            size);
    EXPECT_TRUE(boxes.errors.empty());

    boxes.answer.clear(); // Cancel changes nothing
    form.SpeedButton_HEXloadClick();
    EXPECT_EQ(form.Files().CurrentFile(), path);
    // The one write comes from the first load; a cancelled dialog must not store the settings
    // again.
    EXPECT_EQ(peers.writes, 1);
}

// Two different reorderings are pinned down here. Loading a file that is already listed moves it
// to the top and shifts the entries above its old place down by one, while a click in the history
// menu swaps the entry with the top one and leaves those between alone.
TEST_F(MainWindowFiles, RecentRulesThroughTheWindow) {
    const std::vector<std::string> f = MakeNumberedFiles(11);
    TForm_MAIN& form = Open();
    for (int i = 0; i < 11; ++i) {
        form.LoadCodeFile(f[static_cast<std::size_t>(i)]);
    }
    // Eleven distinct files: K..B, A dropped.
    EXPECT_EQ(form.Files().RecentFiles()[0], f[10]);
    EXPECT_EQ(form.Files().RecentFiles()[9], f[1]);
    // The tenth item is labelled 10 with the ampersand before the zero, so its shortcut is 0 and
    // does not clash with the 1 of the first item.
    EXPECT_EQ(form.MenuItem_Hist[9]->text(), QStringLiteral("1&0 - ") + QString::fromStdString(f[1]));
    // Entry 5 (G) moves to the top, entries 6..10 stay.
    const RecentFileList before = form.Files().RecentFiles();
    // The list is K J I H G F E D C B, so G sits at index 4. Moving it up gives G K J I H F E D C
    // B: indexes 1 to 4 take the former 0 to 3, and from index 5 on nothing moves.
    form.LoadCodeFile(f[6]);
    EXPECT_EQ(form.Files().RecentFiles()[0], f[6]);
    EXPECT_EQ(form.Files().RecentFiles()[1], before[0]);
    EXPECT_EQ(form.Files().RecentFiles()[4], before[3]);
    EXPECT_EQ(form.Files().RecentFiles()[5], before[5]);
    EXPECT_EQ(form.Files().RecentFiles()[9], before[9]);

    // A history click on entry 3 swaps it with entry 1 and loads it.
    const RecentFileList beforeSwap = form.Files().RecentFiles();
    form.MenuItem_Hist[2]->trigger();
    EXPECT_EQ(form.Files().RecentFiles()[0], beforeSwap[2]);
    EXPECT_EQ(form.Files().RecentFiles()[1], beforeSwap[1]);
    EXPECT_EQ(form.Files().RecentFiles()[2], beforeSwap[0]);
    EXPECT_EQ(form.Files().CurrentFile(), beforeSwap[2]);
    // The expected byte is worked out from the file's letter: J is 9 after A, so the buffer must
    // start with 0xA9.
    EXPECT_EQ(code[0],
              0xA0 + (QFileInfo(QString::fromStdString(beforeSwap[2])).baseName()[0].unicode() - 'A'));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Haldrix Suite for FT900"));
    EXPECT_EQ(peers.stored.recentFiles, form.Files().RecentFiles());

    // Clear History hides all ten items and disables Reload.
    form.MenuItem_ClearHist->trigger();
    EXPECT_EQ(form.Files().CurrentFile(), "");
    EXPECT_FALSE(form.SpeedButton_HEXreload->isEnabled());
    for (QAction* item : form.MenuItem_Hist) {
        EXPECT_FALSE(item->isVisible());
    }
    EXPECT_EQ(peers.stored.recentFiles, RecentFileList{});
}

TEST_F(MainWindowFiles, FailedLoadIsReportedAndStillEntersHistory) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool create;
        const char* message;
    };
    // The first record sums to 0x13 and so needs checksum 0xED, not 0xEE. The second has a correct
    // sum but announces two data bytes and carries one, so only its length is wrong. The raw file
    // is one byte larger than the 0x40000 bytes of the buffer.
    const Case cases[] = {
        {"bad.hex", QByteArray(":0100000012EE\r\n"), true, "Checksum error!"},
        {"short.hex", QByteArray(":0200000012EC\r\n"), true, "Line too short!"},
        {"missing.hex", QByteArray(), false, "File not found !"},
        {"big.bin", QByteArray(0x40001, '\x11'), true, ""},
    };
    TForm_MAIN& form = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A known pattern before each case shows whether a failed load cleared or partly wrote the
        // buffer; the first and the last byte are both checked below.
        code.fill(0x33);
        boxes.errors.clear();
        const std::string path = c.create ? MakeFile(QString::fromLatin1(c.name), c.bytes)
                                          : dir.filePath(QString::fromLatin1(c.name)).toStdString();
        EXPECT_FALSE(form.LoadCodeFile(path));
        EXPECT_EQ(code[0], 0x33);
        EXPECT_EQ(code[0x3FFFF], 0x33);
        // A failed load still makes the path the current file and puts it on top of the history,
        // even when the file does not exist. Paths that are not regular files are treated
        // differently and change neither.
        EXPECT_EQ(form.Files().CurrentFile(), path);
        EXPECT_EQ(form.Files().RecentFiles()[0], path);
        ASSERT_EQ(boxes.errors.size(), 1u);
        EXPECT_TRUE(boxes.errors[0].startsWith(QString::fromLatin1(c.message)))
            << boxes.errors[0].toStdString();
        EXPECT_TRUE(boxes.errors[0].endsWith(QString::fromStdString(path)));
    }
    // A raw file of exactly 256 KiB loads whole; an empty one holds nothing to write and
    // leaves the buffer as it was.
    boxes.errors.clear();
    // 0x40000 bytes is the largest raw file that fits; its last byte lands at 0x3FFFF, the end of
    // the buffer.
    EXPECT_TRUE(form.LoadCodeFile(MakeFile(QStringLiteral("full.bin"), QByteArray(0x40000, '\x22'))));
    EXPECT_EQ(code[0x3FFFF], 0x22);
    EXPECT_TRUE(boxes.errors.empty());
    EXPECT_FALSE(form.LoadCodeFile(MakeFile(QStringLiteral("empty.bin"), QByteArray())));
    EXPECT_EQ(code[0], 0x22);
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_TRUE(boxes.errors[0].startsWith(
        QStringLiteral("No data for the 256 KiB program memory in empty.bin (the file is empty)\n")));
}

// Data outside the 256 KiB is dropped and the load succeeds; the user is told once, after
// the load, how many bytes went and where the lowest was. A clean file shows nothing.
TEST_F(MainWindowFiles, DataOutsideTheBufferLoadsWithAWarning) {
    TForm_MAIN& form = Open();
    // The first record sets the upper address half to 4, so the 16 data bytes start at 0x40000,
    // the first address past the buffer. The third sets it back to 0, and the byte 0x42 then lands
    // at address 0.
    const std::string path = MakeFile(QStringLiteral("outside.hex"),
                                      QByteArray(":020000040004F6\r\n"
                                                 ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
                                                 ":020000040000FA\r\n:0100000042BD\r\n:00000001FF\r\n"));
    EXPECT_TRUE(form.LoadCodeFile(path));
    EXPECT_EQ(code[0], 0x42);
    EXPECT_TRUE(boxes.errors.empty());
    ASSERT_EQ(boxes.warnings.size(), 1u);
    EXPECT_EQ(boxes.warnings[0],
              QStringLiteral(
                  "16 bytes outside the 256 KiB program memory were ignored (lowest address 0x40000)\n") +
                  QString::fromStdString(path));
    EXPECT_EQ(form.Files().RecentFiles()[0], path);

    boxes.warnings.clear();
    EXPECT_TRUE(form.LoadCodeFile(MakeFile(QStringLiteral("inside.hex"), HexWithFirstByte(0x43))));
    EXPECT_TRUE(boxes.warnings.empty());
    EXPECT_TRUE(boxes.plains.empty());
}

// The firmware files of testsupport/firmware_file_cases.h through the window's load: a
// failed load shows its reason in an error box and leaves the buffer as it was; a good one
// shows all of its warnings in one box.
TEST_F(MainWindowFiles, SurprisingFilesAreRefusedOrWarnedAbout) {
    TForm_MAIN& form = Open();
    for (const FirmwareFileCase& c : FirmwareFileCases()) {
        SCOPED_TRACE(c.name);
        boxes.errors.clear();
        boxes.warnings.clear();
        code.fill(0x33);
        // The length is passed explicitly so that the bytes reach the file whole, even if a case
        // contains a zero byte.
        const std::string path = MakeFile(QString::fromLatin1(c.file),
                                          QByteArray(c.text.data(), static_cast<qsizetype>(c.text.size())));

        EXPECT_EQ(form.LoadCodeFile(path), c.failure.empty());

        const QString file = QLatin1Char('\n') + QString::fromStdString(path);
        if (!c.failure.empty()) {
            // Comparing the whole vector checks the number of boxes as well as the text: exactly
            // one, with the reason, a line break and the path.
            EXPECT_EQ(boxes.errors, std::vector<QString>{QString::fromStdString(c.failure) + file});
            EXPECT_TRUE(boxes.warnings.empty());
            EXPECT_EQ(code[0], 0x33);
            continue;
        }
        EXPECT_TRUE(boxes.errors.empty());
        QStringList warnings;
        for (const std::string& warning : c.warnings) {
            warnings << QString::fromStdString(warning);
        }
        // Several warnings are joined by line breaks into a single box with the path once at the
        // end; a case without warnings must show no box.
        EXPECT_EQ(boxes.warnings, c.warnings.empty() ? std::vector<QString>{}
                                                     : std::vector<QString>{warnings.join('\n') + file});
        // Each case names the address to probe and the byte expected there, since the interesting
        // data need not be at address 0.
        EXPECT_EQ(code[c.probe], c.value);
    }
}

TEST_F(MainWindowFiles, ReloadFollowsTheFile) {
    const std::string path = MakeFile(QStringLiteral("R.HEX"), HexWithFirstByte(0x01));
    TForm_MAIN& form = Open();
    form.LoadCodeFile(path);
    // Writing the same name again replaces the content under an unchanged path, so only a fresh
    // read of the file can give 0x02.
    MakeFile(QStringLiteral("R.HEX"), HexWithFirstByte(0x02)); // rebuilt
    QTest::mouseClick(form.SpeedButton_HEXreload, Qt::LeftButton);
    EXPECT_EQ(code[0], 0x02);
    EXPECT_EQ(form.OpenDialogFolder(), dir.path());

    QFile::remove(QString::fromStdString(path)); // gone: the current file empties, history stays, no box
    // Reload handles a missing file more quietly than LoadCodeFile, which reports "File not found
    // !" and keeps the path as current file. The buffer keeps the last loaded data.
    form.ReloadCurrentFile();
    EXPECT_EQ(form.Files().CurrentFile(), "");
    EXPECT_EQ(form.Files().RecentFiles()[0], path);
    EXPECT_TRUE(boxes.errors.empty());
    EXPECT_TRUE(boxes.plains.empty());
    EXPECT_EQ(code[0], 0x02);
}

TEST_F(MainWindowFiles, MixedDropLoadsSupportedFilesInOrder) {
    const std::string first = MakeFile(QStringLiteral("one.hex"), HexWithFirstByte(0x11));
    // The extension is accepted in all lower or all upper case, as with one.hex and two.BIN, but
    // this mixed spelling is refused.
    const std::string refused = MakeFile(QStringLiteral("IMAGE.Hex"), HexWithFirstByte(0x99));
    const std::string noExtension = MakeFile(QStringLiteral("README"), QByteArray("x"));
    const std::string second = MakeFile(QStringLiteral("two.BIN"), QByteArray("\x22\x23", 2));
    TForm_MAIN& form = Open();
    EXPECT_TRUE(form.acceptDrops());
    Drop(form, {first, refused, noExtension, second});
    // The accepted files load one after the other, so the last one decides the buffer. Byte 2 is
    // 0xFF because two.BIN has only two bytes and the buffer is cleared before it is filled.
    EXPECT_EQ(code[0], 0x22);
    EXPECT_EQ(code[1], 0x23);
    EXPECT_EQ(code[2], 0xFF);
    EXPECT_EQ(form.Files().RecentFiles()[0], second);
    EXPECT_EQ(form.Files().RecentFiles()[1], first);
    EXPECT_EQ(form.Files().RecentFiles()[2], "");
    // Each refused file gets its own plain message, in drop order, and does not stop the files
    // after it or enter the history.
    ASSERT_EQ(boxes.plains.size(), 2u);
    EXPECT_EQ(boxes.plains[0],
              QStringLiteral("File %1 is not a supported type").arg(QString::fromStdString(refused)));
    EXPECT_EQ(boxes.plains[1],
              QStringLiteral("File %1 is not a supported type").arg(QString::fromStdString(noExtension)));
    EXPECT_TRUE(boxes.errors.empty());
    EXPECT_EQ(form.OpenDialogFolder(), dir.path());
}

TEST_F(MainWindowFiles, SaveWritesTheChosenFormat) {
    struct Case {
        const char* name;
        qint64 size; // -1: nothing written
        bool error;
    };
    // The HEX size adds up as 16384 records of 16 bytes at 45 characters each with line end
    // (737280), four upper-address records of 17 (68) and the end record of 13. The BIN size is
    // the plain 256 KiB. A name that is neither HEX nor BIN writes nothing and shows no error.
    const Case cases[] = {
        {"out.hex", 737361, false},
        {"out.bin", 262144, false},
        {"out.HEX.d/image.txt", -1, true}, // HEX by its folder's name; the folder is missing
        {"out.txt", -1, false},
        {"missing/out.bin", -1, true},
    };
    TForm_MAIN& form = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.errors.clear();
        boxes.requests.clear();
        boxes.answer = dir.filePath(QString::fromLatin1(c.name));
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(boxes.requests.size(), 1u);
        EXPECT_EQ(boxes.requests[0].filter, QStringLiteral("HEX Files|*.HEX|BIN Files|*.BIN"));
        EXPECT_TRUE(boxes.requests[0].save);
        // Built after the save so that it looks at the file as the save left it; a file that does
        // not exist counts as -1.
        const QFileInfo written(boxes.answer);
        EXPECT_EQ(written.exists() ? written.size() : -1, c.size);
        EXPECT_EQ(boxes.errors.size(), c.error ? 1u : 0u);
    }
    EXPECT_EQ(form.Files().CurrentFile(), ""); // saving does not touch the current file or the history
    EXPECT_EQ(form.Files().RecentFiles()[0], "");
}

// The status line follows what the buffer holds and what the last action did: a load, a
// reload, a drop, a pick from the history (one whose file has gone says so) and a save.
TEST_F(MainWindowFiles, TheStatusLineFollowsLoadsSavesAndAMissingRecentFile) {
    const std::vector<std::string> f = MakeNumberedFiles(2);
    TForm_MAIN& form = Open();
    const auto status = [&form] { return form.Label_Status->text().toStdString(); };
    const std::string sizeA = std::to_string(QFileInfo(QString::fromStdString(f[0])).size());
    // A leftover text from another action is put in first, so the check proves that the load
    // replaced it.
    form.ShowStatus(QStringLiteral("Wrote A.HEX (262144 bytes), CRC 0x3A7C verified, 2.3 s"));
    form.LoadCodeFile(f[0]);
    EXPECT_EQ(status(), "Loaded A.HEX, " + sizeA + " bytes");
    Drop(form, {f[1]});
    EXPECT_EQ(status().substr(0, 14), "Loaded B.HEX, ");
    form.ShowStatus(QStringLiteral("Erased, 0.1 s"));
    // The same file is loaded again, so the line has to return to "Loaded B.HEX" although neither
    // the path nor the content changed.
    form.ReloadCurrentFile();
    EXPECT_EQ(status().substr(0, 14), "Loaded B.HEX, ");

    // Entry 2 (A) has gone: picking it says so; the buffer still holds B.
    QFile::remove(QString::fromStdString(f[0]));
    // A was loaded before B, which leaves B at index 0 and A at index 1.
    form.MenuItem_Hist[1]->trigger();
    EXPECT_EQ(status().substr(0, 40), "A.HEX no longer exists: the buffer holds");
    EXPECT_NE(status().find("B.HEX"), std::string::npos) << status();

    boxes.answer = dir.filePath(QStringLiteral("copy.bin"));
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(status(), "Saved the buffer to copy.bin");
}

TEST_F(MainWindowFiles, StatusBarClickCopiesTheFullPath) {
    TForm_MAIN& form = Open();
    // With old text on the clipboard, an empty result proves that the click wrote to it rather
    // than did nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
    QTest::mouseClick(form.LMDStatusBar_Devices, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString()); // no current file: empty text

    const QString deep =
        dir.filePath(QStringLiteral("a/very/long/folder/chain/for/the/status/bar/IMAGE.HEX"));
    // Creating a file does not create its parent folders, so the chain has to exist first.
    QDir().mkpath(QFileInfo(deep).path());
    MakeFile(QStringLiteral("a/very/long/folder/chain/for/the/status/bar/IMAGE.HEX"), HexWithFirstByte(1));
    boxes.answer = deep;
    form.SpeedButton_HEXloadClick();
    const QString shown = form.LMDStatusBar_Devices->text();
    EXPECT_NE(shown, deep);
    // The shown text is a shortened path plus the size, yet the click below must copy the full
    // path without the size.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/IMAGE.HEX, %1 bytes").arg(QFileInfo(deep).size())));
    QTest::mouseClick(form.LMDStatusBar_Devices, Qt::LeftButton, Qt::NoModifier, QPoint(150, 5));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), deep);
}

TEST(StatusPath, LeadingFoldersGiveWayToAnEllipsis) {
    QFont font;
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const QString name = QStringLiteral("firmware.hex");
    struct Case {
        QString path;
        bool unchanged;
    };
    // The cases are a path that fits as it is, a slash path and a backslash path whose folders are
    // too long, and one whose file name alone is too wide. In that last case the name itself has
    // to give way and only the extension is sure to stay.
    const Case cases[] = {
        {QStringLiteral("/a/") + name, true},
        {QStringLiteral("/home/user/projects/ft900/build/release/output/") + name, false},
        {QStringLiteral("C:\\Users\\someone\\Documents\\Projects\\FT900\\Build\\") + name, false},
        {QStringLiteral("/x/") + QString(60, QLatin1Char('n')) + QStringLiteral(".hex"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString shown = ui::ShortenPathToWidth(c.path, metrics, 163);
        EXPECT_LE(metrics.horizontalAdvance(shown), 163);
        if (c.unchanged) {
            EXPECT_EQ(shown, c.path);
            continue;
        }
        EXPECT_NE(shown, c.path);
        EXPECT_TRUE(shown.endsWith(QStringLiteral(".hex")));
        if (c.path.endsWith(name)) {
            EXPECT_TRUE(shown.endsWith(name));                  // the file name is kept
            EXPECT_TRUE(shown.contains(QStringLiteral("..."))); // the folders give way
            EXPECT_TRUE(shown.startsWith(c.path.left(1)));      // the root stays
            // What follows the three dots must be an unaltered tail of the path. The offset of 3
            // skips the dots themselves.
            EXPECT_TRUE(c.path.endsWith(shown.mid(shown.indexOf(QStringLiteral("...")) + 3)));
        }
    }
    EXPECT_EQ(ui::ShortenPathToWidth(QString(), metrics, 163), QString());
}

} // namespace
} // namespace haldrix::testing

// File Information: attribute ticks, size, the vanished file and the "&Info" rule.
#include "testsupport/elf_file.h"
#include "ui/form_finfo.h"
#include "ui/modal_boxes.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace haldrix {
namespace {

// Shows real files from a temporary folder in the File Information dialog and compares its list,
// labels and edits with what each file should give. RecordingBoxes replaces the modal boxes: it
// keeps each text and returns at once, so a reported error cannot block a test. One dialog serves
// a whole test, so the controls may still hold what the previous file left there. Tests that show
// a second file hide the dialog first, because showing a visible window again would do nothing.
class RecordingBoxes : public ui::ModalBoxes {
  public:
    void ErrorBox(QWidget*, const QString& text) override { errors << text; }
    void PlainBox(QWidget*, const QString& text) override { plain << text; }
    QString FileDialog(QWidget*, const ui::FileDialogRequest&) override { return {}; }
    QStringList errors;
    QStringList plain;
};

class FileInfoTest : public ::testing::Test {
  protected:
    // Writes the file anew and gives its full path. Without permissions the file keeps the
    // system's defaults.
    QString Make(const char* name, QByteArray content, QFile::Permissions permissions = {}) {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        file.close();
        // Set only after the writing is done, since a file with nothing but ReadOwner can no
        // longer be opened for writing by an ordinary user.
        if (permissions) {
            QFile::setPermissions(path, permissions);
        }
        return path;
    }
    // Shows the dialog for path, lets posted work run, and gives the ticked captions.
    QStringList ShowFor(const QString& path) {
        // The path has to be set before the showing, and the posted work has to run before the
        // ticks are read; otherwise they could still belong to the previous file.
        dialog_.SetFile(path);
        dialog_.show();
        QCoreApplication::sendPostedEvents();
        return Ticked();
    }
    // Captions come in row order, so expected lists with several ticks must follow the order of
    // the rows.
    QStringList Ticked() const {
        QStringList ticked;
        for (int row = 0; row < dialog_.CheckListBox_Fattr->count(); ++row) {
            if (dialog_.CheckListBox_Fattr->item(row)->checkState() == Qt::Checked) {
                ticked << dialog_.CheckListBox_Fattr->item(row)->text();
            }
        }
        return ticked;
    }

    QTemporaryDir dir_;
    // Declared before the dialog, which is constructed with it and must be destroyed first.
    RecordingBoxes boxes_;
    TForm_FInfo dialog_{boxes_};
};

// A file to make and what the dialog should show for it; empty permissions leave the defaults in
// place.
struct FileCase {
    const char* name;
    QByteArray content;
    QFile::Permissions permissions;
    QStringList ticked;
    const char* size;
};

class FileInfoCaseTest : public FileInfoTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileInfoCaseTest, ShowsNameFolderTicksAndSize) {
    const QString path = Make(GetParam().name, GetParam().content, GetParam().permissions);
    EXPECT_EQ(ShowFor(path), GetParam().ticked);
    EXPECT_EQ(dialog_.Edit_Name->text(), QString::fromLatin1(GetParam().name));
    EXPECT_EQ(dialog_.Edit_Location->text(), dir_.path() + QLatin1Char('/'));
    EXPECT_EQ(dialog_.Label_Fsize->text(), QString::fromLatin1(GetParam().size));
    EXPECT_TRUE(boxes_.errors.isEmpty());
}

// A leading dot is what makes a file hidden here, and the unit stays "Bytes" even for a single
// one.
INSTANTIATE_TEST_SUITE_P(
    Files, FileInfoCaseTest,
    ::testing::Values(FileCase{"plain.hex", QByteArray(1024, 'x'), {}, {}, "1024 Bytes"},
                      FileCase{"empty.bin", QByteArray(), {}, {}, "0 Bytes"},
                      FileCase{"locked.hex", "x", QFile::ReadOwner, {"Read Only"}, "1 Bytes"},
                      FileCase{".hidden.hex", "xy", {}, {"Hidden"}, "2 Bytes"}),
    [](const auto& param) {
        // Test names may not contain dots, so ".hidden.hex" becomes "hiddenhex".
        return QString::fromLatin1(param.param.name).remove(QLatin1Char('.')).toStdString();
    });

// An ELF executable: the segments it loads, where they run, and what is only zeroed.
TEST_F(FileInfoTest, ListsTheSegmentsOfAnElfFile) {
    // Three kinds of segment: 256 bytes that run where they are loaded, 16 bytes loaded at 0x100
    // but run elsewhere, and one with no bytes in the file. Ranges include their last byte, so the
    // second ends at 0x100 + 16 - 1 = 0x10F.
    const std::string elf = testing::MakeElf(
        {.segments = {{.loadAddress = 0, .bytes = testing::Pattern(256, 0)},
                      {.loadAddress = 0x100, .bytes = testing::Pattern(16, 0), .runAddress = 0x800000},
                      {.loadAddress = 0x110, .bytes = {}, .runAddress = 0x800010, .memorySize = 32}}});
    ShowFor(Make("fw.elf", QByteArray(elf.data(), static_cast<qsizetype>(elf.size()))));
    EXPECT_TRUE(dialog_.Label_Segments->isVisible());
    EXPECT_EQ(dialog_.Label_Segments->text(),
              QStringLiteral("0x00000 - 0x000FF  256 bytes\n"
                             "0x00100 - 0x0010F  16 bytes  runs at 0x800000\n"
                             "0x800010  no bytes in the file, 32 zeroed at run time"));
    dialog_.hide();
    // The length is given because the data holds zero bytes, at which a C string would end. 52
    // bytes is the size of a 32-bit ELF header, and QByteArray copies them before the temporary
    // string is gone.
    ShowFor(Make("arm.elf", QByteArray(testing::MakeElf({.machine = 40}).c_str(), 52)));
    EXPECT_EQ(dialog_.Label_Segments->text(),
              QStringLiteral("Not an FT32 program: an ELF file for ARM, not FT32"));
    dialog_.hide();
    // Not an ELF file: the label shown for the two files before must disappear again.
    ShowFor(Make("plain.hex", ":00000001FF\r\n"));
    EXPECT_FALSE(dialog_.Label_Segments->isVisible());
}

TEST_F(FileInfoTest, TicksCannotBeChanged) {
    ShowFor(Make("locked.hex", "x", QFile::ReadOwner));
    // No events are handled between these changes and the check, so the dialog has to put the
    // ticks back at once.
    dialog_.CheckListBox_Fattr->item(2)->setCheckState(Qt::Unchecked); // "Read Only"
    dialog_.CheckListBox_Fattr->item(0)->setCheckState(Qt::Checked);   // "Archive"
    EXPECT_EQ(Ticked(), QStringList{QStringLiteral("Read Only")});
}

TEST_F(FileInfoTest, VanishedFileIsReportedAndKeepsTheQuestionMark) {
    const QString path = Make("gone.hex", "x");
    // Another file is shown first to leave a "Read Only" tick behind; without it, ticks that were
    // kept and ticks that were cleared would look the same.
    ShowFor(Make("other.hex", "x", QFile::ReadOwner));
    dialog_.hide();
    QFile::remove(path);
    EXPECT_EQ(ShowFor(path), QStringList{QStringLiteral("Read Only")}) << "ticks stay as they were";
    EXPECT_EQ(dialog_.FileAttributesSnapshot(), AttributesUnknown);
    EXPECT_EQ(dialog_.Label_Fsize->text(), QStringLiteral("?"));
    ASSERT_EQ(boxes_.errors.size(), 1);
    EXPECT_TRUE(boxes_.errors[0].contains(path)) << boxes_.errors[0].toStdString();
    // With the attributes unknown there is nothing to put back, so "Archive" joins the "Read Only"
    // left from the other file, which makes two.
    dialog_.CheckListBox_Fattr->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(Ticked().size(), 2) << "nothing known about the file: the user's tick stays";
}

TEST_F(FileInfoTest, InfoOpensNothingWithoutAFile) {
    EXPECT_FALSE(dialog_.OpenFor(QString()));
    EXPECT_FALSE(dialog_.OpenFor(dir_.filePath(QStringLiteral("missing.hex"))));
    EXPECT_FALSE(dialog_.OpenFor(dir_.path()));
    EXPECT_FALSE(dialog_.isVisible());
    const QString path = Make("here.hex", "x");
    // OpenFor returns only once the dialog is closed, so the click on Close is queued beforehand
    // and runs inside the dialog's own event loop.
    QTimer::singleShot(0, &dialog_, [&] { dialog_.BitBtn_Close->click(); });
    EXPECT_TRUE(dialog_.OpenFor(path));
    EXPECT_EQ(dialog_.Edit_Name->text(), QStringLiteral("here.hex"));
}

TEST(SplitPathTest, FolderEndsWithTheSeparator) {
    EXPECT_EQ(SplitPath(QStringLiteral("/a/b/fw.hex")).folder, QStringLiteral("/a/b/"));
    EXPECT_EQ(SplitPath(QStringLiteral("/a/b/fw.hex")).name, QStringLiteral("fw.hex"));
    // A bare name has no folder part, so no separator is made up for it.
    EXPECT_EQ(SplitPath(QStringLiteral("fw.hex")).folder, QString());
}

} // namespace
} // namespace haldrix

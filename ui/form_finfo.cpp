// The File Information dialog: fills its fields from the file on every showing.
#include "ui/form_finfo.h"

#include "image/elf_reader.h"
#include "image/image_files.h"
#include "ui/modal_boxes.h"
#include "ui/style_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace haldrix {
namespace {

// Shows a file's name, folder, attributes and size and, for an ELF file, its segments. OpenFor()
// stores the path and runs the dialog; on the way to the screen setVisible() has EnsureBuilt()
// make the controls once, and then showEvent() calls FillFromFile(), which reads the file anew.
// The attribute bits stay in snapshot_, from which the ticks are set and set back when the user
// clicks one.
struct AttributeItem {
    const char* caption;
    std::int32_t bit;
};
// The order here is the order of the list's rows: SetTicksFrom() uses the row number as index into
// this table.
constexpr AttributeItem kAttributeItems[] = {
    {"Archive", AttributeArchive},
    {"Hidden", AttributeHidden},
    {"Read Only", AttributeReadOnly},
    {"System", AttributeSystem},
};

QLabel* Caption(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    // Starts from the label's own font, so a caption differs from the other text in weight alone.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLineEdit* ReadOnlyField(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setMinimumWidth(300);
    edit->setBackgroundRole(QPalette::Window);
    return edit;
}

} // namespace

std::int32_t ReadFileAttributeBits(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        // A value of its own, because zero already means a file that exists with none of the
        // attributes.
        return AttributesUnknown;
    }
    std::int32_t bits = 0;
    // Not writable by this user, or writable by nobody (what a super-user still sees as read-only).
    const auto anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // Mode 0444 has no write bit and counts as read-only even for a super-user; a file of mode
    // 0644 owned by someone else is caught by the first test.
    if (!info.isWritable() || (info.permissions() & anyWrite) == 0) {
        bits |= AttributeReadOnly;
    }
    if (info.isHidden()) {
        bits |= AttributeHidden;
    }
    return bits;
}

QString SegmentLines(const std::vector<ElfSegment>& segments) {
    const auto hex = [](std::uint64_t value) {
        // At least five digits, upper case after a lower-case prefix: 0x1a0 becomes 0x001A0.
        // Longer values are not cut.
        return QStringLiteral("0x") +
               QString::number(value, 16).rightJustified(5, QLatin1Char('0')).toUpper();
    };
    QStringList lines;
    for (const ElfSegment& segment : segments) {
        // A segment of 0x40 bytes loaded at 0x100 reads "0x00100 - 0x0013F  64 bytes". One without
        // bytes in the file needs the other form, since its last address would come out below its
        // first.
        QString line =
            segment.fileSize == 0
                ? QStringLiteral("%1  no bytes in the file, %2 zeroed at run time")
                      .arg(hex(segment.runAddress))
                      .arg(segment.memorySize)
                : QStringLiteral("%1 - %2  %3 bytes")
                      .arg(hex(segment.loadAddress), hex(segment.loadAddress + segment.fileSize - 1))
                      .arg(segment.fileSize);
        // Added when the segment is loaded at one address and runs at another; the form without
        // file bytes already gives the run address.
        if (segment.fileSize != 0 && segment.runAddress != segment.loadAddress) {
            line += QStringLiteral("  runs at %1").arg(hex(segment.runAddress));
        }
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

PathParts SplitPath(const QString& path) {
    const QString uniform = QDir::fromNativeSeparators(path); // '\\' counts as a separator on Windows only
    // For "/a/b.hex" the cut is 2, giving "/a/" and "b.hex". Without a separator it is -1, so the
    // folder is empty and the name is the whole path.
    const qsizetype cut = uniform.lastIndexOf(QLatin1Char('/'));
    return {QDir::toNativeSeparators(uniform.left(cut + 1)), uniform.mid(cut + 1)};
}

TForm_FInfo::TForm_FInfo(ui::ModalBoxes& boxes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      boxes_(boxes) {
    setObjectName(QStringLiteral("Form_FInfo"));
    setWindowTitle(QStringLiteral("File Information"));
}

void TForm_FInfo::setVisible(bool visible) {
    if (visible) {
        EnsureBuilt();
    }
    QDialog::setVisible(visible);
}

// The controls, with their fonts and text layouts: made when the dialog first shows, in the
// style the window was given until then.
void TForm_FInfo::EnsureBuilt() {
    // The first control doubles as the mark that all of them exist; FillFromFile() calls this
    // again on each filling.
    if (Edit_Name != nullptr) {
        return;
    }
    Edit_Name = ReadOnlyField(this);
    Edit_Name->setObjectName(QStringLiteral("Edit_Name"));
    Edit_Location = ReadOnlyField(this);
    Edit_Location->setObjectName(QStringLiteral("Edit_Location"));

    CheckListBox_Fattr = new QListWidget(this);
    CheckListBox_Fattr->setObjectName(QStringLiteral("CheckListBox_Fattr"));
    for (const AttributeItem& attribute : kAttributeItems) {
        auto* item = new QListWidgetItem(QString::fromLatin1(attribute.caption), CheckListBox_Fattr);
        // The rows accept clicks although the ticks are for reading:
        // CheckListBox_FattrClickCheck() puts a changed tick back.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The 4 is the number of rows in kAttributeItems. At a row height of 18 the list is 4 * 18 + 6
    // = 78 high, enough to show them without scrolling.
    CheckListBox_Fattr->setFixedSize(130, 4 * CheckListBox_Fattr->sizeHintForRow(0) + 6);
    // Connected after the rows are made, so that giving them their first state does not call the
    // handler.
    connect(CheckListBox_Fattr, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { CheckListBox_FattrClickCheck(item); });

    Label_Fsize = new QLabel(QStringLiteral("?"), this);
    Label_Fsize->setObjectName(QStringLiteral("Label_Fsize"));
    Label_Fsize->setTextInteractionFlags(Qt::TextSelectableByMouse);

    BitBtn_Close = new QPushButton(QStringLiteral("Close"), this);
    BitBtn_Close->setDefault(true);
    BitBtn_Close->setMinimumWidth(90);
    connect(BitBtn_Close, &QPushButton::clicked, this, &QDialog::reject);

    Label_Segments = new QLabel(this);
    Label_Segments->setObjectName(QStringLiteral("Label_Segments"));
    Label_Segments->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A fixed-pitch font keeps the addresses of successive segments under one another.
    Label_Segments->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    segmentsCaption_ = Caption("Segments:", this);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(Caption("File Size:", this));
    sizeRow->addWidget(Label_Fsize, 1);

    auto* side = new QVBoxLayout;
    side->addLayout(sizeRow);
    side->addStretch(1);
    side->addWidget(BitBtn_Close, 0, Qt::AlignRight);

    auto* attributes = new QHBoxLayout;
    attributes->addWidget(CheckListBox_Fattr);
    attributes->addSpacing(16);
    attributes->addLayout(side, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(3);
    layout->addWidget(Caption("File Name:", this));
    layout->addWidget(Edit_Name);
    layout->addSpacing(8);
    layout->addWidget(Caption("File Location:", this));
    layout->addWidget(Edit_Location);
    layout->addSpacing(8);
    layout->addWidget(Caption("File Attributes:", this));
    layout->addLayout(attributes);
    layout->addSpacing(8);
    layout->addWidget(segmentsCaption_);
    layout->addWidget(Label_Segments);
    // Ties the dialog's size to its contents, so it grows and shrinks as the segment lines are
    // shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // A theme set on the dialog before its controls existed is applied again now that they do. An
    // invalid value means none was set.
    if (const QVariant theme = property(kThemeProperty); theme.isValid()) {
        ApplyStyleToWindow(this, theme.toInt());
    }
}

bool TForm_FInfo::OpenFor(const QString& currentFile) {
    // Nothing is shown for an empty path, a folder or a missing file, and the caller learns it
    // from the result.
    if (currentFile.isEmpty() || !QFileInfo(currentFile).isFile()) {
        return false;
    }
    // Stored before exec(), because the showing inside it already reads file_. The call returns
    // once the dialog is closed.
    file_ = currentFile;
    exec();
    return true;
}

void TForm_FInfo::FillFromFile() {
    EnsureBuilt();
    const PathParts parts = SplitPath(file_);
    Edit_Name->setText(parts.name);
    // Shows the start of a text too long for the field instead of its end.
    Edit_Name->setCursorPosition(0);
    Edit_Location->setText(parts.folder);
    Edit_Location->setCursorPosition(0);

    snapshot_ = ReadFileAttributeBits(file_);
    // When the attributes cannot be read the ticks stay as they were.
    if (snapshot_ != AttributesUnknown) {
        SetTicksFrom(snapshot_);
    }

    // The controls may still hold the previous file's data, and the early returns below rely on
    // these defaults.
    Label_Fsize->setText(QStringLiteral("?"));
    segmentsCaption_->hide();
    Label_Segments->hide();
    QFile file(file_);
    // Only a regular file is opened: opening a FIFO would wait for a writer.
    const bool regular = QFileInfo(file_).isFile();
    if (!regular || !file.open(QIODevice::ReadOnly)) {
        // Reported once the dialog is on the screen, so the box sits above it.
        const QString text =
            QStringLiteral("Cannot open file \"%1\". %2")
                .arg(QDir::toNativeSeparators(file_),
                     regular ? file.errorString()
                             : QString::fromLatin1(kNotRegularFile.data(),
                                                   static_cast<qsizetype>(kNotRegularFile.size())));
        // Queued, so it runs in the dialog's event loop after this function has returned; the text
        // is therefore captured by copy. With the dialog as context, the call is dropped if the
        // dialog is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, text] { boxes_.ErrorBox(this, text); }, Qt::QueuedConnection);
        return;
    }
    Label_Fsize->setText(QStringLiteral("%1 Bytes").arg(file.size()));
    // A file shorter than four bytes gives fewer, so the test gets the length really read.
    const QByteArray start = file.read(4);
    if (!StartsWithElfMagic(reinterpret_cast<const std::uint8_t*>(start.constData()),
                            static_cast<std::size_t>(start.size()))) {
        return;
    }
    // An ELF executable: what it loads where, or why it cannot be loaded.
    CodeImage scratch;
    const QByteArray path = file_.toLocal8Bit();
    // The image goes into scratch and is thrown away; the segments, or the message on failure, are
    // what is wanted.
    const ReadResult read =
        ApplyFirmwareFile(path.toStdString(), ImageFormat::Elf, ElfByContent::Read, scratch);
    Label_Segments->setText(read.ok() ? SegmentLines(read.segments) : QString::fromStdString(read.message));
    segmentsCaption_->show();
    Label_Segments->show();
}

void TForm_FInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance on restoring a minimised
    // window, and does not read the file again.
    if (!event->spontaneous()) {
        FillFromFile();
        BitBtn_Close->setFocus(Qt::OtherFocusReason);
    }
}

void TForm_FInfo::CheckListBox_FattrClickCheck(QListWidgetItem*) {
    // SetTicksFrom() changes the items and so causes this same signal; without the flag, putting
    // the ticks back would call itself again.
    if (settingTicks_ || snapshot_ == AttributesUnknown) {
        return; // nothing known about the file: the user's tick stays
    }
    SetTicksFrom(snapshot_); // undoes the click; the file is never changed
}

void TForm_FInfo::SetTicksFrom(std::int32_t bits) {
    settingTicks_ = true;
    for (int row = 0; row < CheckListBox_Fattr->count(); ++row) {
        const bool set = (bits & kAttributeItems[row].bit) != 0;
        CheckListBox_Fattr->item(row)->setCheckState(set ? Qt::Checked : Qt::Unchecked);
    }
    settingTicks_ = false;
}

} // namespace haldrix

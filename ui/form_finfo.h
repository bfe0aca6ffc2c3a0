// The "File Information" dialog: name, folder, size and attribute ticks of the current file,
// and for an ELF executable the segments it loads ("Segments:", a line each).
//
// Use from the main window ("&Info"): OpenFor(CurrentFile) shows the dialog modally when a
// file exists at that path and does nothing otherwise. The dialog only describes the
// file; the ticks cannot be changed by the user and nothing is written to the file.
#pragma once

#include "image/image_files.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace haldrix {
namespace ui {
class ModalBoxes;
}

// The attribute bits the dialog shows, as the system numbers them.
inline constexpr std::int32_t AttributeReadOnly = 0x01;
inline constexpr std::int32_t AttributeHidden = 0x02;
inline constexpr std::int32_t AttributeSystem = 0x04;
inline constexpr std::int32_t AttributeArchive = 0x20;
inline constexpr std::int32_t AttributesUnknown = -1;

// The attribute bits of a file, or AttributesUnknown when they cannot be read. On POSIX:
// "Read Only" when the user cannot write the file (or nobody has write permission), "Hidden" for a name
// starting with a dot; "Archive" and "System" are never set.
std::int32_t ReadFileAttributeBits(const QString& path);

// The segments of an ELF executable as the dialog lists them, a line each:
// "0x00000 - 0x000FF  256 bytes  runs at 0x800000" (the run address only where it differs).
QString SegmentLines(const std::vector<ElfSegment>& segments);

// The folder part (ending with the separator) and the name part of a path.
struct PathParts {
    QString folder;
    QString name;
};
PathParts SplitPath(const QString& path);

class TForm_FInfo : public QDialog {
    Q_OBJECT
  public:
    // boxes shows the box when the file cannot be opened; it must outlive the dialog.
    explicit TForm_FInfo(ui::ModalBoxes& boxes, QWidget* parent = nullptr);

    // "&Info": shows the dialog modally for the file when it exists; false when it does not.
    bool OpenFor(const QString& currentFile);
    // Fills the controls from the file (done on every showing).
    void FillFromFile();
    void SetFile(const QString& path) { file_ = path; }
    std::int32_t FileAttributesSnapshot() const { return snapshot_; }
    // The controls below, made once: on the first showing (until then they are null).
    void EnsureBuilt();
    void setVisible(bool visible) override;

    QLineEdit* Edit_Name = nullptr;
    QLineEdit* Edit_Location = nullptr;
    QListWidget* CheckListBox_Fattr = nullptr; // "Archive", "Hidden", "Read Only", "System"
    QLabel* Label_Fsize = nullptr;
    QLabel* Label_Segments = nullptr; // shown for an ELF file only
    QPushButton* BitBtn_Close = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void CheckListBox_FattrClickCheck(QListWidgetItem* item);
    void SetTicksFrom(std::int32_t bits);

    ui::ModalBoxes& boxes_;
    QLabel* segmentsCaption_ = nullptr;
    QString file_;
    std::int32_t snapshot_ = AttributesUnknown;
    bool settingTicks_ = false;
};

} // namespace haldrix

// The one seam through which the windows show modal boxes and file dialogs.
//
// Error boxes are modal message boxes with an error icon, one text and a single OK
// button; warning boxes have a warning icon, plain boxes none; the file dialogs return
// the chosen path or an empty text on Cancel. Tests install their own ModalBoxes to
// observe what would have been shown without a modal loop.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace haldrix::ui {

struct FileDialogRequest {
    QString filter;        // "HEX Files|*.HEX|BIN Files|*.BIN", as the program declares it
    QString defaultSuffix; // without the dot
    QString directory;     // initial folder; empty for the current one
    bool save = false;     // save dialog: asks before overwriting
};

class ModalBoxes {
  public:
    virtual ~ModalBoxes() = default;
    virtual void ErrorBox(QWidget* parent, const QString& text) = 0;
    virtual void PlainBox(QWidget* parent, const QString& text) = 0;
    // Shown as a plain box unless overridden.
    virtual void WarningBox(QWidget* parent, const QString& text) { PlainBox(parent, text); }
    virtual QString FileDialog(QWidget* parent, const FileDialogRequest& request) = 0;
    // A question with the buttons given, in their order: Enter takes defaultButton, Escape
    // and the close box escapeButton. Returns the index of the button chosen. Unless
    // overridden the default button is taken without a box.
    virtual int Question(QWidget* parent, const QString& text, const QStringList& buttons, int defaultButton,
                         int escapeButton) {
        (void)parent;
        (void)text;
        (void)buttons;
        (void)escapeButton;
        return defaultButton;
    }
};

// The boxes in use: the real Qt ones unless a test installed others.
ModalBoxes& Boxes();

// Installs `boxes` (nullptr restores the real ones); returns the previous installation.
ModalBoxes* SetModalBoxes(ModalBoxes* boxes);

// "HEX Files|*.HEX|BIN Files|*.BIN" -> {"HEX Files (*.HEX)", "BIN Files (*.BIN)"}.
QStringList QtNameFilters(const QString& filter);

// The title that every box of the program carries (the application title once set).
QString BoxTitle();
void SetBoxTitle(const QString& title);

} // namespace haldrix::ui

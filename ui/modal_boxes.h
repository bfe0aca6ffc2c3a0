// The seam through which the windows show modal boxes and file dialogs.
//
// Error boxes are modal message boxes with an error icon, one text and a single OK
// button; warning boxes have a warning icon, plain boxes none; the file dialogs return
// the chosen path or an empty text on Cancel. The program creates one QtModalBoxes and
// hands it to the windows that show boxes; tests hand them their own ModalBoxes to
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
    // The title that every box carries.
    virtual QString Title() const { return QStringLiteral("Haldrix For FT90x"); }
};

// The real Qt boxes and file dialogs; every box carries the title given (the application
// title once the program set it).
class QtModalBoxes final : public ModalBoxes {
  public:
    void ErrorBox(QWidget* parent, const QString& text) override;
    void PlainBox(QWidget* parent, const QString& text) override;
    void WarningBox(QWidget* parent, const QString& text) override;
    QString FileDialog(QWidget* parent, const FileDialogRequest& request) override;
    int Question(QWidget* parent, const QString& text, const QStringList& buttons, int defaultButton,
                 int escapeButton) override;
    QString Title() const override;
    void SetTitle(const QString& title) { title_ = title; }

  private:
    QString title_;
};

// "HEX Files|*.HEX|BIN Files|*.BIN" -> {"HEX Files (*.HEX)", "BIN Files (*.BIN)"}.
QStringList QtNameFilters(const QString& filter);

} // namespace haldrix::ui

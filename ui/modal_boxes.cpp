// The real modal boxes and file dialogs.
#include "ui/modal_boxes.h"

#include "ui/window_placement.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace haldrix::ui {
namespace {

// Every box opens above the program's windows, centred on the window it belongs to.
void Show(QDialog& box, QWidget* parent) {
    // The owner passed on is the top-level window around `parent`, so a caller may hand in any
    // child widget; without a parent the box has no owner window.
    OpenAboveProgram(box, parent != nullptr ? parent->window() : nullptr);
    // Blocks until the box is closed, so callers can keep the box on the stack and read the
    // clicked button afterwards.
    box.exec();
}

} // namespace

void QtModalBoxes::ErrorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, parent);
    Show(box, parent);
}

void QtModalBoxes::PlainBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, Title(), text, QMessageBox::Ok, parent);
    Show(box, parent);
}

void QtModalBoxes::WarningBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, Title(), text, QMessageBox::Ok, parent);
    Show(box, parent);
}

// Maps the clicked button back to its index in `buttons`; the captions play no part, so two equal
// captions still give different results.
int QtModalBoxes::Question(QWidget* parent, const QString& text, const QStringList& buttons,
                           int defaultButton, int escapeButton) {
    QMessageBox box(QMessageBox::Question, Title(), text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> made;
    for (const QString& caption : buttons) {
        made << box.addButton(caption, QMessageBox::AcceptRole);
    }
    // An index outside the list, such as -1, leaves the choice of default button to Qt; the escape
    // button below is treated the same way.
    if (defaultButton >= 0 && defaultButton < made.size()) {
        box.setDefaultButton(static_cast<QPushButton*>(made[defaultButton]));
    }
    if (escapeButton >= 0 && escapeButton < made.size()) {
        box.setEscapeButton(made[escapeButton]);
    }
    Show(box, parent);
    const auto chosen = made.indexOf(box.clickedButton());
    // A box closed without one of our buttons counts as the escape choice.
    return chosen >= 0 ? static_cast<int>(chosen) : escapeButton;
}

QString QtModalBoxes::FileDialog(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = QtNameFilters(request.filter);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // With no folder given, the dialog keeps the one Qt starts in.
    if (!request.directory.isEmpty()) {
        dialog.setDirectory(request.directory);
    }
    // The suffix follows the chosen filter, so "image" under BIN Files becomes image.BIN.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
        // For "BIN Files (*.BIN)" the text after "(*." is "BIN)", and dropping the last character
        // leaves "BIN". The pattern "(*.*)" yields "*", which is no suffix, so the previous one
        // stays.
        const auto open = chosen.indexOf(QLatin1String("(*."));
        if (open >= 0) {
            const QString suffix = chosen.mid(open + 3).chopped(1);
            if (suffix != QLatin1String("*")) {
                dialog.setDefaultSuffix(suffix);
            }
        }
    });
    OpenAboveProgram(dialog, parent != nullptr ? parent->window() : nullptr);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

// Falls back to the base class's title until SetTitle has given a text that is not empty.
QString QtModalBoxes::Title() const {
    return title_.isEmpty() ? ModalBoxes::Title() : title_;
}

// Reads the parts in pairs, label then patterns. A last label without patterns is dropped, and an
// empty filter gives an empty list.
QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Qt separates patterns by spaces: "*.HEX;*.H" becomes "*.HEX *.H".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Both texts go in with one arg call, so a "%1" or "%2" inside a label is not replaced in
        // turn.
        result << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return result;
}

} // namespace haldrix::ui

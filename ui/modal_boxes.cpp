// The real modal boxes and file dialogs, and the switch that tests use to replace them.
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
    OpenAboveProgram(box, parent != nullptr ? parent->window() : nullptr);
    box.exec();
}

class QtBoxes final : public ModalBoxes {
  public:
    void ErrorBox(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, BoxTitle(), text, QMessageBox::Ok, parent);
        Show(box, parent);
    }
    void PlainBox(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, BoxTitle(), text, QMessageBox::Ok, parent);
        Show(box, parent);
    }
    void WarningBox(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Warning, BoxTitle(), text, QMessageBox::Ok, parent);
        Show(box, parent);
    }
    int Question(QWidget* parent, const QString& text, const QStringList& buttons, int defaultButton,
                 int escapeButton) override {
        QMessageBox box(QMessageBox::Question, BoxTitle(), text, QMessageBox::NoButton, parent);
        QList<QAbstractButton*> made;
        for (const QString& caption : buttons) {
            made << box.addButton(caption, QMessageBox::AcceptRole);
        }
        if (defaultButton >= 0 && defaultButton < made.size()) {
            box.setDefaultButton(static_cast<QPushButton*>(made[defaultButton]));
        }
        if (escapeButton >= 0 && escapeButton < made.size()) {
            box.setEscapeButton(made[escapeButton]);
        }
        Show(box, parent);
        const auto chosen = made.indexOf(box.clickedButton());
        return chosen >= 0 ? static_cast<int>(chosen) : escapeButton;
    }
    QString FileDialog(QWidget* parent, const FileDialogRequest& request) override {
        QFileDialog dialog(parent);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        const QStringList filters = QtNameFilters(request.filter);
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (!request.directory.isEmpty()) {
            dialog.setDirectory(request.directory);
        }
        // The suffix follows the chosen filter, so "image" under BIN Files becomes image.BIN.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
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
};

QtBoxes qtBoxes;
ModalBoxes* installed = nullptr;
QString boxTitle = QStringLiteral("Haldrix For FT90x");

} // namespace

ModalBoxes& Boxes() {
    return installed != nullptr ? *installed : qtBoxes;
}

ModalBoxes* SetModalBoxes(ModalBoxes* boxes) {
    ModalBoxes* previous = installed;
    installed = boxes;
    return previous;
}

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return result;
}

QString BoxTitle() {
    return boxTitle;
}

void SetBoxTitle(const QString& title) {
    boxTitle = title;
}

} // namespace haldrix::ui

// The window's Verify and Blank check: menu entries, the run on the worker, the status line.
#include "ui/flash_check_actions.h"

#include "image/code_buffer.h"
#include "platform/state_folder.h"
#include "ui/flash_check_texts.h"
#include "ui/form_main.h"
#include "ui/status_path_bar.h"

#include <QAction>
#include <QMenu>

namespace haldrix::ui {

// Runs a flash comparison from four menu entries and puts the verdict in the status line. Verify
// and Blank check both end in Check(), which differs only in the image it compares with. The CRC
// algorithm comes from crc_, which the constructor also registers as write observer. The
// comparison runs through RunDeviceTask, and details_ keeps the last result.
FlashCheckActions::FlashCheckActions(TForm_MAIN& window, const Programmer& programmer)
    : QObject(&window), window_(window), crc_(programmer, platform::UserStateFolder()) {
    window.Operations().SetWriteObserver(&crc_);

    window.Verify1->setVisible(true);
    window.Blank1->setText(QStringLiteral("&Blank check"));
    window.Blank1->setVisible(true);
    connect(window.Verify1, &QAction::triggered, this, [this] { Verify(); });
    connect(window.Blank1, &QAction::triggered, this, [this] { BlankCheck(); });

    QAction* before = window.MenuItem_Info;
    FileVerify = new QAction(QStringLiteral("&Verify"), window.MenuItem_File);
    FileVerify->setObjectName(QStringLiteral("MenuItem_Verify"));
    FileBlankCheck = new QAction(QStringLiteral("&Blank check"), window.MenuItem_File);
    FileBlankCheck->setObjectName(QStringLiteral("MenuItem_BlankCheck"));
    // Both entries and the separator go in before the same action, so the menu reads Verify, Blank
    // check, separator, Info.
    window.MenuItem_File->insertAction(before, FileVerify);
    window.MenuItem_File->insertAction(before, FileBlankCheck);
    window.MenuItem_File->insertSeparator(before);
    connect(FileVerify, &QAction::triggered, this, [this] { Verify(); });
    connect(FileBlankCheck, &QAction::triggered, this, [this] { BlankCheck(); });
}

void FlashCheckActions::Verify() {
    Check(false);
}

void FlashCheckActions::BlankCheck() {
    Check(true);
}

void FlashCheckActions::Check(bool blank) {
    if (window_.OperationRunning()) {
        return;
    }
    const CrcChoice choice = ChooseCrc(crc_, nullptr);
    FlashCheck check;
    if (choice.algorithm == nullptr) {
        check.verdict = choice.missing;
        window_.ShowError(FlashCheckDetails(check, blank));
        return;
    }
    // A verify of a file changed on the disk asks as a write does; the name says which image
    // was compared, as it stood when it was loaded.
    if (!blank && !window_.ConfirmBufferUse(BufferUse::Verify)) {
        return;
    }
    const std::span<const std::uint8_t> image =
        blank ? ErasedImage() : std::span<const std::uint8_t>(window_.Image());
    window_.RunDeviceTask([&] { check = CheckFlash(window_.Operations(), choice, image); });
    const QString name = blank ? QString() : window_.ComparedImage();
    const std::string text = FlashCheckStatusText(check, name.toLocal8Bit().toStdString(), blank);
    if (!text.empty()) {
        // The status line shows the verdict with the CRCs; LastResult() keeps the same.
        details_ = QString::fromLocal8Bit((text + " (" + FlashCheckDetails(check, blank) + ")").c_str());
        window_.ShowStatus(details_);
    }
}

} // namespace haldrix::ui

// Verify and Blank check in the main window: the popup menu's Verify and Blank check
// entries and two File menu entries, run as the other operations run (on the worker, not
// while another runs), with the verdict in the status line (the CRCs in LastResult()) and
// an error box when the library's CRC is not known. Verify of a file that changed on the
// disk since it was loaded asks first, as Write does; its verdict names the image compared
// ("Flash matches fw.hex as loaded at 10:42"). Also learns the library's CRC
// from every good write of the window's operations (device/library_crc.h).
//
// What a match means: a 16-bit CRC over the 256 KiB flash agrees; a different image has a
// 1 in 65,536 chance to agree. Writes are verified as always; the Options' "Verify Chip
// Writes" is not consulted here.
#pragma once

#include "device/library_crc.h"

#include <QObject>
#include <QString>

class QAction;

namespace haldrix {
class TForm_MAIN;
}

namespace haldrix::ui {

class FlashCheckActions : public QObject {
    Q_OBJECT
  public:
    // programmer: the one the window's operations use (it names the library file).
    FlashCheckActions(TForm_MAIN& window, const Programmer& programmer);

    void Verify();     // the flash against the code buffer (the current file)
    void BlankCheck(); // the flash against the erased image

    QAction* FileVerify = nullptr;
    QAction* FileBlankCheck = nullptr;

    // The last result in full: "Flash matches fw.hex as loaded at 10:42 (CRC-16/IBM-3740 0x3A7C)".
    const QString& LastResult() const { return details_; }

  private:
    void Check(bool blank);
    TForm_MAIN& window_;
    LibraryCrc crc_;
    QString details_;
};

} // namespace haldrix::ui

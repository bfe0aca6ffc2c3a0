// The program's window part: loads the programmer library, creates the application object
// and the windows in their order, attaches the hand-off receiver (its reports go to the main
// window) and runs the loop.
#include "ui/window_part.h"

#include "device/library_programmer.h"
#include "device/programmer_library.h"
#include "instance/handoff_receiver.h"
#include "platform/wine.h"
#include "ui/deferred_icons.h"
#include "ui/font_preload.h"
#include "ui/form_about.h"
#include "ui/form_changes.h"
#include "ui/form_code.h"
#include "ui/form_finfo.h"
#include "ui/form_main.h"
#include "ui/form_settings.h"
#include "ui/main_window_peers.h"
#include "ui/menu_icons.h"
#include "ui/modal_boxes.h"
#include "ui/style_pictures.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>
#include <optional>

namespace haldrix::ui {
namespace {

// Work that waits until the main window has been painted once: posted then, it runs after
// that paint has reached the screen.
class AfterFirstPaint final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this, [] { QApplication::setWindowIcon(ProgramIcon()); }, Qt::QueuedConnection);
        }
        return false;
    }
};

class QtWindowPart final : public instance::StartupWindow {
  public:
    QtWindowPart(int& argc, char** argv) : argc_(argc), argv_(argv) {}

    ~QtWindowPart() override {
        // Windows before the application object; the library after every window.
        receiver_.reset();
        dump_.reset();
        history_.reset();
        fileInfo_.reset();
        about_.reset();
        settings_.reset();
        main_.reset();
        // programmer_ and library_ are left to the member destruction that follows this body. It
        // runs in reverse order of declaration, so programmer_ goes before the library it was
        // built over; keep the fields in that order.
        application_.reset();
    }

    Status LoadProgrammerLibrary() override {
        // The qualified name selects the free function; the bare name would find this member
        // instead.
        Result<LoadedProgrammerLibrary> loaded = haldrix::LoadProgrammerLibrary();
        if (!loaded.ok()) {
            // library_ stays empty after a failed load, and CreateWindows then falls back to an
            // empty set of entries.
            return loaded.error();
        }
        library_ = std::move(loaded).value();
        return {};
    }

    void ShowErrorBox(const std::string& text) override {
        EnsureApplication();
        if (QApplication::windowIcon().isNull()) {
            QApplication::setWindowIcon(OwnProgramIcon());
        }
        boxes_.ErrorBox(nullptr, QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
    }

    void InitialiseApplication(const std::string& title) override {
        EnsureApplication();
        const QString name = QString::fromStdString(title);
        QCoreApplication::setApplicationName(name);
        boxes_.SetTitle(name);
    }

    void CreateWindows(const std::string& commandLine) override {
        EnsureApplication();
        const bool simulated = library_.has_value() && library_->simulated;
        static const ProgrammerLibrary kNoLibrary{};
        const ProgrammerLibrary& entries = library_.has_value() ? library_->entries : kNoLibrary;
        programmer_ = std::make_unique<LibraryProgrammer>(entries);
        const std::string programName =
            argc_ > 0 ? QFileInfo(QString::fromLocal8Bit(argv_[0])).fileName().toLocal8Bit().toStdString()
                      : std::string("haldrix");
        main_ = std::make_unique<TForm_MAIN>(peers_, *programmer_, *image_, boxes_, commandLine, programName,
                                             simulated);
        settings_ = std::make_unique<TForm_Settings>();
        about_ = std::make_unique<TForm_About>();
        fileInfo_ = std::make_unique<TForm_FInfo>(boxes_);
        history_ = std::make_unique<TForm_Changes>();
        dump_ = std::make_unique<TForm_CODE>(*image_);
        settings_->SetStyledWindows(main_.get(), fileInfo_.get());
        peers_.Attach(
            {settings_.get(), about_.get(), fileInfo_.get(), history_.get(), dump_.get(), main_.get()});

        TForm_MAIN* main = main_.get();
        QObject::connect(settings_.get(), &TForm_Settings::hintsDisabledChanged, main, [main](bool disabled) {
            if (disabled) {
                main->DisableHints();
            } else {
                main->EnableHints();
            }
        });
        QObject::connect(dump_.get(), &TForm_CODE::closing, main, [main] { main->SaveRecentAndPositions(); });
        QObject::connect(dump_.get(), &TForm_CODE::bufferEdited, main,
                         [main] { main->BufferEditedInDump(); });
        QObject::connect(main, &TForm_MAIN::closed, QCoreApplication::instance(), &QCoreApplication::quit,
                         Qt::QueuedConnection);
        main->installEventFilter(&firstPaint_);
    }

    void AttachHandOffReceiver(platform::HandOffChannel& channel) override {
        receiver_ = std::make_unique<instance::HandOffReceiver>(channel);
        QObject::connect(receiver_.get(), &instance::HandOffReceiver::commandLineReceived, main_.get(),
                         &TForm_MAIN::ReceiveHandOff);
    }

    void RunMessageLoop() override {
        // application_ is also null when another owner had already created the application object;
        // the call then returns at once and leaves the loop to that owner.
        if (application_) {
            QApplication::exec();
        }
    }

  private:
    void EnsureApplication() {
        if (!application_ && QCoreApplication::instance() == nullptr) {
            // Under Wine, Qt's native Windows font engine leaves letters out (the capital I);
            // the FreeType engine draws them all. Windows itself keeps the native engine.
            if (platform::RunningUnderWine() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "windows:fontengine=freetype");
            }
            // The font configuration is read while the application object starts; ready
            // (waited for) before anything here measures a font.
            const FontPreload fonts;
            application_ = std::make_unique<QApplication>(argc_, argv_);
            if (platform::RunningUnderWine()) {
                // Wine's dialog font is not there, and message boxes and dialogs without a
                // font of their own would fall back to a serif: they take the windows' sans.
                QFont font = QApplication::font();
                font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                                  QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
                font.setStyleHint(QFont::SansSerif);
                QApplication::setFont(font);
            }
            QApplication::setQuitOnLastWindowClosed(false);
            // The platform's style with its standard icons made when first drawn.
            QApplication::setStyle(
                new DeferredIconStyle(QStyleFactory::create(QApplication::style()->name())));
            // The windows' Fusion reads its group box picture from the cache, as PNG alone.
            CacheStylePictures();
            // The desktop entry the package installs (Wayland matches windows by it). The
            // program's icon is set after the main window's first paint (an error box before
            // then takes our own).
            QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
        }
    }

    int& argc_;
    char** argv_;
    std::optional<LoadedProgrammerLibrary> library_;
    std::unique_ptr<LibraryProgrammer> programmer_; // over library_, for the windows
    // The program's code image, which the windows load, show, save and write.
    const OwnedCodeImage image_ = NewCodeImage();
    std::unique_ptr<QApplication> application_;
    QtModalBoxes boxes_; // every box and file dialog of the windows
    ProgramPeers peers_;
    AfterFirstPaint firstPaint_; // watches main_
    std::unique_ptr<TForm_MAIN> main_;
    std::unique_ptr<TForm_Settings> settings_;
    std::unique_ptr<TForm_About> about_;
    std::unique_ptr<TForm_FInfo> fileInfo_;
    std::unique_ptr<TForm_Changes> history_;
    std::unique_ptr<TForm_CODE> dump_;
    std::unique_ptr<instance::HandOffReceiver> receiver_;
};

} // namespace

std::unique_ptr<instance::StartupWindow> CreateWindowPart(int& argc, char** argv) {
    return std::make_unique<QtWindowPart>(argc, argv);
}

} // namespace haldrix::ui

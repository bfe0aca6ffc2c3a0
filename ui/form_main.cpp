// The main window: controls, menus, start-up and shut-down, the idle and busy sets,
// file actions, drops and the window side of the programming operations and jobs.
#include "ui/form_main.h"

#include "image/image_files.h"
#include "image/image_paths.h"
#include "platform/foreground.h"
#include "platform/handoff_channel.h"
#include "session/buffer_origin.h"
#include "session/recent_files.h"
#include "ui/device_label.h"
#include "ui/flash_check_actions.h"
#include "ui/flat_gauge.h"
#include "ui/font_families.h"
#include "ui/main_window_texts.h"
#include "ui/menu_icons.h"
#include "ui/modal_boxes.h"
#include "ui/operation_thread.h"
#include "ui/status_path_bar.h"
#include "ui/window_events.h"
#include "ui/window_placement.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <utility>

namespace haldrix {
namespace {

// Builds the main window of a microcontroller programming tool and passes clicks, keys, drops and
// job steps on to the file session, the device operations and the other windows. Device work goes
// through RunOnWorker, which admits one piece of work at a time, reports its result and then
// either carries out a postponed close or tells the job runner. Meanwhile operationRunning_ makes
// the event filter hold back user input. Job steps, hand-offs and quits arrive as posted events in
// event(). After a file action RefreshBufferPanel shows what the buffer holds. Paths cross between
// QString and std::string in the local 8-bit encoding.
QString FromBytes(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}
// The counterpart of FromBytes for paths handed to the session. A character that the local
// encoding lacks does not survive the way there and back.
std::string ToBytes(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// Tahoma 11 px where the system has it, a close sans-serif where it does not.
QFont WindowFont() {
    QFont font;
    // Liberation Sans (Arial's metrics) is nearest to Tahoma's width; DejaVu Sans is wider.
    font.setFamilies(ui::InstalledFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                                            QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")}));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

// The place is relative to the parent, which is a group box for some buttons. With TabFocus a
// mouse click leaves the keyboard focus where it was.
QPushButton* GlowButton(QWidget* parent, const char* name, const char* caption, QRect place) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The client area: the column of 352 pixels, and the status line below it; on the simulated
// target a band above the column says so, and the status line has a fourth line for the
// result's mark.
constexpr int kColumnHeight = 352;
constexpr int kStatusLineHeight = 44; // three lines of the window's font
constexpr int kStatusLineLine = 14;
constexpr int kSimulatedBandHeight = 30;
// 352 + 44 = 396 pixels. The menu bar is not part of this; BuildMenus adds its height.
constexpr int kClientHeight = kColumnHeight + kStatusLineHeight;

// Every status line, one a line, in the file HALDRIX_TEST_STATUS_LOG names (end-to-end
// tests read what the window said there); what the buffer holds as "buffer: " lines, and a
// status line shortened to fit as "shown: " lines.
void LogStatusForTests(const QString& text) {
    // The variable is read at the first call and kept, so a later change of the environment has no
    // effect.
    static const QString path = qEnvironmentVariable("HALDRIX_TEST_STATUS_LOG");
    if (path.isEmpty()) {
        return;
    }
    // Opened and closed again for one line, so a reader finds the line in the file at once, even
    // if the process ends abruptly afterwards. A file that cannot be opened is skipped without a
    // message.
    QFile log(path);
    if (log.open(QIODevice::Append | QIODevice::Text)) {
        log.write(text.toUtf8() + '\n');
    }
}

// Other flags, such as the one for the numeric keypad, are left out, so they do not disturb the
// comparison in FormKeyDown. A held mouse button adds a bit, and Ctrl+S pressed during a mouse
// drag is then no longer plain Ctrl.
unsigned ModifierBits(Qt::KeyboardModifiers modifiers) {
    unsigned bits = 0;
    if (modifiers & Qt::ShiftModifier) {
        bits |= kShiftKey;
    }
    if (modifiers & Qt::ControlModifier) {
        bits |= kCtrlKey;
    }
    if (modifiers & Qt::AltModifier) {
        bits |= kAltKey;
    }
    if (modifiers & Qt::MetaModifier) {
        bits |= kMetaKey;
    }
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        bits |= kMouseButton;
    }
    return bits;
}

// Where the status line's text goes: its contents less the indent on each side.
QSize StatusTextArea(const QLabel& label) {
    const QRect area = label.contentsRect();
    return {area.width() - 2 * std::max(0, label.indent()), area.height()};
}

} // namespace

TForm_MAIN::TForm_MAIN(MainWindowPeers& peers, Programmer& programmer, CodeImage& image,
                       ui::ModalBoxes& boxes, std::string commandLine, std::string programName,
                       bool simulated, QWidget* parent)
    : QMainWindow(parent), peers_(peers), image_(image), boxes_(boxes), commandLine_(std::move(commandLine)),
      simulated_(simulated) {
    setObjectName(QStringLiteral("Form_MAIN"));
    setWindowTitle(QString::fromLatin1(ui::kDesignCaption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(WindowFont());
    BuildControls();
    BuildMenus();

    ui::OperationWidgets widgets;
    widgets.window = this;
    widgets.deviceLabel = static_cast<DeviceLabel*>(Label1);
    widgets.gauge = Gauge;
    widgets.progressCaption = Label_PROGRESS;
    widgets.rate = Label_Rate;
    widgets.resetHardware = rbnResetHW;
    widgets.resetSoftware = rbnResetSW;
    runner_ = std::make_unique<ui::OperationRunner>(
        programmer, image_, widgets, static_cast<ui::OperationWindow&>(*this), boxes_, simulated_);
    flashChecks_ = std::make_unique<ui::FlashCheckActions>(*this, programmer);
    ParseInputs inputs;
    inputs.programName = std::move(programName);
    jobs_ = std::make_unique<JobRunner>(*this, inputs, job_);

    QApplication::instance()->installEventFilter(this);
    FormCreate();
}

TForm_MAIN::~TForm_MAIN() {
    // FormDestroy: no more drops.
    setAcceptDrops(false);
    // Taken out while the members still exist: an event that arrived during their destruction
    // would otherwise reach eventFilter and use them.
    QApplication::instance()->removeEventFilter(this);
}

void TForm_MAIN::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    const int top = simulated_ ? kSimulatedBandHeight : 0;
    const int statusHeight = kStatusLineHeight + (simulated_ ? kStatusLineLine : 0);
    client->setFixedSize(163, top + kColumnHeight + statusHeight);
    setCentralWidget(client);
    if (simulated_) {
        Label_Simulated = new QLabel(QString::fromUtf8(ui::kSimulatedBand), client);
        Label_Simulated->setObjectName(QStringLiteral("Label_Simulated"));
        Label_Simulated->setGeometry(0, 0, 163, kSimulatedBandHeight);
        Label_Simulated->setTextFormat(Qt::PlainText);
        Label_Simulated->setWordWrap(true);
        Label_Simulated->setAlignment(Qt::AlignCenter);
        Label_Simulated->setAutoFillBackground(true);
        // Black on amber in every style and palette, as a warning sign is (the label's own
        // roles stay when a theme gives the window its palette).
        QPalette amber = Label_Simulated->palette();
        amber.setColor(QPalette::Window, QColor(0xFF, 0xC0, 0x00));
        amber.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x00));
        Label_Simulated->setPalette(amber);
        QFont band = WindowFont();
        band.setBold(true);
        Label_Simulated->setFont(band);
    }

    // The panel is 167 wide and aligned right in the 163-pixel client area.
    Panel_Buttons = new QWidget(client);
    Panel_Buttons->setObjectName(QStringLiteral("Panel_Buttons"));
    Panel_Buttons->setGeometry(163 - 167, top, 167, 333);

    Label1 = new DeviceLabel(QStringLiteral("Device"), Panel_Buttons);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(2, 11, 167, 16);
    Label1->setAlignment(Qt::AlignCenter);
    QFont bold = WindowFont();
    bold.setBold(true);
    bold.setPixelSize(13);
    Label1->setFont(bold);
    if (simulated_) {
        Label1->setToolTip(QStringLiteral("Simulated target: no programmer hardware is used"));
    }

    AdvGlowButton_Detect = GlowButton(Panel_Buttons, "AdvGlowButton_Detect", "Detect MCU", {15, 33, 140, 26});
    SpeedButton_ERASE = GlowButton(Panel_Buttons, "SpeedButton_ERASE", "Erase", {16, 65, 66, 26});
    SpeedButton_WR = GlowButton(Panel_Buttons, "SpeedButton_WR", "Write", {88, 65, 66, 26});

    GroupBox_Reset = new QGroupBox(QStringLiteral("Reset options"), Panel_Buttons);
    GroupBox_Reset->setObjectName(QStringLiteral("GroupBox_Reset"));
    GroupBox_Reset->setGeometry(8, 97, 151, 64);
    SpeedButton_RESET = GlowButton(GroupBox_Reset, "SpeedButton_RESET", "Reset", {5, 20, 65, 35});
    rbnResetHW = new QRadioButton(QStringLiteral("Hardware"), GroupBox_Reset);
    rbnResetHW->setObjectName(QStringLiteral("rbnResetHW"));
    rbnResetHW->setGeometry(76, 19, 70, 20);
    rbnResetSW = new QRadioButton(QStringLiteral("Software"), GroupBox_Reset);
    rbnResetSW->setObjectName(QStringLiteral("rbnResetSW"));
    rbnResetSW->setGeometry(76, 38, 74, 20);

    GroupBox_HEX = new QGroupBox(QStringLiteral("HEX/BIN File"), Panel_Buttons);
    GroupBox_HEX->setObjectName(QStringLiteral("GroupBox_HEX"));
    GroupBox_HEX->setGeometry(8, 167, 151, 86);
    SpeedButton_HEXload = GlowButton(GroupBox_HEX, "SpeedButton_HEXload", "Load", {5, 20, 66, 26});
    SpeedButton_HEXsave = GlowButton(GroupBox_HEX, "SpeedButton_HEXsave", "Save", {80, 20, 66, 26});
    SpeedButton_HEXreload = GlowButton(GroupBox_HEX, "SpeedButton_HEXreload", "Reload", {5, 50, 141, 26});
    SpeedButton_HEXreload->setEnabled(false);

    SpeedButton_CODE = GlowButton(Panel_Buttons, "SpeedButton_CODE", "CODE", {15, 259, 140, 26});

    Label_PROGRESS = new QLabel(QStringLiteral("Progress:"), Panel_Buttons);
    Label_PROGRESS->setObjectName(QStringLiteral("Label_PROGRESS"));
    Label_PROGRESS->setGeometry(8, 291, 53, 13);
    Label_PROGRESS->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Gauge = new ui::FlatGauge(Panel_Buttons); // grey frame, white, green bar in every style
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setGeometry(14, 308, 141, 17);
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Gauge->setAccessibleName(QStringLiteral("Progress"));
    // A write's percentage, speed and time left take the "Progress:" row while it runs.
    Label_Rate = new QLabel(Panel_Buttons);
    Label_Rate->setObjectName(QStringLiteral("Label_Rate"));
    Label_Rate->setGeometry(8, 291, 151, 13);
    Label_Rate->setTextFormat(Qt::PlainText);
    Label_Rate->hide();

    // The four hidden buttons: never shown, never enabled, hints kept.
    SpeedButton_RD = GlowButton(Panel_Buttons, "SpeedButton_RD", "Read", {101, 1, 66, 26});
    SpeedButton_VERIFY = GlowButton(Panel_Buttons, "SpeedButton_VERIFY", "Verify", {101, 1, 66, 26});
    SpeedButton_BLANK = GlowButton(Panel_Buttons, "SpeedButton_BLANK", "Blank", {101, 1, 66, 26});
    SpeedButton_Options = GlowButton(Panel_Buttons, "SpeedButton_Options", "Options", {16, 259, 141, 26});
    for (QPushButton* hidden : {SpeedButton_RD, SpeedButton_VERIFY, SpeedButton_BLANK, SpeedButton_Options}) {
        hidden->setEnabled(false);
        hidden->hide();
    }

    LMDStatusBar_Devices = new StatusPathBar(client);
    LMDStatusBar_Devices->setObjectName(QStringLiteral("LMDStatusBar_Devices"));
    LMDStatusBar_Devices->setGeometry(0, top + 333, 163, 19);
    LMDStatusBar_Devices->setAccessibleName(QStringLiteral("Code buffer"));
    Label_Status = new QLabel(client);
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    Label_Status->setGeometry(0, top + kColumnHeight, 163, statusHeight);
    Label_Status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label_Status->setTextFormat(Qt::PlainText);
    Label_Status->setWordWrap(true);
    Label_Status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label_Status->setIndent(2);
    // Assistive technology reads the status line's text as its name (each change is announced
    // as a name change) and "Status" as its description.
    Label_Status->setAccessibleDescription(QStringLiteral("Status"));

    // The hint set, in its order; assistive technology reads each as plain text, whether or
    // not hints show and whether or not the control is shown.
    struct Hint {
        QWidget* control;
        const char* title;
        const char* notes; // nullptr: the title is the whole hint, as plain text
    };
    const Hint hintTable[] = {
        {SpeedButton_RD, "Read from MCU", "With this function you can read code from MCU"},
        {SpeedButton_WR, "Write Code", "Write your code to MCU"},
        {SpeedButton_ERASE, "Erase", "Erase your MCU"},
        {SpeedButton_HEXload, "Load", "Load HEX File"},
        {SpeedButton_HEXsave, "Save", "Save HEX File"},
        {SpeedButton_VERIFY, "Verify", "Verify Programing"},
        {Gauge, "Indicate progress of programming", nullptr},
        {SpeedButton_CODE, "Code", "Code Buffer Map"},
        {SpeedButton_Options, "Options", "Open options Menu"},
        {SpeedButton_BLANK, "Blank", "Check if your MCU is blank"},
        {SpeedButton_HEXreload, "Reload", "Reload HEX File"},
        {SpeedButton_RESET, "Reset", "Reset your MCU"},
        {LMDStatusBar_Devices, "HEX File Path", ""},
    };
    for (const Hint& entry : hintTable) {
        const QString title = QString::fromLatin1(entry.title);
        const QString notes = QString::fromLatin1(entry.notes != nullptr ? entry.notes : "");
        hints_.emplace_back(entry.control, entry.notes != nullptr ? ui::OfficeHintHtml(title, notes) : title);
        if (entry.control != LMDStatusBar_Devices) { // the panel describes what the buffer holds
            entry.control->setAccessibleDescription(ui::OfficeHintPlain(title, notes));
        }
    }
    EnableHints();
    AdvGlowButton_Detect->setAccessibleDescription(
        ui::OfficeHintPlain(QStringLiteral("Detect MCU"), QStringLiteral("Read the chip identity")));

    connect(AdvGlowButton_Detect, &QPushButton::clicked, this, [this] { AdvGlowButton_DetectClick(); });
    connect(SpeedButton_WR, &QPushButton::clicked, this, [this] { SpeedButton_WRClick(); });
    connect(SpeedButton_ERASE, &QPushButton::clicked, this, [this] { SpeedButton_ERASEClick(); });
    connect(SpeedButton_RESET, &QPushButton::clicked, this, [this] { SpeedButton_RESETClick(); });
    connect(SpeedButton_HEXload, &QPushButton::clicked, this, [this] { SpeedButton_HEXloadClick(); });
    connect(SpeedButton_HEXsave, &QPushButton::clicked, this, [this] { SpeedButton_HEXsaveClick(); });
    connect(SpeedButton_HEXreload, &QPushButton::clicked, this, [this] { ReloadCurrentFile(); });
    connect(SpeedButton_CODE, &QPushButton::clicked, this, [this] { SpeedButton_CODEClick(); });
    connect(SpeedButton_Options, &QPushButton::clicked, this, [this] { SpeedButton_OptionsClick(); });
    connect(LMDStatusBar_Devices, &StatusPathBar::clicked, this, [this] { LMDStatusBar_DevicesClick(); });
}

void TForm_MAIN::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    bar->setNativeMenuBar(false);

    MenuItem_File = bar->addMenu(QStringLiteral("&File"));
    MenuItem_File->setObjectName(QStringLiteral("MenuItem_File"));
    MenuItem_LoadHEX = MenuItem_File->addAction(QStringLiteral("Load HEX"));
    MenuItem_LoadHEX->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    MenuItem_SaveHEX = MenuItem_File->addAction(QStringLiteral("Save HEX"));
    MenuItem_SaveHEX->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    MenuItem_Reload = MenuItem_File->addMenu(QStringLiteral("&FLASH Reload"));
    MenuItem_Reload->setObjectName(QStringLiteral("MenuItem_Reload"));
    for (std::size_t i = 0; i < MenuItem_Hist.size(); ++i) {
        const int tag = static_cast<int>(i) + 1;
        QAction* item = MenuItem_Reload->addAction(QString::fromStdString(RecentMenuCaption(i + 1, "")));
        item->setObjectName(QStringLiteral("MenuItem_Hist%1").arg(tag));
        item->setData(tag);
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, tag] { MenuItem_HistxClick(tag); });
        MenuItem_Hist[i] = item;
    }
    MenuItem_Reload->addSeparator()->setObjectName(QStringLiteral("N7"));
    MenuItem_ClearHist = MenuItem_Reload->addAction(QStringLiteral("&Clear History"));
    MenuItem_ClearHist->setIcon(ui::MenuIcon(ui::MenuIconKind::Clear));
    MenuItem_File->addSeparator()->setObjectName(QStringLiteral("N1"));
    MenuItem_Info = MenuItem_File->addAction(QStringLiteral("&Info"));
    MenuItem_Info->setIcon(ui::MenuIcon(ui::MenuIconKind::Info));
    MenuItem_File->addSeparator()->setObjectName(QStringLiteral("N5"));
    MenuItem_Exit = MenuItem_File->addAction(QStringLiteral("&Exit"));
    MenuItem_Exit->setIcon(ui::MenuIcon(ui::MenuIconKind::Exit));
    MenuItem_File->addSeparator()->setObjectName(QStringLiteral("N6"));
    MenuItem_About = bar->addAction(QStringLiteral("&About"));
    MenuItem_History = bar->addAction(QStringLiteral("&History"));

    connect(MenuItem_LoadHEX, &QAction::triggered, this, [this] { SpeedButton_HEXloadClick(); });
    connect(MenuItem_SaveHEX, &QAction::triggered, this, [this] { SpeedButton_HEXsaveClick(); });
    connect(MenuItem_ClearHist, &QAction::triggered, this, [this] { MenuItem_ClearHistClick(); });
    connect(MenuItem_Info, &QAction::triggered, this, [this] { MenuItem_InfoClick(); });
    connect(MenuItem_Exit, &QAction::triggered, this, [this] { close(); });
    connect(MenuItem_About, &QAction::triggered, this, [this] { MenuItem_AboutClick(); });
    connect(MenuItem_History, &QAction::triggered, this, [this] { MenuItem_HistoryClick(); });

    AdvPopupMenu1 = new QMenu(this);
    AdvPopupMenu1->setObjectName(QStringLiteral("AdvPopupMenu1"));
    Load1 = AdvPopupMenu1->addAction(QStringLiteral("&Load HEX"));
    SaveHEX1 = AdvPopupMenu1->addAction(QStringLiteral("&Save HEX"));
    ReloadHEX1 = AdvPopupMenu1->addAction(QStringLiteral("&Reload HEX"));
    AdvPopupMenu1->addSeparator()->setObjectName(QStringLiteral("N3"));
    Read1 = AdvPopupMenu1->addAction(QStringLiteral("R&ead"));
    Write1 = AdvPopupMenu1->addAction(QStringLiteral("&Write"));
    Verify1 = AdvPopupMenu1->addAction(QStringLiteral("&Verify"));
    Blank1 = AdvPopupMenu1->addAction(QStringLiteral("&Blank"));
    AdvPopupMenu1->addSeparator()->setObjectName(QStringLiteral("N4"));
    Exit1 = AdvPopupMenu1->addAction(QStringLiteral("E&xit"));
    // The menu items' icons (the bar's own items stay text only).
    for (auto [item, kind] :
         {std::pair{MenuItem_LoadHEX, ui::MenuIconKind::Open},
          std::pair{MenuItem_SaveHEX, ui::MenuIconKind::Save},
          std::pair{MenuItem_Reload->menuAction(), ui::MenuIconKind::Reload},
          std::pair{Load1, ui::MenuIconKind::Open}, std::pair{SaveHEX1, ui::MenuIconKind::Save},
          std::pair{ReloadHEX1, ui::MenuIconKind::Reload}, std::pair{Write1, ui::MenuIconKind::Write},
          std::pair{Exit1, ui::MenuIconKind::Exit}}) {
        item->setIcon(ui::MenuIcon(kind));
    }
    for (QAction* hidden : {Read1, Verify1, Blank1}) {
        hidden->setVisible(false);
    }
    connect(Load1, &QAction::triggered, this, [this] { SpeedButton_HEXloadClick(); });
    connect(SaveHEX1, &QAction::triggered, this, [this] { SpeedButton_HEXsaveClick(); });
    connect(ReloadHEX1, &QAction::triggered, this, [this] { ReloadCurrentFile(); });
    connect(Write1, &QAction::triggered, this, [this] { SpeedButton_WRClick(); });
    connect(Exit1, &QAction::triggered, this, [this] { close(); });

    const QFont font = WindowFont();
    for (QWidget* menu :
         std::initializer_list<QWidget*>{bar, MenuItem_File, MenuItem_Reload, AdvPopupMenu1}) {
        menu->setFont(font);
    }
    // The client area is fixed; the window is as tall as the menu bar and the client area.
    setFixedSize(163, centralWidget()->height() + bar->sizeHint().height());
}

// Start-up before the window shows: the stored history and position, drops, and the
// deferred activation event, so that FormActivate runs even when no activation comes.
void TForm_MAIN::FormCreate() {
    rbnResetSW->setChecked(true);
    positions_ = RecentAndPositions{};
    files_.SetCurrentFile({});
    peers_.ReadRecentAndPositions(positions_);
    files_.SetRecentFiles(positions_.recentFiles);
    move(PlaceOnScreens({positions_.mainLeft, positions_.mainTop}));
    setAcceptDrops(true);
    RefreshBufferPanel();
    // Posted, not called: the event is handled once the event loop runs, after the constructor has
    // returned. FormActivate shows the window and starts a job, which must not happen during
    // construction.
    QCoreApplication::postEvent(this, new QEvent(ui::kDeferredActivateEvent));
}

// Start-up once the window shows: runs once, on the first activation or its deferred event.
void TForm_MAIN::FormActivate() {
    if (firstActivated_) {
        return;
    }
    // Set before the rest, because processEvents() and show() below can deliver a window
    // activation that calls this method again.
    firstActivated_ = true;
    // Starts as a copy, so a value that is not read keeps what FormCreate found. The recent files
    // and the two code positions are taken over from it below; mainLeft and mainTop are not.
    RecentAndPositions again = positions_;
    peers_.ReadRecentAndPositions(again); // the positions are not applied a second time
    files_.SetRecentFiles(again.recentFiles);
    positions_.recentFiles = again.recentFiles;
    positions_.codeTop = again.codeTop;
    positions_.codeLeft = again.codeLeft;
    const OptionValues options = peers_.ReadOptions();
    if (peers_.OptionsReadComplete()) { // a read stopped by a bad value applies no hint state
        ApplyHintState(options.hintsDisabled);
    }
    // The newest recent file becomes the current one without being loaded here. With an empty
    // history this is an empty path.
    files_.SetCurrentFile(files_.RecentFiles().front());
    autoReload_ = peers_.AutoReloadChecked();
    QCoreApplication::processEvents();
    SetCaption();
    RebuildRecentMenu();
    // The own command line is parsed before the window shows (CurrentFile and AutoReload
    // as they stand now); its first step is posted and runs once the window is shown.
    jobs_->StartOwnJob(commandLine_);
    show();
}

bool TForm_MAIN::FormCloseQuery() {
    if (peers_.DumpVisible()) {
        peers_.CloseDump();
    }
    // The position goes into positions_ before SaveRecentAndPositions, which writes that structure
    // as a whole.
    positions_.mainLeft = x();
    positions_.mainTop = y();
    SaveRecentAndPositions();
    firstActivated_ = false;
    LMDStatusBar_Devices->setEnabled(false);
    return true;
}

// A close request while an operation runs is carried out when it ends; a further one asks
// whether to end the program now (a library call that does not return cannot be cancelled).
void TForm_MAIN::closeEvent(QCloseEvent* event) {
    if (runner_->Running()) {
        event->ignore();
        runner_->CloseRequested();
        return;
    }
    FormCloseQuery();
    closed_ = true;
    runner_->Stop();
    event->accept();
    emit closed();
}

// The stored place, moved onto the screens when the window (title bar and borders
// estimated before it is shown) would not show there whole.
QPoint TForm_MAIN::PlaceOnScreens(QPoint stored) const {
    constexpr int kBorder = 8;
    constexpr int kTitleBar = 32;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The available area leaves out task bars and panels, so the window is not placed beneath
        // them.
        screens << screen->availableGeometry();
    }
    // A window of 163 by 418 is taken as 163 + 16 = 179 wide and 418 + 32 + 8 = 458 high. The real
    // frame is not known before the window is shown.
    const QRect frame(stored, QSize(width() + 2 * kBorder, height() + kTitleBar + kBorder));
    return ui::PlaceOnScreens(frame, screens);
}

void TForm_MAIN::SaveRecentAndPositions() {
    // StoreRecentFiles writes the whole of positions_, so the window position set by
    // FormCloseQuery is saved along with the list.
    StoreRecentFiles(files_.RecentFiles());
}

void TForm_MAIN::SetCaption() {
    setWindowTitle(ui::MainWindowCaption(simulated_));
}

bool TForm_MAIN::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == ui::kDeferredActivateEvent) {
        FormActivate();
        return true;
    }
    // One event runs one step. Between two steps the event loop can paint and handle other events.
    if (type == ui::kJobStepEvent) {
        jobs_->RunJobStep();
        return true;
    }
    if (type == ui::kHandOffReceivedEvent) {
        jobs_->HandoffReceived();
        return true;
    }
    if (type == ui::kJobQuitEvent) {
        jobs_->JobQuit();
        return true;
    }
    // An activation may come before or after the deferred event; firstActivated_ lets the first of
    // the two do the work. Unlike the posted events above, this one still goes on to QMainWindow.
    if (event->type() == QEvent::WindowActivate) {
        FormActivate();
    }
    return QMainWindow::event(event);
}

// The key preview: a key press reaches FormKeyDown once, before its focused control. An
// ignored key event travels up from the focus widget to the window and passes this filter
// at every step; only its first passage counts (a release ends the key's passage).
bool TForm_MAIN::eventFilter(QObject* watched, QEvent* event) {
    if (DroppedWhileBusy(watched, event)) {
        // Accepting a ShortcutOverride tells Qt to treat the key as ordinary typing, so no
        // shortcut fires. The key press that follows is swallowed here as well.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // no shortcut either
        }
        return true;
    }
    // Key presses count when they go to a widget of this window while it is active, so typing in a
    // dialog does not trigger the commands of the main window.
    if (event->type() == QEvent::KeyRelease) {
        lastKey_ = {};
    } else if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
               static_cast<QWidget*>(watched)->window() == this && isActiveWindow()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The address of an event can be used again for a later one, so the key, the modifiers and
        // the time are recorded with it to tell two presses apart.
        const KeySeen seen{key, key->key(), key->modifiers(), key->timestamp()};
        if (!(seen == lastKey_)) {
            lastKey_ = seen;
            FormKeyDown(key->key(), ModifierBits(key->modifiers()));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm_MAIN::DroppedWhileBusy(QObject* watched, QEvent* event) const {
    if (!runner_->Running() || !ui::IsUserInput(event->type())) {
        return false;
    }
    // An error box of the operation takes its own input.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
        if (watched == static_cast<QObject*>(modal->windowHandle())) {
            return false;
        }
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == modal) {
            return false;
        }
    }
    return true;
}

// The job runner is asked first and can claim a key. The Ctrl commands need exactly Ctrl:
// Ctrl+Shift+S carries two bits, differs from kCtrlKey and does nothing here.
void TForm_MAIN::FormKeyDown(int key, unsigned modifiers) {
    if (jobs_->ShortcutPressed(key, modifiers)) {
        return;
    }
    if (key == Qt::Key_F10 && modifiers == 0) { // the menu bar, as on other desktops
        menuBar()->setFocus(Qt::MenuBarFocusReason);
        menuBar()->setActiveAction(MenuItem_File->menuAction());
        return;
    }
    if (modifiers != kCtrlKey) {
        return;
    }
    switch (key) {
    case Qt::Key_S:
        SpeedButton_HEXsaveClick();
        break;
    case Qt::Key_O:
        SpeedButton_HEXloadClick();
        break;
    case Qt::Key_R:
        ReloadCurrentFile();
        break;
    default:
        break;
    }
}

void TForm_MAIN::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once, unlike exec(). The chosen entry acts through the signals connected
    // in BuildMenus.
    AdvPopupMenu1->popup(event->globalPos());
    event->accept();
}

// ---- idle and busy sets, hints

void TForm_MAIN::DisableControls() {
    for (QAction* item : {MenuItem_File->menuAction(), MenuItem_About, MenuItem_History}) {
        item->setEnabled(false);
    }
    for (QPushButton* button :
         {AdvGlowButton_Detect, SpeedButton_WR, SpeedButton_ERASE, SpeedButton_RESET, SpeedButton_HEXload,
          SpeedButton_HEXreload, SpeedButton_HEXsave, SpeedButton_CODE, SpeedButton_RD, SpeedButton_VERIFY,
          SpeedButton_BLANK, SpeedButton_Options}) {
        button->setEnabled(false);
    }
    // The reset mode is the operation's setting: neither the focus nor a click changes it now.
    rbnResetHW->setEnabled(false);
    rbnResetSW->setEnabled(false);
    LMDStatusBar_Devices->setEnabled(false);
    LMDStatusBar_Devices->repaint();
}

void TForm_MAIN::EnableControls() {
    for (QAction* item : {MenuItem_File->menuAction(), MenuItem_About, MenuItem_History}) {
        item->setEnabled(true);
    }
    for (QPushButton* button :
         {AdvGlowButton_Detect, SpeedButton_WR, SpeedButton_ERASE, SpeedButton_RESET, SpeedButton_HEXload}) {
        button->setEnabled(true);
    }
    rbnResetHW->setEnabled(true);
    rbnResetSW->setEnabled(true);
    RebuildRecentMenu(); // Reload: exactly when a recent entry is not empty
    SpeedButton_HEXsave->setEnabled(true);
    SpeedButton_CODE->setEnabled(true);
    LMDStatusBar_Devices->setEnabled(true);
    LMDStatusBar_Devices->repaint();
}

void TForm_MAIN::EnableHints() {
    for (const auto& [control, hint] : hints_) {
        control->setToolTip(hint);
    }
}

void TForm_MAIN::DisableHints() {
    for (const auto& entry : hints_) {
        entry.first->setToolTip(QString());
    }
}

void TForm_MAIN::ApplyHintState(bool disabled) {
    if (disabled) {
        DisableHints();
    } else {
        EnableHints();
    }
}

// ---- programming operations

void TForm_MAIN::RunOperation(ui::OperationKind kind, OperationResult (ProgrammingOperations::*operation)()) {
    RunOnWorker(kind, [this, operation] { return (runner_->Operations().*operation)(); });
}

// For device work that is not one of the four operations. Without a kind no result text is shown,
// so the caller reports the outcome itself. If an operation is running or the window has closed,
// the body is not run and the caller gets no sign of it.
void TForm_MAIN::RunDeviceTask(const std::function<void()>& body) {
    RunOnWorker(std::nullopt, [&body] {
        body();
        return OperationResult{};
    });
}

void TForm_MAIN::RunOnWorker(std::optional<ui::OperationKind> kind,
                             const std::function<OperationResult()>& body) {
    if (runner_->Running()) {
        return;
    }
    // The control that had the focus gets it back (disabling it moved the focus on).
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (focus != nullptr && focus->window() != this) {
        focus = nullptr;
    }
    const std::string written =
        kind == ui::OperationKind::Write ? ui::WrittenName(files_.Origin()) : std::string();
    const bool closeNow = runner_->Run(kind, written, body);
    if (focus != nullptr && focus->isEnabled() && focus->isVisible()) {
        focus->setFocus(Qt::OtherFocusReason);
    }
    if (closeNow) {
        close();
        return;
    }
    jobs_->OperationEnded();
}

void TForm_MAIN::ShowStatus(const QString& text) {
    if (Label_Status->toolTip() == text) {
        return;
    }
    // A long file name gives way in its middle; the hint and assistive technology keep it whole.
    Label_Status->setText(
        ui::FitStatusText(text, Label_Status->fontMetrics(), StatusTextArea(*Label_Status)));
    Label_Status->setToolTip(text);
    Label_Status->setAccessibleName(text); // sends the name change
    LogStatusForTests(text);
    if (Label_Status->text() != text) {
        LogStatusForTests(QStringLiteral("shown: ") + Label_Status->text());
    }
}

void TForm_MAIN::AdvGlowButton_DetectClick() {
    RunOperation(ui::OperationKind::Detect, &ProgrammingOperations::Detect);
}
void TForm_MAIN::SpeedButton_WRClick() {
    if (runner_->Running() || closed_ || !ConfirmBufferUse(BufferUse::Write)) {
        return;
    }
    RunOperation(ui::OperationKind::Write, &ProgrammingOperations::Write);
}
void TForm_MAIN::SpeedButton_ERASEClick() {
    if (runner_->Running() || closed_ || !ConfirmErase()) {
        return;
    }
    RunOperation(ui::OperationKind::Erase, &ProgrammingOperations::Erase);
}
void TForm_MAIN::SpeedButton_RESETClick() {
    RunOperation(ui::OperationKind::Reset, &ProgrammingOperations::Reset);
}

bool TForm_MAIN::ConfirmBufferUse(BufferUse use) {
    const BufferOrigin origin = files_.Origin();
    const FileStamp now = origin.content == BufferContent::File ? StampOf(origin.path) : FileStamp{};
    const WriteQuestion question =
        use == BufferUse::Write ? QuestionBeforeWrite(origin, now) : QuestionBeforeVerify(origin, now);
    if (question == WriteQuestion::None) {
        return true;
    }
    const WriteQuestionBox box = QuestionBoxFor(question, origin, use);
    QStringList buttons;
    int escape = 0;
    for (std::size_t i = 0; i < box.buttons.size(); ++i) {
        buttons << FromBytes(box.buttons[i].caption);
        if (box.buttons[i].choice == WriteChoice::Cancel) {
            escape = static_cast<int>(i);
        }
    }
    const int chosen =
        boxes_.Question(this, FromBytes(box.text), buttons, static_cast<int>(box.defaultButton), escape);
    const WriteChoice choice = chosen >= 0 && static_cast<std::size_t>(chosen) < box.buttons.size()
                                   ? box.buttons[static_cast<std::size_t>(chosen)].choice
                                   : WriteChoice::Cancel;
    switch (choice) {
    case WriteChoice::Write:
        return true;
    case WriteChoice::ReloadAndWrite:
        // A failed load has shown its box and left the buffer as it was: nothing is written.
        if (LoadCodeFile(origin.path)) {
            return true;
        }
        break;
    case WriteChoice::Cancel:
        break;
    }
    ShowStatus(use == BufferUse::Write ? QStringLiteral("Write cancelled: nothing was written")
                                       : QStringLiteral("Verify cancelled: nothing was compared"));
    return false;
}

bool TForm_MAIN::ConfirmErase() {
    if (!peers_.AskBeforeEraseChecked()) {
        return true;
    }
    const QStringList buttons{QStringLiteral("Yes"), QStringLiteral("No")};
    if (boxes_.Question(this, QString::fromLatin1(ui::kEraseQuestion), buttons, 1, 1) == 0) {
        return true;
    }
    ShowStatus(QStringLiteral("Erase cancelled: the flash was not changed"));
    return false;
}

QString TForm_MAIN::ComparedImage() const {
    const BufferOrigin& origin = files_.Origin();
    const QString clock =
        origin.loadedAt > 0 ? QDateTime::fromSecsSinceEpoch(origin.loadedAt).toString(QStringLiteral("HH:mm"))
                            : QString();
    return FromBytes(ComparedImageName(origin, ToBytes(clock)));
}

void TForm_MAIN::BufferEditedInDump() {
    // Marked first, so that the panel, which reads the origin, already shows the edited state.
    files_.MarkBufferEdited();
    RefreshBufferPanel();
}

// Called after loads, reloads, drops and edits, whether they succeeded or not, since the panel
// follows the buffer and not the request.
void TForm_MAIN::RefreshBufferPanel() {
    const BufferOrigin& origin = files_.Origin();
    if (origin.content == BufferContent::File) {
        // The panel shows the path in its normalised case, while the accessible description below
        // gives it as stored. The size is the one in the stored stamp and is not read from the
        // disk again.
        LMDStatusBar_Devices->ShowPath(FromBytes(NormalisePathCase(origin.path)),
                                       QStringLiteral(", %1 bytes").arg(origin.stamp.size));
        LMDStatusBar_Devices->setAccessibleDescription(FromBytes(origin.path) +
                                                       QStringLiteral(", %1 bytes").arg(origin.stamp.size));
    } else {
        const QString text = FromBytes(BufferOriginText(origin));
        LMDStatusBar_Devices->ShowText(text);
        LMDStatusBar_Devices->setAccessibleDescription(text);
    }
    // The test log takes the accessible description, giving a line such as "buffer: /tmp/a.hex,
    // 4096 bytes".
    LogStatusForTests(QStringLiteral("buffer: ") + LMDStatusBar_Devices->accessibleDescription());
}

void TForm_MAIN::ShowError(std::string_view text) {
    runner_->ShowError(text);
}

void TForm_MAIN::ShowBusy(bool busy) {
    if (busy) {
        DisableControls();
    } else {
        EnableControls();
    }
}

void TForm_MAIN::PrepareToEnd() {
    FormCloseQuery();
    closed_ = true;
}

// ---- file actions

bool TForm_MAIN::LoadCodeFile(const std::string& path) {
    const std::uint64_t before = files_.GoodLoads();
    const bool loaded = files_.LoadCodeFile(path);
    RefreshBufferPanel();
    ShowLoadStatus(before, path);
    return loaded;
}

// The status line after a load was asked for: what the buffer now holds, that a missing
// file was not there, or that the buffer kept what it held.
void TForm_MAIN::ShowLoadStatus(std::uint64_t goodLoadsBefore, const std::string& asked) {
    const std::string text = LoadResultText(files_.Origin(), files_.GoodLoads() != goodLoadsBefore, asked,
                                            !asked.empty() && QFileInfo::exists(FromBytes(asked)));
    if (!text.empty()) {
        ShowStatus(FromBytes(text));
    }
}

void TForm_MAIN::SpeedButton_HEXloadClick() {
    ui::FileDialogRequest request;
    request.filter = QStringLiteral("HEX Files|*.HEX|BIN Files|*.BIN|ELF Files|*.ELF|All Files|*.*");
    request.defaultSuffix = QStringLiteral("HEX");
    request.directory = openFolder_;
    const QString chosen = boxes_.FileDialog(this, request);
    if (chosen.isEmpty() || !QFileInfo::exists(chosen)) {
        return;
    }
    openFolder_ = QFileInfo(chosen).absolutePath();
    const std::string path = NormalisePathCase(ToBytes(chosen));
    LoadCodeFile(path); // the status bar and the status line then name what the buffer holds
}

void TForm_MAIN::SpeedButton_HEXsaveClick() {
    ui::FileDialogRequest request;
    request.filter = QStringLiteral("HEX Files|*.HEX|BIN Files|*.BIN");
    request.defaultSuffix = QStringLiteral("HEX");
    request.directory = openFolder_;
    request.save = true;
    const QString chosen = boxes_.FileDialog(this, request);
    if (chosen.isEmpty()) {
        return;
    }
    const std::string path = NormalisePathCase(ToBytes(chosen));
    Status result;
    switch (WriterFormatForPath(path)) {
    case ImageFormat::Hex:
        result = WriteHexFile(path, image_);
        break;
    case ImageFormat::Bin:
        result = WriteBinFile(path, image_);
        break;
    case ImageFormat::None:
    case ImageFormat::Elf: // read, never written
        return;
    }
    if (!result.ok()) {
        ShowStatus(QStringLiteral("Save failed: ") + FromBytes(FileNameOf(path)) +
                   QStringLiteral(" not written"));
        boxes_.ErrorBox(this,
                        QString::fromStdString(result.error().message) + QLatin1Char('\n') + FromBytes(path));
        return;
    }
    ShowStatus(QStringLiteral("Saved the buffer to ") + FromBytes(FileNameOf(path)));
}

void TForm_MAIN::ReloadCurrentFile() {
    const std::uint64_t before = files_.GoodLoads();
    const std::string asked = files_.CurrentFile();
    files_.ReloadCurrentFile();
    RefreshBufferPanel();
    ShowLoadStatus(before, asked);
}

void TForm_MAIN::MenuItem_HistxClick(int tag) {
    QCoreApplication::processEvents(); // the menu closes first
    const std::uint64_t before = files_.GoodLoads();
    const std::size_t number = static_cast<std::size_t>(tag);
    const std::string asked = number >= 1 && number <= files_.RecentFiles().size()
                                  ? files_.RecentFiles()[number - 1]
                                  : std::string();
    files_.PickRecentFile(number);
    RefreshBufferPanel();
    ShowLoadStatus(before, asked);
}

void TForm_MAIN::MenuItem_ClearHistClick() {
    files_.ClearHistory();
}

void TForm_MAIN::RebuildRecentMenu() {
    const RecentFileList& recent = files_.RecentFiles();
    for (std::size_t i = 0; i < MenuItem_Hist.size(); ++i) {
        const std::string& entry = recent[i];
        QString caption = QString::fromStdString(RecentMenuCaption(i + 1, ""));
        if (!entry.empty()) {
            // An ampersand of the path is shown, not taken as the item's accelerator.
            QString path = FromBytes(entry);
            path.replace(QLatin1Char('&'), QStringLiteral("&&"));
            // The caption is made with a placeholder, whose one character is cut off again, and
            // the path is appended. That way the path, already decoded and with its ampersands
            // doubled, does not pass through the UTF-8 conversion. "R&D.hex" is stored as
            // "R&&D.hex" and appears as "R&D.hex".
            caption = QString::fromStdString(RecentMenuCaption(i + 1, "x")).chopped(1) + path;
        }
        MenuItem_Hist[i]->setText(caption);
        MenuItem_Hist[i]->setVisible(!entry.empty());
        MenuItem_Hist[i]->setEnabled(!entry.empty());
    }
    // The Reload button follows the list as a whole: one entry that is not empty is enough.
    SpeedButton_HEXreload->setEnabled(HasRecentEntry(recent));
}

void TForm_MAIN::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TForm_MAIN::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Links to remote addresses are left out, so the list may be empty when it reaches
        // DropFiles.
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    event->acceptProposedAction();
    DropFiles(paths);
}

void TForm_MAIN::DropFiles(const QStringList& paths) {
    std::vector<std::string> dropped;
    for (const QString& path : paths) {
        dropped.push_back(ToBytes(path));
    }
    const std::uint64_t before = files_.GoodLoads();
    files_.DropFiles(dropped);
    RefreshBufferPanel();
    ShowLoadStatus(before, dropped.empty() ? std::string() : dropped.back());
}

void TForm_MAIN::OpenDroppedFile(const QString& path) {
    const std::uint64_t before = files_.GoodLoads();
    files_.OpenDroppedFile(ToBytes(path));
    RefreshBufferPanel();
    ShowLoadStatus(before, ToBytes(path));
}

// ---- the file session's view

bool TForm_MAIN::CanStorePath(const std::string& path) {
    return IsStorablePath(path);
}

void TForm_MAIN::StoreRecentFiles(const RecentFileList& list) {
    // Kept in positions_ as well, so that a later save of the window position does not write an
    // old list back.
    positions_.recentFiles = list;
    peers_.WriteRecentAndPositions(positions_);
}

void TForm_MAIN::ShowCodeBuffer() {
    // A closed code window needs no refresh.
    if (peers_.DumpVisible()) {
        peers_.RefreshDumpHeader();
    }
}

void TForm_MAIN::ReloadingFrom(const std::string& file) {
    // Worked out before the working directory changes: a relative path would otherwise be resolved
    // against the new directory. The change applies to the whole process.
    const QString folder = QFileInfo(FromBytes(file)).absolutePath();
    QDir::setCurrent(folder);
    openFolder_ = folder;
}

void TForm_MAIN::DroppedFileLoaded(const std::string& path) {
    openFolder_ = QFileInfo(FromBytes(path)).absolutePath();
    ShowFileInStatusBar(path);
}

void TForm_MAIN::RefuseUnstorableName(const std::string& path) {
    boxes_.ErrorBox(this, QString::fromUtf8(kUnstorablePathMessage) + QLatin1Char('\n') + FromBytes(path));
}

void TForm_MAIN::ShowLoadError(const std::string& reason, const std::string& path) {
    boxes_.ErrorBox(this, QString::fromStdString(reason) + QLatin1Char('\n') + FromBytes(path));
}

void TForm_MAIN::ShowLoadWarning(const std::string& warning, const std::string& path) {
    boxes_.WarningBox(this, FromBytes(warning) + QLatin1Char('\n') + FromBytes(path));
}

void TForm_MAIN::ShowUnsupportedType(const std::string& path) {
    boxes_.PlainBox(this, QStringLiteral("File %1 is not a supported type").arg(FromBytes(path)));
}

// ---- other windows

void TForm_MAIN::SpeedButton_CODEClick() {
    peers_.ToggleDump();
}

void TForm_MAIN::SpeedButton_OptionsClick() {
    ShowOptionsDialog();
}

void TForm_MAIN::MenuItem_InfoClick() {
    const std::string& current = files_.CurrentFile();
    if (!current.empty() && QFileInfo::exists(FromBytes(current))) {
        peers_.ShowFileInfo(current);
    }
}

void TForm_MAIN::MenuItem_AboutClick() {
    peers_.ShowAbout();
}
void TForm_MAIN::MenuItem_HistoryClick() {
    peers_.ShowHistory();
}

void TForm_MAIN::LMDStatusBar_DevicesClick() {
    // Copies the current path alone, without the size that the panel adds to it.
    QGuiApplication::clipboard()->setText(FromBytes(files_.CurrentFile()));
}

// ---- job host

void TForm_MAIN::PostNextStep() {
    // Posting lets the current step return before the next one begins, so steps do not nest. The
    // event queue takes ownership of the event and deletes it.
    QCoreApplication::postEvent(this, new QEvent(ui::kJobStepEvent));
}

void TForm_MAIN::PostQuit() {
    QCoreApplication::postEvent(this, new QEvent(ui::kJobQuitEvent));
}

void TForm_MAIN::ShowOptionsDialog() {
    // The reload setting is taken over when the dialog returns true; the hint state is applied
    // after either outcome.
    if (peers_.ShowOptionsDialog()) {
        autoReload_ = peers_.AutoReloadChecked();
    }
    ApplyHintState(peers_.HintsDisabledChecked());
}

void TForm_MAIN::SetOpenDialogFolder(const std::string& folder) {
    openFolder_ = FromBytes(folder);
}

// The panel names what the code buffer holds, which after a failed load is not the path.
void TForm_MAIN::ShowFileInStatusBar(const std::string& /*path*/) {
    RefreshBufferPanel();
}

void TForm_MAIN::RunErase() { // the job asked for it: no question
    RunOperation(ui::OperationKind::Erase, &ProgrammingOperations::Erase);
}
void TForm_MAIN::RunWrite() {
    SpeedButton_WRClick();
}
void TForm_MAIN::SetIncludeBootFile(bool include) {
    runner_->Operations().SetIncludeBootFile(include);
}
void TForm_MAIN::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

// Windows: ForceForeground lifts the foreground lock for the main window. Elsewhere the
// toolkit raises and activates it; on Wayland the compositor honours that only with the
// activation token that the later start's launcher gave it, which Qt reads from
// XDG_ACTIVATION_TOKEN when the window asks to be activated. (An X11 startup id is kept
// too, but Qt takes it only while a process starts, so there the window manager's own
// focus rules decide.)
void TForm_MAIN::BringToFront() {
    if (isMinimized()) {
        showNormal();
    }
    const platform::ActivationToken token = std::exchange(handedOverToken_, platform::ActivationToken{});
    if (token.variable == "XDG_ACTIVATION_TOKEN") {
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token.value));
    }
    if (!platform::ForceForeground(reinterpret_cast<platform::NativeWindow>(winId()))) {
        raise();
        activateWindow();
    }
}

void TForm_MAIN::CloseAboutAndHistory() {
    peers_.CloseAboutAndHistory();
}
void TForm_MAIN::CloseMainWindow() {
    // Passes through closeEvent like a click on the title bar, so during an operation the window
    // closes when that has ended.
    close();
}

std::string TForm_MAIN::ReceivedCommandLine() const {
    return receivedCommandLine_;
}

std::string TForm_MAIN::CurrentFile() const {
    return files_.CurrentFile();
}

void TForm_MAIN::ReceiveHandOff(const std::string& commandLine, const platform::ActivationToken& token) {
    receivedCommandLine_ = commandLine;
    handedOverToken_ = token;
    QCoreApplication::postEvent(this, new QEvent(ui::kHandOffReceivedEvent));
}

void TForm_MAIN::SetSleeper(std::function<void(std::chrono::milliseconds)> sleeper) {
    runner_->SetSleeper(std::move(sleeper));
}

QMessageBox* TForm_MAIN::EndProgramBox() const {
    return runner_->EndProgramBox();
}

void TForm_MAIN::SetProgramEnder(std::function<void()> ender) {
    runner_->SetProgramEnder(std::move(ender));
}

} // namespace haldrix

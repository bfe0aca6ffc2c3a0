// The Options dialog: its controls, the Ok and Cancel rules, the style menu and the hint switch.
#include "ui/form_settings.h"

#include "ui/font_families.h"
#include "ui/style_table.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>

namespace haldrix {
namespace {

constexpr int kClientWidth = 188;
constexpr int kClientHeight = 350;

// Nothing reads the device class; the list only names the FT90x family members.
constexpr const char* kDeviceClasses[] = {"FT900", "FT901", "FT902", "FT903", "FT905", "FT906", "FT907"};

QFont DialogFont() {
    QFont font;
    font.setFamilies(ui::InstalledFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
         QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")}));
    font.setStyleHint(QFont::SansSerif); // as the main window's: Qt looks up the fallbacks once
    font.setPixelSize(11);
    return font;
}

} // namespace

TForm_Settings::TForm_Settings(SettingsStoreFactory store, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      store_(std::move(store)) {
    setObjectName(QStringLiteral("Form_Settings"));
    setWindowTitle(QStringLiteral("Options"));
    setFixedSize(kClientWidth, kClientHeight);
}

void TForm_Settings::setVisible(bool visible) {
    if (visible) {
        EnsureBuilt();
    }
    QDialog::setVisible(visible);
}

// A box for one of the options: ticked as the option stands, and the option follows its ticks.
QCheckBox* TForm_Settings::OptionBox(const QString& text, QWidget* parent, int top,
                                     bool OptionValues::*option) {
    auto* box = new QCheckBox(text, parent);
    box->setGeometry(10, top, 164, 17);
    box->setChecked(values_.*option);
    connect(box, &QCheckBox::toggled, this, [this, option](bool checked) { values_.*option = checked; });
    return box;
}

// The controls, made when the dialog first shows, from the options and in the style the
// dialog was given until then.
void TForm_Settings::EnsureBuilt() {
    if (JvXPButton_Ok != nullptr) {
        return;
    }
    setFont(DialogFont());

    // The styled panel that carries every control; it takes the theme's colour.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("AdvPanel1"));
    panel->setGeometry(0, 0, kClientWidth, kClientHeight);
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Window);

    Label_Class = new QLabel(QStringLiteral("Device Class:"), panel);
    Label_Class->setGeometry(16, 6, 150, 15);

    AdvComboBox1 = new QComboBox(panel);
    for (const char* name : kDeviceClasses) {
        AdvComboBox1->addItem(QString::fromLatin1(name));
    }
    AdvComboBox1->setCurrentIndex(0);
    AdvComboBox1->setGeometry(21, 23, 145, 21);

    AdvGlowButton_Unlock = new QPushButton(QStringLiteral("Unlock"), panel);
    AdvGlowButton_Unlock->setGeometry(26, 50, 131, 26);
    AdvGlowButton_Unlock->setAutoDefault(false);
    connect(AdvGlowButton_Unlock, &QPushButton::clicked, this, &QDialog::accept);

    GroupBox_ADVANCED = new QGroupBox(QStringLiteral("Advanced Options:"), panel);
    GroupBox_ADVANCED->setGeometry(5, 83, 178, 126);
    CheckBox_VerifyWR =
        OptionBox(QStringLiteral("Verify Chip Writes"), GroupBox_ADVANCED, 20, &OptionValues::verifyWrites);
    CheckBox_AutoHEXReload = OptionBox(QStringLiteral("Automatic HEX File Reload"), GroupBox_ADVANCED, 45,
                                       &OptionValues::autoHexReload);
    CheckBox_ClrBuffOnLOAD = OptionBox(QStringLiteral("Clear Buffers Before Load"), GroupBox_ADVANCED, 70,
                                       &OptionValues::clearBuffersPreLoad);
    CheckBox_AskErase =
        OptionBox(QStringLiteral("Ask Before Erase"), GroupBox_ADVANCED, 95, &OptionValues::askBeforeErase);
    CheckBox_AskErase->setObjectName(QStringLiteral("CheckBox_AskErase"));
    CheckBox_AskErase->setToolTip(QStringLiteral("Erase asks before it erases the whole flash"));

    AdvGroupBox1 = new QGroupBox(QStringLiteral("Visual Settings"), panel);
    AdvGroupBox1->setGeometry(5, 213, 178, 79);
    CheckBox_HINTSD = new QCheckBox(QStringLiteral("Hints Disabled"), AdvGroupBox1);
    CheckBox_HINTSD->setGeometry(33, 23, 120, 17);
    CheckBox_HINTSD->setChecked(values_.hintsDisabled);
    CheckBox_HINTSD->setToolTip(QStringLiteral("Disable hints in application"));
    connect(CheckBox_HINTSD, &QCheckBox::toggled, this,
            [this](bool checked) { values_.hintsDisabled = checked; });
    connect(CheckBox_HINTSD, &QCheckBox::clicked, this, [this] { CheckBox_HINTSDClick(); });

    AdvPopupMenu1 = new QMenu(this);
    AdvPopupMenu1->setFont(DialogFont()); // a menu is a window of its own: fonts do not reach it
    auto* styleGroup = new QActionGroup(AdvPopupMenu1);
    styleGroup->setExclusive(true);
    for (int theme : StyleMenuOrder) {
        const VisualStyle* style = FindVisualStyle(theme);
        QAction* item = AdvPopupMenu1->addAction(
            QString::fromUtf8(style->caption.data(), static_cast<qsizetype>(style->caption.size())));
        item->setData(theme);
        item->setCheckable(true);
        styleGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, theme] { Office2007LunaClick(theme); });
    }
    AdvGlowMenuButton1 = new QPushButton(AdvGroupBox1);
    AdvGlowMenuButton1->setGeometry(10, 46, 158, 22);
    AdvGlowMenuButton1->setAutoDefault(false);
    AdvGlowMenuButton1->setMenu(AdvPopupMenu1);
    AdvGlowMenuButton1->setToolTip(
        QStringLiteral("<b>Visual Style Option</b><br>Set Visual style for programmer"));

    Bevel1 = new QFrame(panel);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(5, 298, 178, 2);

    JvXPButton_Ok = new QPushButton(QStringLiteral("Ok"), panel);
    JvXPButton_Ok->setGeometry(26, 310, 131, 26);
    JvXPButton_Ok->setDefault(true);
    connect(JvXPButton_Ok, &QPushButton::clicked, this, &QDialog::accept);

    AdvGlowMenuButton1->setProperty("tag", values_.theme);
    MarkCurrentStyle();
    ShowThemeCaption();
    if (const QVariant theme = property(kThemeProperty); theme.isValid()) {
        ApplyStyleToWindow(this, theme.toInt());
    }
}

// Paints the first row of StyleTable but leaves currentTheme_, the menu mark and the caption
// alone, so a later WriteOptions does not store this look as a choice. The windows are not owned;
// the QPointers turn null if one is destroyed.
void TForm_Settings::SetStyledWindows(QWidget* mainWindow, QWidget* fileInformation) {
    mainWindow_ = mainWindow;
    fileInformation_ = fileInformation;
    // The windows' design look, until ReadOptions or a pick applies the stored one.
    for (QWidget* window : StyledWindows()) {
        ApplyStyleToWindow(window, StyleTable[0].theme);
    }
}

// Built afresh on each call so that it sees the present state of the QPointers. The first and last
// entries are null until SetStyledWindows supplies them.
std::array<QWidget*, 3> TForm_Settings::StyledWindows() {
    return {mainWindow_.data(), this, fileInformation_.data()};
}

bool TForm_Settings::Execute() {
    EnsureBuilt();
    if (exec() != QDialog::Accepted) {
        return false; // nothing written, nothing taken back
    }
    WriteOptions();
    return true;
}

OptionValues TForm_Settings::ReadOptions() {
    OptionValues values = values_;
    const bool complete = haldrix::ReadOptions(store_, values);
    lastReadComplete_ = complete;
    SetOptions(values); // the values read before a bad one keep their effect
    if (complete) {
        ApplyVisualStyle();
        ApplyHintState();
    }
    return values_;
}

void TForm_Settings::WriteOptions() {
    haldrix::WriteOptions(store_, values_);
}

void TForm_Settings::ApplyVisualStyle() {
    if (FindVisualStyle(values_.theme) == nullptr) {
        return;
    }
    captionTheme_ = values_.theme;
    ShowThemeCaption();
    for (QWidget* window : StyledWindows()) {
        ApplyStyleToWindow(window, values_.theme);
    }
}

void TForm_Settings::ApplyHintState() {
    emit hintsDisabledChanged(values_.hintsDisabled);
}

void TForm_Settings::PickStyle(int theme) {
    values_.theme = theme;
    if (AdvGlowMenuButton1 != nullptr) {
        AdvGlowMenuButton1->setProperty("tag", theme);
    }
    MarkCurrentStyle();
    ApplyVisualStyle();
    WriteOptions(); // the boxes as they stand now, whatever the dialog's result will be
}

OptionValues TForm_Settings::Options() const {
    return values_;
}

void TForm_Settings::SetOptions(const OptionValues& values) {
    values_ = values;
    if (JvXPButton_Ok == nullptr) {
        return; // the controls take the options when they are made
    }
    // The boxes' own handlers set the options to what they already are.
    CheckBox_VerifyWR->setChecked(values.verifyWrites);
    CheckBox_AutoHEXReload->setChecked(values.autoHexReload);
    CheckBox_ClrBuffOnLOAD->setChecked(values.clearBuffersPreLoad);
    CheckBox_HINTSD->setChecked(values.hintsDisabled);
    CheckBox_AskErase->setChecked(values.askBeforeErase);
    AdvGlowMenuButton1->setProperty("tag", values.theme);
    MarkCurrentStyle();
}

void TForm_Settings::MarkCurrentStyle() {
    if (AdvPopupMenu1 == nullptr) {
        return;
    }
    for (QAction* item : AdvPopupMenu1->actions()) {
        item->setChecked(item->data().toInt() == values_.theme);
    }
}

void TForm_Settings::showEvent(QShowEvent* event) {
    // The base handler centres the dialog only while WA_Moved is unset, so the attribute has to be
    // set after this call.
    QDialog::showEvent(event);
    setAttribute(Qt::WA_Moved); // centred at the first showing only; later showings keep the place
    JvXPButton_Ok->setFocus(Qt::OtherFocusReason);
}

void TForm_Settings::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && JvXPButton_Ok != nullptr) {
        JvXPButton_Ok->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TForm_Settings::CheckBox_HINTSDClick() {
    ApplyHintState();
}

void TForm_Settings::ShowThemeCaption() {
    if (AdvGlowMenuButton1 == nullptr) {
        return; // shown when the button is made
    }
    const VisualStyle* style = FindVisualStyle(captionTheme_);
    AdvGlowMenuButton1->setText(
        QString::fromUtf8(style->caption.data(), static_cast<qsizetype>(style->caption.size())));
}

} // namespace haldrix

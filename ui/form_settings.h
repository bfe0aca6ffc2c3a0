// The Options dialog: the device class, the three advanced options, the hint switch and
// the visual-style button, and the settings routines for the options. The options are a value
// the dialog keeps; its controls are made from that value when it is first shown.
//
// Use from the main window:
//   creation:          SetStyledWindows(mainWindow, fileInformation); connect
//                      hintsDisabledChanged(bool) to DisableHints (true) / EnableHints (false).
//   first activation:  ReadOptions() (applies style and hints), then
//                      AutoReload := AutoHexReloadChecked().
//   the command job O: if (Execute()) AutoReload := AutoHexReloadChecked();
// Execute() shows the dialog modally; Ok (the Ok or Unlock button, Enter) writes the six
// options, anything else (Escape, the close box) writes nothing and takes nothing back.
// A pick in the style menu applies the style at once and writes the options at once.
#pragma once

#include "settings/settings_store.h"

#include <QDialog>
#include <QPointer>
#include <array>
#include <utility>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QFrame;

namespace haldrix {

class TForm_Settings : public QDialog {
    Q_OBJECT
  public:
    // store: where the options are read and written (empty: the user's native store).
    explicit TForm_Settings(SettingsStoreFactory store = {}, QWidget* parent = nullptr);

    // The windows a style reaches, in this order: the main window, this dialog, File
    // Information. They take the "Default" look at once, as their design state.
    void SetStyledWindows(QWidget* mainWindow, QWidget* fileInformation);

    // The controls, their texts and the style menu, made once from the options: on the first
    // showing, or before then for a caller that reads the controls.
    void EnsureBuilt();
    void setVisible(bool visible) override;

    // Shows the dialog modally; true when it closed with Ok (the options are then written).
    bool Execute();

    // Reads the six options from the settings store (no click handler runs); when every value was good,
    // applies the visual style and the hint state (hintsDisabledChanged). Gives the options as they stand
    // afterwards.
    OptionValues ReadOptions();
    // False when the last ReadOptions stopped at a value of the wrong kind.
    bool LastReadComplete() const { return lastReadComplete_; }
    // Writes the options (the boxes as they stand and the current theme number) to the store.
    void WriteOptions();

    // Applies the current theme number to the styled windows; unknown numbers change nothing.
    void ApplyVisualStyle();
    // Emits hintsDisabledChanged with the state of "Hints Disabled".
    void ApplyHintState();

    // Makes the style with this theme number the current one: marks it in the menu,
    // applies it to the styled windows and writes the options.
    void PickStyle(int theme);
    // The style menu's click handler, shared by all eight items: picks the item's style.
    void Office2007LunaClick(int theme) { PickStyle(theme); }

    OptionValues Options() const;
    void SetOptions(const OptionValues& values); // sets the options and controls only; no handler runs
    bool AutoHexReloadChecked() const { return values_.autoHexReload; }
    int CurrentTheme() const { return values_.theme; }

    // The controls, by their roles: null until EnsureBuilt.
    QLabel* Label_Class = nullptr;
    QComboBox* AdvComboBox1 = nullptr;
    QPushButton* AdvGlowButton_Unlock = nullptr;
    QGroupBox* GroupBox_ADVANCED = nullptr;
    QCheckBox* CheckBox_VerifyWR = nullptr;
    QCheckBox* CheckBox_AutoHEXReload = nullptr;
    QCheckBox* CheckBox_ClrBuffOnLOAD = nullptr;
    QCheckBox* CheckBox_AskErase = nullptr; // Erase asks first
    QGroupBox* AdvGroupBox1 = nullptr;
    QCheckBox* CheckBox_HINTSD = nullptr;
    QPushButton* AdvGlowMenuButton1 = nullptr; // opens AdvPopupMenu1; property "tag": the theme
    QMenu* AdvPopupMenu1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QPushButton* JvXPButton_Ok = nullptr;

  signals:
    // true: the main window switches its hints off; false: on.
    void hintsDisabledChanged(bool disabled);

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void CheckBox_HINTSDClick();
    void ShowThemeCaption();
    QCheckBox* OptionBox(const QString& text, QWidget* parent, int top, bool OptionValues::*option);
    void MarkCurrentStyle();                 // the style menu's check mark follows the current theme number
    std::array<QWidget*, 3> StyledWindows(); // in the order a style is applied

    SettingsStoreFactory store_;
    OptionValues values_;  // the options as they stand; the boxes, once made, keep them up to date
    int captionTheme_ = 0; // the style whose name the style button shows: the last one applied
    bool lastReadComplete_ = true;
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> fileInformation_;
};

} // namespace haldrix

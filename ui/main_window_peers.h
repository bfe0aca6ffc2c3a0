// What the main window needs from the other windows and the settings store.
//
// The main window reaches the settings store, the Options dialog, the dump window, the
// File Information dialog and the About and History windows only through
// MainWindowPeers, so that each can be wired in (or replaced by a test's recorder)
// without touching the window. ProgramPeers is the program's own wiring: the settings
// store for recent files, positions and options, and the other windows once they are
// attached (until then their actions do nothing).
#pragma once

#include "settings/settings_store.h"

#include <string>
#include <utility>

namespace haldrix {

class MainWindowPeers {
  public:
    virtual ~MainWindowPeers() = default;

    // Recent files and the four window positions.
    virtual void ReadRecentAndPositions(RecentAndPositions& values) = 0;
    virtual void WriteRecentAndPositions(const RecentAndPositions& values) = 0;

    // Reads the options into the Options dialog and applies the visual style. Gives the
    // options as read (hintsDisabled and autoHexReload are what the main window uses).
    virtual OptionValues ReadOptions() = 0;
    // False when the last ReadOptions stopped at a value of the wrong kind (then neither
    // the style nor the hint state is applied).
    virtual bool OptionsReadComplete() { return true; }
    // The Options dialog's "Automatic HEX File Reload" check box as it stands.
    virtual bool AutoReloadChecked() = 0;
    // Shows the Options dialog modally; true after Ok.
    virtual bool ShowOptionsDialog() = 0;
    // The Options dialog's "Hints Disabled" check box as it stands.
    virtual bool HintsDisabledChecked() = 0;
    // The Options dialog's "Ask Before Erase" check box as it stands.
    virtual bool AskBeforeEraseChecked() { return true; }

    // The dump window.
    virtual bool DumpVisible() = 0;
    virtual void ToggleDump() = 0; // points it at the code buffer, then hides or shows it
    virtual void CloseDump() = 0;
    virtual void RefreshDumpHeader() = 0;

    // The File Information dialog for path (modal; nothing when no file is there).
    virtual void ShowFileInfo(const std::string& path) = 0;
    // The About window (centred) and the History window, not modal.
    virtual void ShowAbout() = 0;
    virtual void ShowHistory() = 0;
    virtual void CloseAboutAndHistory() = 0;
};

class TForm_About;
class TForm_Changes;
class TForm_CODE;
class TForm_FInfo;
class TForm_Settings;
} // namespace haldrix
class QWidget;
namespace haldrix {

// The other windows, as the program creates them; any may be missing (then its actions
// do nothing and the options come straight from the settings store).
struct PeerWindows {
    TForm_Settings* settings = nullptr;
    TForm_About* about = nullptr;
    TForm_FInfo* fileInfo = nullptr;
    TForm_Changes* history = nullptr;
    TForm_CODE* dump = nullptr;
    QWidget* main = nullptr; // the dialogs open centred on it
};

// The program's wiring: the settings store and the windows attached.
class ProgramPeers : public MainWindowPeers {
  public:
    // store: where the recent files, the positions and (without an Options dialog) the options
    // are read and written (empty: the user's native store).
    explicit ProgramPeers(SettingsStoreFactory store = {}) : store_(std::move(store)) {}
    void Attach(const PeerWindows& windows) { windows_ = windows; }
    const PeerWindows& Windows() const { return windows_; }

    void ReadRecentAndPositions(RecentAndPositions& values) override;
    void WriteRecentAndPositions(const RecentAndPositions& values) override;
    OptionValues ReadOptions() override;
    bool OptionsReadComplete() override { return optionsComplete_; }
    bool AutoReloadChecked() override;
    bool ShowOptionsDialog() override;
    bool HintsDisabledChecked() override;
    bool AskBeforeEraseChecked() override;
    bool DumpVisible() override;
    void ToggleDump() override;
    void CloseDump() override;
    void RefreshDumpHeader() override;
    void ShowFileInfo(const std::string& path) override;
    void ShowAbout() override;
    void ShowHistory() override;
    void CloseAboutAndHistory() override;

  private:
    SettingsStoreFactory store_;
    PeerWindows windows_;
    OptionValues options_;
    bool optionsComplete_ = true;
};

} // namespace haldrix

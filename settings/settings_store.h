// The persistent settings: the ten recent files, the window positions, the four options
// of the Options dialog and the visual style, kept in one settings store of the user.
//
// The store is QSettings in its native format for the organisation "Tarvosyn" and the
// application "Haldrix Suite For FT90x", every value in the group "1.00": on Windows
// the registry key HKEY_CURRENT_USER\Software\Tarvosyn\Haldrix Suite For FT90x\1.00, on
// Linux the file Tarvosyn/Haldrix Suite For FT90x.conf in the user's configuration folder.
//
// Values, in the order each routine handles them:
//   recent files and positions: "LastFile1" .. "LastFile10" (text), "WindowPos Top",
//     "WindowPos Left", "WindowPos CODE Top", "WindowPos CODE Left" (integers)
//   options, read:  "Verify Writes", "Auto HEX Reload", "Clr Buffs PreLoad",
//     "Hints Disabled" (booleans), "Theme" (integer), "Ask Before Erase" (boolean)
//   options, write: "Verify Writes", "Auto HEX Reload", "Clr Buffs PreLoad", "Theme",
//     "Hints Disabled", "Ask Before Erase"
// Booleans are written as 0 and 1 and read as true for any non-zero integer. A missing
// value leaves its field as it was (a missing "LastFile" n empties entry n). A value of
// the wrong kind (text where an integer belongs - in the Linux file, whose values are all
// text, only text that is not a decimal integer - or a list or a number where a path
// belongs) ends the read at that value: the fields before it keep what was read, the
// later ones are left alone, and the read reports that it did not complete. Nothing is
// ever shown to the user; a store that cannot be read or written is ignored.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

class QSettings;

namespace haldrix {

inline constexpr int RecentFileCount = 10;

// The recent-file list and the four window positions, as the main window keeps them.
struct RecentAndPositions {
    std::array<std::string, RecentFileCount> recentFiles{}; // [0] is entry 1, the most recent
    int mainTop = 0;
    int mainLeft = 0;
    int codeTop = 0; // the dump window's pair: kept and written back, never applied
    int codeLeft = 0;
    friend bool operator==(const RecentAndPositions&, const RecentAndPositions&) = default;
};

// The six option values; the defaults are the Options dialog's design states.
struct OptionValues {
    bool verifyWrites = true;
    bool autoHexReload = true;
    bool clearBuffersPreLoad = true;
    bool hintsDisabled = false;
    int theme = 0;              // StyleTable number; any other number is kept and written back as it is
    bool askBeforeErase = true; // Erase asks first when the user starts it
    friend bool operator==(const OptionValues&, const OptionValues&) = default;
};

// True when the path survives the store unchanged: it reads as text of the system's 8-bit
// encoding (UTF-8 on Linux) and holds no U+FFFD, the mark that an earlier decoding of the
// name has already lost bytes. Names that fail are never stored.
bool IsStorablePath(const std::string& path);
inline constexpr const char* kUnstorablePathMessage =
    "The file name is not valid text in the system's encoding, so it cannot be kept in the "
    "recent files. Rename the file and load it again.";

// Where the settings live: an empty factory is the user's native store (the user's own only:
// no organisation or system fallbacks); tests give one that opens a file of their own.
using SettingsStoreFactory = std::function<std::unique_ptr<QSettings>()>;
std::unique_ptr<QSettings> OpenSettingsStore(const SettingsStoreFactory& factory);

// Each routine works on the store given, inside the group "1.00". The reads return true
// when every value was handled (missing ones included) and false when a value of the
// wrong kind, or a store that cannot be read, stopped them.
bool ReadRecentAndPositions(QSettings& store, RecentAndPositions& values);
void WriteRecentAndPositions(QSettings& store, const RecentAndPositions& values);
bool ReadOptions(QSettings& store, OptionValues& values);
void WriteOptions(QSettings& store, const OptionValues& values);

// The same on the store that OpenSettingsStore(where) opens; the writes are flushed before
// returning.
bool ReadRecentAndPositions(const SettingsStoreFactory& where, RecentAndPositions& values);
void WriteRecentAndPositions(const SettingsStoreFactory& where, const RecentAndPositions& values);
bool ReadOptions(const SettingsStoreFactory& where, OptionValues& values);
void WriteOptions(const SettingsStoreFactory& where, const OptionValues& values);

} // namespace haldrix

// The settings routines on QSettings: value names, order, kinds and the stop-at-a-bad-value rule.
#include "settings/settings_store.h"

#include <QSettings>
#include <QString>
#include <QVariant>
#include <utility>

namespace haldrix {
namespace {

// Organisation and application name together locate the native store. Changing either one makes
// the next read start in an empty place, where each value counts as missing.
constexpr auto kOrganisation = "Tarvosyn";
constexpr auto kApplication = "Haldrix Suite For FT90x";
constexpr auto kVersionGroup = "1.00";

constexpr auto kWindowTop = "WindowPos Top";
constexpr auto kWindowLeft = "WindowPos Left";
constexpr auto kCodeTop = "WindowPos CODE Top";
constexpr auto kCodeLeft = "WindowPos CODE Left";
constexpr auto kVerifyWrites = "Verify Writes";
constexpr auto kAutoHexReload = "Auto HEX Reload";
constexpr auto kClearBuffers = "Clr Buffs PreLoad";
constexpr auto kHintsDisabled = "Hints Disabled";
constexpr auto kTheme = "Theme";
constexpr auto kAskBeforeErase = "Ask Before Erase";

QString LastFileName(int n) {
    return QStringLiteral("LastFile%1").arg(n);
}

// How one value was found.
enum class Presence { Missing, Good, WrongKind };

// The registry keeps the kind of each value; the text file of other systems keeps text only.
bool StoreHasTypes(const QSettings& store) {
    // Both tests are needed: NativeFormat is also the format on Linux, where fileName() is an
    // ordinary path, and only the registry gives a path that begins with \HKEY_.
    return store.format() == QSettings::NativeFormat &&
           store.fileName().startsWith(QLatin1String("\\HKEY_")); // a registry path, not a file
}

// An integer: a native integer (a DWORD in the registry) or, in a store that keeps text
// only, text that reads as a decimal integer.
Presence ReadInteger(const QSettings& store, const QString& name, int& out) {
    // Presence is tested first because value() returns an invalid QVariant for a missing key, and
    // that would fall into the default case as WrongKind.
    if (!store.contains(name)) {
        return Presence::Missing;
    }
    const QVariant value = store.value(name);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Going through long long lets one line serve all four kinds. An unsigned 4294967276
        // narrows to -20, so a negative position kept as an unsigned number comes back negative.
        out = static_cast<int>(value.toLongLong());
        return Presence::Good;
    case QMetaType::QString: {
        if (StoreHasTypes(store)) {
            return Presence::WrongKind; // text where the registry should hold a DWORD
        }
        bool ok = false;
        // Surrounding blanks are dropped and base 10 is fixed: " 40 " gives 40, while "0x10",
        // "1.5", an empty text and a number too large for int all clear ok.
        const int number = value.toString().trimmed().toInt(&ok, 10);
        if (!ok) {
            return Presence::WrongKind;
        }
        // The caller's variable is written only once the whole text has parsed, so callers can
        // rely on it being unchanged for Missing and WrongKind.
        out = number;
        return Presence::Good;
    }
    // A bool or a double also ends here, which is why WriteOptions stores its flags as integers.
    default:
        return Presence::WrongKind;
    }
}

Presence ReadText(const QSettings& store, const QString& name, std::string& out) {
    if (!store.contains(name)) {
        return Presence::Missing;
    }
    const QVariant value = store.value(name);
    // The kind is compared exactly instead of asking QVariant to convert. An unquoted comma in an
    // INI file yields a QStringList, and such a value is refused here. An empty string is still
    // Good.
    if (value.typeId() != QMetaType::QString) {
        return Presence::WrongKind;
    }
    out = value.toString().toLocal8Bit().toStdString();
    return Presence::Good;
}

// Runs the group body with the group open and closes it on every path.
template <typename Body> auto InVersionGroup(QSettings& store, Body&& body) {
    store.beginGroup(QString::fromLatin1(kVersionGroup));
    // The destructor runs after the body's result has been computed, including when the body
    // returns early or throws. A group left open would put the next access under "1.00/1.00".
    struct Closer {
        QSettings& s;
        ~Closer() { s.endGroup(); }
    } closer{store};
    return std::forward<Body>(body)();
}

} // namespace

bool IsStorablePath(const std::string& path) {
    // The length is passed explicitly, so the text does not end at an embedded zero byte. The
    // replacement character needs its own test: a name that already contains a correctly encoded
    // U+FFFD would pass the round trip. An empty path is storable.
    const QString text = QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
    return !text.contains(QChar::ReplacementCharacter) && text.toLocal8Bit().toStdString() == path;
}

std::unique_ptr<QSettings> OpenSettingsStore(const SettingsStoreFactory& factory) {
    if (factory) {
        return factory();
    }
    auto store =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                    QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    // Only the user's own store: no organisation-wide or system-wide defaults, which would
    // otherwise be read as the user's values and written into the user's store at close.
    store->setFallbacksEnabled(false);
    return store;
}

bool ReadRecentAndPositions(QSettings& store, RecentAndPositions& values) {
    // A store in an error state is refused before the group is opened, so no field changes, not
    // even the recent files that a missing value would empty.
    if (store.status() != QSettings::NoError) {
        return false;
    }
    return InVersionGroup(store, [&] {
        for (int n = 1; n <= RecentFileCount; ++n) {
            std::string text;
            switch (ReadText(store, LastFileName(n), text)) {
            case Presence::Missing:
                text.clear();
                break;
            case Presence::Good:
                break;
            case Presence::WrongKind:
                return false;
            }
            // The entry is assigned only after the switch, so a wrong kind leaves entry n and
            // those after it alone. The stored names count from 1 and the array from 0:
            // "LastFile1" goes to index 0.
            values.recentFiles[static_cast<std::size_t>(n - 1)] = std::move(text);
        }
        // The order of the pairs decides which positions are already updated when a wrong kind
        // stops the loop.
        for (auto [name, field] :
             {std::pair{kWindowTop, &values.mainTop}, std::pair{kWindowLeft, &values.mainLeft},
              std::pair{kCodeTop, &values.codeTop}, std::pair{kCodeLeft, &values.codeLeft}}) {
            // Missing needs no branch here: ReadInteger writes the field only for Good, so an
            // absent position keeps its value and the loop goes on.
            if (ReadInteger(store, QString::fromLatin1(name), *field) == Presence::WrongKind) {
                return false;
            }
        }
        return true;
    });
}

void WriteRecentAndPositions(QSettings& store, const RecentAndPositions& values) {
    // Nothing is flushed here. A caller that passes its own store has to sync or destroy it before
    // the file is sure to hold the values.
    InVersionGroup(store, [&] {
        for (int n = 1; n <= RecentFileCount; ++n) {
            const std::string& path = values.recentFiles[static_cast<std::size_t>(n - 1)];
            // A name that would not come back unchanged is stored as an empty entry.
            store.setValue(LastFileName(n),
                           IsStorablePath(path)
                               ? QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()))
                               : QString());
        }
        store.setValue(QString::fromLatin1(kWindowTop), values.mainTop);
        store.setValue(QString::fromLatin1(kWindowLeft), values.mainLeft);
        store.setValue(QString::fromLatin1(kCodeTop), values.codeTop);
        store.setValue(QString::fromLatin1(kCodeLeft), values.codeLeft);
    });
}

bool ReadOptions(QSettings& store, OptionValues& values) {
    if (store.status() != QSettings::NoError) {
        return false;
    }
    return InVersionGroup(store, [&] {
        for (auto [name, field] : {std::pair{kVerifyWrites, &values.verifyWrites},
                                   std::pair{kAutoHexReload, &values.autoHexReload},
                                   std::pair{kClearBuffers, &values.clearBuffersPreLoad},
                                   std::pair{kHintsDisabled, &values.hintsDisabled}}) {
            int number = 0;
            switch (ReadInteger(store, QString::fromLatin1(name), number)) {
            case Presence::Missing:
                break;
            case Presence::Good:
                *field = number != 0;
                break;
            case Presence::WrongKind:
                return false;
            }
        }
        if (ReadInteger(store, QString::fromLatin1(kTheme), values.theme) == Presence::WrongKind) {
            return false;
        }
        int ask = 0;
        switch (ReadInteger(store, QString::fromLatin1(kAskBeforeErase), ask)) {
        case Presence::Missing:
            return true;
        case Presence::Good:
            values.askBeforeErase = ask != 0;
            return true;
        case Presence::WrongKind:
            return false;
        }
        return true;
    });
}

void WriteOptions(QSettings& store, const OptionValues& values) {
    InVersionGroup(store, [&] {
        store.setValue(QString::fromLatin1(kVerifyWrites), values.verifyWrites ? 1 : 0);
        store.setValue(QString::fromLatin1(kAutoHexReload), values.autoHexReload ? 1 : 0);
        store.setValue(QString::fromLatin1(kClearBuffers), values.clearBuffersPreLoad ? 1 : 0);
        store.setValue(QString::fromLatin1(kTheme), values.theme);
        store.setValue(QString::fromLatin1(kHintsDisabled), values.hintsDisabled ? 1 : 0);
        store.setValue(QString::fromLatin1(kAskBeforeErase), values.askBeforeErase ? 1 : 0);
    });
}

bool ReadRecentAndPositions(const SettingsStoreFactory& where, RecentAndPositions& values) {
    const auto store = OpenSettingsStore(where);
    return store && ReadRecentAndPositions(*store, values);
}

void WriteRecentAndPositions(const SettingsStoreFactory& where, const RecentAndPositions& values) {
    if (const auto store = OpenSettingsStore(where)) {
        WriteRecentAndPositions(*store, values);
        store->sync();
    }
}

bool ReadOptions(const SettingsStoreFactory& where, OptionValues& values) {
    const auto store = OpenSettingsStore(where);
    return store && ReadOptions(*store, values);
}

void WriteOptions(const SettingsStoreFactory& where, const OptionValues& values) {
    if (const auto store = OpenSettingsStore(where)) {
        WriteOptions(*store, values);
        store->sync();
    }
}

} // namespace haldrix

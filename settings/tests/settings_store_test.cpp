// The settings routines against stored states: missing values, wrong kinds, booleans, write-back.
#include "settings/settings_store.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace haldrix {
namespace {

using Stored = std::vector<std::pair<const char*, QVariant>>;

// A store in a file of the test's own, in the same text format the program uses on Linux.
class SettingsStoreTest : public ::testing::Test {
  protected:
    // Each call makes a new QSettings on the same path, writes the given values into the group and
    // syncs. The reference stays valid until the next call or until store_ is reset.
    QSettings& Store(const Stored& stored = {}) {
        store_ =
            std::make_unique<QSettings>(dir_.filePath(QStringLiteral("store.conf")), QSettings::IniFormat);
        store_->beginGroup(QStringLiteral("1.00"));
        for (const auto& [name, value] : stored) {
            store_->setValue(QString::fromLatin1(name), value);
        }
        store_->endGroup();
        store_->sync();
        return *store_;
    }
    // The full key is spelt out here, so this works only while no group is open on store_; with
    // "1.00" open it would look under "1.00/1.00".
    QVariant Value(const char* name) const {
        return store_->value(QStringLiteral("1.00/") + QString::fromLatin1(name));
    }

    // The directory is declared before the store because members are destroyed in reverse order:
    // the store must write and close its file before the directory is removed.
    QTemporaryDir dir_;
    std::unique_ptr<QSettings> store_;
};

// What the main window holds before a read: every field different from what a store gives.
RecentAndPositions Before() {
    RecentAndPositions values;
    values.recentFiles.fill("before");
    // Neither 7 nor "before" occurs among the stored values of the cases, so a field that still
    // holds one was certainly not read.
    values.mainTop = values.mainLeft = values.codeTop = values.codeLeft = 7;
    return values;
}

struct RecentCase {
    const char* name;
    Stored stored;
    bool complete;
    // A plain function pointer is enough because the case lambdas capture nothing. Each one starts
    // from Before() and changes just the fields the read should have touched.
    RecentAndPositions (*expected)();
};

class ReadRecentTest : public SettingsStoreTest, public ::testing::WithParamInterface<RecentCase> {};

TEST_P(ReadRecentTest, ReadsInOrderAndStopsAtAWrongKind) {
    RecentAndPositions values = Before();
    // The return value and the fields are checked separately, since a read that stops early still
    // keeps what it had read up to that point.
    EXPECT_EQ(ReadRecentAndPositions(Store(GetParam().stored), values), GetParam().complete);
    EXPECT_EQ(values, GetParam().expected());
}

INSTANTIATE_TEST_SUITE_P(
    StoredStates, ReadRecentTest,
    ::testing::Values(
        RecentCase{"FreshUser",
                   {},
                   true,
                   [] {
                       // With nothing stored the read is complete: the ten entries are emptied,
                       // while the four positions stay at 7.
                       RecentAndPositions v = Before();
                       v.recentFiles.fill("");
                       return v;
                   }},
        RecentCase{"FourMissingFivePresent",
                   {{"LastFile1", "/fw/a.hex"}, {"LastFile5", "/fw/e.hex"}, {"WindowPos Top", 40}},
                   true,
                   [] {
                       // Missing entries between two stored ones are emptied in place and not
                       // closed up, so "LastFile5" stays at index 4. The three absent positions
                       // keep 7.
                       RecentAndPositions v = Before();
                       v.recentFiles = {"/fw/a.hex", "", "", "", "/fw/e.hex", "", "", "", "", ""};
                       v.mainTop = 40;
                       return v;
                   }},
        RecentCase{"LeftWithoutTop",
                   {{"WindowPos Left", 300}, {"WindowPos CODE Left", -20}},
                   true,
                   [] {
                       // Each position is read independently of its partner, and a negative
                       // coordinate is a valid value.
                       RecentAndPositions v = Before();
                       v.recentFiles.fill("");
                       v.mainLeft = 300;
                       v.codeLeft = -20;
                       return v;
                   }},
        RecentCase{"ListWhereAPathBelongs",
                   {{"LastFile1", "/fw/a.hex"},
                    {"LastFile2", QStringList{"x", "y"}},
                    {"LastFile3", "/fw/c.hex"},
                    {"WindowPos Top", 40}},
                   false,
                   [] {
                       // The list in "LastFile2" stops the read. Entries 2 to 10 remain "before"
                       // and mainTop remains 7, although "LastFile3" and "WindowPos Top" hold good
                       // values.
                       RecentAndPositions v = Before();
                       v.recentFiles[0] = "/fw/a.hex";
                       return v;
                   }},
        RecentCase{"TextWherePositionBelongs",
                   {{"WindowPos Top", 40}, {"WindowPos Left", "left"}, {"WindowPos CODE Top", 9}},
                   false,
                   [] {
                       // The ten missing files are emptied and mainTop becomes 40 before "left"
                       // ends the read. The 9 stored for the CODE window is not reached, so
                       // codeTop keeps 7.
                       RecentAndPositions v = Before();
                       v.recentFiles.fill("");
                       v.mainTop = 40;
                       return v;
                   }}),
    [](const auto& param) { return std::string(param.param.name); });

struct OptionsCase {
    const char* name;
    Stored stored;
    bool complete;
    // A plain value suffices here, because the read starts from the defaults of OptionValues.
    OptionValues expected;
};

class ReadOptionsTest : public SettingsStoreTest, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(ReadOptionsTest, ReadsBooleansAsNonZeroAndStopsAtAWrongKind) {
    OptionValues values; // the dialog's design states
    EXPECT_EQ(ReadOptions(Store(GetParam().stored), values), GetParam().complete);
    EXPECT_EQ(values, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    StoredStates, ReadOptionsTest,
    ::testing::Values(
        OptionsCase{"FreshUser", {}, true, OptionValues{true, true, true, false, 0}},
        OptionsCase{
            "VerifyStoredAsTwo", {{"Verify Writes", 2}}, true, OptionValues{true, true, true, false, 0}},
        OptionsCase{"AllSet",
                    {{"Verify Writes", 0},
                     {"Auto HEX Reload", 0},
                     {"Clr Buffs PreLoad", 0},
                     {"Hints Disabled", -1},
                     {"Theme", 3}},
                    true,
                    OptionValues{false, false, false, true, 3}},
        OptionsCase{"ThemeAsText",
                    {{"Auto HEX Reload", 0}, {"Hints Disabled", 1}, {"Theme", "Blue"}},
                    false,
                    OptionValues{true, false, true, true, 0}},
        OptionsCase{"ThemeNine", {{"Theme", 9}}, true, OptionValues{true, true, true, false, 9}},
        OptionsCase{"BooleanAsText",
                    {{"Verify Writes", 0}, {"Auto HEX Reload", "yes"}, {"Theme", 4}},
                    false,
                    OptionValues{false, true, true, false, 0}},
        OptionsCase{"EraseQuestionOff",
                    {{"Ask Before Erase", 0}},
                    true,
                    OptionValues{true, true, true, false, 0, false}},
        OptionsCase{"EraseQuestionAsText",
                    {{"Theme", 2}, {"Ask Before Erase", "no"}},
                    false,
                    OptionValues{true, true, true, false, 2, true}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SettingsStoreTest, FirstWriteStoresAllFourteenValues) {
    RecentAndPositions values;
    values.recentFiles[0] = "/fw/a.hex";
    values.mainTop = 12;
    values.mainLeft = 34;
    WriteRecentAndPositions(Store(), values);
    // The overload that takes a store does not flush, so the test syncs by itself.
    store_->sync();
    store_->beginGroup(QStringLiteral("1.00"));
    // childKeys() lists the keys of the open group: ten recent files plus four positions make 14.
    // The group has to be closed again before Value() is used.
    EXPECT_EQ(store_->childKeys().size(), 14);
    store_->endGroup();
    EXPECT_EQ(Value("LastFile1").toString(), QStringLiteral("/fw/a.hex"));
    // The valid QVariant proves that an unused entry is stored as an empty text and not left out;
    // toString() alone could not tell the two apart.
    EXPECT_TRUE(Value("LastFile10").isValid());
    EXPECT_EQ(Value("LastFile10").toString(), QString());
    EXPECT_EQ(Value("WindowPos Top").toInt(), 12);
    EXPECT_EQ(Value("WindowPos Left").toInt(), 34);
    EXPECT_EQ(Value("WindowPos CODE Top").toInt(), 0);
    EXPECT_EQ(Value("WindowPos CODE Left").toInt(), 0);
}

TEST_F(SettingsStoreTest, OptionsReadThenWrittenComeBackAsOneAndZero) {
    QSettings& store = Store({{"Verify Writes", 2}, {"Auto HEX Reload", 0}, {"Theme", 9}});
    OptionValues values;
    ASSERT_TRUE(ReadOptions(store, values));
    WriteOptions(store, values);
    store.sync();
    EXPECT_EQ(Value("Verify Writes").toString(), QStringLiteral("1"));
    EXPECT_EQ(Value("Auto HEX Reload").toString(), QStringLiteral("0"));
    EXPECT_EQ(Value("Clr Buffs PreLoad").toString(), QStringLiteral("1"));
    EXPECT_EQ(Value("Hints Disabled").toString(), QStringLiteral("0"));
    EXPECT_EQ(Value("Theme").toString(), QStringLiteral("9"));
    EXPECT_EQ(Value("Ask Before Erase").toString(), QStringLiteral("1")); // missing: the design state
}

TEST_F(SettingsStoreTest, RecentFilesAndPositionsSurviveARestart) {
    RecentAndPositions written = Before();
    written.recentFiles[3] = "/home/me/My Firmware, v2/app.hex"; // blank and comma kept as text
    written.recentFiles[9] = "";
    written.codeTop = -5;
    WriteRecentAndPositions(Store(), written);
    store_.reset(); // the program ends

    const QString path = dir_.filePath(QStringLiteral("store.conf"));
    const SettingsStoreFactory where = [path] {
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    };
    RecentAndPositions read;
    EXPECT_TRUE(ReadRecentAndPositions(where, read));
    EXPECT_EQ(read, written);
}

TEST_F(SettingsStoreTest, UnreadableStoreLeavesEverythingAsItWas) {
    const QString path = dir_.filePath(QStringLiteral("store.conf"));
    {
        // The inner block closes the file, and so flushes it, before QSettings opens the same
        // path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[1.00]\nTheme=3\n[broken\n\"=\n");
    }
    QSettings store(path, QSettings::IniFormat);
    // The test depends on QSettings reporting an error for this text. Without one there is nothing
    // to check, so it is skipped.
    if (store.status() == QSettings::NoError) {
        GTEST_SKIP() << "this Qt reads the damaged file without complaint";
    }
    OptionValues values;
    EXPECT_FALSE(ReadOptions(store, values));
    // The file contains Theme=3, so a read that went ahead despite the error could show up as a
    // changed theme.
    EXPECT_EQ(values, OptionValues{});
}

} // namespace
} // namespace haldrix

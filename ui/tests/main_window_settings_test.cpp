// The main window with the real settings store of the user: only the user's own file is
// read, a read stopped by a bad value applies no hint state, a stored place off every
// screen is moved back, and file names that the store would damage are refused.
#include "image/code_buffer.h"
#include "main_window_fixture.h"
#include "session/recent_files.h"
#include "settings/settings_store.h"
#include "ui/form_main.h"
#include "ui/form_settings.h"
#include "ui/main_window_peers.h"
#include "ui/modal_boxes.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace haldrix {
namespace {

// The user's and the system's configuration folders, set before the first store is opened
// (QSettings finds its folders once per process).
QTemporaryDir& ConfigRoot() {
    // Created on the first call and kept until the process ends, so the path in the environment
    // stays valid for all suites. SetUp empties the folders instead of making a new root.
    static QTemporaryDir root;
    return root;
}

class MainWindowSettingsTest : public ::testing::Test {
  protected:
    // Runs once per suite before its first window opens. The derived suite runs it again with the
    // same folders, so the values do not change.
    static void SetUpTestSuite() {
        ASSERT_TRUE(ConfigRoot().isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigRoot().filePath(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(ConfigRoot().filePath(QStringLiteral("system"))));
    }

    void SetUp() override {
        for (const char* folder : {"home", "system"}) {
            QDir(ConfigRoot().filePath(QString::fromLatin1(folder))).removeRecursively();
        }
    }
    void TearDown() override { Close(); }

    static QString UserFile() {
        return ConfigRoot().filePath(QStringLiteral("home/Tarvosyn/Haldrix Suite For FT90x.conf"));
    }

    // Writes values into the group "1.00" of an INI file (made with its folders).
    static void Seed(const QString& file, std::initializer_list<std::pair<const char*, QVariant>> values) {
        QSettings store(file, QSettings::IniFormat);
        for (const auto& [name, value] : values) {
            store.setValue(QStringLiteral("1.00/") + QString::fromLatin1(name), value);
        }
        // Writes the values to disk before the window reads them, and makes a write error visible
        // to the status check.
        store.sync();
        ASSERT_EQ(store.status(), QSettings::NoError);
    }
    // A name that is not in the file gives an invalid QVariant, which lets a test tell a missing
    // value from a stored 0.
    static QVariant Stored(const char* name) {
        return QSettings(UserFile(), QSettings::IniFormat)
            .value(QStringLiteral("1.00/") + QString::fromLatin1(name));
    }

    // The windows as the program wires them, up to the end of the first activation.
    TForm_MAIN& Open() {
        main_ = std::make_unique<TForm_MAIN>(peers_, programmer_, *image_, boxes_, "\"haldrix\"", "haldrix");
        settings_ = std::make_unique<TForm_Settings>();
        settings_->SetStyledWindows(main_.get(), &fileInfo_);
        peers_.Attach({settings_.get(), nullptr, nullptr, nullptr, nullptr});
        TForm_MAIN* main = main_.get();
        QObject::connect(settings_.get(), &TForm_Settings::hintsDisabledChanged, main,
                         [main](bool disabled) { disabled ? main->DisableHints() : main->EnableHints(); });
        for (int i = 0; i < 50 && !main_->FirstActivationDone(); ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(main_->FirstActivationDone());
        return *main_;
    }
    void Close() {
        if (main_) {
            main_->close();
            main_.reset();
        }
        settings_.reset();
    }
    bool HintsShown() const { return !main_->SpeedButton_WR->toolTip().isEmpty(); }

    testing::RecordingBoxes boxes_;
    ProgramPeers peers_;
    QWidget fileInfo_;
    testing::ScriptedProgrammer programmer_;
    const std::unique_ptr<CodeImage> image_ = std::make_unique<CodeImage>();
    std::unique_ptr<TForm_MAIN> main_;
    std::unique_ptr<TForm_Settings> settings_;
};

TEST_F(MainWindowSettingsTest, OrganisationAndSystemDefaultsAreNeitherReadNorCopied) {
    // The values differ from what the checks below expect, such as theme 3 against 0, so a single
    // one that leaks in is noticed.
    const std::initializer_list<std::pair<const char*, QVariant>> planted = {{"Theme", 3},
                                                                             {"Hints Disabled", 1},
                                                                             {"Auto HEX Reload", 0},
                                                                             {"LastFile1", "/planted/fw.hex"},
                                                                             {"WindowPos Left", 77}};
    // These three are the places where QSettings looks by default when the user's application file
    // lacks a value: the user's organisation file, then the system's application and organisation
    // files.
    Seed(ConfigRoot().filePath(QStringLiteral("home/Tarvosyn.conf")), planted);
    Seed(ConfigRoot().filePath(QStringLiteral("system/Tarvosyn/Haldrix Suite For FT90x.conf")), planted);
    Seed(ConfigRoot().filePath(QStringLiteral("system/Tarvosyn.conf")), planted);
    Seed(UserFile(), {{"Verify Writes", 0}}); // the user's own file, with one value of its own

    TForm_MAIN& main = Open();
    EXPECT_EQ(settings_->CurrentTheme(), 0);
    EXPECT_TRUE(HintsShown());
    EXPECT_TRUE(main.AutoReload());
    EXPECT_FALSE(settings_->Options().verifyWrites); // the user's own value is read
    EXPECT_EQ(main.Files().RecentFiles()[0], "");
    EXPECT_NE(main.x(), 77);
    Close();

    EXPECT_EQ(Stored("LastFile1").toString(), QString());
    // The theme must be missing altogether: a stored copy of the planted default would count as
    // the user's own choice from then on.
    EXPECT_FALSE(Stored("Theme").isValid());
    EXPECT_NE(Stored("WindowPos Left").toInt(), 77);
}

TEST_F(MainWindowSettingsTest, ThemeOfTheWrongKindStopsTheReadBeforeTheHintStateIsApplied) {
    Seed(UserFile(), {{"Hints Disabled", 1}, {"Theme", "Obsidian"}});
    Open();
    settings_->EnsureBuilt();
    EXPECT_TRUE(settings_->CheckBox_HINTSD->isChecked()); // read before the bad value
    EXPECT_FALSE(settings_->LastReadComplete());
    EXPECT_TRUE(HintsShown()) << "the hint state must not be applied after a stopped read";
}

TEST_F(MainWindowSettingsTest, AGoodReadStillAppliesHintsDisabled) {
    // The same hint value with a readable theme, which shows that the bad theme alone kept the
    // hints in the test above.
    Seed(UserFile(), {{"Hints Disabled", 1}, {"Theme", 2}});
    Open();
    EXPECT_TRUE(settings_->LastReadComplete());
    EXPECT_FALSE(HintsShown());
}

struct PlaceCase {
    const char* name;
    int left;
    int top;
    bool kept; // the stored place shows the whole window
};

class StoredPlaceTest : public MainWindowSettingsTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(StoredPlaceTest, TheWindowShowsWholeOnAScreenAndAGoodPlaceIsKept) {
    const PlaceCase& c = GetParam();
    Seed(UserFile(), {{"WindowPos Left", c.left}, {"WindowPos Top", c.top}});
    TForm_MAIN& main = Open();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Stops on a screen too small for the rows: the kept place at 50, 40 needs room for the whole
    // window.
    ASSERT_GE(screen.width(), 400);
    if (c.kept) {
        EXPECT_EQ(main.pos(), QPoint(c.left, c.top));
    } else {
        EXPECT_NE(main.pos(), QPoint(c.left, c.top));
        EXPECT_TRUE(screen.contains(QRect(main.pos(), main.size()))) << main.x() << "," << main.y();
    }
    Close();
    // Only the stored corner is checked here, for kept and moved places alike, so the next start
    // does not begin off the screen again.
    const QPoint saved(Stored("WindowPos Left").toInt(), Stored("WindowPos Top").toInt());
    EXPECT_TRUE(screen.contains(saved)) << "the place saved at close shows the window again";
}

// TitleAboveTheTop is only 15 pixels off and still has to be moved: part of the window outside is
// enough. The row names become parts of the test names, so they must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Places, StoredPlaceTest,
    ::testing::Values(PlaceCase{"OnTheScreen", 50, 40, true}, PlaceCase{"FarLeft", -5000, 40, false},
                      PlaceCase{"TitleAboveTheTop", 50, -15, false}, PlaceCase{"FarBelow", 50, 9000, false},
                      PlaceCase{"HalfOffTheRight", 10000, 0, false}),
    [](const ::testing::TestParamInfo<PlaceCase>& row) { return std::string(row.param.name); });

TEST_F(MainWindowSettingsTest, ANameThatIsNotTextIsRefusedAndNeverStored) {
    TForm_MAIN& main = Open();
    QTemporaryDir files;
    const std::string good = QFile::encodeName(files.filePath(QStringLiteral("Übung fw.hex"))).toStdString();
    const std::string bad = QFile::encodeName(files.path()).toStdString() + "/fw\xff\xfe.hex";
    for (const std::string& path : {good, bad}) {
        std::FILE* raw = std::fopen(path.c_str(), "wb");
        ASSERT_NE(raw, nullptr);
        std::fputs(":0100000042BD\r\n:00000001FF\r\n", raw);
        std::fclose(raw);
    }

    EXPECT_TRUE(main.LoadCodeFile(good));
    const std::string goodEntry = main.Files().RecentFiles()[0];
    EXPECT_FALSE(main.LoadCodeFile(bad));
    ASSERT_EQ(boxes_.errors.size(), 1U);
    EXPECT_TRUE(boxes_.errors[0].startsWith(QString::fromUtf8(kUnstorablePathMessage)));
    EXPECT_EQ(main.Files().RecentFiles()[0], goodEntry); // the history is unchanged
    EXPECT_EQ(main.Files().RecentFiles()[1], "");
    Close();

    // After a restart the good name comes back unchanged, and nothing damaged was stored.
    EXPECT_EQ(Stored("LastFile1").toString(), QFile::decodeName(QByteArray::fromStdString(goodEntry)));
    RecentAndPositions again;
    ASSERT_TRUE(ReadRecentAndPositions({}, again));
    EXPECT_EQ(again.recentFiles[0], goodEntry);
    QFile raw(UserFile());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("\xEF\xBF\xBD")) << "no replacement character in the store";
}

TEST(StorablePathTest, TextOfTheSystemEncodingOnly) {
    EXPECT_TRUE(IsStorablePath("/home/me/fw.hex"));
    // The literal is split because a hex escape takes all hex digits that follow it: the b of bung
    // would otherwise become part of the escape 9C.
    EXPECT_TRUE(IsStorablePath("/home/me/\xC3\x9C"
                               "bung.hex")); // "Übung" in UTF-8
    // FF is never valid in UTF-8, and C3 starts a two-byte sequence that the dot cannot complete.
    // The bytes EF BF BD are valid UTF-8 for the replacement character and are refused all the
    // same.
    EXPECT_FALSE(IsStorablePath("/home/me/fw\xFF.hex"));
    EXPECT_FALSE(IsStorablePath("/home/me/\xC3.hex"));           // a cut sequence
    EXPECT_FALSE(IsStorablePath("/home/me/fw\xEF\xBF\xBD.hex")); // already lost bytes
    // Unused history slots are empty strings, so an empty path has to count as storable.
    EXPECT_TRUE(IsStorablePath(""));
}

} // namespace
} // namespace haldrix

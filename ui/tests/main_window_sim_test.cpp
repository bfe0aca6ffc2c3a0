// Programming from the main window on our simulated target: each fault setting of the
// simulator reaches the user as its box, and the window ends idle; a clean write lands in
// the simulated flash.
#include "device/library_programmer.h"
#include "main_window_fixture.h"
#include "ui/operation_report.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <optional>

namespace haldrix::testing {
namespace {

// Drives the real main window against the simulated programmer library, with faults chosen through
// environment variables. SetUp loads the library, wraps its entry points in programmer_ and points
// the simulator at a flash file in the test's own directory; the tests then open windows over
// programmer_ and read the outcome from the recorded boxes, the buttons and that file. The window
// refers to programmer_, which in turn works over loaded_, so they must go in the order window,
// programmer_, loaded_.
class MainWindowSimulator : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        auto loaded = LoadProgrammerLibrary(); // bin/libFT9DebugLib-simulated.so, beside this test
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        loaded_ = std::move(loaded).value();
        programmer_.emplace(loaded_->entries);
        // A fatal failure in SetUp skips the test body, so nothing is erased or written through a
        // library that does not report itself as simulated.
        ASSERT_TRUE(loaded_->simulated);
        flash_ = dir.filePath(QStringLiteral("flash.bin")).toStdString();
        qputenv("FT9SIM_FLASH", QByteArray::fromStdString(flash_));
        qputenv("FT9SIM_KIBPS", "0");
        qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit()); // the learned CRC
        // Settings inherited from the shell would otherwise leak into a test that expects a
        // faultless target.
        qunsetenv("FT9SIM_FAIL");
        qunsetenv("FT9SIM_CORRUPT");
        qunsetenv("FT9SIM_CHIPID");
    }
    void TearDown() override {
        // The window belongs to the base class and would outlive programmer_, a member of this
        // class, if it were not dropped here.
        window.reset();
        qunsetenv("FT9SIM_FAIL");
        qunsetenv("FT9SIM_CORRUPT");
        qunsetenv("FT9SIM_CHIPID");
        MainWindowFixture::TearDown();
    }
    std::optional<LoadedProgrammerLibrary> loaded_;
    std::optional<LibraryProgrammer> programmer_; // over loaded_
    std::string flash_;
};

TEST_F(MainWindowSimulator, FaultSettingsShowTheirBoxes) {
    struct Case {
        const char* name;
        const char* variable;
        const char* value;
        // A pointer to member, because each case opens a new window and the button has to be
        // looked up in that one.
        QPushButton* TForm_MAIN::*button;
        const char* box; // the one error box expected, "" for none
    };
    // The box depends on the operation as well as the code: 4 shows FT_IO_ERROR from a write, but
    // the connection message from a reset.
    const Case cases[] = {
        {"NoProgrammer", "FT9SIM_FAIL", "FT9_OpenProg=2", &TForm_MAIN::AdvGlowButton_Detect,
         "FT_DEVICE_NOT_FOUND"},
        {"IdentityFails", "FT9SIM_FAIL", "FT9_GetChipID=4", &TForm_MAIN::SpeedButton_WR, "FT_IO_ERROR"},
        {"EraseFails", "FT9SIM_FAIL", "FT9_EraseChip=10", &TForm_MAIN::SpeedButton_ERASE,
         "FT_FAILED_TO_WRITE_DEVICE"},
        {"ResetFails", "FT9SIM_FAIL", "FT9_Reset=4", &TForm_MAIN::SpeedButton_RESET,
         "Target communication error!\n\rCheck connection and try again."},
        {"CorruptWrite", "FT9SIM_CORRUPT", "1", &TForm_MAIN::SpeedButton_WR, "Verify failed"},
        {"CleanWrite", "FT9SIM_CORRUPT", "0", &TForm_MAIN::SpeedButton_WR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv(c.variable, c.value);
        boxes.errors.clear();
        TForm_MAIN& form = Open(*programmer_);
        QTest::mouseClick(form.*c.button, Qt::LeftButton);
        if (*c.box == '\0') {
            EXPECT_TRUE(boxes.errors.empty());
        } else {
            // Stops before errors[0] is read from an empty list. It also leaves the loop with the
            // variable still set, which TearDown clears.
            ASSERT_EQ(boxes.errors.size(), 1u);
            EXPECT_EQ(boxes.errors[0], QString::fromStdString(ui::ErrorBoxText(c.box)));
        }
        EXPECT_TRUE(form.AdvGlowButton_Detect->isEnabled());
        EXPECT_TRUE(form.SpeedButton_WR->isEnabled());
        EXPECT_TRUE(form.SpeedButton_HEXload->isEnabled());
        // Cleared before the second window opens, so that its Detect runs without the fault.
        qunsetenv(c.variable);
        window.reset();
        // Each case starts on a closed connection: a Detect closes what an early stop left open.
        TForm_MAIN& again = Open(*programmer_);
        again.AdvGlowButton_DetectClick();
        window.reset();
    }
}

TEST_F(MainWindowSimulator, LoadedFileLandsInTheFlash) {
    TForm_MAIN& form = Open(*programmer_);
    ASSERT_TRUE(form.LoadCodeFile(MakeFile(QStringLiteral("fw.hex"), HexWithFirstByte(0x5C))));
    form.SpeedButton_WRClick();
    EXPECT_TRUE(boxes.errors.empty());
    EXPECT_EQ(form.Label1->text(), QStringLiteral("FT900   rev: 2"));
    QFile flash(QString::fromStdString(flash_));
    ASSERT_TRUE(flash.open(QIODevice::ReadOnly));
    const QByteArray bytes = flash.readAll();
    ASSERT_EQ(bytes.size(), 0x40000);
    // The cast matters where char is signed: there the byte 0xFF reads as -1 and would not equal
    // 255.
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 0x5C);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]), 0xFF);
}

} // namespace
} // namespace haldrix::testing

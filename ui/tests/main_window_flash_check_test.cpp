// Verify and Blank check from the main window on our simulated target: the results in the
// status line, before and after the window's first write taught it the library's CRC.
#include "main_window_fixture.h"
#include "ui/flash_check_actions.h"
#include "ui/flash_check_texts.h"
#include "ui/status_path_bar.h"

#include <QAction>
#include <QPushButton>
#include <cstdio>
#include <optional>

namespace haldrix::testing {
namespace {

class MainWindowFlashChecks : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        auto loaded = LoadProgrammerLibrary(); // bin/libFT9DebugLib.so, beside this test
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        loaded_ = std::move(loaded).value();
        qputenv("FT9SIM_FLASH", dir.filePath(QStringLiteral("flash.bin")).toLocal8Bit());
        qputenv("FT9SIM_KIBPS", "0");
        qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit());
        for (const char* name : {"FT9SIM_FAIL", "FT9SIM_CORRUPT", "FT9SIM_CHIPID", "FT9SIM_CRC"}) {
            qunsetenv(name);
        }
    }
    void TearDown() override {
        window.reset();
        qunsetenv("FT9SIM_CRC");
        MainWindowFixture::TearDown();
    }
    std::optional<LoadedProgrammerLibrary> loaded_;
};

TEST_F(MainWindowFlashChecks, ResultsShowInTheStatusLine) {
    qputenv("FT9SIM_CRC", "CRC-16/KERMIT");
    TForm_MAIN& form = Open(loaded_->entries);
    ASSERT_TRUE(form.LoadCodeFile(MakeFile(QStringLiteral("fw.hex"), HexWithFirstByte(0x5C))));
    const auto status = [&form] { return form.LMDStatusBar_Devices->text(); };

    form.Verify1->trigger();
    EXPECT_EQ(status(), QStringLiteral("The library's CRC is not known yet: write once with this library"));

    form.SpeedButton_WRClick();
    form.Verify1->trigger();
    EXPECT_TRUE(status().startsWith(QStringLiteral("Flash matches fw.hex (CRC-16/KERMIT 0x")))
        << status().toStdString();
    form.FlashChecks().FileBlankCheck->trigger();
    EXPECT_TRUE(status().startsWith(QStringLiteral("Flash is not blank (flash 0x")))
        << status().toStdString();

    form.SpeedButton_ERASEClick();
    form.Blank1->trigger();
    const std::uint16_t erased = ComputeCrc16(*FindCrc16("CRC-16/KERMIT"), ErasedImage());
    char expected[64];
    std::snprintf(expected, sizeof expected, "Flash is blank (CRC-16/KERMIT 0x%04X)", erased);
    EXPECT_EQ(status().toStdString(), expected);
    form.FlashChecks().FileVerify->trigger();
    EXPECT_TRUE(status().startsWith(QStringLiteral("Flash differs from fw.hex (flash 0x")))
        << status().toStdString();
    EXPECT_TRUE(boxes.errors.empty());
    EXPECT_TRUE(form.SpeedButton_WR->isEnabled());
}

TEST(FlashCheckStatusText, SaysWhatWasCompared) {
    const Crc16Algorithm* ibm = FindCrc16("CRC-16/IBM-3740");
    struct Case {
        FlashCheck check;
        bool blank;
        const char* text;
    };
    for (const Case& c : {Case{{FlashVerdict::Matches, {}, ibm, 0x3A7C, 0x3A7C},
                               false,
                               "Flash matches FW.HEX (CRC-16/IBM-3740 0x3A7C)"},
                          Case{{FlashVerdict::Differs, {}, ibm, 0x1234, 0x3A7C},
                               false,
                               "Flash differs from FW.HEX (flash 0x1234, file 0x3A7C)"},
                          Case{{FlashVerdict::Matches, {}, ibm, 0x97DF, 0x97DF},
                               true,
                               "Flash is blank (CRC-16/IBM-3740 0x97DF)"},
                          Case{{FlashVerdict::Differs, {}, ibm, 0x0001, 0x97DF},
                               true,
                               "Flash is not blank (flash 0x0001, erased 0x97DF)"},
                          Case{{FlashVerdict::CrcUnlisted, {}, nullptr, 0, 0},
                               true,
                               "The library's CRC is none of the catalogued CRC-16 algorithms"},
                          Case{{FlashVerdict::NotRead, {}, ibm, 0, 0}, false, ""}}) {
        EXPECT_EQ(ui::FlashCheckStatusText(c.check, "FW.HEX", c.blank), c.text);
    }
}

} // namespace
} // namespace haldrix::testing

// Verify and Blank check from the main window on our simulated target: the results in the
// status line, before and after the window's first write taught it the library's CRC.
#include "device/library_programmer.h"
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

// Runs Verify and Blank check against the programmer library loaded at run time, with environment
// variables setting up its simulated flash inside the test folder. The first verify is refused
// because no write has shown which CRC the library uses; after one write, the checks compare the
// flash with the buffer or with an erased image. The order of write, check, erase and check
// therefore matters. A second test feeds finished results to the text functions without any
// window.
class MainWindowFlashChecks : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        auto loaded = LoadProgrammerLibrary(); // bin/libFT9DebugLib.so, beside this test
        // A fatal failure in SetUp makes the framework skip the test body, so neither value()
        // below nor a test runs without a library.
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
        loaded_ = std::move(loaded).value();
        programmer_.emplace(loaded_->entries);
        qputenv("FT9SIM_FLASH", dir.filePath(QStringLiteral("flash.bin")).toLocal8Bit());
        qputenv("FT9SIM_KIBPS", "0");
        qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toLocal8Bit());
        // The environment belongs to the whole process, so settings left by the shell or by
        // another test are removed before the window opens.
        for (const char* name : {"FT9SIM_FAIL", "FT9SIM_CORRUPT", "FT9SIM_CHIPID", "FT9SIM_CRC"}) {
            qunsetenv(name);
        }
    }
    void TearDown() override {
        // The window uses programmer_, a member of the derived class that is destroyed before the
        // base's members, so it must go first. The base's own reset then finds nothing left to do.
        window.reset();
        qunsetenv("FT9SIM_CRC");
        MainWindowFixture::TearDown();
    }
    // Members are destroyed in reverse order, so the programmer goes before the library whose
    // entries it was built from.
    std::optional<LoadedProgrammerLibrary> loaded_;
    std::optional<LibraryProgrammer> programmer_; // over loaded_
};

TEST_F(MainWindowFlashChecks, ResultsShowInTheStatusLine) {
    qputenv("FT9SIM_CRC", "CRC-16/KERMIT");
    TForm_MAIN& form = Open(*programmer_);
    ASSERT_TRUE(form.LoadCodeFile(MakeFile(QStringLiteral("fw.hex"), HexWithFirstByte(0x5C))));
    // The status line shows the verdict with its CRCs.
    const auto status = [&form] { return form.Label_Status->text().toStdString(); };
    const auto full = [&form] { return form.FlashChecks().LastResult().toStdString(); };

    form.Verify1->trigger();
    ASSERT_EQ(boxes.errors.size(), 1u);
    EXPECT_EQ(boxes.errors[0],
              QStringLiteral("The library's CRC is not known yet: write once with this library."));

    // The write is what makes the CRC known. The same Verify that was refused above now gives a
    // verdict.
    form.SpeedButton_WRClick();
    form.Verify1->trigger();
    EXPECT_TRUE(status().starts_with("Flash matches fw.hex (")) << status();
    EXPECT_TRUE(full().starts_with("Flash matches fw.hex (CRC-16/KERMIT 0x")) << full();
    form.FlashChecks().FileBlankCheck->trigger();
    EXPECT_TRUE(status().starts_with("Flash is not blank (")) << status();
    EXPECT_TRUE(full().starts_with("Flash is not blank (flash 0x")) << full();

    // The CRC learned from the write stays known after an erase, so the blank check needs no
    // second write.
    form.SpeedButton_ERASEClick();
    form.Blank1->trigger();
    char expected[64];
    std::snprintf(expected, sizeof expected, "Flash is blank (CRC-16/KERMIT 0x%04X)",
                  ComputeCrc16(*FindCrc16("CRC-16/KERMIT"), ErasedImage()));
    EXPECT_EQ(full(), expected);
    // The buffer still holds fw.hex while the flash is erased, so the two must differ. That is a
    // verdict for the status line, and the error count stays at the one box from the start.
    form.FlashChecks().FileVerify->trigger();
    EXPECT_TRUE(status().starts_with("Flash differs from fw.hex (")) << status();
    EXPECT_EQ(boxes.errors.size(), 1u);
    EXPECT_TRUE(form.SpeedButton_WR->isEnabled());
}

TEST(FlashCheckTexts, SayWhatWasCompared) {
    const Crc16Algorithm* ibm = FindCrc16("CRC-16/IBM-3740");
    struct Case {
        FlashVerdict verdict;
        std::uint16_t flashCrc;
        std::uint16_t imageCrc;
        bool blank;
        const char* status;
        const char* details;
    };
    // A match shows one CRC with the name of its algorithm, a difference shows both values. The
    // blank flag changes the wording from file to erased, and short values are padded to four
    // digits, as in 0x0001. The last two verdicts compare nothing and have no status text.
    const Case cases[] = {
        {FlashVerdict::Matches, 0x3A7C, 0x3A7C, false, "Flash matches FW.HEX", "CRC-16/IBM-3740 0x3A7C"},
        {FlashVerdict::Differs, 0x1234, 0x3A7C, false, "Flash differs from FW.HEX",
         "flash 0x1234, file 0x3A7C"},
        {FlashVerdict::Matches, 0x97DF, 0x97DF, true, "Flash is blank", "CRC-16/IBM-3740 0x97DF"},
        {FlashVerdict::Differs, 0x0001, 0x97DF, true, "Flash is not blank", "flash 0x0001, erased 0x97DF"},
        {FlashVerdict::CrcUnlisted, 0, 0, true, "",
         "The library's CRC is none of the catalogued CRC-16 algorithms: the flash cannot be compared."},
        {FlashVerdict::NotRead, 0, 0, false, "", ""},
    };
    for (const Case& c : cases) {
        FlashCheck check;
        check.verdict = c.verdict;
        check.algorithm = ibm;
        check.flashCrc = c.flashCrc;
        check.imageCrc = c.imageCrc;
        EXPECT_EQ(ui::FlashCheckStatusText(check, "FW.HEX", c.blank), c.status);
        EXPECT_EQ(ui::FlashCheckDetails(check, c.blank), c.details);
    }
}

} // namespace
} // namespace haldrix::testing

// Shared fixture of the main window tests: recording modal boxes, recording peers, and a
// window created and activated on the offscreen platform.
#pragma once

#include "image/code_buffer.h"
#include "session/recent_files.h"
#include "testsupport/scripted_programmer.h"
#include "ui/form_main.h"
#include "ui/modal_boxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace haldrix::testing {

// Records every box and dialog instead of running a modal loop.
class RecordingBoxes : public ui::ModalBoxes {
  public:
    void ErrorBox(QWidget*, const QString& text) override {
        errors.push_back(text);
        if (onError) {
            onError(); // the time a user takes to read the box
        }
    }
    std::function<void()> onError;
    void PlainBox(QWidget*, const QString& text) override { plains.push_back(text); }
    void WarningBox(QWidget*, const QString& text) override { warnings.push_back(text); }
    QString FileDialog(QWidget*, const ui::FileDialogRequest& request) override {
        requests.push_back(request);
        return answer;
    }
    // Questions are recorded and answered with questionAnswer (kTakeDefault: the box's
    // default button); the tests that predate the questions answer the first button.
    static constexpr int kTakeDefault = -2;
    int Question(QWidget*, const QString& text, const QStringList& buttons, int defaultButton, int) override {
        questions.push_back(text);
        questionButtons.push_back(buttons);
        return questionAnswer == kTakeDefault ? defaultButton : questionAnswer;
    }
    std::vector<QString> questions;
    std::vector<QStringList> questionButtons;
    int questionAnswer = 0;
    std::vector<QString> errors;
    std::vector<QString> plains;
    std::vector<QString> warnings;
    std::vector<ui::FileDialogRequest> requests;
    QString answer; // what every file dialog gives back; empty is Cancel
};

// Records what the window stores and asks of the other windows.
class RecordingPeers : public MainWindowPeers {
  public:
    void ReadRecentAndPositions(RecentAndPositions& values) override { values = stored; }
    void WriteRecentAndPositions(const RecentAndPositions& values) override {
        stored = values;
        ++writes;
    }
    OptionValues ReadOptions() override { return options; }
    bool AutoReloadChecked() override { return options.autoHexReload; }
    bool ShowOptionsDialog() override { return false; }
    bool HintsDisabledChecked() override { return options.hintsDisabled; }
    bool AskBeforeEraseChecked() override { return options.askBeforeErase; }
    bool DumpVisible() override { return false; }
    void ToggleDump() override { ++dumpToggles; }
    void CloseDump() override {}
    void RefreshDumpHeader() override {}
    void ShowFileInfo(const std::string&) override { ++infos; }
    void ShowAbout() override { ++abouts; }
    void ShowHistory() override { ++histories; }
    void CloseAboutAndHistory() override { ++aboutAndHistoryCloses; } // each hand-off taken

    RecentAndPositions stored;
    OptionValues options{true, false, true, false, 0}; // no automatic reload at start
    int writes = 0;
    int dumpToggles = 0;
    int infos = 0;
    int abouts = 0;
    int histories = 0;
    int aboutAndHistoryCloses = 0;
};

class MainWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        code.fill(0);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { window.reset(); }

    // Creates the window and lets its first activation run.
    TForm_MAIN& Open() { return Open(noDevice); }
    TForm_MAIN& Open(Programmer& programmer) {
        window =
            std::make_unique<TForm_MAIN>(peers, programmer, code, *windowBoxes, "\"haldrix\"", "haldrix");
        window->SetSleeper([](std::chrono::milliseconds) {});
        for (int i = 0; i < 50 && !window->FirstActivationDone(); ++i) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents(); // the start-up job's step
        return *window;
    }

    // Writes a file into the test folder and gives its path.
    std::string MakeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path.toStdString();
    }

    // A HEX file that stores `value` at address 0.
    static QByteArray HexWithFirstByte(std::uint8_t value) {
        const int checksum = (0x100 - ((1 + value) & 0xFF)) & 0xFF;
        return QStringLiteral(":01000000%1%2\r\n:00000001FF\r\n")
            .arg(value, 2, 16, QLatin1Char('0'))
            .arg(checksum, 2, 16, QLatin1Char('0'))
            .toUpper()
            .toLatin1();
    }

    RecordingBoxes boxes;
    ui::ModalBoxes* windowBoxes = &boxes; // what Open() hands the window; a test may put its own
    RecordingPeers peers;
    const std::unique_ptr<CodeImage> owned_ = std::make_unique<CodeImage>(); // the window's image
    CodeImage& code = *owned_;
    QTemporaryDir dir;
    ScriptedProgrammer noDevice; // the programmer of Open(): answers every call with success
    std::unique_ptr<TForm_MAIN> window;
};

} // namespace haldrix::testing

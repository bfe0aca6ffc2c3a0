// What a write programs and what the window says about it: the questions before a write of
// nothing loaded or of a file changed on the disk (and their default answers), the status
// bar's file panel and result line, a close during an operation (carried out at its end, and
// the offer to end the program when asked again), the focus after an operation, the advice
// in an error box and the keyboard's way into the menu.
#include "automation/command_line_paths.h"
#include "main_window_fixture.h"
#include "ui/status_path_bar.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace haldrix::testing {
namespace {

// The programmer's side of the test: counts writes and keeps the first byte each one sent;
// a write can be held.
struct Library {
    std::vector<std::string> calls; // OpenProg, EraseChip and LoadBinArray
    std::vector<int> writtenFirstBytes;
    ProgrammerStatus openStatus = 0;
    std::atomic<bool> hold{false};
    std::atomic<bool> inWrite{false};
};

// A scripted programmer that answers for library.
void Script(ScriptedProgrammer& programmer, Library& library) {
    programmer.imageCrc = 0x3A7C;
    programmer.flashCrc = 0x3A7C;
    programmer.onCall = [&library](const std::string& call) {
        const std::string entry = call.substr(0, call.find(' '));
        if (entry == "OpenProg" || entry == "EraseChip" || entry == "LoadBinArray") {
            library.calls.push_back(entry);
        }
        return entry == "OpenProg" ? library.openStatus : ProgrammerStatus{0};
    };
    programmer.duringWrite = [&library](const std::uint8_t* image, std::uint32_t, const LoadProgress&) {
        library.writtenFirstBytes.push_back(image[0]);
        library.inWrite = true;
        while (library.hold) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        library.inWrite = false;
    };
}

class WriteGuard : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Script(scripted_, library_);
        boxes.questionAnswer = RecordingBoxes::kTakeDefault;
    }
    TForm_MAIN& OpenScripted() { return Open(scripted_); }
    // The file's time of last change moved on, as a rebuild does.
    static void Touch(const std::string& path) {
        const auto then = std::filesystem::last_write_time(path);
        std::filesystem::last_write_time(path, then + std::chrono::seconds(5));
    }

    Library library_;
    ScriptedProgrammer scripted_;
};

TEST_F(WriteGuard, NothingLoadedAsksAndTheDefaultAnswerWritesNothing) {
    TForm_MAIN& form = OpenScripted();
    EXPECT_EQ(form.LMDStatusBar_Devices->text(), QStringLiteral("no file loaded"));

    QTest::mouseClick(form.SpeedButton_WR, Qt::LeftButton);
    ASSERT_EQ(boxes.questions.size(), 1U);
    EXPECT_EQ(boxes.questions[0],
              QStringLiteral("No file is loaded: write the empty 256 KiB buffer anyway?"));
    EXPECT_EQ(boxes.questionButtons[0], (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_TRUE(library_.calls.empty());
    EXPECT_EQ(form.Label_Status->text(), QStringLiteral("Write cancelled: nothing was written"));

    // Alt+W takes the same road; "Yes" writes the empty buffer.
    boxes.questionAnswer = 0;
    form.FormKeyDown('W', kAltKey);
    for (int i = 0; i < 20 && library_.writtenFirstBytes.empty(); ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(boxes.questions.size(), 2U);
    EXPECT_EQ(library_.writtenFirstBytes, std::vector<int>{0});
    EXPECT_TRUE(form.Label_Status->text().startsWith(
        QStringLiteral("Wrote the empty buffer (262144 bytes), CRC 0x3A7C verified, ")));
}

TEST_F(WriteGuard, FileChangedOnDiskAsksAndEachAnswerDoesWhatItSays) {
    TForm_MAIN& form = OpenScripted();
    const std::string file = MakeFile(QStringLiteral("fw.hex"), HexWithFirstByte(1));
    ASSERT_TRUE(form.LoadCodeFile(file));
    const QString size = QString::number(QFileInfo(QString::fromStdString(file)).size());
    EXPECT_TRUE(form.LMDStatusBar_Devices->text().endsWith(QStringLiteral("fw.hex, ") + size + " bytes"));

    // Unchanged: no question.
    QTest::mouseClick(form.SpeedButton_WR, Qt::LeftButton);
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_EQ(library_.writtenFirstBytes, std::vector<int>{1});
    EXPECT_TRUE(form.Label_Status->text().startsWith(
        QStringLiteral("Wrote fw.hex (262144 bytes), CRC 0x3A7C verified, ")))
        << form.Label_Status->text().toStdString();

    struct Answer {
        int button; // kTakeDefault, or the index of the button
        int expectedFirstByte;
    };
    // The file is rebuilt (2, then 3, then 4); the default reloads it, the second button
    // writes what was loaded, Cancel writes nothing.
    const Answer answers[] = {{RecordingBoxes::kTakeDefault, 2}, {1, 2}, {2, -1}};
    std::uint8_t next = 2;
    for (const Answer& answer : answers) {
        MakeFile(QStringLiteral("fw.hex"), HexWithFirstByte(next++));
        Touch(file);
        boxes.questionAnswer = answer.button;
        const std::size_t writes = library_.writtenFirstBytes.size();
        QTest::mouseClick(form.SpeedButton_WR, Qt::LeftButton);
        EXPECT_EQ(boxes.questions.back(), QStringLiteral("fw.hex changed on disk since it was loaded."));
        EXPECT_EQ(boxes.questionButtons.back(),
                  (QStringList{QStringLiteral("Reload and write"), QStringLiteral("Write the loaded image"),
                               QStringLiteral("Cancel")}));
        if (answer.expectedFirstByte < 0) {
            EXPECT_EQ(library_.writtenFirstBytes.size(), writes);
        } else {
            ASSERT_EQ(library_.writtenFirstBytes.size(), writes + 1);
            EXPECT_EQ(library_.writtenFirstBytes.back(), answer.expectedFirstByte);
        }
    }
    EXPECT_EQ(boxes.questions.size(), 3U);
}

TEST_F(WriteGuard, AJobThatLoadsItsFileWritesWithoutAQuestion) {
    TForm_MAIN& form = OpenScripted();
    const std::string file = MakeFile(QStringLiteral("job.hex"), HexWithFirstByte(7));
    const std::string word = "F" + file;
    const char* const argv[] = {"haldrix", word.c_str(), "W"};
    const Result<std::string> line = OwnCommandLine(3, argv);
    ASSERT_TRUE(line.ok());
    form.Jobs().StartOwnJob(*line);
    for (int i = 0; i < 50 && form.Jobs().Job().bActive; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_EQ(library_.writtenFirstBytes, std::vector<int>{7});
}

// Two hand-offs reported before the event loop runs: each posts its event, and the job takes
// the latest text received, so only the file of the last start is written, and once.
TEST_F(WriteGuard, AHandedOverJobWritesTheFileOfTheLatestText) {
    TForm_MAIN& form = OpenScripted();
    const auto handedOver = [](const std::string& file) {
        const std::string word = "F" + file;
        const char* const argv[] = {"haldrix", word.c_str(), "W"};
        return OwnCommandLine(3, argv);
    };
    const Result<std::string> first = handedOver(MakeFile(QStringLiteral("first.hex"), HexWithFirstByte(5)));
    const Result<std::string> latest =
        handedOver(MakeFile(QStringLiteral("latest.hex"), HexWithFirstByte(9)));
    ASSERT_TRUE(first.ok() && latest.ok());
    form.ReceiveHandOff(*first);
    form.ReceiveHandOff(*latest);
    EXPECT_TRUE(library_.writtenFirstBytes.empty()) << "nothing runs inside the report";
    while (library_.writtenFirstBytes.empty() || form.Jobs().Job().bActive) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_EQ(library_.writtenFirstBytes, std::vector<int>{9});
}

// Randomise or Erase in the dump window, then Write: asked, No (the default) writes nothing,
// Yes writes the buffer as the dump window left it.
TEST_F(WriteGuard, TheDumpWindowsChangeIsNamedAndAskedAbout) {
    TForm_MAIN& form = OpenScripted();
    ASSERT_TRUE(form.LoadCodeFile(MakeFile(QStringLiteral("fw.hex"), HexWithFirstByte(1))));
    Erase(code);
    form.BufferEditedInDump();
    EXPECT_EQ(form.LMDStatusBar_Devices->text(), QStringLiteral("changed in the dump window"));
    QTest::mouseClick(form.SpeedButton_WR, Qt::LeftButton);
    ASSERT_EQ(boxes.questions.size(), 1U);
    EXPECT_EQ(boxes.questions[0],
              QStringLiteral("The buffer was changed in the dump window: write it anyway?"));
    EXPECT_EQ(boxes.questionButtons[0], (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_TRUE(library_.writtenFirstBytes.empty());
    EXPECT_EQ(form.Label_Status->text(), QStringLiteral("Write cancelled: nothing was written"));

    boxes.questionAnswer = 0;
    QTest::mouseClick(form.SpeedButton_WR, Qt::LeftButton);
    EXPECT_EQ(boxes.questions.size(), 2U);
    EXPECT_EQ(library_.writtenFirstBytes, std::vector<int>{0xFF});
    EXPECT_TRUE(form.Label_Status->text().startsWith(
        QStringLiteral("Wrote the buffer changed in the dump window (262144 bytes)")));
}

TEST_F(WriteGuard, ACloseDuringAWriteClosesAfterItAndASecondOneOffersToEndTheProgram) {
    TForm_MAIN& form = OpenScripted();
    ASSERT_TRUE(form.LoadCodeFile(MakeFile(QStringLiteral("fw.hex"), HexWithFirstByte(1))));
    form.show();
    QSignalSpy closed(&form, &TForm_MAIN::closed);
    int ended = 0;
    form.SetProgramEnder([&] { ++ended; });
    library_.hold = true;
    bool sawBox = false;
    QTimer::singleShot(0, &form, [&] {
        // Once the write call runs (its view calls need this thread meanwhile).
        for (int i = 0; i < 2000 && !library_.inWrite; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        form.close(); // remembered
        EXPECT_TRUE(form.ClosePending());
        EXPECT_TRUE(form.Label_Status->text().contains(QStringLiteral("The window closes when it ends.")))
            << form.Label_Status->text().toStdString();
        EXPECT_EQ(form.EndProgramBox(), nullptr);
        form.close(); // asked again: the offer
        QMessageBox* box = form.EndProgramBox();
        sawBox = box != nullptr;
        if (box != nullptr) {
            EXPECT_TRUE(box->text().startsWith(QStringLiteral("Write of fw.hex has been running for ")));
            EXPECT_TRUE(box->text().contains(QStringLiteral("cannot be cancelled")));
            // "End the program" ends it at once, the library call still running.
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QStringLiteral("&End the program")) {
                    button->click();
                }
            }
            EXPECT_EQ(ended, 1);
            EXPECT_TRUE(library_.inWrite);
        }
        library_.hold = false;
    });
    QTest::mouseClick(form.SpeedButton_WR, Qt::LeftButton);
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(library_.writtenFirstBytes, std::vector<int>{1});
    EXPECT_EQ(closed.count(), 1); // the remembered close, carried out once
    EXPECT_FALSE(form.isVisible());
    EXPECT_GE(peers.writes, 1); // the positions and recent files saved
}

TEST_F(WriteGuard, ACloseDuringAWriteWithoutAFurtherRequestJustClosesAfterIt) {
    TForm_MAIN& form = OpenScripted();
    ASSERT_TRUE(form.LoadCodeFile(MakeFile(QStringLiteral("fw.hex"), HexWithFirstByte(1))));
    form.show();
    QSignalSpy closed(&form, &TForm_MAIN::closed);
    library_.hold = true;
    QTimer::singleShot(0, &form, [&] {
        form.close();
        EXPECT_EQ(closed.count(), 0);
        library_.hold = false;
    });
    QTest::mouseClick(form.SpeedButton_WR, Qt::LeftButton);
    EXPECT_EQ(library_.writtenFirstBytes.size(), 1U);
    EXPECT_EQ(closed.count(), 1);
    // Nothing starts on a closed window.
    QTest::mouseClick(form.SpeedButton_ERASE, Qt::LeftButton);
    form.SpeedButton_ERASEClick();
    EXPECT_EQ(std::count(library_.calls.begin(), library_.calls.end(), "EraseChip"), 0);
}

TEST_F(WriteGuard, FocusReturnsToTheButtonThatStartedTheOperation) {
    TForm_MAIN& form = OpenScripted();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.SpeedButton_ERASE->setFocus();
    boxes.questionAnswer = 0; // Yes, erase
    QTest::keyClick(form.SpeedButton_ERASE, Qt::Key_Space);
    EXPECT_EQ(std::count(library_.calls.begin(), library_.calls.end(), "EraseChip"), 1);
    EXPECT_EQ(QApplication::focusWidget(), form.SpeedButton_ERASE);
    EXPECT_TRUE(form.Label_Status->text().startsWith(QStringLiteral("Erased, ")));
}

TEST_F(WriteGuard, NoProgrammerSaysWhatToDo) {
    library_.openStatus = 2; // FT_DEVICE_NOT_FOUND
    TForm_MAIN& form = OpenScripted();
    boxes.questionAnswer = 0; // Yes, erase
    QTest::mouseClick(form.SpeedButton_ERASE, Qt::LeftButton);
    ASSERT_EQ(boxes.errors.size(), 1U);
    EXPECT_EQ(boxes.errors[0],
              QStringLiteral("FT_DEVICE_NOT_FOUND\nNo programmer found: connect it and try again"));
    EXPECT_TRUE(form.Label_Status->text().startsWith(QStringLiteral("Erase failed: FT_DEVICE_NOT_FOUND, ")));
}

// Erase started by the user asks first (default No); the Options can turn the question off;
// a command job's erase never asks.
TEST_F(WriteGuard, EraseAsksUnlessTurnedOffOrAskedForByAJob) {
    TForm_MAIN& form = OpenScripted();
    const auto erases = [this] {
        return std::count(library_.calls.begin(), library_.calls.end(), "EraseChip");
    };
    QTest::mouseClick(form.SpeedButton_ERASE, Qt::LeftButton);
    ASSERT_EQ(boxes.questions.size(), 1U);
    EXPECT_EQ(boxes.questions[0], QStringLiteral("Erase the whole flash of the target?"));
    EXPECT_EQ(boxes.questionButtons[0], (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_EQ(erases(), 0);
    EXPECT_EQ(form.Label_Status->text(), QStringLiteral("Erase cancelled: the flash was not changed"));

    boxes.questionAnswer = 0;
    QTest::mouseClick(form.SpeedButton_ERASE, Qt::LeftButton);
    EXPECT_EQ(erases(), 1);

    peers.options.askBeforeErase = false;
    QTest::mouseClick(form.SpeedButton_ERASE, Qt::LeftButton);
    EXPECT_EQ(boxes.questions.size(), 2U);
    EXPECT_EQ(erases(), 2);

    peers.options.askBeforeErase = true;
    const char* const argv[] = {"haldrix", "E"};
    const Result<std::string> line = OwnCommandLine(2, argv);
    ASSERT_TRUE(line.ok());
    form.Jobs().StartOwnJob(*line);
    for (int i = 0; i < 50 && form.Jobs().Job().bActive; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(boxes.questions.size(), 2U);
    EXPECT_EQ(erases(), 3);
}

// An error box during an operation is not part of its duration.
TEST_F(WriteGuard, TheTimeAnErrorBoxStaysOpenIsNotCounted) {
    library_.openStatus = 2; // FT_DEVICE_NOT_FOUND
    TForm_MAIN& form = OpenScripted();
    boxes.onError = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };
    form.AdvGlowButton_DetectClick();
    ASSERT_EQ(boxes.errors.size(), 1U);
    const QString text = form.Label_Status->text();
    ASSERT_TRUE(text.startsWith(QStringLiteral("Detect failed: FT_DEVICE_NOT_FOUND, ")))
        << text.toStdString();
    const double seconds = text.section(QStringLiteral(", "), -1).section(QLatin1Char(' '), 0, 0).toDouble();
    EXPECT_LT(seconds, 0.45) << text.toStdString();
}

TEST_F(WriteGuard, MenusHaveMnemonicsAndF10OpensTheFileMenu) {
    TForm_MAIN& form = OpenScripted();
    EXPECT_EQ(form.MenuItem_File->title(), QStringLiteral("&File"));
    EXPECT_EQ(form.MenuItem_About->text(), QStringLiteral("&About"));
    EXPECT_EQ(form.MenuItem_History->text(), QStringLiteral("&History"));
    form.FormKeyDown(Qt::Key_F10, 0);
    EXPECT_EQ(form.menuBar()->activeAction(), form.MenuItem_File->menuAction());
    EXPECT_EQ(form.Gauge->accessibleName(), QStringLiteral("Progress"));
    EXPECT_EQ(form.SpeedButton_WR->accessibleDescription(),
              QStringLiteral("Write Code: Write your code to MCU"));
    form.MenuItem_File->close();
}

} // namespace
} // namespace haldrix::testing

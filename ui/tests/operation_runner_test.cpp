// The operations' events as the runner shows them on the widgets it is given: the busy and
// idle sets in their order around the progress, the device label in its gold, the Gauge, the
// Software button after a reset by software, and a run's result line with the first error
// and without the time an error box stayed open.
#include "testsupport/scripted_programmer.h"
#include "ui/device_label.h"
#include "ui/modal_boxes.h"
#include "ui/operation_runner.h"

#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace haldrix::ui {
namespace {

class RecordingWindow : public OperationWindow {
  public:
    void ShowBusy(bool busy) override { log.emplace_back(busy ? "busy" : "idle"); }
    void ShowStatus(const QString& text) override { status = text.toStdString(); }
    void PrepareToEnd() override { log.emplace_back("prepare"); }
    std::vector<std::string> log;
    std::string status;
};

class RecordingBoxes : public ModalBoxes {
  public:
    void ErrorBox(QWidget*, const QString& text) override {
        errors.push_back(text.toStdString());
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the user reads it
    }
    void PlainBox(QWidget*, const QString&) override {}
    QString FileDialog(QWidget*, const FileDialogRequest&) override { return {}; }
    std::vector<std::string> errors;
};

class OperationRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        label_ = new DeviceLabel(QStringLiteral("Device"), &window_);
        gauge_ = new QProgressBar(&window_);
        caption_ = new QLabel(QStringLiteral("Progress:"), &window_);
        rate_ = new QLabel(&window_);
        hardware_ = new QRadioButton(&window_);
        software_ = new QRadioButton(&window_);
        hardware_->setChecked(true);
        runner_ = std::make_unique<OperationRunner>(
            programmer_, *image_,
            OperationWidgets{&window_, label_, gauge_, caption_, rate_, hardware_, software_}, recorder_,
            boxes_, false);
    }

    const std::unique_ptr<CodeImage> image_ = std::make_unique<CodeImage>();
    RecordingBoxes boxes_;
    QWidget window_;
    DeviceLabel* label_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* rate_ = nullptr;
    QRadioButton* hardware_ = nullptr;
    QRadioButton* software_ = nullptr;
    testing::ScriptedProgrammer programmer_;
    RecordingWindow recorder_;
    std::unique_ptr<OperationRunner> runner_;
};

TEST_F(OperationRunnerTest, AnOperationsEventsMoveTheWidgetsInTheirOrder) {
    runner_->OperationStarted();
    runner_->ProgressRange(262144);
    EXPECT_EQ(gauge_->maximum(), 262144);
    runner_->ProgressPosition(131072);
    EXPECT_EQ(gauge_->value(), 131072);
    runner_->ProgressPosition(0);
    runner_->OperationEnded(OperationResult{});
    EXPECT_EQ(recorder_.log, (std::vector<std::string>{"busy", "idle"}));
}

TEST_F(OperationRunnerTest, TheDeviceLabelShowsTheChipOrNoDeviceInGold) {
    runner_->ChipIdentified("FT900   rev: 2");
    EXPECT_EQ(label_->text(), QStringLiteral("FT900   rev: 2"));
    EXPECT_EQ(label_->WantedColour(), qRgb(218, 165, 32));
    runner_->NoDeviceConnected();
    EXPECT_EQ(label_->text(), QStringLiteral("No Device Connected"));
    EXPECT_EQ(label_->WantedColour(), qRgb(218, 165, 32));
}

TEST_F(OperationRunnerTest, EveryResetBySoftwareSelectsTheSoftwareButton) {
    for (const SoftwareResetReason reason :
         {SoftwareResetReason::AfterWriteOrErase, SoftwareResetReason::HardwareResetNotSupported}) {
        hardware_->setChecked(true);
        EXPECT_EQ(runner_->ChosenResetMode(), ResetMode::Hardware); // the selected button
        runner_->SoftwareResetChosen(reason);
        EXPECT_TRUE(software_->isChecked());
        EXPECT_FALSE(hardware_->isChecked());
        EXPECT_EQ(runner_->ChosenResetMode(), ResetMode::Software);
    }
}

// The first error names the failure; the box's 300 ms are not part of the duration.
TEST_F(OperationRunnerTest, TheResultLineHasTheFirstErrorAndLeavesTheBoxTimeOut) {
    const bool closeNow = runner_->Run(OperationKind::Erase, "", [this] {
        runner_->ShowError("FT_DEVICE_NOT_FOUND");
        runner_->ShowError("a later error");
        OperationResult result;
        result.outcome = OperationOutcome::NoProgrammer;
        return result;
    });
    EXPECT_FALSE(closeNow);
    EXPECT_EQ(boxes_.errors.size(), 2U);
    EXPECT_EQ(recorder_.status, "Erase failed: FT_DEVICE_NOT_FOUND, 0.0 s");
    EXPECT_FALSE(runner_->Running());
}

// A close request during a run is remembered and reported at its end; after Stop nothing runs.
TEST_F(OperationRunnerTest, ACloseDuringARunIsCarriedOutAtItsEnd) {
    const bool closeNow = runner_->Run(std::nullopt, "", [this] {
        runner_->CloseRequested(); // from the worker's view: the window asked while it ran
        return OperationResult{};
    });
    EXPECT_TRUE(closeNow);
    EXPECT_FALSE(runner_->ClosePending());
    runner_->Stop();
    bool ran = false;
    EXPECT_FALSE(runner_->Run(std::nullopt, "", [&ran] {
        ran = true;
        return OperationResult{};
    }));
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace haldrix::ui

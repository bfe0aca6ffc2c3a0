// The operations' events as the main window's controls show them: the busy and idle sets,
// the device label in its gold, the Gauge, and the Software button after a reset by software.
#include "ui/device_controls.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace haldrix::ui {
namespace {

// Drives a ControlsView with an operation's events and checks what reaches the DeviceControls
// behind it. The recorder keeps two kinds of evidence: calls whose order matters go into log as
// short strings, while the label, its colour and the reset mode are plain fields holding the last
// value set. Because GetResetMode returns that same field, a mode set by the view can be read back
// through the view.
class RecordingControls : public DeviceControls {
  public:
    void DisableControls() override { log.emplace_back("busy"); }
    void EnableControls() override { log.emplace_back("idle"); }
    void SetDeviceLabel(std::string_view text, Rgb colour) override {
        label = std::string(text);
        labelColour = colour;
    }
    void SetGaugeMax(std::int32_t maximum) override { log.push_back("max " + std::to_string(maximum)); }
    void SetGaugePosition(std::int32_t position) override { log.push_back("at " + std::to_string(position)); }
    ResetMode GetResetMode() const override { return mode; }
    void SetResetMode(ResetMode newMode) override { mode = newMode; }
    void PauseOperation(std::chrono::milliseconds duration) override {
        log.push_back("pause " + std::to_string(duration.count()));
    }
    void ShowError(std::string_view text) override { log.push_back("box " + std::string(text)); }

    // Compared whole, so a missing, extra or swapped call fails the test. SetDeviceLabel and
    // SetResetMode add nothing here; check their fields instead.
    std::vector<std::string> log;
    std::string label = "Device";
    Rgb labelColour{0, 0, 0};
    ResetMode mode = ResetMode::Hardware;
};

TEST(DeviceControls, AnOperationsEventsMoveTheControlsInTheirOrder) {
    RecordingControls controls;
    ControlsView view(controls);
    view.OperationStarted();
    // 262144 is 0x40000; the range and the positions must arrive unscaled.
    view.ProgressRange(262144);
    view.ProgressPosition(0);
    view.ProgressPosition(262144);
    view.PauseOperation(std::chrono::milliseconds(10));
    view.ShowError("Verify failed");
    view.ProgressPosition(0);
    view.OperationEnded(OperationResult{});
    const std::vector<std::string> expected = {"busy",     "max 262144",        "at 0", "at 262144",
                                               "pause 10", "box Verify failed", "at 0", "idle"};
    EXPECT_EQ(controls.log, expected);
}

TEST(DeviceControls, TheDeviceLabelShowsTheChipOrNoDeviceInGold) {
    RecordingControls controls;
    ControlsView view(controls);
    view.ChipIdentified("FT900   rev: 2");
    EXPECT_EQ(controls.label, "FT900   rev: 2");
    EXPECT_EQ(controls.labelColour, (Rgb{218, 165, 32}));
    // Blanks the colour so that the gold checked below can only come from NoDeviceConnected, not
    // from the ChipIdentified call before it.
    controls.labelColour = {0, 0, 0};
    view.NoDeviceConnected();
    EXPECT_EQ(controls.label, "No Device Connected");
    EXPECT_EQ(controls.labelColour, (Rgb{218, 165, 32}));
}

TEST(DeviceControls, EveryResetBySoftwareSelectsTheSoftwareButton) {
    for (const SoftwareResetReason reason :
         {SoftwareResetReason::AfterWriteOrErase, SoftwareResetReason::HardwareResetNotSupported}) {
        // A fresh recorder for each reason starts in Hardware again; one shared by both passes
        // would already be in Software at the second.
        RecordingControls controls;
        ControlsView view(controls);
        EXPECT_EQ(view.ChosenResetMode(), ResetMode::Hardware); // the selected button
        view.SoftwareResetChosen(reason);
        EXPECT_EQ(controls.mode, ResetMode::Software);
        EXPECT_EQ(view.ChosenResetMode(), ResetMode::Software);
    }
}

} // namespace
} // namespace haldrix::ui

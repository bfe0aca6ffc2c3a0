// A ProgrammingView that records what the operations did to the window (device and simulator tests).
#pragma once

#include "device/programming_operations.h"

#include <string>
#include <vector>

namespace haldrix::testing {

class RecordingView : public ProgrammingView {
  public:
    void DisableControls() override {
        ++disables;
        busy = true;
    }
    void EnableControls() override {
        ++enables;
        busy = false;
    }
    void SetDeviceLabel(std::string_view text, Rgb colour) override {
        label = std::string(text);
        labelColour = colour;
    }
    void SetGaugeMax(std::int32_t maximum) override { gaugeMax = maximum; }
    void SetGaugePosition(std::int32_t position) override { gauge.push_back(position); }
    ResetMode GetResetMode() const override { return mode; }
    void SetResetMode(ResetMode newMode) override { mode = newMode; }
    void PauseOperation(std::chrono::milliseconds duration) override {
        sleeps.push_back(static_cast<int>(duration.count()));
    }
    void ShowError(std::string_view text) override { errors.emplace_back(text); }

    int disables = 0;
    int enables = 0;
    bool busy = false;
    std::string label = "Device";
    Rgb labelColour{0, 0, 0};
    std::int32_t gaugeMax = 0;
    std::vector<std::int32_t> gauge;
    ResetMode mode = ResetMode::Software;
    std::vector<int> sleeps;
    std::vector<std::string> errors;
};

} // namespace haldrix::testing

// A ProgrammingView that records what the operations told it, in the window's terms (device
// and simulator tests): the busy and idle sets, the device label, the gauge, the reset mode.
#pragma once

#include "device/programming_operations.h"

#include <string>
#include <vector>

namespace haldrix::testing {

class RecordingView : public ProgrammingView {
  public:
    void OperationStarted() override {
        ++disables;
        busy = true;
    }
    void OperationEnded(const OperationResult& result) override {
        ++enables;
        busy = false;
        outcomes.push_back(result.outcome);
    }
    void ChipIdentified(std::string_view text) override { label = std::string(text); }
    void NoDeviceConnected() override { label = std::string(kNoDeviceConnected); }
    void ProgressRange(std::int32_t maximum) override { gaugeMax = maximum; }
    void ProgressPosition(std::int32_t position) override { gauge.push_back(position); }
    ResetMode ChosenResetMode() const override { return mode; }
    void SoftwareResetChosen(SoftwareResetReason reason) override {
        mode = ResetMode::Software;
        softwareResets.push_back(reason);
    }
    void PauseOperation(std::chrono::milliseconds duration) override {
        sleeps.push_back(static_cast<int>(duration.count()));
    }
    void ShowError(std::string_view text) override { errors.emplace_back(text); }

    int disables = 0;
    int enables = 0;
    bool busy = false;
    std::vector<OperationOutcome> outcomes; // as each OperationEnded told it
    std::string label = "Device";
    std::int32_t gaugeMax = 0;
    std::vector<std::int32_t> gauge;
    ResetMode mode = ResetMode::Software;
    std::vector<SoftwareResetReason> softwareResets;
    std::vector<int> sleeps;
    std::vector<std::string> errors;
};

} // namespace haldrix::testing

// The main window's device controls, and how the programming operations' events move them.
//
// OperationStarted shows the busy set and OperationEnded the idle set; the chip's text (or
// "No Device Connected") goes into the device label in kDeviceLabelColour; the write's
// progress moves the Gauge; a reset by software selects the Software radio button; the reset
// mode the operations ask for is the selected radio button. Fixed waits and error boxes are
// passed on as they are.
#pragma once

#include "device/programming_operations.h"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace haldrix::ui {

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
// The device label's colour, RGB(218, 165, 32).
inline constexpr Rgb kDeviceLabelColour{218, 165, 32};

// What the window's controls do for an operation (the window implements it).
class DeviceControls {
  public:
    virtual ~DeviceControls() = default;
    virtual void DisableControls() = 0; // the busy set
    virtual void EnableControls() = 0;  // the idle set
    // Sets the device label's caption and font colour and repaints it at once.
    virtual void SetDeviceLabel(std::string_view text, Rgb colour) = 0;
    // The progress bar Gauge.
    virtual void SetGaugeMax(std::int32_t maximum) = 0;
    virtual void SetGaugePosition(std::int32_t position) = 0;
    // The reset radio pair.
    virtual ResetMode GetResetMode() const = 0;
    virtual void SetResetMode(ResetMode mode) = 0;
    // A fixed wait of the operation.
    virtual void PauseOperation(std::chrono::milliseconds duration) = 0;
    // A modal error box; returns when closed.
    virtual void ShowError(std::string_view text) = 0;
};

// The operations' view that moves the controls as said above.
class ControlsView : public ProgrammingView {
  public:
    explicit ControlsView(DeviceControls& controls) : controls_(controls) {}

    void OperationStarted() override;
    void OperationEnded(const OperationResult& result) override;
    void ProgressRange(std::int32_t maximum) override;
    void ProgressPosition(std::int32_t position) override;
    void ChipIdentified(std::string_view chipText) override;
    void NoDeviceConnected() override;
    ResetMode ChosenResetMode() const override;
    void SoftwareResetChosen(SoftwareResetReason reason) override;
    void PauseOperation(std::chrono::milliseconds duration) override;
    void ShowError(std::string_view text) override;

  private:
    DeviceControls& controls_;
};

} // namespace haldrix::ui

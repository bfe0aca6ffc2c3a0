// The programming operations' events, mapped to the main window's device controls.
#include "ui/device_controls.h"

namespace haldrix::ui {

void ControlsView::OperationStarted() {
    controls_.DisableControls();
}

void ControlsView::OperationEnded(const OperationResult& /*result*/) {
    controls_.EnableControls(); // the window reports the result where it started the operation
}

void ControlsView::ProgressRange(std::int32_t maximum) {
    controls_.SetGaugeMax(maximum);
}

void ControlsView::ProgressPosition(std::int32_t position) {
    controls_.SetGaugePosition(position);
}

void ControlsView::ChipIdentified(std::string_view chipText) {
    controls_.SetDeviceLabel(chipText, kDeviceLabelColour);
}

void ControlsView::NoDeviceConnected() {
    controls_.SetDeviceLabel(kNoDeviceConnected, kDeviceLabelColour);
}

ResetMode ControlsView::ChosenResetMode() const {
    return controls_.GetResetMode();
}

void ControlsView::SoftwareResetChosen(SoftwareResetReason /*reason*/) {
    controls_.SetResetMode(ResetMode::Software); // both reasons select the Software button
}

void ControlsView::PauseOperation(std::chrono::milliseconds duration) {
    controls_.PauseOperation(duration);
}

void ControlsView::ShowError(std::string_view text) {
    controls_.ShowError(text);
}

} // namespace haldrix::ui

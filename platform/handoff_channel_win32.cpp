// The hand-off message on Windows: a registered message broadcast to every top-level window,
// received by the process's hidden application window.
#include "platform/handoff_channel.h"

#include <windows.h>

namespace haldrix::platform {

namespace {

// Gives each channel a hidden window, broadcasts a registered message that carries the window's
// handle, and recognises its own broadcast by comparing that handle. Messages arrive through the
// event loop and Classify(), which needs Register() to have succeeded; WaitHandle() and TakeNext()
// therefore have nothing to report, and tokens are ignored.
constexpr const char* kWindowClass = "HaldrixApplicationWindow";

HWND CreateApplicationWindow() {
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // The default procedure is enough, because Classify() inspects the posted message as the event
    // loop takes it from the queue.
    windowClass.lpfnWndProc = ::DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassExA(&windowClass); // fails harmlessly when registered already
    // A hidden top-level window (not message-only: those miss broadcasts).
    return ::CreateWindowExA(WS_EX_TOOLWINDOW, kWindowClass, "Haldrix For FT90x", WS_POPUP, 0, 0, 0, 0,
                             nullptr, nullptr, instance, nullptr);
}

} // namespace

struct HandOffChannel::Native {
    HWND window = nullptr;
};

HandOffChannel::HandOffChannel(std::string messageName)
    : name_(std::move(messageName)), native_(std::make_unique<Native>()) {
    native_->window = CreateApplicationWindow();
}

// Must run on the thread that constructed the channel, since DestroyWindow works only for the
// thread that created the window.
HandOffChannel::~HandOffChannel() {
    if (native_->window != nullptr) {
        ::DestroyWindow(native_->window);
    }
}

unsigned HandOffChannel::Register() {
    // Windows gives the same number to each process that registers the same name, which lets
    // separate starts recognise one another's broadcast.
    message_ = ::RegisterWindowMessageA(name_.c_str());
    if (message_ == 0) {
        error_ = "RegisterWindowMessageA refused " + name_;
    }
    return message_;
}

std::uintptr_t HandOffChannel::Self() const {
    return reinterpret_cast<std::uintptr_t>(native_->window);
}

bool HandOffChannel::Listen() {
    return native_->window != nullptr;
}

bool HandOffChannel::Post(const ActivationToken&) {
    // Success means that the broadcast was posted, not that another instance received it.
    return ::PostMessageA(HWND_BROADCAST, message_, static_cast<WPARAM>(Self()), 0) != FALSE;
}

int HandOffChannel::WaitHandle() const {
    return -1;
}

Arrival HandOffChannel::TakeNext() {
    return Arrival::Nothing;
}

Arrival HandOffChannel::Classify(const void* nativeMessage) {
    const MSG* message = static_cast<const MSG*>(nativeMessage);
    // Without the test for 0, an unregistered channel would take WM_NULL, whose number is 0, for a
    // hand-off.
    if (message == nullptr || message_ == 0 || native_->window == nullptr ||
        message->hwnd != native_->window || message->message != message_) {
        return Arrival::Nothing;
    }
    lastSender_ = static_cast<std::uintptr_t>(message->wParam);
    return lastSender_ == Self() ? Arrival::Own : Arrival::FromOther;
}

} // namespace haldrix::platform

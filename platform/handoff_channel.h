// The hand-off message between starts of the program.
//
// Windows: the message registered under the given name (RegisterWindowMessageA), posted to
// HWND_BROADCAST with wParam = this process's application window and lParam = 0. The
// application window is a hidden top-level window of our own, created with the channel and
// so before any other window; it receives the broadcast.
//
// POSIX: a datagram socket "handoff.sock" in the private folder, bound by the first instance
// only (Listen). A message carries the message number and the sender's process id in place
// of the window handle. The receiver reads without blocking, checks with the kernel's
// credentials that the sender is this user, and tells its own message apart. A sender waits
// at most a moment for room in the receiver's queue or for a first instance that is just
// binding its socket (about 0.1 s when none appears), and never for an answer.
//
// POSIX also hands over the desktop's permission to raise a window. A start that the desktop
// launched with an activation token (XDG_ACTIVATION_TOKEN on Wayland) or a startup id
// (DESKTOP_STARTUP_ID on X11) appends it to its message; the receiver keeps the one that
// came with the last message from another start (LastActivationToken), for the window that it
// brings to the front.
// A message without one is the plain 16 bytes.
//
// Callers hold no system conditions: the receiver asks TakeNext() when WaitHandle() is
// readable (POSIX) and Classify() for each native message the event loop takes (Windows);
// the other call answers Nothing on each system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace haldrix::platform {

// The desktop's permission to activate a window, as a later start received it.
struct ActivationToken {
    std::string variable; // "XDG_ACTIVATION_TOKEN" or "DESKTOP_STARTUP_ID"; empty: none
    std::string value;
    bool empty() const { return variable.empty(); }
    bool operator==(const ActivationToken&) const = default;
};

// The token that this process's environment holds (the Wayland one first), or none. Only
// tokens of printable characters without spaces, at most 255 of them, count.
ActivationToken ActivationTokenFromEnvironment();
bool IsActivationTokenValue(std::string_view value);
inline constexpr std::size_t kMaxActivationTokenLength = 255;

// What arrived.
enum class Arrival {
    Nothing,   // queue empty (POSIX) / not a hand-off message (Windows)
    FromOther, // a hand-off from another start of this user
    Own,       // this process's own broadcast
    Refused,   // malformed, or from another user; dropped
};

class HandOffChannel {
  public:
    // Creates the application window on Windows; nothing on POSIX.
    explicit HandOffChannel(std::string messageName);
    ~HandOffChannel();
    HandOffChannel(const HandOffChannel&) = delete;
    HandOffChannel& operator=(const HandOffChannel&) = delete;

    // Registers the message and gives its number, 0 when the system refuses. On POSIX the
    // refusal is an unusable private folder; error() then says why.
    unsigned Register();
    unsigned Message() const { return message_; }

    // The identity that a message carries: the application window's handle (Windows) or the
    // process id (POSIX).
    std::uintptr_t Self() const;

    // Makes this process the receiver (POSIX binds the socket, replacing one left behind by
    // a dead instance); true on Windows, where the application window receives already.
    bool Listen();

    // Broadcasts the message with wParam = Self() and lParam = 0. False when nobody could
    // be reached (POSIX: no first instance listening). POSIX appends the token of
    // ActivationTokenFromEnvironment().
    bool Post();
    // POSIX: the same with the given token (none: the plain message). Windows: Post().
    bool Post(const ActivationToken& token);

    // POSIX: the socket to watch for reading while listening, else -1. Windows: -1.
    int WaitHandle() const;

    // POSIX: takes one waiting message without blocking. Windows: Nothing.
    Arrival TakeNext();

    // Windows: classifies a native message (an MSG*) that the event loop took from its queue;
    // only messages addressed to the application window count. POSIX: Nothing.
    Arrival Classify(const void* nativeMessage);

    // The sender of the last FromOther or Own arrival.
    std::uintptr_t LastSender() const { return lastSender_; }
    // The token of the last FromOther arrival (none when it carried none). Windows: always
    // none (ForceForeground needs no token).
    const ActivationToken& LastActivationToken() const { return lastToken_; }

    const std::string& error() const { return error_; }

  private:
    struct Native;
    std::string name_;
    unsigned message_ = 0;
    std::uintptr_t lastSender_ = 0;
    ActivationToken lastToken_;
    std::string error_;
    std::unique_ptr<Native> native_;
};

// The message number that POSIX gives a name: the same for every process, within the range
// Windows uses for registered messages (0xC000 to 0xFFFF), never 0.
unsigned MessageNumberForName(const std::string& name);

} // namespace haldrix::platform

// The hand-off receiver of the first instance, on Qt's event loop (library haldrix_app_qt).
//
// It watches the hand-off channel before any message is dispatched: a socket notifier on
// POSIX, a native event filter on Windows. For every hand-off message of another start of the
// same user it reads the hand-off block into ReceivedCommandLine() (an empty text when the
// block cannot be opened or mapped) and posts a WM_HANDOFF_RECEIVED event (type
// QtEventTypeFor(WM_HANDOFF_RECEIVED), see app/private_messages.h) to the target object, the
// main window. The first instance's own broadcast is passed on untouched.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

namespace haldrix::platform {
class HandOffChannel;
}

namespace haldrix::app {

class HandOffReceiver : public QObject {
  public:
    // Starts watching at once. The channel must outlive the receiver.
    HandOffReceiver(platform::HandOffChannel& channel, QObject* target, QObject* parent = nullptr);
    ~HandOffReceiver() override;
    HandOffReceiver(const HandOffReceiver&) = delete;
    HandOffReceiver& operator=(const HandOffReceiver&) = delete;

    // Number of hand-offs taken so far (each posted one event).
    int Received() const { return received_; }

    // Reads the block, stores ReceivedCommandLine() and posts the event; used by both systems.
    void Deliver();

  private:
    struct Watcher;
    platform::HandOffChannel& channel_;
    QPointer<QObject> target_;
    std::unique_ptr<Watcher> watcher_;
    int received_ = 0;
};

} // namespace haldrix::app

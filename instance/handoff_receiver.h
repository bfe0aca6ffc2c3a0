// The hand-off receiver of the first instance, on Qt's event loop (library haldrix_instance_qt).
//
// It watches the hand-off channel before any message is dispatched: a socket notifier on
// POSIX, a native event filter on Windows. For every hand-off message of another start of the
// same user it reads the hand-off block and reports the text through commandLineReceived (an
// empty text when the block cannot be opened or mapped) with the activation token that came
// with the message, at once, from inside the event loop.
// The first instance's own broadcast is passed on untouched and reported nowhere.
#pragma once

#include "platform/handoff_channel.h"

#include <QObject>
#include <memory>
#include <string>

namespace haldrix::instance {

class HandOffReceiver : public QObject {
    Q_OBJECT

  public:
    // Starts watching at once. The channel must outlive the receiver.
    explicit HandOffReceiver(platform::HandOffChannel& channel, QObject* parent = nullptr);
    ~HandOffReceiver() override;
    HandOffReceiver(const HandOffReceiver&) = delete;
    HandOffReceiver& operator=(const HandOffReceiver&) = delete;

    // Number of hand-offs taken so far (each reported once).
    int Received() const { return received_; }

    // Reads the block and reports its text; used by both systems.
    void Deliver();

  signals:
    // Another start handed over its command line (the block's text, empty when it could not
    // be read) and the desktop's permission to raise the window that came with it (none when
    // it carried none).
    void commandLineReceived(const std::string& commandLine, const platform::ActivationToken& token);

  private:
    struct Watcher;
    platform::HandOffChannel& channel_;
    std::unique_ptr<Watcher> watcher_;
    int received_ = 0;
};

} // namespace haldrix::instance

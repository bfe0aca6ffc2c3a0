// The hand-off receiver on POSIX: a socket notifier on the channel's socket.
#include "instance/handoff_receiver.h"
#include "platform/handoff_channel.h"

#include <QSocketNotifier>

namespace haldrix::instance {

struct HandOffReceiver::Watcher {
    std::unique_ptr<QSocketNotifier> notifier;
};

HandOffReceiver::HandOffReceiver(platform::HandOffChannel& channel, QObject* parent)
    : QObject(parent), channel_(channel), watcher_(std::make_unique<Watcher>()) {
    if (channel_.WaitHandle() < 0) {
        return; // not listening: nothing can arrive
    }
    watcher_->notifier = std::make_unique<QSocketNotifier>(channel_.WaitHandle(), QSocketNotifier::Read);
    QObject::connect(watcher_->notifier.get(), &QSocketNotifier::activated, this, [this] {
        // Drain the queue; the socket never blocks.
        for (auto arrival = channel_.TakeNext(); arrival != platform::Arrival::Nothing;
             arrival = channel_.TakeNext()) {
            if (arrival == platform::Arrival::FromOther) {
                Deliver();
            }
        }
    });
}

HandOffReceiver::~HandOffReceiver() = default;

} // namespace haldrix::instance

// The hand-off receiver on Windows: a native event filter sees every message the event loop
// takes from its queue, before it is dispatched.
#include "instance/handoff_receiver.h"
#include "platform/handoff_channel.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

namespace haldrix::instance {

struct HandOffReceiver::Watcher : QAbstractNativeEventFilter {
    explicit Watcher(HandOffReceiver& owner) : receiver(owner) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != QByteArrayLiteral("windows_generic_MSG")) {
            return false;
        }
        // Only another start's message is taken; the own broadcast passes on untouched.
        if (receiver.channel_.Classify(message) != platform::Arrival::FromOther) {
            return false;
        }
        receiver.Deliver();
        return true;
    }

    HandOffReceiver& receiver;
};

HandOffReceiver::HandOffReceiver(platform::HandOffChannel& channel, QObject* parent)
    : QObject(parent), channel_(channel), watcher_(std::make_unique<Watcher>(*this)) {
    QCoreApplication::instance()->installNativeEventFilter(watcher_.get());
}

HandOffReceiver::~HandOffReceiver() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(watcher_.get());
    }
}

} // namespace haldrix::instance

// The hand-off receiver's part common to every system: read the block, post the event.
#include "app/handoff_receiver.h"

#include "app/handoff.h"
#include "app/private_messages.h"

#include <QCoreApplication>
#include <QEvent>

namespace haldrix::app {

void HandOffReceiver::Deliver() {
    ReceivedCommandLine() = ReadHandOffText();
    ++received_;
    if (target_ != nullptr) {
        QCoreApplication::postEvent(
            target_, new QEvent(static_cast<QEvent::Type>(QtEventTypeFor(WM_HANDOFF_RECEIVED))));
    }
}

} // namespace haldrix::app

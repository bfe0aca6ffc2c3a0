// The hand-off receiver's part common to every system: read the block, report its text.
#include "instance/handoff_receiver.h"

#include "instance/handoff.h"

namespace haldrix::instance {

void HandOffReceiver::Deliver() {
    const std::string text = ReadHandOffText();
    ++received_;
    emit commandLineReceived(text, channel_.LastActivationToken());
}

} // namespace haldrix::instance

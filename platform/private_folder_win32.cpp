// Windows has no private folder: the hand-off uses named objects of the session.
#include "platform/private_folder.h"

namespace haldrix::platform {

std::string PrivateFolderPath() {
    return {};
}

PrivateFolder OpenPrivateFolder() {
    return OpenPrivateFolderAt({});
}

PrivateFolder OpenPrivateFolderAt(const std::string&) {
    return {{}, "Windows keeps the hand-off in named objects, not in a folder"};
}

} // namespace haldrix::platform

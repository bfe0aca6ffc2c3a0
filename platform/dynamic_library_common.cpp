// The folders of a library search list that the program may trust, on every system.
#include "platform/dynamic_library.h"

namespace haldrix::platform {

std::vector<std::string> AbsoluteFoldersOf(std::string_view list) {
    std::vector<std::string> folders;
    while (true) {
        const auto colon = list.find(':');
        const std::string_view element = list.substr(0, colon);
        if (!element.empty() && element.front() == '/') {
            std::string folder(element);
            bool known = false;
            for (const std::string& earlier : folders) {
                known = known || earlier == folder;
            }
            if (!known) {
                folders.push_back(std::move(folder));
            }
        }
        if (colon == std::string_view::npos) {
            return folders;
        }
        list.remove_prefix(colon + 1);
    }
}

} // namespace haldrix::platform

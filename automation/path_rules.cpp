// The folder part of a path under either system's rules.
#include "automation/path_rules.h"

#include "platform/path_case.h"

namespace haldrix {

const PathRules& SystemPathRules() {
    return platform::kFileNamesIgnoreCase ? kWindowsPathRules : kPosixPathRules;
}

std::string FolderPart(std::string_view path, const PathRules& rules) {
    const auto end = path.find_last_of(rules.folderEnds);
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(path.substr(0, end + 1));
}

} // namespace haldrix

// The link rule on Windows: no sticky shared folders, so the path stands as it is.
#include "platform/link_rule.h"

#include <utility>

namespace haldrix::platform {

LinkRuleTarget::~LinkRuleTarget() = default;
LinkRuleTarget::LinkRuleTarget(LinkRuleTarget&& other) noexcept = default;
LinkRuleTarget& LinkRuleTarget::operator=(LinkRuleTarget&& other) noexcept = default;

std::string LinkRuleTarget::path() const {
    return folder_.empty() ? name_ : folder_ + "\\" + name_;
}

Result<LinkRuleTarget> OpenByLinkRule(const std::string& path) {
    const auto end = path.find_last_of("\\/:");
    if (end == std::string::npos) {
        return LinkRuleTarget(-1, {}, path);
    }
    return LinkRuleTarget(-1, path.substr(0, end), path.substr(end + 1));
}

Result<std::string> CheckPathByLinkRule(const std::string& path) {
    return path;
}

Status CheckTrustedFile(const std::string&) {
    return {};
}

} // namespace haldrix::platform

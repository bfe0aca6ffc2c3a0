// The recent-file list rules and the drop extension test.
#include "session/recent_files.h"

#include <algorithm>

namespace haldrix {

void PromoteRecentFile(RecentFileList& list, const std::string& path) {
    auto found = std::find(list.begin(), list.end(), path);
    if (found == list.end()) {
        found = list.end() - 1; // the oldest entry gives way
    }
    // Entries above `found` move one place down over it, last one first because source and target
    // overlap. For A B C D E and path E, A to D land in slots 2 to 5, which frees slot 1 for the
    // path.
    std::move_backward(list.begin(), found, found + 1);
    list.front() = path;
}

std::string SwapRecentEntry(RecentFileList& list, std::size_t number) {
    if (number < 1 || number > list.size()) {
        return {};
    }
    std::string picked = list[number - 1];
    list[number - 1] = list.front();
    list.front() = picked;
    return picked;
}

void ClearRecentFiles(RecentFileList& list) {
    for (auto& entry : list) {
        entry.clear();
    }
}

bool HasRecentEntry(const RecentFileList& list) {
    return std::any_of(list.begin(), list.end(), [](const std::string& e) { return !e.empty(); });
}

std::string RecentMenuCaption(std::size_t number, std::string_view path) {
    const std::string digits = std::to_string(number);
    if (path.empty()) {
        return digits + " -";
    }
    // "&" marks the next character as the menu key. "&10" would mark the 1 that entry 1 already
    // uses, so entry 10 takes its 0.
    const std::string accel = number == 10 ? std::string("1&0") : "&" + digits;
    return accel + " - " + std::string(path);
}

bool IsSupportedFileType(std::string_view path) {
    const auto separator = path.find_last_of("/\\:");
    const auto dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder: in "/tmp/a.hex/file" the dot is at 6
    // and the separator at 10, so the file itself has no extension.
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) {
        return false;
    }
    const std::string_view extension = path.substr(dot);
    for (std::string_view accepted : {".hex", ".HEX", ".bin", ".BIN"}) {
        if (extension == accepted) {
            return true;
        }
    }
    return false;
}

} // namespace haldrix

// The rules of the ten most recent files.
//
// A recent-file list holds ten paths, index 0 the most recent, an empty string a free
// slot. Entries compare byte for byte. The functions here are pure list rules; the file
// session (session/file_session.h) keeps the program's list and its current file.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace haldrix {

// Ten entries; the same array type as the settings store's recent-file list.
using RecentFileList = std::array<std::string, 10>;

// A load of `path`: an equal entry moves to the top (entries above it move down one
// place, entries below stay); otherwise everything moves down and the last entry drops.
void PromoteRecentFile(RecentFileList& list, const std::string& path);

// A pick of menu entry `number` (1..10): entries `number` and 1 trade places. Returns
// the picked path (the new current file). Out-of-range numbers change nothing.
std::string SwapRecentEntry(RecentFileList& list, std::size_t number);

void ClearRecentFiles(RecentFileList& list);

// True when at least one entry is not empty (Reload is offered exactly then).
bool HasRecentEntry(const RecentFileList& list);

// The menu caption of entry `number` (1..10): "&1 - path" .. "&9 - path", "1&0 - path",
// or "3 -" for an empty entry (the item is then hidden).
std::string RecentMenuCaption(std::size_t number, std::string_view path);

// Dropped files are taken only with the extensions .hex, .HEX, .bin or .BIN exactly.
bool IsSupportedFileType(std::string_view path);

} // namespace haldrix

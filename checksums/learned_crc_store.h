// Where what was learned about a programmer library's CRC is kept: one small text file
// per library in the user's state folder (platform/state_folder.h), named by the SHA-256
// of the library file, so a new or another library starts afresh. The file is replaced in
// one step (platform/atomic_file.h).
#pragma once

#include "checksums/crc_learning.h"
#include "platform/result.h"

#include <string>

namespace haldrix {

// "<folder>/crc-<librarySha256>.txt".
std::string LearnedCrcPath(const std::string& folder, const std::string& librarySha256);

// What the file holds; nothing learned when there is none or it is not one of ours.
// Fails only when a file is there but cannot be read.
Result<CrcKnowledge> LoadLearnedCrc(const std::string& folder, const std::string& librarySha256);

// Replaces the file; creates the folder when it is missing.
Status SaveLearnedCrc(const std::string& folder, const std::string& librarySha256, const CrcKnowledge& known);

// The SHA-256 of a file's contents in lower-case hexadecimal.
Result<std::string> FileSha256(const std::string& path);

} // namespace haldrix

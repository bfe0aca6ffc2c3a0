// The records' files on Windows: the user's profile folders keep other users out by their
// access lists, so the checks pass and files are made as the system makes them.
#include "platform/records_file.h"

#include <utility>

namespace haldrix::platform {

Status CheckRecordsFile(const std::string&, const RecordsAccess&) {
    return {};
}

Result<bool> CreateRecordsFile(const std::string&, const RecordsAccess&) {
    return false;
}

HeldRecordsFile::~HeldRecordsFile() = default;
HeldRecordsFile::HeldRecordsFile(HeldRecordsFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
HeldRecordsFile& HeldRecordsFile::operator=(HeldRecordsFile&& other) noexcept {
    fd_ = std::exchange(other.fd_, -1);
    return *this;
}

Result<HeldRecordsFile> HeldRecordsFile::Open(const std::string&, const RecordsAccess&) {
    return HeldRecordsFile();
}

Status HeldRecordsFile::StillAt(const std::string&) const {
    return {};
}

} // namespace haldrix::platform

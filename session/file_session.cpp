// The file session: loading by path rule, reload, the history, drops and failed loads.
#include "session/file_session.h"

#include "image/image_files.h"
#include "image/image_paths.h"
#include "platform/command_line.h"
#include "platform/file_reading.h"

#include <chrono>

namespace haldrix {
namespace {

std::int64_t SecondsSinceEpoch() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool FileSession::LoadCodeFile(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    if (!view_.CanStorePath(path)) {
        // Such a name cannot be kept in the recent files or the settings without damage.
        view_.RefuseUnstorableName(path);
        return false;
    }
    const std::string full = platform::AbsolutePath(path);
    const std::string kept = NormalisePathCase(full);
    const FileStamp before = StampOf(full); // a change during the read shows as a change later
    const ReadResult result =
        ReadFirmwareFile(full, ReaderFormatForPath(kept), ElfByContent::Read, true, image_);
    if (result.status == ReadStatus::NotRegularFile) {
        // Not firmware at all (a FIFO, device, socket or folder): said at once, and it
        // becomes neither the current file nor a recent one, so no Reload meets it again.
        view_.ShowLoadError(result.message, full);
        return false;
    }
    currentFile_ = kept;
    if (result.ok()) {
        origin_ = {BufferContent::File, full, before, SecondsSinceEpoch()};
        ++goodLoads_;
    }
    view_.ShowCodeBuffer();
    PromoteRecentFile(recentFiles_, currentFile_);
    StoreAndShowRecentFiles();
    if (!result.ok()) {
        // The buffer is unchanged; the path stays current and in the history for Reload.
        std::string reason = result.message;
        if (reason.empty()) {
            reason = result.status == ReadStatus::TooLarge ? "File is larger than 256 KiB!"
                                                           : "The file could not be read!";
        }
        view_.ShowLoadError(reason, full);
    } else if (const std::vector<std::string> warnings = ReadWarnings(result); !warnings.empty()) {
        // One box for everything the file gave reason to doubt, a line each.
        std::string text;
        for (const std::string& warning : warnings) {
            text += (text.empty() ? "" : "\n") + warning;
        }
        view_.ShowLoadWarning(text, full);
    }
    return result.ok();
}

void FileSession::ReloadCurrentFile() {
    // Made absolute before the folder changes: a relative entry (kept by an older run)
    // names the file it named a moment ago, not one in the new folder.
    const std::string current = platform::AbsolutePath(currentFile_);
    if (!currentFile_.empty() && platform::PathExists(current)) {
        view_.ReloadingFrom(current);
        view_.ResetTitle();
        LoadCodeFile(current);
        view_.ShowCodeBuffer();
    } else {
        currentFile_.clear();
        view_.ResetTitle();
    }
}

void FileSession::PickRecentFile(std::size_t number) {
    currentFile_ = SwapRecentEntry(recentFiles_, number);
    view_.StoreRecentFiles(recentFiles_);
    view_.ResetTitle();
    view_.ShowRecentFiles();
    ReloadCurrentFile();
    view_.ShowFileInStatusBar(currentFile_);
}

void FileSession::ClearHistory() {
    ClearRecentFiles(recentFiles_);
    currentFile_.clear();
    StoreAndShowRecentFiles();
}

void FileSession::DropFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        OpenDroppedFile(path);
    }
}

void FileSession::OpenDroppedFile(const std::string& path) {
    if (IsSupportedFileType(path)) {
        LoadCodeFile(path);
        view_.DroppedFileLoaded(path);
    } else {
        view_.ShowUnsupportedType(path);
    }
}

void FileSession::StoreAndShowRecentFiles() {
    view_.StoreRecentFiles(recentFiles_);
    view_.ShowRecentFiles();
}

} // namespace haldrix

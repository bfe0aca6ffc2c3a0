// The file session: which file is current, the ten recent files, and every way a file
// comes into the code buffer (a load by path, Reload, a pick from the history, a drop).
//
// LoadCodeFile is the one load. It keeps the path absolute (a relative one names the file
// in the current folder) and as the program keeps paths (NormalisePathCase), reads it as
// Intel HEX when it holds ".HEX" anywhere and as a raw image otherwise, and then:
//   - a name the settings store cannot keep unchanged is refused before anything is read;
//   - anything but a regular file (FIFO, socket, device, folder) is refused at once;
//   either way neither CurrentFile nor the history changes;
//   - any other outcome makes the path CurrentFile and entry 1 of RecentFiles and stores
//   the list; a failed read leaves the code buffer as it was and is reported, so that
//   Reload can try the file again (a file that put no byte into the buffer is such a
//   failure); a good read with warnings (ReadWarnings: no end-of-file record, records
//   after it, unknown record types, data outside the buffer) shows them in one box.
// The session shows nothing itself: it tells its FileSessionView, in the order the user
// sees it, what to store, show and report. One session per main window; it
// runs on the main thread only.
#pragma once

#include "image/code_buffer.h"
#include "session/buffer_origin.h"
#include "session/recent_files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace haldrix {

// What a file session needs from the window that owns it (and from its settings store).
class FileSessionView {
  public:
    virtual ~FileSessionView() = default;

    // The settings store: whether it keeps path unchanged, and storing the list.
    virtual bool CanStorePath(const std::string& path) = 0;
    virtual void StoreRecentFiles(const RecentFileList& list) = 0;

    // The window: the recent files as they now stand (the history and whether Reload is
    // offered); the code buffer shown again where the window shows it (a load may have
    // changed it); the window's title back to the program's own.
    virtual void ShowRecentFiles() = 0;
    virtual void ShowCodeBuffer() = 0;
    virtual void ResetTitle() = 0;
    // A reload of file is about to run: its folder becomes the process's current folder
    // and the open dialog's folder.
    virtual void ReloadingFrom(const std::string& file) = 0;
    // A dropped file was given to LoadCodeFile: the open dialog's folder becomes its
    // folder and the status bar shows it.
    virtual void DroppedFileLoaded(const std::string& path) = 0;
    virtual void ShowFileInStatusBar(const std::string& path) = 0;

    // The boxes; each waits until the user closes it. reason is UTF-8 text, path as given.
    virtual void RefuseUnstorableName(const std::string& path) = 0;
    virtual void ShowLoadError(const std::string& reason, const std::string& path) = 0;
    virtual void ShowLoadWarning(const std::string& warning, const std::string& path) = 0;
    virtual void ShowUnsupportedType(const std::string& path) = 0;
};

class FileSession {
  public:
    // image is the code image its owner keeps; a good load replaces it whole, and it
    // must outlive the session.
    FileSession(FileSessionView& view, CodeImage& image) : view_(view), image_(image) {}

    const std::string& CurrentFile() const { return currentFile_; }
    const RecentFileList& RecentFiles() const { return recentFiles_; }
    // What the code buffer holds: the last file read into it whole (stamped just before
    // the read), nothing, or contents the dump window made (MarkBufferEdited).
    const BufferOrigin& Origin() const { return origin_; }
    void MarkBufferEdited() { origin_ = {BufferContent::EditedInDump, {}, {}, 0}; }
    // How many loads put a file into the code buffer so far (a window tells a load that
    // happened from one that failed or never ran).
    std::uint64_t GoodLoads() const { return goodLoads_; }

    // The state as read from the settings store at start-up; nothing is stored or shown.
    void SetCurrentFile(std::string path) { currentFile_ = std::move(path); }
    void SetRecentFiles(const RecentFileList& list) { recentFiles_ = list; }

    // The one load (see above). True when the code buffer now holds the file.
    bool LoadCodeFile(const std::string& path);

    // Loads CurrentFile again when something is there (made absolute first, so that a
    // relative entry names the file it named before the folder changes); otherwise
    // CurrentFile empties, the history stays and nothing is reported.
    void ReloadCurrentFile();

    // A pick of history entry number (1..10): it trades places with entry 1, becomes
    // CurrentFile, the list is stored and the file reloaded; the status bar shows
    // CurrentFile afterwards (empty when the file has gone).
    void PickRecentFile(std::size_t number);

    // Clear History: all ten entries and CurrentFile empty; the list is stored.
    void ClearHistory();

    // Files dropped on the window, in their order: each of a supported type
    // (IsSupportedFileType) is loaded as dropped; each other one gets its own box.
    void DropFiles(const std::vector<std::string>& paths);
    void OpenDroppedFile(const std::string& path);

  private:
    void StoreAndShowRecentFiles();

    FileSessionView& view_;
    CodeImage& image_;
    std::string currentFile_;
    RecentFileList recentFiles_{};
    BufferOrigin origin_;
    std::uint64_t goodLoads_ = 0;
};

} // namespace haldrix

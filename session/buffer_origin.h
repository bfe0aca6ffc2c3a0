// What the code buffer holds, and whether a write of it should ask the user first.
//
// The buffer holds nothing loaded at start-up (all 0x00), a file (as it was on the disk just
// before it was read), or contents that the dump window's Erase or Randomise put there. A
// write of nothing loaded asks first; so does a write of a file that changed on the disk
// since it was loaded (size or time of the last change differ, or it is no longer there:
// either way the image in memory is no longer what the file says). Pure functions, no window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace haldrix {

// A file as seen on the disk at one moment: enough to tell that it changed since.
struct FileStamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // time of the last change, in the file system's ticks
    bool operator==(const FileStamp&) const = default;
};

// The stamp of path now (exists false when nothing readable is there).
FileStamp StampOf(const std::string& path);

enum class BufferContent { Nothing, File, EditedInDump };

struct BufferOrigin {
    BufferContent content = BufferContent::Nothing;
    std::string path; // the file, for File
    FileStamp stamp;  // the file as it was just before it was read
};

enum class WriteQuestion {
    None,          // write at once
    EmptyBuffer,   // nothing is loaded
    ChangedOnDisk, // the loaded file changed on the disk since it was read
};

// now: the stamp of origin.path at the moment of the write (unused unless content is File).
WriteQuestion QuestionBeforeWrite(const BufferOrigin& origin, const FileStamp& now);

// The user's answer to a question, and what the write then does.
enum class WriteChoice {
    Write,          // write the buffer as it is
    ReloadAndWrite, // load the file again, then write it (nothing when the load fails)
    Cancel,         // write nothing
};

struct QuestionButton {
    std::string caption;
    WriteChoice choice;
};

// A question as the window asks it: the text, the buttons in their order, the one that
// Enter takes, and what Escape or closing the box means (always Cancel).
//   EmptyBuffer:   "No file is loaded: write the empty 256 KiB buffer anyway?"
//                  "Yes" (Write), "No" (Cancel, the default).
//   ChangedOnDisk: "fw.hex changed on disk since it was loaded." (the file's name)
//                  "Reload and write" (the default), "Write the loaded image", "Cancel".
struct WriteQuestionBox {
    std::string text;
    std::vector<QuestionButton> buttons;
    std::size_t defaultButton = 0;
};
WriteQuestionBox QuestionBoxFor(WriteQuestion question, const BufferOrigin& origin);

// What the window shows of the buffer: "fw.hex, 1536 bytes" (name and size of the file as
// it was read), "no file loaded", "changed in the dump window".
std::string BufferOriginText(const BufferOrigin& origin);

// The file name of a path (after the last '/' or '\').
std::string FileNameOf(const std::string& path);

} // namespace haldrix

// What the code buffer holds, and whether a write of it should ask the user first.
//
// The buffer holds nothing loaded at start-up (all 0x00), a file (as it was on the disk just
// before it was read), or contents that the dump window's Erase or Randomise put there. A
// write of nothing loaded asks first; so does a write of the dump window's contents, and a
// write or a verify of a file that changed on the disk since it was loaded (size or time of
// the last change differ, or it is no longer there: either way the image in memory is no
// longer what the file says). Pure functions, no window.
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
    std::string path;          // the file, for File
    FileStamp stamp;           // the file as it was just before it was read
    std::int64_t loadedAt = 0; // for File: when it was read, seconds since 1970 (UTC)
};

enum class WriteQuestion {
    None,          // go ahead at once
    EmptyBuffer,   // nothing is loaded
    ChangedOnDisk, // the loaded file changed on the disk since it was read
    EditedInDump,  // the dump window's Erase or Randomise made the contents
};

// The two operations that take the buffer as the image: a write programs it, a verify
// compares the flash with it.
enum class BufferUse { Write, Verify };

// now: the stamp of origin.path at the moment of the write (unused unless content is File).
// A write asks for each question above; a verify only for ChangedOnDisk (comparing with an
// empty or edited buffer changes nothing on the target).
WriteQuestion QuestionBeforeWrite(const BufferOrigin& origin, const FileStamp& now);
WriteQuestion QuestionBeforeVerify(const BufferOrigin& origin, const FileStamp& now);

// The user's answer to a question, and what the write (or verify) then does.
enum class WriteChoice {
    Write,          // take the buffer as it is
    ReloadAndWrite, // load the file again, then take it (nothing when the load fails)
    Cancel,         // nothing happens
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
//                  "Reload and write" (the default), "Write the loaded image", "Cancel";
//                  for a verify "Reload and verify", "Verify the loaded image", "Cancel".
//   EditedInDump:  "The buffer was changed in the dump window: write it anyway?"
//                  "Yes" (Write), "No" (Cancel, the default).
struct WriteQuestionBox {
    std::string text;
    std::vector<QuestionButton> buttons;
    std::size_t defaultButton = 0;
};
WriteQuestionBox QuestionBoxFor(WriteQuestion question, const BufferOrigin& origin,
                                BufferUse use = BufferUse::Write);

// What a verify compared the flash with, for its result: "fw.hex as loaded at 10:42" (clock:
// the load's local time as the window shows it), "the empty buffer", "the buffer changed in
// the dump window".
std::string ComparedImageName(const BufferOrigin& origin, const std::string& clock);

// What the window shows of the buffer: "fw.hex, 1536 bytes" (name and size of the file as
// it was read), "no file loaded", "changed in the dump window".
std::string BufferOriginText(const BufferOrigin& origin);

// The status line after a load was asked for (asked: the path; empty when none was): "Loaded
// fw.hex, 1536 bytes" when the buffer took the file (loaded), "fw.hex no longer exists: the
// buffer holds ..." when nothing is there (askedExists false), "Load failed: the buffer holds
// ..." otherwise (the buffer kept what it held; its box said why), ": no file loaded" in place
// of what the buffer holds when it holds nothing; "" when nothing was asked.
std::string LoadResultText(const BufferOrigin& now, bool loaded, const std::string& asked, bool askedExists);

// The file name of a path (after the last '/' or '\').
std::string FileNameOf(const std::string& path);

} // namespace haldrix

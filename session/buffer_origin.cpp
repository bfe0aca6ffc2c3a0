// What the code buffer holds; the question before a write; the texts the window shows.
#include "session/buffer_origin.h"

#include "platform/file_path.h"

#include <filesystem>
#include <system_error>

namespace haldrix {

// Each file system query reports through the error code instead of throwing, and each failure
// returns a default stamp: exists false, size and time 0. A file deleted since its load therefore
// compares unequal to the stamp taken when it was there.
FileStamp StampOf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file = platform::FileSystemPath(path);
    const auto status = fs::status(file, error);
    // The status call follows symbolic links, so a link to a regular file passes, while a folder
    // or device counts as not there.
    if (error || !fs::is_regular_file(status)) {
        return {};
    }
    FileStamp stamp;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) {
        return {};
    }
    const fs::file_time_type modified = fs::last_write_time(file, error);
    if (error) {
        return {};
    }
    // Filled only once both size and time are known: equality compares all three fields, so a
    // half-filled stamp would read as a change.
    stamp.exists = true;
    stamp.size = static_cast<std::uint64_t>(size);
    // A raw tick count, good only for comparing with another stamp; its epoch need not be 1970, so
    // it can't be set against loadedAt.
    stamp.modified = static_cast<std::int64_t>(modified.time_since_epoch().count());
    return stamp;
}

WriteQuestion QuestionBeforeWrite(const BufferOrigin& origin, const FileStamp& now) {
    switch (origin.content) {
    case BufferContent::Nothing:
        return WriteQuestion::EmptyBuffer;
    case BufferContent::EditedInDump:
        return WriteQuestion::EditedInDump; // random or erased bytes are rarely meant for a board
    case BufferContent::File:
        // A file loaded at 1536 bytes and now 1540 asks, and so does one of the same size with
        // another time.
        return now == origin.stamp ? WriteQuestion::None : WriteQuestion::ChangedOnDisk;
    }
    return WriteQuestion::None;
}

// Filters the write's answer, so a question added there stays silent for a verify until it is let
// through here.
WriteQuestion QuestionBeforeVerify(const BufferOrigin& origin, const FileStamp& now) {
    const WriteQuestion question = QuestionBeforeWrite(origin, now);
    return question == WriteQuestion::ChangedOnDisk ? question : WriteQuestion::None;
}

// For None the box has no text and no buttons, and defaultButton 0 then points at nothing.
WriteQuestionBox QuestionBoxFor(WriteQuestion question, const BufferOrigin& origin, BufferUse use) {
    const bool verify = use == BufferUse::Verify;
    WriteQuestionBox box;
    switch (question) {
    case WriteQuestion::None:
        break;
    case WriteQuestion::EmptyBuffer:
        box.text = "No file is loaded: write the empty 256 KiB buffer anyway?";
        box.buttons = {{"Yes", WriteChoice::Write}, {"No", WriteChoice::Cancel}};
        // A zero-based index into buttons: 1 is "No", so reordering the buttons means changing
        // this too.
        box.defaultButton = 1;
        break;
    case WriteQuestion::ChangedOnDisk:
        box.text = FileNameOf(origin.path) + " changed on disk since it was loaded.";
        // A verify changes only the captions; the choices stay the same, so one handler can serve
        // both uses.
        box.buttons = {{verify ? "Reload and verify" : "Reload and write", WriteChoice::ReloadAndWrite},
                       {verify ? "Verify the loaded image" : "Write the loaded image", WriteChoice::Write},
                       {"Cancel", WriteChoice::Cancel}};
        box.defaultButton = 0;
        break;
    case WriteQuestion::EditedInDump:
        box.text = "The buffer was changed in the dump window: write it anyway?";
        box.buttons = {{"Yes", WriteChoice::Write}, {"No", WriteChoice::Cancel}};
        box.defaultButton = 1;
        break;
    }
    return box;
}

std::string ComparedImageName(const BufferOrigin& origin, const std::string& clock) {
    switch (origin.content) {
    case BufferContent::Nothing:
        return "the empty buffer";
    case BufferContent::EditedInDump:
        return "the buffer changed in the dump window";
    case BufferContent::File:
        return FileNameOf(origin.path) + (clock.empty() ? "" : " as loaded at " + clock);
    }
    return {};
}

std::string BufferOriginText(const BufferOrigin& origin) {
    switch (origin.content) {
    case BufferContent::Nothing:
        return "no file loaded";
    case BufferContent::EditedInDump:
        return "changed in the dump window";
    case BufferContent::File:
        // The size comes from the stamp taken at load, so it doesn't follow later changes on disk.
        return FileNameOf(origin.path) + ", " + std::to_string(origin.stamp.size) +
               (origin.stamp.size == 1 ? " byte" : " bytes");
    }
    return {};
}

std::string LoadResultText(const BufferOrigin& now, bool loaded, const std::string& asked, bool askedExists) {
    const std::string holds = BufferOriginText(now);
    if (loaded) {
        return "Loaded " + holds;
    }
    if (asked.empty()) {
        return {};
    }
    // With a.hex (1536 bytes) held and b.hex gone, the result is "b.hex no longer exists: the
    // buffer holds a.hex, 1536 bytes".
    const std::string still =
        now.content == BufferContent::Nothing ? ": no file loaded" : ": the buffer holds " + holds;
    return (askedExists ? "Load failed" : FileNameOf(asked) + " no longer exists") + still;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    // A path without a separator is returned whole; one that ends in a separator gives an empty
    // name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace haldrix

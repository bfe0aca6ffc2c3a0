// What the code buffer holds and the question before a write: the decision for each kind of
// content, a file's stamp following real changes on the disk, the question boxes' texts,
// buttons and defaults, and the file session keeping the origin of the last good load.
#include "image/code_buffer.h"
#include "session/buffer_origin.h"
#include "session/file_session.h"
#include "testsupport/scratch_folder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace haldrix {
namespace {

using testing::ScratchFolder;
using testing::WriteFileBytes;

TEST(BufferOriginTest, QuestionBeforeWriteForEachContent) {
    const FileStamp stamp{true, 100, 42};
    struct Row {
        BufferOrigin origin;
        FileStamp now;
        WriteQuestion write;
        WriteQuestion verify; // comparing with an empty or edited buffer changes nothing
    };
    const Row rows[] = {
        {{BufferContent::Nothing, "", {}, 0}, {}, WriteQuestion::EmptyBuffer, WriteQuestion::None},
        {{BufferContent::EditedInDump, "", {}, 0}, {}, WriteQuestion::EditedInDump, WriteQuestion::None},
        {{BufferContent::File, "/a/fw.hex", stamp, 1}, stamp, WriteQuestion::None, WriteQuestion::None},
        {{BufferContent::File, "/a/fw.hex", stamp, 1},
         {true, 100, 43},
         WriteQuestion::ChangedOnDisk,
         WriteQuestion::ChangedOnDisk}, // rebuilt
        {{BufferContent::File, "/a/fw.hex", stamp, 1},
         {true, 101, 42},
         WriteQuestion::ChangedOnDisk,
         WriteQuestion::ChangedOnDisk}, // size
        {{BufferContent::File, "/a/fw.hex", stamp, 1},
         {},
         WriteQuestion::ChangedOnDisk,
         WriteQuestion::ChangedOnDisk}, // gone
    };
    for (const Row& row : rows) {
        EXPECT_EQ(QuestionBeforeWrite(row.origin, row.now), row.write) << row.origin.path;
        EXPECT_EQ(QuestionBeforeVerify(row.origin, row.now), row.verify) << row.origin.path;
    }
}

TEST(BufferOriginTest, StampFollowsTheFileOnTheDisk) {
    ScratchFolder folder;
    const std::string path = folder / "fw.bin";
    EXPECT_FALSE(StampOf(path).exists);
    WriteFileBytes(path, "abc");
    const FileStamp first = StampOf(path);
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first.size, 3U);
    EXPECT_EQ(StampOf(path), first); // nothing changed
    // Same size, written again later: a rebuild.
    WriteFileBytes(path, "xyz");
    // Both texts are three bytes long, so only the time can tell the two writes apart. They may
    // fall within one tick of the file system's clock, so the time is moved on by two seconds to
    // make the difference certain.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    EXPECT_NE(StampOf(path), first);
    EXPECT_FALSE(StampOf(folder.path().string()).exists); // a folder is no file
}

TEST(BufferOriginTest, QuestionBoxesAndTexts) {
    const BufferOrigin file{BufferContent::File, "/home/me/proj/fw.hex", {true, 1536, 1}, 1};
    const WriteQuestionBox empty = QuestionBoxFor(WriteQuestion::EmptyBuffer, {});
    EXPECT_EQ(empty.text, "No file is loaded: write the empty 256 KiB buffer anyway?");
    ASSERT_EQ(empty.buttons.size(), 2U);
    EXPECT_EQ(empty.buttons[empty.defaultButton].choice, WriteChoice::Cancel); // default No
    EXPECT_EQ(empty.buttons[0].caption, "Yes");
    EXPECT_EQ(empty.buttons[0].choice, WriteChoice::Write);

    const WriteQuestionBox changed = QuestionBoxFor(WriteQuestion::ChangedOnDisk, file);
    EXPECT_EQ(changed.text, "fw.hex changed on disk since it was loaded.");
    ASSERT_EQ(changed.buttons.size(), 3U);
    EXPECT_EQ(changed.buttons[changed.defaultButton].caption, "Reload and write");
    EXPECT_EQ(changed.buttons[changed.defaultButton].choice, WriteChoice::ReloadAndWrite);
    EXPECT_EQ(changed.buttons[1].choice, WriteChoice::Write);
    EXPECT_EQ(changed.buttons[2].choice, WriteChoice::Cancel);

    // A verify asks the same with its own words, and the same choices.
    const WriteQuestionBox verify = QuestionBoxFor(WriteQuestion::ChangedOnDisk, file, BufferUse::Verify);
    EXPECT_EQ(verify.text, changed.text);
    ASSERT_EQ(verify.buttons.size(), 3U);
    EXPECT_EQ(verify.buttons[0].caption, "Reload and verify");
    EXPECT_EQ(verify.buttons[1].caption, "Verify the loaded image");
    EXPECT_EQ(verify.buttons[2].caption, "Cancel");
    EXPECT_EQ(verify.defaultButton, changed.defaultButton);

    const WriteQuestionBox edited = QuestionBoxFor(WriteQuestion::EditedInDump, {});
    EXPECT_EQ(edited.text, "The buffer was changed in the dump window: write it anyway?");
    ASSERT_EQ(edited.buttons.size(), 2U);
    EXPECT_EQ(edited.buttons[edited.defaultButton].choice, WriteChoice::Cancel); // default No
    EXPECT_EQ(edited.buttons[0].choice, WriteChoice::Write);

    EXPECT_EQ(ComparedImageName(file, "10:42"), "fw.hex as loaded at 10:42");
    EXPECT_EQ(ComparedImageName({}, "10:42"), "the empty buffer");
    EXPECT_EQ(ComparedImageName({BufferContent::EditedInDump, "", {}, 0}, ""),
              "the buffer changed in the dump window");

    EXPECT_EQ(BufferOriginText(file), "fw.hex, 1536 bytes");
    EXPECT_EQ(BufferOriginText({}), "no file loaded");
    EXPECT_EQ(BufferOriginText({BufferContent::EditedInDump, "", {}, 0}), "changed in the dump window");
    EXPECT_EQ(FileNameOf("C:\\fw\\A.BIN"), "A.BIN");
}

TEST(BufferOriginTest, LoadResultTexts) {
    const BufferOrigin file{BufferContent::File, "/p/fw.hex", {true, 1536, 1}, 1};
    const BufferOrigin nothing{}; // named: GCC 12 at -O3 takes a {} row member for uninitialised
    struct Row {
        BufferOrigin now;
        bool loaded;
        std::string asked;
        bool exists;
        std::string expected;
    };
    const Row rows[] = {
        {file, true, "/p/fw.hex", true, "Loaded fw.hex, 1536 bytes"},
        {file, false, "/p/old.hex", false, "old.hex no longer exists: the buffer holds fw.hex, 1536 bytes"},
        {nothing, false, "/p/bad.hex", true, "Load failed: no file loaded"},
        {nothing, false, "/p/gone.hex", false, "gone.hex no longer exists: no file loaded"},
        {file, false, "", false, ""}, // nothing was asked (an empty current file on Reload)
    };
    for (const Row& row : rows) {
        EXPECT_EQ(LoadResultText(row.now, row.loaded, row.asked, row.exists), row.expected) << row.asked;
    }
}

// A view that accepts every name and ignores every call, for a test that looks only at the
// session's own state. A new pure virtual method in FileSessionView has to be added here as well.
class NoView : public FileSessionView {
  public:
    bool CanStorePath(const std::string&) override { return true; }
    void StoreRecentFiles(const RecentFileList&) override {}
    void ShowRecentFiles() override {}
    void ShowCodeBuffer() override {}
    void ResetTitle() override {}
    void ReloadingFrom(const std::string&) override {}
    void DroppedFileLoaded(const std::string&) override {}
    void ShowFileInStatusBar(const std::string&) override {}
    void RefuseUnstorableName(const std::string&) override {}
    void ShowLoadError(const std::string&, const std::string&) override {}
    void ShowLoadWarning(const std::string&, const std::string&) override {}
    void ShowUnsupportedType(const std::string&) override {}
};

TEST(BufferOriginTest, TheSessionKeepsTheOriginOfTheLastGoodLoad) {
    ScratchFolder folder;
    NoView view;
    const auto code = std::make_unique<CodeImage>();
    FileSession session(view, *code);
    EXPECT_EQ(session.Origin().content, BufferContent::Nothing);

    const std::string good = folder / "good.bin";
    WriteFileBytes(good, std::string(10, '\x11'));
    ASSERT_TRUE(session.LoadCodeFile(good));
    EXPECT_EQ(session.Origin().content, BufferContent::File);
    EXPECT_EQ(session.Origin().stamp, StampOf(good));
    EXPECT_EQ(BufferOriginText(session.Origin()), "good.bin, 10 bytes");

    // A failed load leaves the buffer, and so its origin, as it was (the current file moves on).
    const std::string bad = folder / "bad.hex";
    WriteFileBytes(bad, "not hex\r\n");
    EXPECT_FALSE(session.LoadCodeFile(bad));
    EXPECT_EQ(FileNameOf(session.Origin().path), "good.bin");
    EXPECT_NE(session.CurrentFile(), session.Origin().path);

    session.MarkBufferEdited();
    EXPECT_EQ(session.Origin().content, BufferContent::EditedInDump);
}

} // namespace
} // namespace haldrix

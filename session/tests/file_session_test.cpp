// The file session: load rules, failed loads, reload, the history and drops, seen through
// a view that records what the window would store and show.
#include "image/image_files.h"
#include "image/image_paths.h"
#include "platform/command_line.h"
#include "session/file_session.h"
#include "testsupport/elf_file.h"
#include "testsupport/scratch_folder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace haldrix {
namespace {

using testing::ScratchFolder;
using testing::WriteFileBytes;

// Every call as one line: "store", "recent", "buffer", "title", "reloading:<file>",
// "dropped:<path>", "status:<path>", "refuse:<path>", "error:<reason>|<path>",
// "warning:<text>|<path>", "unsupported:<path>".
class RecordingView : public FileSessionView {
  public:
    // Stands in for the settings store's rule: any path holding "unstorable" is refused, so a test
    // chooses the refusal by the file name alone.
    bool CanStorePath(const std::string& path) override {
        return path.find("unstorable") == std::string::npos;
    }
    void StoreRecentFiles(const RecentFileList& list) override {
        // Only the latest list is kept. How often and when it was stored can be read from the
        // "store" events.
        stored = list;
        events.push_back("store");
    }
    void ShowRecentFiles() override { events.push_back("recent"); }
    void ShowCodeBuffer() override { events.push_back("buffer"); }
    void ResetTitle() override { events.push_back("title"); }
    void ReloadingFrom(const std::string& file) override {
        events.push_back("reloading:" + file);
        // Moves the process's current folder in the middle of a reload, as the real window does.
        // From here on a relative path names a different file, which is what the relative-path
        // test relies on. An empty folder means stay, the default for the other tests.
        if (!folderOnReload.empty()) {
            std::filesystem::current_path(folderOnReload);
        }
    }
    void DroppedFileLoaded(const std::string& path) override { events.push_back("dropped:" + path); }
    void ShowFileInStatusBar(const std::string& path) override { events.push_back("status:" + path); }
    void RefuseUnstorableName(const std::string& path) override { events.push_back("refuse:" + path); }
    void ShowLoadError(const std::string& reason, const std::string& path) override {
        events.push_back("error:" + reason + "|" + path);
    }
    void ShowLoadWarning(const std::string& warning, const std::string& path) override {
        events.push_back("warning:" + warning + "|" + path);
    }
    void ShowUnsupportedType(const std::string& path) override { events.push_back("unsupported:" + path); }

    std::vector<std::string> events;
    RecentFileList stored{};
    std::filesystem::path folderOnReload; // where ReloadingFrom moves, as the window does
};

// A path as the session keeps it (with the system's separators, upper-cased on Windows).
std::string Kept(const std::string& path) {
    // Changes separators and case only. It does not make the path absolute, so tests pass a full
    // path and compare the result with what the session holds.
    return NormalisePathCase(std::filesystem::path(path).make_preferred().string());
}

// Builds a HEX file with one data byte at address 0 and an end-of-file record. Without that last
// record a load would succeed but add a warning box to the events.
std::string HexWithFirstByte(std::uint8_t value) {
    char line[32];
    // The checksum makes all bytes of the record add up to 0 modulo 256. Count 01 and the value
    // are the only bytes that are not zero, so for 0x5A it is 0x100 - 1 - 0x5A = 0xA5 and the line
    // reads ":010000005AA5". With its line end and the closing zero it takes 16 of the 32
    // characters.
    std::snprintf(line, sizeof line, ":01000000%02X%02X\r\n", value, (0x100 - 1 - value) & 0xFF);
    return std::string(line) + ":00000001FF\r\n";
}

class FileSessionTest : public ::testing::Test {
  protected:
    void SetUp() override { code.fill(0x33); }
    void TearDown() override { std::filesystem::current_path(startFolder_); }

    std::string Make(const std::string& name, const std::string& bytes) {
        const std::string path = folder / name;
        // Some names carry a folder of their own, such as "out.HEX.d/image.bin", and writing the
        // file does not depend on the caller having made it.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, bytes);
        return path;
    }

    ScratchFolder folder;
    RecordingView view;
    const std::unique_ptr<CodeImage> owned_ = std::make_unique<CodeImage>();
    CodeImage& code = *owned_;
    FileSession session{view, code};

  private:
    // Set while the fixture is constructed, so it holds the folder from before SetUp and the test
    // body.
    std::filesystem::path startFolder_ = std::filesystem::current_path();
};

// One load of a path into a fresh session whose buffer holds 0x33 everywhere. In events,
// "$" stands for the file's full path.
struct LoadRow {
    const char* name;
    std::string file{};  // under the test folder; empty for the empty path
    std::string bytes{}; // the file's contents
    enum Kind { File, Missing, Folder } kind = File;
    bool ok = false;
    bool entered = false;     // it became the current file and entry 1
    std::uint8_t first = 0;   // code[0] afterwards
    std::uint8_t last = 0x33; // code[0x3FFFF] afterwards
    std::vector<std::string> events{};
};

// Rows show as their name in test output.
void PrintTo(const LoadRow& row, std::ostream* out) {
    *out << row.name;
}

// The calls of every load that enters the history, failed reads included: the buffer is shown,
// then the list is stored, then the menu is updated. A box comes after these three, so by the time
// the user sees it the new list is already stored.
const std::vector<std::string> kEntered = {"buffer", "store", "recent"};
std::vector<std::string> EnteredThen(const std::string& box) {
    std::vector<std::string> events = kEntered;
    events.push_back(box);
    return events;
}

// The first record sets the upper address half to 0004, so the 16 data bytes that follow start at
// 0x40000, one past the buffer's last address 0x3FFFF. The third record sets it back to 0, and
// 0x42 then lands at address 0. The load therefore succeeds and still has something to warn about.
const std::string kOutside = ":020000040004F6\r\n"
                             ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
                             ":020000040000FA\r\n:0100000042BD\r\n:00000001FF\r\n";

class LoadRules : public FileSessionTest, public ::testing::WithParamInterface<LoadRow> {};

TEST_P(LoadRules, ReaderHistoryAndBoxes) {
    const LoadRow& row = GetParam();
    std::string path;
    if (!row.file.empty()) {
        path = folder / row.file;
        if (row.kind == LoadRow::File) {
            Make(row.file, row.bytes);
        } else if (row.kind == LoadRow::Folder) {
            std::filesystem::create_directories(path);
        }
    }
    RecentFileList before{};
    before[0] = "/earlier/fw.hex";
    session.SetRecentFiles(before);
    session.SetCurrentFile("/earlier/fw.hex");

    EXPECT_EQ(session.LoadCodeFile(path), row.ok);

    EXPECT_EQ(code[0], row.first);
    EXPECT_EQ(code[0x3FFFF], row.last);
    RecentFileList after = before;
    if (row.entered) {
        PromoteRecentFile(after, Kept(path));
        EXPECT_EQ(view.stored, after);
    }
    EXPECT_EQ(session.RecentFiles(), after);
    EXPECT_EQ(session.CurrentFile(), row.entered ? Kept(path) : "/earlier/fw.hex");
    std::vector<std::string> expected;
    for (std::string event : row.events) {
        if (const auto at = event.find('$'); at != std::string::npos) {
            event.replace(at, 1, path);
        }
        expected.push_back(event);
    }
    EXPECT_EQ(view.events, expected);
}

INSTANTIATE_TEST_SUITE_P(
    FileSession, LoadRules,
    ::testing::Values(
        LoadRow{.name = "HexByItsName",
                .file = "fw.hex",
                .bytes = HexWithFirstByte(0x5A),
                .ok = true,
                .entered = true,
                .first = 0x5A,
                .last = 0xFF,
                .events = kEntered},
        LoadRow{.name = "HexByAFolderName",
                .file = "out.HEX.d/image.bin",
                .bytes = HexWithFirstByte(0x5B),
                .ok = true,
                .entered = true,
                .first = 0x5B,
                .last = 0xFF,
                .events = kEntered},
        LoadRow{.name = "RawWhateverTheExtension",
                .file = "fw.img",
                .bytes = "\x11\x22",
                .ok = true,
                .entered = true,
                .first = 0x11,
                .last = 0xFF,
                .events = kEntered},
        // An ELF executable is known by its content whatever its name: its segments are loaded,
        // never its header.
        LoadRow{
            .name = "ElfWhateverTheName",
            .file = "fw.bin",
            .bytes = testing::MakeElf({.segments = {{.loadAddress = 0, .bytes = {0x3C, 0x00, 0x00, 0x05}}}}),
            .ok = true,
            .entered = true,
            .first = 0x3C,
            .last = 0xFF,
            .events = kEntered},
        LoadRow{.name = "ElfNameWithoutElfContent",
                .file = "fw.elf",
                .bytes = "\x11\x22",
                .ok = false,
                .entered = true,
                .first = 0x33,
                .last = 0x33,
                .events = EnteredThen("error:Not an FT32 program: not an ELF file|$")},
        LoadRow{.name = "HexTextInABinIsRaw",
                .file = "fw.bin",
                .bytes = HexWithFirstByte(0x5C),
                .ok = true,
                .entered = true,
                .first = ':',
                .last = 0xFF,
                .events = kEntered},
        LoadRow{.name = "RawOfExactlyTheBufferSize",
                .file = "full.bin",
                .bytes = std::string(0x40000, '\x22'),
                .ok = true,
                .entered = true,
                .first = 0x22,
                .last = 0x22,
                .events = kEntered},
        LoadRow{.name = "EmptyRawHoldsNoData",
                .file = "empty.bin",
                .bytes = "",
                .entered = true,
                .first = 0x33,
                .events = EnteredThen(
                    "error:No data for the 256 KiB program memory in empty.bin (the file is empty)|$")},
        LoadRow{.name = "HexForAnotherChipHoldsNoData",
                .file = "stm32.hex",
                .bytes = ":020000040800F2\r\n:04000000005000208C\r\n:00000001FF\r\n",
                .entered = true,
                .first = 0x33,
                .events = EnteredThen("error:No data for the 256 KiB program memory in stm32.hex (lowest "
                                      "address 0x08000000)|$")},
        LoadRow{.name = "EveryWarningInOneBox",
                .file = "cut.hex",
                .bytes = ":0100000042BD\r\n:0100000A00F5\r\n",
                .ok = true,
                .entered = true,
                .first = 0x42,
                .last = 0xFF,
                .events = EnteredThen("warning:No end-of-file record: the file may be cut short\n1 record of "
                                      "unknown type was ignored (line 2, type 0A)|$")},
        LoadRow{.name = "DataOutsideTheBufferWarns",
                .file = "outside.hex",
                .bytes = kOutside,
                .ok = true,
                .entered = true,
                .first = 0x42,
                .last = 0xFF,
                .events = EnteredThen("warning:16 bytes outside the 256 KiB program memory were ignored "
                                      "(lowest address 0x40000)|$")},
        LoadRow{.name = "MissingFileIsShownAndKeptForReload",
                .file = "missing.hex",
                .kind = LoadRow::Missing,
                .entered = true,
                .first = 0x33,
                .events = EnteredThen("error:File not found !|$")},
        LoadRow{.name = "ChecksumErrorIsShownAndKeptForReload",
                .file = "bad.hex",
                .bytes = ":0100000012EE\r\n",
                .entered = true,
                .first = 0x33,
                .events = EnteredThen("error:Checksum error! \u2014 line 1 of bad.hex|$")},
        LoadRow{.name = "TooLargeRawIsShownAndKeptForReload",
                .file = "big.bin",
                .bytes = std::string(0x40001, '\x11'),
                .entered = true,
                .first = 0x33,
                .events = EnteredThen("error:File is larger than 262144 bytes!|$")},
        LoadRow{.name = "NotARegularFileLeavesNoTrace",
                .file = "folder.hex",
                .kind = LoadRow::Folder,
                .first = 0x33,
                .events = {"error:Not a regular file !|$"}},
        LoadRow{.name = "UnstorableNameIsNeverRead",
                .file = "unstorable.hex",
                .bytes = HexWithFirstByte(0x5D),
                .first = 0x33,
                .events = {"refuse:$"}},
        LoadRow{.name = "EmptyPathDoesNothing", .first = 0x33, .events = {}}),
    [](const auto& row) { return std::string(row.param.name); });

// A relative path names the file in the folder of the moment; the session keeps it
// absolute, and a relative current file (kept by an older run) is made absolute before
// Two sessions over two images (two windows, or a window and a test) never reach into each
// other's image.
TEST_F(FileSessionTest, ALoadChangesOnlyTheSessionsOwnImage) {
    RecordingView otherView;
    const auto otherImage = std::make_unique<CodeImage>();
    otherImage->fill(0x77);
    FileSession other(otherView, *otherImage);
    ASSERT_TRUE(session.LoadCodeFile(Make("one.hex", HexWithFirstByte(0x11))));
    EXPECT_EQ(code[0], 0x11);
    EXPECT_EQ((*otherImage)[0], 0x77);
    ASSERT_TRUE(other.LoadCodeFile(Make("two.hex", HexWithFirstByte(0x22))));
    EXPECT_EQ((*otherImage)[0], 0x22);
    EXPECT_EQ(code[0], 0x11);
}

// Reload moves to the file's folder.
TEST_F(FileSessionTest, RelativePathsAreKeptAbsoluteAndReloadFindsThem) {
    const std::string absolute = Make("rel.hex", HexWithFirstByte(0x11));
    std::filesystem::current_path(folder.path());
    ASSERT_TRUE(session.LoadCodeFile("./rel.hex"));
    EXPECT_EQ(session.CurrentFile(), Kept(absolute));
    EXPECT_EQ(session.RecentFiles()[0], Kept(absolute));

    Make("other.hex", HexWithFirstByte(0x34));
    const std::string other = platform::AbsolutePath("other.hex"); // in the folder of the moment
    session.SetCurrentFile("other.hex");
    view.folderOnReload = folder.path().root_path(); // the window moves elsewhere first
    view.events.clear();
    session.ReloadCurrentFile();
    EXPECT_EQ(code[0], 0x34);
    EXPECT_EQ(session.CurrentFile(), Kept(other));
    EXPECT_EQ(session.RecentFiles()[0], Kept(other));
    EXPECT_EQ(session.RecentFiles()[1], Kept(absolute));
    const std::vector<std::string> expected = {
        "reloading:" + other, "title", "buffer", "store", "recent", "buffer"};
    EXPECT_EQ(view.events, expected);
}

TEST_F(FileSessionTest, ReloadOfAGoneOrEmptyCurrentFileOnlyResetsTheTitle) {
    for (const std::string& current : {folder / "gone.hex", std::string()}) {
        SCOPED_TRACE(current);
        RecentFileList recent{};
        recent[0] = current;
        session.SetRecentFiles(recent);
        session.SetCurrentFile(current);
        view.events.clear();
        session.ReloadCurrentFile();
        EXPECT_EQ(session.CurrentFile(), "");
        EXPECT_EQ(session.RecentFiles(), recent);
        EXPECT_EQ(view.events, std::vector<std::string>{"title"});
        EXPECT_EQ(code[0], 0x33);
    }
}

TEST_F(FileSessionTest, HistoryOrderSwapClearAndLimitOfTen) {
    std::vector<std::string> files;
    for (int i = 0; i < 11; ++i) {
        const std::string name(1, static_cast<char>('A' + i));
        files.push_back(Make(name + ".HEX", HexWithFirstByte(static_cast<std::uint8_t>(0xA0 + i))));
        session.LoadCodeFile(files.back());
    }
    session.LoadCodeFile(files[10]); // the same file twice: one entry
    // Eleven distinct files: K..B, A dropped.
    EXPECT_EQ(session.RecentFiles()[0], Kept(files[10]));
    EXPECT_EQ(session.RecentFiles()[1], Kept(files[9]));
    EXPECT_EQ(session.RecentFiles()[9], Kept(files[1]));

    // Entry 5 (G) moves to the top, entries 6..10 stay.
    const RecentFileList beforeLoad = session.RecentFiles();
    session.LoadCodeFile(files[6]);
    EXPECT_EQ(session.RecentFiles(),
              (RecentFileList{Kept(files[6]), beforeLoad[0], beforeLoad[1], beforeLoad[2], beforeLoad[3],
                              beforeLoad[5], beforeLoad[6], beforeLoad[7], beforeLoad[8], beforeLoad[9]}));

    // A pick of entry 3 swaps it with entry 1 and loads it: G, K, J.. gives J, K, G..
    const RecentFileList beforePick = session.RecentFiles();
    view.events.clear();
    session.PickRecentFile(3);
    RecentFileList swapped = beforePick;
    std::swap(swapped[0], swapped[2]);
    EXPECT_EQ(session.RecentFiles(), swapped);
    EXPECT_EQ(view.stored, swapped);
    EXPECT_EQ(session.CurrentFile(), Kept(files[9]));
    EXPECT_EQ(code[0], 0xA9);
    const std::vector<std::string> pick = {
        "store", "title",  "recent", "reloading:" + Kept(files[9]), "title", "buffer",
        "store", "recent", "buffer", "status:" + Kept(files[9])};
    EXPECT_EQ(view.events, pick);

    // A pick of a file that has gone: the order still changes, the current file empties.
    std::filesystem::remove(swapped[1]);
    view.events.clear();
    session.PickRecentFile(2);
    EXPECT_EQ(session.RecentFiles()[0], swapped[1]);
    EXPECT_EQ(session.CurrentFile(), "");
    EXPECT_EQ(view.events.back(), "status:");
    EXPECT_EQ(code[0], 0xA9);

    view.events.clear();
    session.ClearHistory();
    EXPECT_EQ(session.RecentFiles(), RecentFileList{});
    EXPECT_EQ(view.stored, RecentFileList{});
    EXPECT_EQ(session.CurrentFile(), "");
    EXPECT_EQ(view.events, (std::vector<std::string>{"store", "recent"}));
}

// Supported files of a drop load in their order; each other one gets its own box and the
// rest of the drop goes on. A supported name that fails to load is still taken.
TEST_F(FileSessionTest, DropLoadsSupportedFilesInOrder) {
    const std::string first = Make("one.hex", HexWithFirstByte(0x11));
    const std::string refused = Make("IMAGE.Hex", HexWithFirstByte(0x99));
    const std::string noExtension = Make("README", "x");
    const std::string missing = folder / "gone.bin";
    const std::string second = Make("two.BIN", "\x22\x23");
    session.DropFiles({first, refused, noExtension, missing, second});
    EXPECT_EQ(code[0], 0x22);
    EXPECT_EQ(code[1], 0x23);
    EXPECT_EQ(code[2], 0xFF);
    EXPECT_EQ(session.RecentFiles(), (RecentFileList{Kept(second), Kept(missing), Kept(first)}));
    EXPECT_EQ(session.CurrentFile(), Kept(second));
    const std::vector<std::string> expected = {"buffer",
                                               "store",
                                               "recent",
                                               "dropped:" + first,
                                               "unsupported:" + refused,
                                               "unsupported:" + noExtension,
                                               "buffer",
                                               "store",
                                               "recent",
                                               "error:File not found !|" + missing,
                                               "dropped:" + missing,
                                               "buffer",
                                               "store",
                                               "recent",
                                               "dropped:" + second};
    EXPECT_EQ(view.events, expected);
}

} // namespace
} // namespace haldrix

// POSIX behaviour of the image files: a failed save keeps the previous file and says
// why (missing folder, read-only file, folder in the way, file-size limit), a good save
// keeps the old file's permissions and follows links, endless inputs stay bounded, and
// paths keep their case.
#include "image/image_files.h"
#include "image/image_paths.h"
#include "testsupport/scratch_folder.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace haldrix {
namespace {

namespace fs = std::filesystem;

struct WriterCase {
    const char* name;
    Status (*write)(const std::string&, const CodeImage&);
};

const WriterCase kWriters[] = {{"Hex", WriteHexFile}, {"Bin", WriteBinFile}};
const std::string kOld = "the previous file";

class SaveTest : public ::testing::TestWithParam<WriterCase> {
  protected:
    void SetUp() override { Randomise(code); }
    void ExpectFailureKeeps(const std::string& path, const std::string& reason) {
        const Status result = GetParam().write(path, code);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, reason);
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(testing::ReadFileBytes(path), kOld);
        }
    }
    testing::ScratchFolder folder_;
    const std::unique_ptr<CodeImage> owned_ = std::make_unique<CodeImage>();
    CodeImage& code = *owned_;
};

TEST_P(SaveTest, MissingFolder) {
    ExpectFailureKeeps(folder_ / "no/such/folder/out.img", "No such file or directory");
    EXPECT_EQ(folder_.EntryCount(), 0U);
}

TEST_P(SaveTest, ReadOnlyTarget) {
    const std::string path = folder_ / "out.img";
    testing::WriteFileBytes(path, kOld);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ExpectFailureKeeps(path, "Permission denied");
    EXPECT_EQ(folder_.EntryCount(), 1U);
}

TEST_P(SaveTest, FolderInTheWay) {
    fs::create_directories(folder_.path() / "out.img");
    ExpectFailureKeeps(folder_ / "out.img", "Is a directory");
    EXPECT_TRUE(fs::is_directory(folder_.path() / "out.img"));
}

TEST_P(SaveTest, WriteFailsPartWay) {
    // A file-size limit makes the write fail after some bytes, as a full disk would.
    const std::string path = folder_ / "out.img";
    testing::WriteFileBytes(path, kOld);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Status result = GetParam().write(path, code);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "File too large");
    EXPECT_EQ(testing::ReadFileBytes(path), kOld);
    EXPECT_EQ(folder_.EntryCount(), 1U) << "the temporary file was left behind";
}

TEST_P(SaveTest, LongestFileNameStillSaves) {
    const std::string path = folder_ / (std::string(251, 'n') + ".img");
    const Status result = GetParam().write(path, code);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(folder_.EntryCount(), 1U);
}

TEST_P(SaveTest, SuccessKeepsPermissionsAndFollowsLinks) {
    const std::string path = folder_ / "real.img";
    testing::WriteFileBytes(path, kOld);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(path, folder_.path() / "link.img");

    const Status result = GetParam().write(folder_ / "link.img", code);

    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_TRUE(fs::is_symlink(folder_.path() / "link.img"));
    EXPECT_NE(testing::ReadFileBytes(path), kOld);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(folder_.EntryCount(), 2U);
}

INSTANTIATE_TEST_SUITE_P(Writers, SaveTest, ::testing::ValuesIn(kWriters),
                         [](const auto& param) { return std::string(param.param.name); });

// A device is no firmware: refused before anything is read from it, so an endless one
// (or one that would wait for input) costs nothing.
TEST(DeviceInput, RefusedBeforeAnyRead) {
    const auto owned = std::make_unique<CodeImage>(); // 256 KiB, off the stack
    CodeImage& code = *owned;
    code.fill(0x33);
    for (const char* device : {"/dev/zero", "/dev/null"}) {
        EXPECT_EQ(ReadBinFile(device, true, code).status, ReadStatus::NotRegularFile) << device;
        EXPECT_EQ(ReadHexFile(device, true, code).status, ReadStatus::NotRegularFile) << device;
    }
    EXPECT_EQ(ReadHexFile("/dev/zero", true, code).message, kNotRegularFile);
    EXPECT_EQ(code[0], 0x33);
}

// A FIFO with no writer would hold open() forever; it is refused at once instead.
TEST(FifoInput, RefusedWithoutWaiting) {
    const auto owned = std::make_unique<CodeImage>(); // 256 KiB, off the stack
    CodeImage& code = *owned;
    const testing::ScratchFolder folder("fifo-input");
    const std::string fifo = folder / "p.hex";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    code.fill(0x33);
    EXPECT_EQ(ReadHexFile(fifo, true, code).status, ReadStatus::NotRegularFile);
    EXPECT_EQ(ReadBinFile(fifo, true, code).status, ReadStatus::NotRegularFile);
    EXPECT_EQ(code[0], 0x33);
}

TEST(PathCase, PosixKeepsCase) {
    EXPECT_EQ(NormalisePathCase("/home/Ann/Image.hex"), "/home/Ann/Image.hex");
}

} // namespace
} // namespace haldrix

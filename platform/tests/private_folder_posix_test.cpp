// The per-user private folder: made private, refused when anything about it is unsafe.
#include "platform/private_folder.h"
#include "testsupport/scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// path_ is just a name inside the test's own scratch folder; the fixture doesn't create it, so
// each test decides what stands there first. scratch_ must stay the first member, because base_
// and path_ are built from it in order of declaration.
class PrivateFolderTest : public ::testing::Test {
  protected:
    haldrix::testing::ScratchFolder scratch_{"folder-test"};
    std::string base_ = scratch_.path().string();
    std::string path_ = base_ + "/haldrix";
};

TEST_F(PrivateFolderTest, CreatesAMissingFolderForThisUserOnly) {
    const auto folder = haldrix::platform::OpenPrivateFolderAt(path_);
    ASSERT_TRUE(folder.ok()) << folder.error;
    struct stat info {};
    // lstat looks at the entry itself: a symbolic link at path_ would show as a link and fail the
    // directory check, where stat would follow it.
    ASSERT_EQ(::lstat(path_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // 0777 cuts the file type bits away and leaves the rights, which must be 0700: all for the
    // owner, none for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(haldrix::platform::OpenPrivateFolderAt(path_).ok()) << "a second start reuses it";
}

struct Unsafe {
    const char* name;
    void (*plant)(const std::string& base, const std::string& path);
    const char* why;
};

class UnsafeFolderTest : public PrivateFolderTest, public ::testing::WithParamInterface<Unsafe> {};

TEST_P(UnsafeFolderTest, IsRefusedWithAClearReason) {
    GetParam().plant(base_, path_);
    const auto folder = haldrix::platform::OpenPrivateFolderAt(path_);
    EXPECT_FALSE(folder.ok());
    // The error has to name the path as well as the expected cause, so a refusal for some other
    // reason fails the test.
    EXPECT_NE(folder.error.find(path_), std::string::npos) << folder.error;
    EXPECT_NE(folder.error.find(GetParam().why), std::string::npos) << folder.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsafeFolderTest,
                         ::testing::Values(Unsafe{"SymbolicLinkToOwnFolder",
                                                  [](const std::string& base, const std::string& path) {
                                                      // The link's target is a directory of this user with
                                                      // mode 0700, so the link itself is what must be
                                                      // refused; a check that followed it would find an
                                                      // acceptable folder.
                                                      fs::create_directory(base + "/elsewhere");
                                                      ::chmod((base + "/elsewhere").c_str(), 0700);
                                                      fs::create_directory_symlink(base + "/elsewhere", path);
                                                  },
                                                  "symbolic link"},
                                           Unsafe{"RegularFile",
                                                  [](const std::string&, const std::string& path) {
                                                      std::ofstream(path) << "x";
                                                  },
                                                  "not a directory"},
                                           Unsafe{"OpenToGroupAndOthers",
                                                  [](const std::string&, const std::string& path) {
                                                      // The umask can take bits from the mode
                                                      // create_directory gives, so chmod sets 0755
                                                      // outright: 0755 & 0077 is 0055, read and search for
                                                      // group and others.
                                                      fs::create_directory(path);
                                                      ::chmod(path.c_str(), 0755);
                                                  },
                                                  "other users have rights"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(PrivateFolderTest, RelativePathIsRefused) {
    const auto folder = haldrix::platform::OpenPrivateFolderAt("haldrix");
    EXPECT_FALSE(folder.ok());
    EXPECT_NE(folder.error.find("not absolute"), std::string::npos) << folder.error;
}

TEST_F(PrivateFolderTest, AnotherUsersFolderIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder away";
    }
    // Mode 0700 rules out a refusal over rights, so the error must come from the owner.
    fs::create_directory(path_);
    ::chmod(path_.c_str(), 0700);
    ASSERT_EQ(::chown(path_.c_str(), 54321, 54321), 0);
    const auto folder = haldrix::platform::OpenPrivateFolderAt(path_);
    EXPECT_FALSE(folder.ok());
    EXPECT_NE(folder.error.find("another user"), std::string::npos) << folder.error;
}

TEST(PrivateFolderPath, FollowsTheRuntimeFolderElseTmp) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied because setenv may invalidate what getenv returned; from here on saved
    // just tells an unset variable from an empty one.
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/77/", 1);
    EXPECT_EQ(haldrix::platform::PrivateFolderPath(), "/run/user/77/haldrix");
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    // A relative value counts as unset; the user id keeps the users' folders apart in the shared
    // /tmp.
    EXPECT_EQ(haldrix::platform::PrivateFolderPath(), "/tmp/haldrix-" + std::to_string(::geteuid()));
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(haldrix::platform::PrivateFolderPath(), "/tmp/haldrix-" + std::to_string(::geteuid()));
    // If the variable was unset at the start, the unsetenv above has already restored that.
    if (saved != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    }
}

} // namespace

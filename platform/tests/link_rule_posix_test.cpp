// The link rule of appends and of the path check that writers which open files themselves use:
// a link of another user in a sticky shared folder is never followed, in place of the file or
// of a folder part; links of the user are.
#include "platform/durable_append.h"
#include "platform/link_rule.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using haldrix::platform::AppendDurably;
using haldrix::platform::CheckPathByLinkRule;

// Plants symbolic links with chosen owners and checks that AppendDurably and CheckPathByLinkRule
// refuse a path through another user's link but follow the user's own. Each test gets a fresh tree
// under /tmp: links go into "shared", their targets lie in "etc". Giving a link to another owner
// needs root, so the tests are skipped for other users.
constexpr uid_t kOtherUser = 4711;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// /tmp-like: a sticky folder everyone may write ("shared"), beside a folder standing for /etc.
class LinkRule : public ::testing::Test {
  public:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "links of another user need root to make";
        }
        char pattern[] = "/tmp/haldrix-links-XXXXXX";
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array.
        root_ = ::mkdtemp(pattern);
        // The mode is set by a separate chmod, because the umask would cut the write bits of a
        // newly made folder.
        fs::create_directories(root_ / "shared");
        fs::create_directories(root_ / "etc");
        ::chmod((root_ / "shared").c_str(), 01777);
        std::ofstream(root_ / "etc" / "victim") << "root:x:0:0\n";
    }
    void TearDown() override {
        // The root is still empty when SetUp skipped, and then there is nothing to remove.
        if (!root_.empty()) {
            fs::remove_all(root_);
        }
    }
    // A link in the shared folder, owned by owner.
    fs::path Plant(const std::string& name, const fs::path& target, uid_t owner) {
        const fs::path link = root_ / "shared" / name;
        // The owner is changed with lchown, as chown would follow the link and change the target
        // instead. A group of -1 leaves the group alone.
        fs::create_symlink(target, link);
        ::lchown(link.c_str(), owner, static_cast<gid_t>(-1));
        return link;
    }
    fs::path root_;
};

TEST_F(LinkRule, ForeignLinksAreNotFollowedForAppends) {
    struct Row {
        const char* name;
        fs::path (*plant)(LinkRule&, const fs::path& root);
    };
    const Row rows[] = {
        {"the file",
         [](LinkRule& t, const fs::path& r) { return t.Plant("x.csv", r / "etc" / "victim", kOtherUser); }},
        {"a folder part",
         [](LinkRule& t, const fs::path& r) { return t.Plant("u2etc", r / "etc", kOtherUser) / "victim"; }},
        {"a link to a link",
         [](LinkRule& t, const fs::path& r) {
             // This link dangles until the next line makes its target. The path starts at a link
             // of the user, so the refusal has to come at the second hop.
             t.Plant("own", r / "shared" / "theirs", 0);
             t.Plant("theirs", r / "etc" / "victim", kOtherUser);
             return r / "shared" / "own";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = row.plant(*this, root_);
        const auto appended = AppendDurably(path.string(), "header\n", "line\n");
        ASSERT_FALSE(appended.ok());
        EXPECT_NE(appended.error().message.find("is a symbolic link of another user (uid 4711)"),
                  std::string::npos)
            << appended.error().message;
        EXPECT_FALSE(CheckPathByLinkRule(path.string()).ok());
        EXPECT_EQ(Read(root_ / "etc" / "victim"), "root:x:0:0\n");
        // Clears the links for the next row; remove deletes a link itself, not what it points to.
        for (const auto& entry : fs::directory_iterator(root_ / "shared")) {
            fs::remove(entry.path());
        }
    }
}

TEST_F(LinkRule, OwnLinksAndPlainPathsAreFollowed) {
    Plant("mine", root_ / "etc", 0);
    const fs::path path = root_ / "shared" / "mine" / "log.csv";
    ASSERT_TRUE(AppendDurably(path.string(), "header\n", "one\n").ok());
    ASSERT_TRUE(AppendDurably(path.string(), "header\n", "two\n").ok());
    // The header is written once, when the first append creates the file; the second adds only its
    // line.
    EXPECT_EQ(Read(root_ / "etc" / "log.csv"), "header\none\ntwo\n");
    const auto checked = CheckPathByLinkRule(path.string());
    ASSERT_TRUE(checked.ok()) << checked.error().message;
    EXPECT_EQ(*checked, (root_ / "etc" / "log.csv").string());
}

TEST_F(LinkRule, NamedPipeIsRefusedAtOnce) {
    // Opening a pipe for writing normally blocks until a reader comes, so an append that simply
    // opened it would hang here.
    const fs::path fifo = root_ / "etc" / "log.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto appended = AppendDurably(fifo.string(), "header\n", "line\n");
    ASSERT_FALSE(appended.ok());
    EXPECT_NE(appended.error().message.find("not a regular file"), std::string::npos)
        << appended.error().message;
}

} // namespace

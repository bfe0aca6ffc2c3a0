// Which elements of a library search list are trusted: only absolute folders, since the
// loader takes an empty, "." or relative element as the current folder.
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

namespace {

using haldrix::platform::AbsoluteFoldersOf;
using Folders = std::vector<std::string>;

struct ListCase {
    const char* list;
    Folders folders;
};

const ListCase kLists[] = {
    {"", {}},
    {"/x:", {"/x"}},
    {":/x", {"/x"}},
    {"/x::/y", {"/x", "/y"}},
    {".:./lib:lib:../lib", {}},
    {"/opt/ft9/lib:.:/usr/local/lib", {"/opt/ft9/lib", "/usr/local/lib"}},
    {"/x:/x:/y:/x", {"/x", "/y"}},
    {"$ORIGIN/lib:/x", {"/x"}},
};

TEST(AbsoluteFolders, OnlyAbsoluteElementsInOrder) {
    for (const ListCase& row : kLists) {
        EXPECT_EQ(AbsoluteFoldersOf(row.list), row.folders) << '"' << row.list << '"';
    }
}

} // namespace

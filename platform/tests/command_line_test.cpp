// Joining argv into the command-line text that a later start hands over.
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

struct JoinCase {
    const char* name;
    std::vector<std::string_view> arguments;
    const char* expected;
};

class JoinCommandLineTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinCommandLineTest, MakesTheTextTheParserExpects) {
    EXPECT_EQ(haldrix::platform::JoinCommandLine(GetParam().arguments), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinCommandLineTest,
    ::testing::Values(
        JoinCase{"ProgramOnly", {"/usr/bin/haldrix"}, "\"/usr/bin/haldrix\""}, JoinCase{"Empty", {}, ""},
        JoinCase{"QuoteInProgramPathDropped", {"/opt/a\"b/haldrix", "-e"}, "\"/opt/ab/haldrix\" -e"},
        JoinCase{"JobWithPath",
                 {"haldrix", "-e", "-w", "F/home/me/fw.hex", "-q"},
                 "\"haldrix\" -e -w F\"/home/me/fw.hex\" -q"},
        JoinCase{"PrefixedLowerCaseF", {"h", "-f/tmp/a b.hex"}, "\"h\" -f\"/tmp/a b.hex\""},
        JoinCase{"SlashPrefixedP", {"h", "/Pft900-rev"}, "\"h\" /P\"ft900-rev\""},
        JoinCase{"PlainPathNeedsNoQuotes", {"h", "Ffw.hex", "PFT900"}, "\"h\" Ffw.hex PFT900"},
        JoinCase{"AlreadyQuotedKept", {"h", "F\"/a b/x.hex\""}, "\"h\" F\"/a b/x.hex\""},
        JoinCase{"LoneLettersAndOtherWords", {"h", "F", "-p", "/q", "-e-w", "dbg"}, "\"h\" F -p /q -e-w dbg"},
        JoinCase{"OtherWordsWithSlashesUntouched", {"h", "Q/x", "x/F/y"}, "\"h\" Q/x x/F/y"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace

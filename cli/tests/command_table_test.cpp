// haldrix-cli's help and parser, both made from the command table: every option the parser
// takes is in the help of its command, and every option the help names is one the parser
// takes.
#include "cli/command_table.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace haldrix::cli {
namespace {

// The option names ("--db", "-q") a help text names.
std::set<std::string> NamedOptions(const std::string& text) {
    static const std::regex option(R"((^|[\s\[(])(--?[a-z][a-z-]*))");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator();
         ++it) {
        names.insert((*it)[2]);
    }
    return names;
}

TEST(CommandTable, TheHelpNamesWhatTheParserTakes) {
    const std::vector<std::string> common = ParserOptionNames(nullptr);
    ASSERT_FALSE(common.empty());
    const std::set<std::string> inHelp = NamedOptions(HelpText());
    for (const std::string& name : common) {
        EXPECT_TRUE(inHelp.contains(name)) << name << " is not in --help";
    }
    for (const CommandRow& command : Commands()) {
        SCOPED_TRACE(command.name);
        const std::vector<std::string> parsed = ParserOptionNames(&command);
        const std::set<std::string> named = NamedOptions(CommandLines(command));
        for (const std::string& name : parsed) {
            EXPECT_TRUE(named.contains(name)) << name << " is taken but not in the help";
        }
        for (const std::string& name : named) {
            const bool taken = std::find(parsed.begin(), parsed.end(), name) != parsed.end() ||
                               std::find(common.begin(), common.end(), name) != common.end();
            EXPECT_TRUE(taken) << name << " is in the help but not taken";
        }
    }
}

} // namespace
} // namespace haldrix::cli

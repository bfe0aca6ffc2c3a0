// What README.md and the manual page say of haldrix-cli is what the program's own tables
// say: README's exit-status table and the page's EXIT STATUS are the table --help prints, and
// the page names every command and option the parser takes.
#include "cli/command_table.h"
#include "cli/exit_statuses.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace haldrix::cli {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The program's table as number, name and meaning; without the names for the manual page.
Rows ProgramRows(bool names) {
    Rows rows;
    for (const ExitStatusRow& row : kExitStatuses) {
        rows.push_back(names ? std::vector<std::string>{std::to_string(row.status), row.name, row.meaning}
                             : std::vector<std::string>{std::to_string(row.status), row.meaning});
    }
    return rows;
}

// The cells of a "| a | b | c |" line.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 1;
    for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
        std::string cell = line.substr(start, bar - start);
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
    }
    return cells;
}

TEST(Documents, ReadmeTableIsTheProgramsTable) {
    std::ifstream readme(HALDRIX_README);
    ASSERT_TRUE(readme) << HALDRIX_README;
    std::string line;
    while (std::getline(readme, line) && line != "| Exit status | Name | Meaning |") {
    }
    ASSERT_TRUE(readme) << "README.md has no \"| Exit status | Name | Meaning |\" table";
    std::getline(readme, line); // |---|---|---|
    Rows rows;
    while (std::getline(readme, line) && line.starts_with('|')) {
        rows.push_back(Cells(line));
    }
    EXPECT_EQ(rows, ProgramRows(true));
}

// ".TP", ".B 3", "a file cannot ... \-\-repeat ..." for each status.
TEST(Documents, ManualPageIsTheProgramsTable) {
    std::ifstream page(HALDRIX_CLI_MANUAL);
    ASSERT_TRUE(page) << HALDRIX_CLI_MANUAL;
    std::string line;
    while (std::getline(page, line) && line != ".SH EXIT STATUS") {
    }
    ASSERT_TRUE(page) << "the manual page has no EXIT STATUS";
    Rows rows;
    while (std::getline(page, line) && line == ".TP") {
        std::string number, meaning;
        std::getline(page, number);
        std::getline(page, meaning);
        for (std::size_t dash; (dash = meaning.find("\\-")) != std::string::npos;) {
            meaning.erase(dash, 1);
        }
        rows.push_back({number.starts_with(".B ") ? number.substr(3) : number, meaning});
    }
    EXPECT_EQ(rows, ProgramRows(false));
}

TEST(Documents, ManualPageNamesEveryCommandAndOption) {
    std::ifstream file(HALDRIX_CLI_MANUAL);
    ASSERT_TRUE(file) << HALDRIX_CLI_MANUAL;
    std::stringstream read;
    read << file.rdbuf();
    std::string page = read.str();
    for (std::size_t dash; (dash = page.find("\\-")) != std::string::npos;) {
        page.erase(dash, 1);
    }
    std::vector<std::string> names = ParserOptionNames(nullptr);
    for (const CommandRow& command : Commands()) {
        // A line of COMMANDS that begins with it: .B detect, .BI "write " FILE
        EXPECT_TRUE(
            std::regex_search(page, std::regex(std::string("\n\\.[BIR]+ \"?") + command.name + "[ \"\n]")))
            << command.name << " is not in the manual page";
        const std::vector<std::string> options = ParserOptionNames(&command);
        names.insert(names.end(), options.begin(), options.end());
    }
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_search(page, std::regex("(^|[^a-z-])" + name + "($|[^a-z-])")))
            << name << " is not in the manual page";
    }
}

} // namespace
} // namespace haldrix::cli

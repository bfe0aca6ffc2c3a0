// haldrix-cli's commands and their options, declared once: each command's row gives its
// name, words, summary, options (names, value, help, what each sets, its checks) and what
// runs it. --help and each command's help are printed from the rows, and the CLI11 parser is
// made from the same rows, so the two cannot drift apart.
#pragma once

#include "cli/cli_dispatch.h"
#include "cli/device_commands.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace haldrix::cli {

// Everything a command line sets.
struct CommandWords {
    OutputOptions output;
    ConvertOptions convert;
    WriteOptions write;
    UnitsOptions units;
    JobOptions job;
    FlashCheckOptions flashCheck;
    bool hardware = false; // reset --hardware
};

using TextField = std::string& (*)(CommandWords&);
using FlagField = bool& (*)(CommandWords&);
using CountField = unsigned& (*)(CommandWords&);

// What the parser checks of a value.
enum class ValueCheck { None, NotEmpty, InputFormat, OutputFormat, Count, CrcName, JobAction };

// One option, or one word (a name without a dash, such as IN).
struct OptionRow {
    const char* names;        // "--from", or the word's name
    const char* value;        // the value in the help ("hex|bin|elf"), nullptr for a flag
    const char* help;         // the help's lines after the option; nullptr: named in the usage line
    TextField text = nullptr; // what it sets: one of text, flag and count
    FlagField flag = nullptr;
    CountField count = nullptr;
    ValueCheck check = ValueCheck::None;
    bool required = false;
    const char* needs = nullptr;    // an option of the command that must be given with it
    const char* excludes = nullptr; // one that must not
    const char* retired = nullptr;  // no longer used: given, it is refused with this text
};

struct CommandRow {
    const char* name;
    const char* summary; // for the help; lines after the first are indented to match
    std::vector<OptionRow> options;
    // A refusal of a combination the parser cannot say (empty: none), checked before run.
    std::string (*refuse)(const CommandWords&) = nullptr;
    int (*run)(const CommandWords&, CodeImage&) = nullptr;
};

// The commands, in the order --help lists them; the options in the order of their help.
const std::vector<CommandRow>& Commands();
const CommandRow* FindCommand(std::string_view name);
// Whether word is an option of every command ("-q", "--quiet", "--json").
bool IsCommonOption(std::string_view word);

// "convert IN OUT [OPTIONS]": the words after "haldrix-cli".
std::string Usage(const CommandRow& command);

// The whole --help, and the help of one command.
std::string HelpText();
std::string CommandHelpText(const CommandRow& command);
// The command's own lines of the help: its usage, summary and option lines.
std::string CommandLines(const CommandRow& command);

// The parser made from the rows: one subcommand per command, binding into words.
std::unique_ptr<CLI::App> MakeParser(CommandWords& words);

// The option names (such as "--db", "-q") the parser accepts for the command, or for every
// command when command is nullptr; options kept only to be refused are left out.
std::vector<std::string> ParserOptionNames(const CommandRow* command);

// When the command line gave a retired option of command: why it is refused. Empty: none.
std::string RetiredOptionGiven(const CLI::App& parser, const CommandRow& command);

} // namespace haldrix::cli

// haldrix-cli's command table, the help printed from it and the CLI11 parser made from it.
#include "cli/command_table.h"

#include "checksums/crc_catalogue.h"
#include "cli/exit_statuses.h"
#include "cli/run_report.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace haldrix::cli {
namespace {

// &Set<&CommandWords::write, &WriteOptions::file>: the field a row sets.
template <auto group, auto field> auto& Set(CommandWords& words) {
    // Both members are fixed at compile time, so each pair gives a function of its own. A row can
    // hold that function without knowing any CommandWords; AddOption calls it later on the one
    // being filled and gets a reference to the field.
    return (words.*group).*field;
}

// Stands in a row where Set cannot: hardware lies directly in CommandWords, with no group of
// options between.
bool& Hardware(CommandWords& words) {
    return words.hardware;
}

// The options of every command (before or after its name).
const std::vector<OptionRow>& CommonOptions() {
    // Built on the first call and kept, so the reference stays good and each later call sees the
    // same rows. Both flags land in CommandWords::output, which the handlers get beside their own
    // options.
    static const std::vector<OptionRow> rows = {
        {.names = "-q,--quiet",
         .value = nullptr,
         .help = "nothing on success (errors still go to standard error)",
         .flag = &Set<&CommandWords::output, &OutputOptions::quiet>},
        {.names = "--json",
         .value = nullptr,
         .help = "one JSON object per operation on standard output",
         .flag = &Set<&CommandWords::output, &OutputOptions::json>},
    };
    return rows;
}

// Holds the rules that span several options, beyond what one row's needs and excludes can say. The
// first broken rule gives its text and an empty string accepts the words. Dispatch calls it
// through the row's refuse after the parse, so a field is empty here when its option was not
// given. It looks at the words alone: whether the records do hold a job is not asked here.
std::string RefuseWrite(const CommandWords& words) {
    const WriteOptions& write = words.write;
    // One board with --serial may go without records; the file becomes necessary only when
    // --repeat is there too. That is a rule on three options, which the row of --repeat or
    // --serial could not state alone.
    if (write.repeat && !write.serial.empty() && write.db.empty()) {
        return "--repeat with --serial needs --db FILE: the production records keep the serial numbers, so "
               "that none goes to two boards";
    }
    if (!write.serialList.empty() && write.db.empty()) {
        return "--serial-list needs --db FILE: the production records keep the list and mark each value "
               "given, so that none goes to two boards";
    }
    // Either source of serial numbers will do, hence a test here: a row's needs names one option
    // and would demand that very one.
    if (write.serialOverwrite && write.serial.empty() && write.serialList.empty()) {
        return "--serial-overwrite needs --serial or --serial-list";
    }
    if (!write.encoding.empty() && write.serial.empty() && write.serialList.empty()) {
        return "--encoding needs --serial or --serial-list (or --db with a job, which keeps its encoding)";
    }
    // The pair --skip-identical and --serial is already refused by the parser, through excludes in
    // the row, so only the list is left to test.
    if (write.skipIdentical && !write.serialList.empty()) {
        return "--skip-identical is not for --serial-list: every board gets a value of its own";
    }
    if (!write.boardIdFrom.empty() && write.db.empty() && write.log.empty()) {
        return "--board-id-from needs --db or --log: the board's identity is kept on its unit's row";
    }
    // Two different mistakes share this message: no records to look SERIAL up in, or a --repeat
    // that would go on to further boards.
    if (!write.rework.empty() && (write.db.empty() || write.repeat)) {
        return "--rework SERIAL needs --db (the records name the unit that got SERIAL) and is one board: not "
               "with --repeat";
    }
    // FILE is not marked required in its row, because the records' job can supply the image. So
    // "write --strict" ends here, while "write --db r.db" passes and leaves the search for a job
    // to the command.
    if (write.file.empty() && write.db.empty()) {
        return "write needs FILE (or --db with a job, which holds its image)";
    }
    return {};
}

// The order of the rows is the order of the help, and FindCommand hands out pointers into this
// vector, which never changes. In a row's options, a name without a dash is a word taken by
// position, so the order of IN and OUT matters. An option with help gets a line of its own in the
// help, and one with a null help is spelled out in the usage instead. needs, excludes and retired
// steer the parser and the checks after it. The vector is filled at program start, so no other
// file's static initialiser may rely on it.
const std::vector<CommandRow> kCommands = {
    {.name = "convert",
     .summary = "Read IN into a 256 KiB image of 0xFF bytes and write the\n"
                "whole image to OUT, replaced only when complete. Each\n"
                "name's last extension gives its format, in any case: .hex,\n"
                ".ihx, .ihex Intel HEX, .bin a raw image of at most 262144\n"
                "bytes, .elf an FT32 executable (IN only); any other name\n"
                "is refused.",
     .options =
         {
             {.names = "IN",
              .value = "IN",
              .help = nullptr,
              .text = &Set<&CommandWords::convert, &ConvertOptions::in>,
              .required = true},
             {.names = "OUT",
              .value = "OUT",
              .help = nullptr,
              .text = &Set<&CommandWords::convert, &ConvertOptions::out>,
              .required = true},
             {.names = "--from",
              .value = "hex|bin|elf",
              .help = "the format of IN, whatever its name",
              .text = &Set<&CommandWords::convert, &ConvertOptions::from>,
              .check = ValueCheck::InputFormat},
             {.names = "--to",
              .value = "hex|bin",
              .help = "the format of OUT, whatever its name",
              .text = &Set<&CommandWords::convert, &ConvertOptions::to>,
              .check = ValueCheck::OutputFormat},
             {.names = "--strict",
              .value = nullptr,
              .help = "refuse an IN that gives any warning",
              .flag = &Set<&CommandWords::convert, &ConvertOptions::strict>},
         },
     .run =
         [](const CommandWords& words, CodeImage& image) {
             // A copy, because words is const and the --json flag is kept in the output group:
             // ConvertOptions has its own json field, which is filled here.
             ConvertOptions options = words.convert;
             options.json = words.output.json;
             return ConvertCommand(options, image);
         }},
    {.name = "detect",
     .summary = "Read the chip identity and show it (\"FT900 rev 2: detected\").",
     .options = {},
     .run = [](const CommandWords& words, CodeImage& image) { return DetectCommand(words.output, image); }},
    {.name = "erase",
     .summary = "Erase the target's flash, then reset it by software.",
     .options = {},
     .run = [](const CommandWords& words, CodeImage& image) { return EraseCommand(words.output, image); }},
    {.name = "write",
     .summary = "Load FILE (.hex, .ihx, .ihex: Intel HEX, .bin: raw image,\n"
                ".elf: FT32 executable, in any case; an empty file is\n"
                "refused), write the whole image, reset by software and\n"
                "compare the flash CRC.",
     .options =
         {
             // None: the records' job gives it.
             {.names = "FILE",
              .value = "FILE",
              .help = nullptr,
              .text = &Set<&CommandWords::write, &WriteOptions::file>},
             {.names = "--from",
              .value = "hex|bin|elf",
              .help = "the format of FILE, whatever its name",
              .text = &Set<&CommandWords::write, &WriteOptions::from>,
              .check = ValueCheck::InputFormat},
             {.names = "--strict",
              .value = nullptr,
              .help = "refuse a FILE that gives any warning",
              .flag = &Set<&CommandWords::write, &WriteOptions::strict>},
             {.names = "--repeat",
              .value = nullptr,
              .help = "unit after unit: wait until the target\n"
                      "goes and the next one answers, until\n"
                      "Ctrl+C (after the current unit)",
              .flag = &Set<&CommandWords::write, &WriteOptions::repeat>},
             {.names = "--count",
              .value = "N",
              .help = "stop after N units",
              .count = &Set<&CommandWords::write, &WriteOptions::count>,
              .check = ValueCheck::Count,
              .needs = "--repeat"},
             {.names = "--serial",
              .value = "ADDR:FIRST[:STEP[:LAST]]",
              .help = "put each board's serial number at ADDR\n"
                      "(over erased bytes; 4-aligned for u32le\n"
                      "and u32be, the default u32le)",
              .text = &Set<&CommandWords::write, &WriteOptions::serial>,
              .check = ValueCheck::NotEmpty},
             {.names = "--serial-list",
              .value = "ADDR:FILE",
              .help = "give each board the next value of FILE\n"
                      "(one a line; a MAC block A-B stands for\n"
                      "each address in it), each to one board",
              .text = &Set<&CommandWords::write, &WriteOptions::serialList>,
              .check = ValueCheck::NotEmpty,
              .excludes = "--serial"},
             {.names = "--encoding",
              .value = "u32le|u32be|mac48|ascii:N",
              .help = "how the serial is written (default\n"
                      "u32le; ascii:N: N bytes of text)",
              .text = &Set<&CommandWords::write, &WriteOptions::encoding>,
              .check = ValueCheck::NotEmpty},
             {.names = "--serial-overwrite",
              .value = nullptr,
              .help = "allow ADDR over data in the file",
              .flag = &Set<&CommandWords::write, &WriteOptions::serialOverwrite>},
             {.names = "--db",
              .value = "FILE|postgresql://...",
              .help = "the production records (an SQLite file,\n"
                      "or a PostgreSQL database for several\n"
                      "benches): the serial plan and one row per\n"
                      "unit; needed by --repeat with --serial\n"
                      "and by --serial-list",
              .text = &Set<&CommandWords::write, &WriteOptions::db>,
              .check = ValueCheck::NotEmpty},
             {.names = "--station",
              .value = "NAME",
              .help = "the name on the rows (default: host name)",
              .text = &Set<&CommandWords::write, &WriteOptions::station>,
              .check = ValueCheck::NotEmpty},
             {.names = "--db-group",
              .value = "GROUP",
              .help = "share the records files with GROUP (made\n"
                      "0660 for it; else 0600, the user's own)",
              .text = &Set<&CommandWords::write, &WriteOptions::dbGroup>,
              .check = ValueCheck::NotEmpty},
             {.names = "--log",
              .value = "FILE.csv",
              .help = "append one line per unit (a copy)",
              .text = &Set<&CommandWords::write, &WriteOptions::log>,
              .check = ValueCheck::NotEmpty},
             {.names = "--operator",
              .value = "NAME",
              .help = "who programs: kept on every unit's row",
              .text = &Set<&CommandWords::write, &WriteOptions::operatorName>,
              .check = ValueCheck::NotEmpty},
             {.names = "--work-order",
              .value = "WO",
              .help = "the work order, on every unit's row",
              .text = &Set<&CommandWords::write, &WriteOptions::workOrder>,
              .check = ValueCheck::NotEmpty},
             {.names = "--lot",
              .value = "LOT",
              .help = "the lot, on every unit's row",
              .text = &Set<&CommandWords::write, &WriteOptions::lot>,
              .check = ValueCheck::NotEmpty},
             {.names = "--board-id-from",
              .value = "stdin|FILE",
              .help = "read a line per unit (a barcode scan)\n"
                      "before its serial is taken: the board's\n"
                      "identity on its row",
              .text = &Set<&CommandWords::write, &WriteOptions::boardIdFrom>,
              .check = ValueCheck::NotEmpty},
             {.names = "--rework",
              .value = "SERIAL",
              .help = "write the board that got SERIAL again,\n"
                      "with SERIAL (a rework row names its unit)",
              .text = &Set<&CommandWords::write, &WriteOptions::rework>,
              .check = ValueCheck::NotEmpty},
             {.names = "--skip-identical",
              .value = nullptr,
              .help = "write nothing when the flash CRC already\n"
                      "equals the image's (not with --serial)",
              .flag = &Set<&CommandWords::write, &WriteOptions::skipIdentical>,
              .excludes = "--serial"},
             {.names = "--crc",
              .value = "NAME",
              .help = "with --skip-identical: the library's CRC",
              .text = &Set<&CommandWords::write, &WriteOptions::crc>,
              .check = ValueCheck::CrcName,
              .needs = "--skip-identical"},
             {.names = "--serial-state",
              .value = "FILE",
              .help = nullptr,
              .retired = "--serial-state is no longer used: the next serial number is kept in the production "
                         "records, --db FILE"},
         },
     .refuse = RefuseWrite,
     .run = [](const CommandWords& words,
               CodeImage& image) { return WriteCommand(words.output, words.write, image); }},
    {.name = "job",
     .summary = "The line's job in the production records: create stores\n"
                "FILE's image (and its SHA-256), the serial plan (or list)\n"
                "and its encoding, who made it and when; a write on these\n"
                "records then writes only that image, with that plan\n"
                "(write --db with no FILE takes it from the job). list\n"
                "shows the jobs; close ends the open one (it takes no\n"
                "more units). --json: one object a job.",
     .options =
         {
             {.names = "ACTION",
              .value = "create|list|close",
              .help = nullptr,
              .text = &Set<&CommandWords::job, &JobOptions::action>,
              .check = ValueCheck::JobAction,
              .required = true},
             {.names = "--db",
              .value = "FILE|postgresql://...",
              .help = nullptr,
              .text = &Set<&CommandWords::job, &JobOptions::db>,
              .check = ValueCheck::NotEmpty,
              .required = true},
             {.names = "--db-group",
              .value = "GROUP",
              .help = nullptr,
              .text = &Set<&CommandWords::job, &JobOptions::dbGroup>,
              .check = ValueCheck::NotEmpty},
             {.names = "--file",
              .value = "FILE",
              .help = nullptr,
              .text = &Set<&CommandWords::job, &JobOptions::file>,
              .check = ValueCheck::NotEmpty},
             {.names = "--from",
              .value = "hex|bin|elf",
              .help = nullptr,
              .text = &Set<&CommandWords::job, &JobOptions::from>,
              .check = ValueCheck::InputFormat},
             {.names = "--serial",
              .value = "ADDR:FIRST[:STEP[:LAST]]",
              .help = nullptr,
              .text = &Set<&CommandWords::job, &JobOptions::serial>,
              .check = ValueCheck::NotEmpty},
             {.names = "--serial-list",
              .value = "ADDR:FILE",
              .help = nullptr,
              .text = &Set<&CommandWords::job, &JobOptions::serialList>,
              .check = ValueCheck::NotEmpty,
              .excludes = "--serial"},
             {.names = "--encoding",
              .value = "u32le|u32be|mac48|ascii:N",
              .help = nullptr,
              .text = &Set<&CommandWords::job, &JobOptions::encoding>,
              .check = ValueCheck::NotEmpty},
             {.names = "--serial-overwrite",
              .value = nullptr,
              .help = nullptr,
              .flag = &Set<&CommandWords::job, &JobOptions::serialOverwrite>},
             {.names = "--name",
              .value = "NAME",
              .help = nullptr,
              .text = &Set<&CommandWords::job, &JobOptions::name>,
              .check = ValueCheck::NotEmpty},
         },
     .run = [](const CommandWords& words,
               CodeImage& image) { return JobCommand(words.output, words.job, image); }},
    {.name = "units",
     .summary = "List the units of the production records, oldest first\n"
                "(a table; --csv or --json for programs). --serial N: the\n"
                "unit that got serial N (or a list's value); --since\n"
                "2026-12-16[T08:00]: units started then or later (UTC);\n"
                "--operator, --work-order, --lot, --board-id: the units\n"
                "whose row holds exactly that.",
     .options =
         {
             {.names = "--db",
              .value = "FILE|postgresql://...",
              .help = nullptr,
              .text = &Set<&CommandWords::units, &UnitsOptions::db>,
              .check = ValueCheck::NotEmpty,
              .required = true},
             {.names = "--db-group",
              .value = "GROUP",
              .help = nullptr,
              .text = &Set<&CommandWords::units, &UnitsOptions::dbGroup>,
              .check = ValueCheck::NotEmpty},
             {.names = "--serial",
              .value = "N",
              .help = nullptr,
              .text = &Set<&CommandWords::units, &UnitsOptions::serial>,
              .check = ValueCheck::NotEmpty},
             {.names = "--since",
              .value = "TIME",
              .help = nullptr,
              .text = &Set<&CommandWords::units, &UnitsOptions::since>,
              .check = ValueCheck::NotEmpty},
             {.names = "--operator",
              .value = "NAME",
              .help = nullptr,
              .text = &Set<&CommandWords::units, &UnitsOptions::operatorName>,
              .check = ValueCheck::NotEmpty},
             {.names = "--work-order",
              .value = "WO",
              .help = nullptr,
              .text = &Set<&CommandWords::units, &UnitsOptions::workOrder>,
              .check = ValueCheck::NotEmpty},
             {.names = "--lot",
              .value = "LOT",
              .help = nullptr,
              .text = &Set<&CommandWords::units, &UnitsOptions::lot>,
              .check = ValueCheck::NotEmpty},
             {.names = "--board-id",
              .value = "ID",
              .help = nullptr,
              .text = &Set<&CommandWords::units, &UnitsOptions::boardId>,
              .check = ValueCheck::NotEmpty},
             {.names = "--csv",
              .value = nullptr,
              .help = nullptr,
              .flag = &Set<&CommandWords::units, &UnitsOptions::csv>},
             {.names = "--summary",
              .value = nullptr,
              .help = nullptr,
              .flag = &Set<&CommandWords::units, &UnitsOptions::summary>},
         },
     .run = [](const CommandWords& words, CodeImage&) { return UnitsCommand(words.output, words.units); }},
    {.name = "verify",
     .summary = "Compare the flash CRC with FILE's CRC under the library's\n"
                "CRC algorithm (learned from good writes, or NAME from the\n"
                "CRC RevEng catalogue, such as CRC-16/IBM-3740).",
     .options =
         {
             {.names = "FILE",
              .value = "FILE",
              .help = nullptr,
              .text = &Set<&CommandWords::flashCheck, &FlashCheckOptions::file>,
              .required = true},
             {.names = "--from",
              .value = "hex|bin|elf",
              .help = nullptr,
              .text = &Set<&CommandWords::flashCheck, &FlashCheckOptions::from>,
              .check = ValueCheck::InputFormat},
             {.names = "--crc",
              .value = "NAME",
              .help = nullptr,
              .text = &Set<&CommandWords::flashCheck, &FlashCheckOptions::crc>,
              .check = ValueCheck::CrcName},
         },
     .run = [](const CommandWords& words,
               CodeImage& image) { return VerifyCommand(words.output, words.flashCheck, image); }},
    {.name = "blank",
     .summary = "The same against the erased flash (262144 bytes of 0xFF).",
     .options =
         {
             {.names = "--crc",
              .value = "NAME",
              .help = nullptr,
              .text = &Set<&CommandWords::flashCheck, &FlashCheckOptions::crc>,
              .check = ValueCheck::CrcName},
         },
     .run = [](const CommandWords& words,
               CodeImage& image) { return BlankCommand(words.output, words.flashCheck, image); }},
    {.name = "reset",
     .summary = "Reset the target by software, or by hardware (software\n"
                "when the programmer cannot, as the result line says).",
     .options = {{.names = "--hardware", .value = nullptr, .help = nullptr, .flag = Hardware}},
     .run = [](const CommandWords& words,
               CodeImage& image) { return ResetCommand(words.output, words.hardware, image); }},
};

constexpr const char* kMatchHelp =
    "What a match of verify, blank and --skip-identical means: a 16-bit CRC over the\n"
    "256 KiB flash agrees; a different image has a 1 in 65,536 chance to agree as well.\n"
    "Every write is verified by its own CRC against the flash CRC.\n";

// The summary has the 56 columns from here to kHelpWidth. Its line breaks are written by hand in
// the table, and no code wraps them.
constexpr std::size_t kUsageColumn = 24;  // where a command's summary begins
// Together with kUsageColumn this puts an option's help after 41 columns of the printed line,
// which leaves 39 up to kHelpWidth. These texts carry their own line breaks too.
constexpr std::size_t kOptionColumn = 17; // where an option's help begins, inside the summary
// Only ExitStatusHelp wraps by this width.
constexpr std::size_t kHelpWidth = 80;

// The same rule by which CLI11 tells a positional from an option, so the help and the parser agree
// on each row. The names must not be empty.
bool IsWord(const OptionRow& option) {
    return option.names[0] != '-';
}

// "--db FILE|postgresql://..." or "--strict".
std::string OptionLabel(const OptionRow& option) {
    // A null value marks a flag, whose label is its name alone.
    std::string label = option.names;
    if (option.value != nullptr) {
        label += std::string(" ") + option.value;
    }
    return label;
}

// Each line break of text followed by indent spaces.
std::string Indented(std::string_view text, std::size_t indent) {
    // The first line gets no indent, as the caller has already brought the output to the right
    // column. A line break at the very end would be followed by stray spaces, so callers add their
    // last one after this call.
    std::string out;
    for (const char c : text) {
        out.push_back(c);
        if (c == '\n') {
            out.append(indent, ' ');
        }
    }
    return out;
}

// The summary and its option lines, each option's help beginning at kOptionColumn.
std::string SummaryWithOptions(const CommandRow& command) {
    std::string text = command.summary;
    for (const OptionRow& option : command.options) {
        // Words and options without help are already shown by Usage, and a retired option is shown
        // nowhere, so that nobody takes it up anew.
        if (IsWord(option) || option.help == nullptr || option.retired != nullptr) {
            continue;
        }
        const std::string label = OptionLabel(option);
        text += "\n" + label;
        // A label of up to 16 characters is padded to the help column: "--count N" has 9 and gets
        // 8 spaces, "--skip-identical" has 16 and gets one.
        if (label.size() < kOptionColumn) {
            text.append(kOptionColumn - label.size(), ' ');
        } else if (label.size() + 2 <= kOptionColumn + 4) {
            // Labels of 17 to 19 characters keep their help on the same line, a little to the
            // right: "--from hex|bin|elf" has 18, so its help begins at column 20 instead of 17.
            text += "  ";
        } else {
            // From 20 characters on the help starts on the next line, as for "--board-id-from
            // stdin|FILE" with 26.
            text += "\n" + std::string(kOptionColumn, ' ');
        }
        // Further lines of the help go back to kOptionColumn, even when the first one began
        // further right.
        text += Indented(option.help, kOptionColumn);
    }
    return text;
}

std::string CommonOptionsHelp() {
    std::string text = "Options of every command:\n";
    for (const OptionRow& option : CommonOptions()) {
        std::string names = option.names;
        // Turns "-q,--quiet" into "-q, --quiet". The names in the row keep their form without the
        // space, which IsCommonOption relies on when it splits them.
        if (const std::size_t comma = names.find(','); comma != std::string::npos) {
            names.insert(comma + 1, " ");
        }
        // Pads to 22 characters, which with the two leading spaces puts the help at kUsageColumn:
        // "-q, --quiet" has 11 and gets 11 spaces. A name of 22 or more still gets one space
        // before its help.
        names.resize(std::max<std::size_t>(names.size() + 1, kUsageColumn - 2), ' ');
        text += "  " + names + option.help + "\n";
    }
    return text;
}

// "  3  meaning", wrapped at kHelpWidth with the next lines under the meaning.
std::string ExitStatusHelp() {
    std::string text = "Exit status:\n";
    for (const ExitStatusRow& row : kExitStatuses) {
        std::string line = "  " + std::to_string(row.status) + "  ";
        // Taken from the finished prefix, so that a status of two digits moves its continuation
        // lines along: "  3  " gives 5, a two-digit status 6.
        const std::size_t indent = line.size();
        std::string_view rest = row.meaning;
        while (line.size() + rest.size() > kHelpWidth) {
            // The search begins at the last place where a break still fits. With a prefix of 5 a
            // space at index 75 will do, since the 75 characters before it fill the line to
            // exactly 80.
            const std::size_t space = rest.rfind(' ', kHelpWidth - line.size());
            // With no space in reach the loop has to end, or it would have nothing to cut at; the
            // rest is then printed whole, past the width. A space at index 0 would give a line
            // without text.
            if (space == std::string_view::npos || space == 0) {
                break;
            }
            text += line + std::string(rest.substr(0, space)) + "\n";
            rest.remove_prefix(space + 1);
            // As long as the prefix it replaces, so the room for text is the same on each line.
            line.assign(indent, ' ');
        }
        text += line + std::string(rest) + "\n";
    }
    return text;
}

// Ends both the full help and the help of one command. The leading line break makes an empty line,
// because the text before it already ends with one.
std::string Trailer() {
    return "\n" + CommonOptionsHelp() + "\n" + kMatchHelp + "\n" + ExitStatusHelp();
}

// The first setter present decides the kind of option: flag, then count, then text. The setter is
// called right now, and the parser keeps the reference it returns, so words must stay in place
// until parsing is over. The caller gets the option back to add checks and ties to other options.
CLI::Option* AddOption(CLI::App& app, const OptionRow& row, CommandWords& words) {
    if (row.flag != nullptr) {
        return app.add_flag(row.names, row.flag(words));
    }
    if (row.count != nullptr) {
        return app.add_option(row.names, row.count(words));
    }
    if (row.text != nullptr) {
        return app.add_option(row.names, row.text(words));
    }
    return app.add_option(row.names); // retired: its value goes nowhere
}

// Each validator returns an empty string to accept a value and otherwise the reason. CLI11 throws
// that reason as a ParseError, which Dispatch tells as a usage error, so no command sees a value
// that failed its check.
CLI::Validator Checker(ValueCheck check) {
    switch (check) {
    case ValueCheck::None:
        break;
    case ValueCheck::NotEmpty:
        // An empty value (an unset shell variable) is refused, never taken as "none".
        return CLI::Validator(
            [](const std::string& value) {
                return value.empty() ? std::string("needs a value") : std::string();
            },
            "", "not empty");
    case ValueCheck::InputFormat:
        // Letter case does not matter here: "HEX" is accepted like "hex".
        return CLI::IsMember({"hex", "bin", "elf"}, CLI::ignore_case);
    case ValueCheck::OutputFormat:
        // No "elf" here, as an FT32 executable can only be read.
        return CLI::IsMember({"hex", "bin"}, CLI::ignore_case);
    case ValueCheck::Count:
        return CLI::Validator(
            [](const std::string& value) {
                // The first test refuses anything but digits, such as "-3", "+2" or "1.5". The
                // second refuses text with no digit above zero, which covers "0", "000" and the
                // empty string. So "12" passes both; how large the number may be is not tested
                // here.
                return value.find_first_not_of("0123456789") != std::string::npos ||
                               value.find_first_not_of('0') == std::string::npos
                           ? std::string("must be a number of 1 or more")
                           : std::string();
            },
            "", "count");
    case ValueCheck::CrcName:
        return CLI::Validator(
            [](const std::string& name) {
                // The catalogue look-up itself is the check, so a wrong name is refused before the
                // target is touched. The name is the user's own text and goes through
                // EscapeControls before it enters the message.
                return FindCrc16(name) != nullptr
                           ? std::string()
                           : "unknown CRC: " + EscapeControls(name) +
                                 " (a CRC-16 name of the CRC RevEng catalogue, such as "
                                 "CRC-16/IBM-3740)";
            },
            "NAME");
    case ValueCheck::JobAction:
        // Unlike the formats, these are matched with their case: "Create" is refused.
        return CLI::IsMember({"create", "list", "close"});
    }
    // Reached for None, with a validator that tests nothing. MakeParser does not attach a checker
    // for such rows at all.
    return CLI::Validator();
}

} // namespace

const std::vector<CommandRow>& Commands() {
    return kCommands;
}

// Compares the whole name with its case and returns null when no row has it. The pointer leads
// into kCommands and stays good while the program runs, so Dispatch can keep it up to the call of
// run.
const CommandRow* FindCommand(std::string_view name) {
    for (const CommandRow& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

// Dispatch asks this for the words before the command's name, so that in "--json write" the first
// word is passed over and not taken for an unknown command. The word has to equal one of the names
// in full.
bool IsCommonOption(std::string_view word) {
    for (const OptionRow& option : CommonOptions()) {
        for (std::string_view names = option.names; !names.empty();) {
            // The last name has no comma after it; the minimum turns "not found" into the end of
            // the text. For "-q,--quiet" the first turn gives "-q" and the second "--quiet".
            const std::size_t comma = std::min(names.find(','), names.size());
            if (names.substr(0, comma) == word) {
                return true;
            }
            // Steps over the name and its comma. After the last name there is no comma, and the
            // bound keeps the step from passing the end: 7 characters are left of "--quiet", not
            // 8, and the view becomes empty, which ends the loop.
            names.remove_prefix(std::min(comma + 1, names.size()));
        }
    }
    return false;
}

// Makes the line from the table's order, so it follows each change of a row: "convert IN OUT
// [OPTIONS]", "reset [--hardware]", "verify FILE [--from hex|bin|elf] [--crc NAME]". Options with
// help lines are gathered into one [OPTIONS] at the end; the others are spelled out, in brackets
// unless required.
std::string Usage(const CommandRow& command) {
    std::string usage = command.name;
    bool listed = false; // options with help lines: "[OPTIONS]"
    for (const OptionRow& option : command.options) {
        if (option.retired != nullptr) {
            continue;
        }
        if (IsWord(option)) {
            // A word is shown by its value, so the row of a word must have one: a null here would
            // be undefined behaviour.
            usage += std::string(" ") + option.value;
        } else if (option.help != nullptr) {
            listed = true;
        } else if (option.required) {
            usage += " " + OptionLabel(option);
        } else {
            usage += " [" + OptionLabel(option) + "]";
        }
    }
    return listed ? usage + " [OPTIONS]" : usage;
}

std::string CommandLines(const CommandRow& command) {
    std::string usage = Usage(command);
    std::string text = "  " + usage;
    // Up to 21 characters leave at least one space before the summary: "write FILE [OPTIONS]" has
    // 20 and gets two. "convert IN OUT [OPTIONS]" has 24, so its summary begins on the next line.
    if (usage.size() > kUsageColumn - 3) {
        text += "\n" + std::string(kUsageColumn, ' ');
    } else {
        text.append(kUsageColumn - 2 - usage.size(), ' ');
    }
    // The option lines come already indented by kOptionColumn inside the summary, and this indent
    // is added to that, which gives their 41 columns.
    return text + Indented(SummaryWithOptions(command), kUsageColumn) + "\n";
}

std::string HelpText() {
    std::string text = "usage: haldrix-cli [--quiet] [--json] COMMAND [WORDS...]\n"
                       "       haldrix-cli COMMAND --help\n\n"
                       "The headless flash programmer for FT90x microcontrollers, for scripts, CI and\n"
                       "production lines.\n\n"
                       "Commands:\n";
    for (const CommandRow& command : kCommands) {
        text += CommandLines(command);
    }
    return text + Trailer();
}

std::string CommandHelpText(const CommandRow& command) {
    return "usage: haldrix-cli " + Usage(command) + "\n\n" + CommandLines(command) + Trailer();
}

// Builds the parser from the table, with each option tied to a field of words. The caller keeps
// words alive for as long as it parses with the result. All the commands are added, not just the
// one asked for; CLI11 asks for the required options of a command only when that command is given.
std::unique_ptr<CLI::App> MakeParser(CommandWords& words) {
    auto app = std::make_unique<CLI::App>("haldrix-cli", "haldrix-cli");
    // Takes away CLI11's own --help, since Dispatch answers help before it parses. It has to come
    // before add_subcommand, because a subcommand inherits the help flag of its parent when it is
    // made.
    app->set_help_flag();
    for (const OptionRow& option : CommonOptions()) {
        AddOption(*app, option, words);
    }
    app->require_subcommand(1, 1);
    for (const CommandRow& command : kCommands) {
        // The common options belong to the app alone; fallthrough lets them stand after the
        // command's name as well, as in "erase --json".
        CLI::App* sub = app->add_subcommand(command.name)->fallthrough();
        for (const OptionRow& row : command.options) {
            CLI::Option* option = AddOption(*sub, row, words);
            if (row.check != ValueCheck::None) {
                option->check(Checker(row.check));
            }
            if (row.required) {
                option->required();
            }
        }
        // A second loop, because get_option throws for an option that has not been added yet. This
        // way needs and excludes may name a row that stands further down in the same command.
        for (const OptionRow& row : command.options) {
            // Looks the option up by the row's whole names text, so a command's row must hold a
            // single name. A pair such as "-q,--quiet" works only among the common options, which
            // are not looked up here.
            CLI::Option* option = sub->get_option(row.names);
            if (row.needs != nullptr) {
                option->needs(sub->get_option(row.needs));
            }
            if (row.excludes != nullptr) {
                // CLI11 makes an exclusion hold both ways, so one row of the pair is enough:
                // --serial-list names --serial and not the other way round.
                option->excludes(sub->get_option(row.excludes));
            }
        }
    }
    return app;
}

// Asks a real parser and not the table, so the result is what the parser in fact accepts. A null
// command gives the app's own options. The words are a throwaway target for the parser's
// references, declared first so that they outlive it.
std::vector<std::string> ParserOptionNames(const CommandRow* command) {
    CommandWords words;
    const std::unique_ptr<CLI::App> app = MakeParser(words);
    CLI::App* parser = command != nullptr ? app->get_subcommand(command->name) : app.get();
    std::vector<std::string> names;
    for (const CLI::Option* option : parser->get_options()) {
        const bool retired =
            command != nullptr &&
            std::any_of(command->options.begin(), command->options.end(), [&](const OptionRow& row) {
                // check_name takes the name with its dashes, as the row has it.
                return row.retired != nullptr && option->check_name(row.names);
            });
        if (retired) {
            continue;
        }
        // CLI11 keeps the names without dashes, so they are put back here. A positional such as
        // FILE has neither long nor short names and adds nothing to the list.
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
    }
    return names;
}

// Meant for a parser that has already parsed, as count is zero before that. A retired option stays
// known to the parser so that its use can be answered with the row's text, which names the
// replacement, and not as an unknown option. The first one in table order is told; an empty string
// means that none was given.
std::string RetiredOptionGiven(const CLI::App& parser, const CommandRow& command) {
    const CLI::App* sub = parser.get_subcommand(command.name);
    for (const OptionRow& row : command.options) {
        if (row.retired != nullptr && sub->get_option(row.names)->count() > 0) {
            return row.retired;
        }
    }
    return {};
}

} // namespace haldrix::cli

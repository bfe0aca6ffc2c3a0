// haldrix-cli's command table, its --help text and the dispatcher (CLI11 binds the words).
#include "cli/cli_dispatch.h"

#include "checksums/crc_catalogue.h"
#include "cli/device_commands.h"
#include "cli/run_report.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace haldrix::cli {
namespace {

struct CommandHelp {
    const char* name;
    const char* usage;   // the words after "haldrix-cli", e.g. "convert IN OUT"
    const char* summary; // for --help; lines after the first are indented to match
};

// The commands, in the order --help lists them.
constexpr CommandHelp kCommands[] = {
    {"convert", "convert IN OUT [OPTIONS]",
     "Read IN into a 256 KiB image of 0xFF bytes and write the\n"
     "whole image to OUT, replaced only when complete. Each\n"
     "name's last extension gives its format, in any case: .hex,\n"
     ".ihx, .ihex Intel HEX, .bin a raw image of at most 262144\n"
     "bytes, .elf an FT32 executable (IN only); any other name\n"
     "is refused.\n"
     "--from hex|bin|elf  the format of IN, whatever its name\n"
     "--to hex|bin     the format of OUT, whatever its name\n"
     "--strict         refuse an IN that gives any warning"},
    {"detect", "detect", "Read the chip identity and show it (\"FT900 rev 2: detected\")."},
    {"erase", "erase", "Erase the target's flash, then reset it by software."},
    {"write", "write FILE [OPTIONS]",
     "Load FILE (.hex, .ihx, .ihex: Intel HEX, .bin: raw image,\n"
     ".elf: FT32 executable, in any case; an empty file is\n"
     "refused), write the whole image, reset by software and\n"
     "compare the flash CRC.\n"
     "--from hex|bin|elf  the format of FILE, whatever its name\n"
     "--strict         refuse a FILE that gives any warning\n"
     "--repeat         unit after unit: wait until the target\n"
     "                 goes and the next one answers, until\n"
     "                 Ctrl+C (after the current unit)\n"
     "--count N        stop after N units\n"
     "--serial ADDR:FIRST[:STEP[:LAST]]\n"
     "                 put a 32-bit little-endian serial number\n"
     "                 at ADDR (4-aligned, over erased bytes)\n"
     "--serial-overwrite  allow ADDR over data in the file\n"
     "--db FILE|postgresql://...\n"
     "                 the production records (an SQLite file,\n"
     "                 or a PostgreSQL database for several\n"
     "                 benches): the serial plan and one row per\n"
     "                 unit; needed by --repeat with --serial\n"
     "--station NAME   the name on the rows (default: host name)\n"
     "--db-group GROUP share the records files with GROUP (made\n"
     "                 0660 for it; else 0600, the user's own)\n"
     "--log FILE.csv   append one line per unit (a copy)\n"
     "--rework SERIAL  write the board that got SERIAL again,\n"
     "                 with SERIAL (a rework row names its unit)\n"
     "--skip-identical write nothing when the flash CRC already\n"
     "                 equals the image's (not with --serial)\n"
     "--crc NAME       with --skip-identical: the library's CRC"},
    {"job",
     "job create|list|close --db FILE|postgresql://... [--file FILE] [--serial ADDR:FIRST[:STEP[:LAST]]] "
     "[--name NAME]",
     "The line's job in the production records: create stores\n"
     "FILE's image (and its SHA-256), the serial plan, who made\n"
     "it and when; a write on these records then writes only\n"
     "that image, with that plan (write --db with no FILE takes\n"
     "it from the job). list shows the jobs; close ends the open\n"
     "one (it takes no more units)."},
    {"units",
     "units --db FILE|postgresql://... [--db-group GROUP] [--serial N] [--since TIME] [--csv] [--summary]",
     "List the units of the production records, oldest first\n"
     "(a table; --csv or --json for programs). --serial N: the\n"
     "unit that got serial N; --since 2026-12-16[T08:00]: units\n"
     "started then or later (UTC)."},
    {"verify", "verify FILE [--from hex|bin|elf] [--crc NAME]",
     "Compare the flash CRC with FILE's CRC under the library's\n"
     "CRC algorithm (learned from good writes, or NAME from the\n"
     "CRC RevEng catalogue, such as CRC-16/IBM-3740)."},
    {"blank", "blank [--crc NAME]", "The same against the erased flash (262144 bytes of 0xFF)."},
    {"reset", "reset [--hardware]",
     "Reset the target by software, or by hardware (software\n"
     "when the programmer cannot, as the result line says)."},
};

constexpr const char* kOptionsHelp =
    "Options of every command:\n"
    "  -q, --quiet           nothing on success (errors still go to standard error)\n"
    "  --json                one JSON object per operation on standard output\n";

constexpr const char* kMatchHelp =
    "What a match of verify, blank and --skip-identical means: a 16-bit CRC over the\n"
    "256 KiB flash agrees; a different image has a 1 in 65,536 chance to agree as well.\n"
    "Every write is verified by its own CRC against the flash CRC.\n";

constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0  success\n"
    "  2  usage error (unknown command or option, missing or extra words, a refused file)\n"
    "  3  a file cannot be read or written (also the records, or the output)\n"
    "  4  no programmer, no programmer library or no chip\n"
    "  5  a device operation failed (with --repeat: a unit failed)\n"
    "  6  CRC mismatch: the flash differs from the written image\n"
    "  7  verify, blank: the flash differs from the file or the erased image\n"
    "  8  verify, blank: the library's CRC is not known (write once, or --crc NAME)\n";

constexpr int kUsageColumn = 24;

void PrintCommandHelp(std::FILE* out, const CommandHelp& command) {
    std::fprintf(out, "  %-*s", kUsageColumn - 2, command.usage);
    if (std::string_view(command.usage).size() > kUsageColumn - 3) {
        std::fprintf(out, "\n%*s", kUsageColumn, "");
    }
    for (const char* c = command.summary; *c != '\0'; ++c) {
        std::fputc(*c, out);
        if (*c == '\n') {
            std::fprintf(out, "%*s", kUsageColumn, "");
        }
    }
    std::fputc('\n', out);
}

void PrintHelp(std::FILE* out) {
    std::fputs("usage: haldrix-cli [--quiet] [--json] COMMAND [WORDS...]\n"
               "       haldrix-cli COMMAND --help\n\n"
               "The headless flash programmer for FT90x microcontrollers, for scripts, CI and\n"
               "production lines.\n\n"
               "Commands:\n",
               out);
    for (const CommandHelp& command : kCommands) {
        PrintCommandHelp(out, command);
    }
    std::fputc('\n', out);
    std::fputs(kOptionsHelp, out);
    std::fputc('\n', out);
    std::fputs(kMatchHelp, out);
    std::fputc('\n', out);
    std::fputs(kExitStatusHelp, out);
}

const CommandHelp* FindCommand(std::string_view name) {
    for (const CommandHelp& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

bool IsHelp(std::string_view word) {
    return word == "--help" || word == "-h";
}

bool IsCommonOption(std::string_view word) {
    return word == "--quiet" || word == "-q" || word == "--json";
}

// With --json anywhere on the command line, usage errors are JSON objects too.
bool jsonRequested = false;
std::string_view usageCommand;

int UsageError(const std::string& problem, const char* usage) {
    if (jsonRequested) {
        std::fputs((OutcomeJsonLine(usageCommand, "usage error", ExitUsageError, problem) + "\n").c_str(),
                   stdout);
        std::fflush(stdout);
    }
    std::fputs(
        ErrorLines(problem + "\nusage: haldrix-cli " + usage + "\nRun 'haldrix-cli --help' for the commands.")
            .c_str(),
        stderr);
    return ExitUsageError;
}

} // namespace

int Dispatch(int argc, char** argv, CodeImage& image) {
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    if (words.size() == 1 && words.front() == "--version") {
        std::printf("haldrix-cli %s\n", HALDRIX_VERSION);
        return ExitSuccess;
    }
    const CommandHelp* command = nullptr;
    bool help = false;
    jsonRequested = std::find(words.begin(), words.end(), "--json") != words.end();
    usageCommand = {};
    for (const std::string_view word : words) {
        if (IsHelp(word) || (word == "help" && command == nullptr)) {
            help = true;
        } else if (command == nullptr && !IsCommonOption(word)) {
            command = FindCommand(word);
            if (command == nullptr) {
                return UsageError(
                    std::string(word.starts_with('-') ? "unknown option: " : "unknown command: ") +
                        EscapeControls(word),
                    "COMMAND [WORDS...]");
            }
        }
    }
    if (help) {
        if (command == nullptr) {
            PrintHelp(stdout);
        } else {
            std::printf("usage: haldrix-cli %s\n\n", command->usage);
            PrintCommandHelp(stdout, *command);
            std::printf("\n%s\n%s\n%s", kOptionsHelp, kMatchHelp, kExitStatusHelp);
        }
        return ExitSuccess;
    }
    if (command == nullptr) {
        return UsageError("no command given", "COMMAND [WORDS...]");
    }
    usageCommand = command->name;

    OutputOptions output;
    output.command = command->name;
    ConvertOptions convertOptions;
    WriteOptions write;
    UnitsOptions units;
    JobOptions job;
    std::string serialState;
    bool hardware = false;
    // An empty value (an unset shell variable) is refused, never taken as "none".
    const CLI::Validator notEmpty(
        [](const std::string& value) { return value.empty() ? std::string("needs a value") : std::string(); },
        "", "not empty");
    CLI::App app("haldrix-cli", "haldrix-cli");
    app.set_help_flag();
    app.add_flag("-q,--quiet", output.quiet);
    app.add_flag("--json", output.json);
    app.require_subcommand(1, 1);
    CLI::App* convert = app.add_subcommand("convert")->fallthrough();
    convert->add_option("IN", convertOptions.in)->required();
    convert->add_option("OUT", convertOptions.out)->required();
    const auto inputWord = CLI::IsMember({"hex", "bin", "elf"}, CLI::ignore_case);
    const auto outputWord = CLI::IsMember({"hex", "bin"}, CLI::ignore_case);
    convert->add_option("--from", convertOptions.from)->check(inputWord);
    convert->add_option("--to", convertOptions.to)->check(outputWord);
    convert->add_flag("--strict", convertOptions.strict);
    CLI::App* detect = app.add_subcommand("detect")->fallthrough();
    CLI::App* erase = app.add_subcommand("erase")->fallthrough();
    CLI::App* writeCommand = app.add_subcommand("write")->fallthrough();
    writeCommand->add_option("FILE", write.file); // none: the records' job gives it
    CLI::Option* repeat = writeCommand->add_flag("--repeat", write.repeat);
    writeCommand->add_option("--count", write.count)
        ->check(CLI::Validator(
            [](const std::string& value) {
                return value.find_first_not_of("0123456789") != std::string::npos ||
                               value.find_first_not_of('0') == std::string::npos
                           ? std::string("must be a number of 1 or more")
                           : std::string();
            },
            "", "count"))
        ->needs(repeat);
    CLI::Option* serial = writeCommand->add_option("--serial", write.serial)->check(notEmpty);
    writeCommand->add_flag("--serial-overwrite", write.serialOverwrite)->needs(serial);
    CLI::Option* stateFile = writeCommand->add_option("--serial-state", serialState);
    writeCommand->add_option("--db", write.db)->check(notEmpty);
    writeCommand->add_option("--station", write.station)->check(notEmpty);
    writeCommand->add_option("--db-group", write.dbGroup)->check(notEmpty);
    writeCommand->add_option("--log", write.log)->check(notEmpty);
    writeCommand->add_option("--rework", write.rework)->check(notEmpty);
    CLI::App* jobCommand = app.add_subcommand("job")->fallthrough();
    jobCommand->add_option("ACTION", job.action)
        ->required()
        ->check(CLI::IsMember({"create", "list", "close"}));
    jobCommand->add_option("--db", job.db)->check(notEmpty)->required();
    jobCommand->add_option("--db-group", job.dbGroup)->check(notEmpty);
    jobCommand->add_option("--file", job.file)->check(notEmpty);
    jobCommand->add_option("--from", job.from)->check(inputWord);
    CLI::Option* jobSerial = jobCommand->add_option("--serial", job.serial)->check(notEmpty);
    jobCommand->add_flag("--serial-overwrite", job.serialOverwrite)->needs(jobSerial);
    jobCommand->add_option("--name", job.name)->check(notEmpty);
    CLI::App* unitsCommand = app.add_subcommand("units")->fallthrough();
    unitsCommand->add_option("--db", units.db)->check(notEmpty)->required();
    unitsCommand->add_option("--db-group", units.dbGroup)->check(notEmpty);
    unitsCommand->add_option("--serial", units.serial)->check(notEmpty);
    unitsCommand->add_option("--since", units.since)->check(notEmpty);
    unitsCommand->add_flag("--csv", units.csv);
    unitsCommand->add_flag("--summary", units.summary);
    writeCommand->add_option("--from", write.from)->check(inputWord);
    writeCommand->add_flag("--strict", write.strict);
    CLI::Option* skipIdentical =
        writeCommand->add_flag("--skip-identical", write.skipIdentical)->excludes(serial);
    const CLI::Validator crcName(
        [](const std::string& name) {
            return FindCrc16(name) != nullptr ? std::string()
                                              : "unknown CRC: " + EscapeControls(name) +
                                                    " (a CRC-16 name of the CRC RevEng catalogue, such as "
                                                    "CRC-16/IBM-3740)";
        },
        "NAME");
    writeCommand->add_option("--crc", write.crc)->needs(skipIdentical)->check(crcName);
    FlashCheckOptions flashCheck;
    CLI::App* verify = app.add_subcommand("verify")->fallthrough();
    verify->add_option("FILE", flashCheck.file)->required();
    verify->add_option("--from", flashCheck.from)->check(inputWord);
    verify->add_option("--crc", flashCheck.crc)->check(crcName);
    CLI::App* blank = app.add_subcommand("blank")->fallthrough();
    blank->add_option("--crc", flashCheck.crc)->check(crcName);
    CLI::App* reset = app.add_subcommand("reset")->fallthrough();
    reset->add_flag("--hardware", hardware);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ExtrasError&) {
        std::string extra;
        for (const std::string& word : app.remaining()) {
            if (word.size() > 1 && word.starts_with('-')) {
                return UsageError("unknown option for " + std::string(command->name) + ": " +
                                      EscapeControls(word),
                                  command->usage);
            }
            extra += (extra.empty() ? "" : " ") + word;
        }
        return UsageError(std::string("too many words for ") + command->name +
                              (extra.empty() ? "" : ": " + EscapeControls(extra)),
                          command->usage);
    } catch (const CLI::RequiredError& error) {
        return UsageError(std::string("missing words for ") + command->name + ": " + error.what(),
                          command->usage);
    } catch (const CLI::ParseError& error) {
        return UsageError(EscapeControls(error.what()), command->usage);
    }

    if (convert->parsed()) {
        convertOptions.json = output.json;
        return ConvertCommand(convertOptions, image);
    }
    if (detect->parsed()) {
        return DetectCommand(output, image);
    }
    if (erase->parsed()) {
        return EraseCommand(output, image);
    }
    if (writeCommand->parsed()) {
        if (stateFile->count() > 0) {
            return UsageError("--serial-state is no longer used: the next serial number is kept in the "
                              "production records, --db FILE",
                              command->usage);
        }
        if (write.repeat && !write.serial.empty() && write.db.empty()) {
            return UsageError("--repeat with --serial needs --db FILE: the production records keep the "
                              "serial numbers, so that none goes to two boards",
                              command->usage);
        }
        if (!write.rework.empty() && (write.db.empty() || write.repeat)) {
            return UsageError(
                "--rework SERIAL needs --db (the records name the unit that got SERIAL) and is one "
                "board: not with --repeat",
                command->usage);
        }
        if (write.file.empty() && write.db.empty()) {
            return UsageError("write needs FILE (or --db with a job, which holds its image)", command->usage);
        }
        return WriteCommand(output, write, image);
    }
    if (unitsCommand->parsed()) {
        return UnitsCommand(output, units);
    }
    if (jobCommand->parsed()) {
        return JobCommand(output, job, image);
    }
    if (reset->parsed()) {
        return ResetCommand(output, hardware, image);
    }
    if (verify->parsed()) {
        return VerifyCommand(output, flashCheck, image);
    }
    if (blank->parsed()) {
        return BlankCommand(output, flashCheck, image);
    }
    return UsageError("no command given", "COMMAND [WORDS...]");
}

} // namespace haldrix::cli

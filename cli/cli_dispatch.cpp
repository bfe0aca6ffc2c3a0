// haldrix-cli's dispatcher: --version, the help, usage errors and the command's run, with
// the words parsed by the parser of the command table (cli/command_table.h).
#include "cli/cli_dispatch.h"

#include "cli/command_table.h"
#include "cli/run_report.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace haldrix::cli {
namespace {

// Takes the command line in two passes: a plain scan of the words settles --version, --json, help
// and the command's name, then the CLI11 parser fills a CommandWords for that command. Help is
// answered between the two passes, so it works while required words are absent. UsageError tells
// each refusal, and its reply learns the command and its usage once the scan has found them. The
// command's run is reached only after the retired options and the row's own refuse have let the
// words pass.
bool IsHelp(std::string_view word) {
    return word == "--help" || word == "-h";
}

// How a usage error is told: with --json anywhere on the command line it is a JSON object
// too, naming the command when one was found.
struct UsageReply {
    bool json = false;
    std::string_view command;
    std::string usage = "COMMAND [WORDS...]";
};

int UsageError(const UsageReply& reply, const std::string& problem) {
    if (reply.json) {
        std::fputs((OutcomeJsonLine(reply.command, "usage error", ExitUsageError, problem) + "\n").c_str(),
                   stdout);
        // Flushed before standard error is written, so the JSON line comes first when both streams
        // go to one place.
        std::fflush(stdout);
    }
    std::fputs(ErrorLines(problem + "\nusage: haldrix-cli " + reply.usage +
                          "\nRun 'haldrix-cli --help' for the commands.")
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
    UsageReply reply;
    reply.json = std::find(words.begin(), words.end(), "--json") != words.end();
    const CommandRow* command = nullptr;
    bool help = false;
    // The scan goes on after a help word: "help write" shows write's help and "--help bogus" is
    // still an unknown command. Once a command is found, a bare "help" is one of its words, as a
    // FILE of that name would be.
    for (const std::string_view word : words) {
        if (IsHelp(word) || (word == "help" && command == nullptr)) {
            help = true;
        } else if (command == nullptr && !IsCommonOption(word)) {
            command = FindCommand(word);
            if (command == nullptr) {
                return UsageError(
                    reply, std::string(word.starts_with('-') ? "unknown option: " : "unknown command: ") +
                               EscapeControls(word));
            }
        }
    }
    if (help) {
        std::fputs((command == nullptr ? HelpText() : CommandHelpText(*command)).c_str(), stdout);
        return ExitSuccess;
    }
    if (command == nullptr) {
        return UsageError(reply, "no command given");
    }
    reply.command = command->name;
    reply.usage = Usage(*command);

    CommandWords parsed;
    parsed.output.command = command->name;
    // The parser holds references to the fields of parsed, which must therefore outlive it.
    const std::unique_ptr<CLI::App> app = MakeParser(parsed);
    // ExtrasError and RequiredError derive from ParseError, so their handlers have to stand before
    // its own.
    try {
        app->parse(argc, argv);
    } catch (const CLI::ExtrasError&) {
        std::string extra;
        for (const std::string& word : app->remaining()) {
            // A lone "-" counts as a word, not as an option.
            if (word.size() > 1 && word.starts_with('-')) {
                return UsageError(reply, "unknown option for " + std::string(command->name) + ": " +
                                             EscapeControls(word));
            }
            extra += (extra.empty() ? "" : " ") + word;
        }
        return UsageError(reply, std::string("too many words for ") + command->name +
                                     (extra.empty() ? "" : ": " + EscapeControls(extra)));
    } catch (const CLI::RequiredError& error) {
        return UsageError(reply, std::string("missing words for ") + command->name + ": " + error.what());
    } catch (const CLI::ParseError& error) {
        return UsageError(reply, EscapeControls(error.what()));
    }
    if (!app->get_subcommand(command->name)->parsed()) {
        return UsageError(reply, "no command given");
    }
    if (const std::string retired = RetiredOptionGiven(*app, *command); !retired.empty()) {
        return UsageError(reply, retired);
    }
    if (command->refuse != nullptr) {
        if (const std::string refusal = command->refuse(parsed); !refusal.empty()) {
            return UsageError(reply, refusal);
        }
    }
    return command->run(parsed, image);
}

} // namespace haldrix::cli

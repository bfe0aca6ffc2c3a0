// haldrix-cli's command table, its --help text and the dispatcher.
//
// Built twice: with HALDRIX_CLI_DEVICE_COMMANDS set for the program that runs every command
// (haldrix-cli-device, and the one haldrix-cli where there is no static front), without it
// for the static front, whose device rows have no handler: it checks the words, then hands
// the whole command line to the device program.
#include "cli/cli_dispatch.h"

#if HALDRIX_CLI_DEVICE_COMMANDS
#include "cli/device_commands.h"
#define HALDRIX_DEVICE_HANDLER(handler) handler
#else
#define HALDRIX_DEVICE_HANDLER(handler) nullptr
#endif

#include <cstdio>
#include <string_view>

namespace haldrix::cli {
namespace {

// The commands, in the order --help lists them. One row per command; a device command's
// handler is null in the static front (handed to the device program).
constexpr Command kCommands[] = {
    {"convert", "convert IN OUT",
     "Read IN into a 256 KiB image of 0xFF bytes: as Intel HEX\n"
     "when its path holds \".hex\" (in any case), else as a raw\n"
     "image of at most 262144 bytes. Write the whole image to\n"
     "OUT: Intel HEX when OUT holds \".hex\", else a raw image\n"
     "when it holds \".bin\". OUT is replaced only when complete.",
     2, 2, ConvertCommand},
    {"detect", "detect", "Read the chip identity and show it (\"FT900   rev: 2\").", 0, 0,
     HALDRIX_DEVICE_HANDLER(DetectCommand)},
    {"erase", "erase", "Erase the target's flash, then reset it by software.", 0, 0,
     HALDRIX_DEVICE_HANDLER(EraseCommand)},
    {"write", "write FILE",
     "Load FILE as convert reads IN, write the whole image,\n"
     "reset by software and compare the flash CRC.",
     1, 1, HALDRIX_DEVICE_HANDLER(WriteCommand)},
    {"reset", "reset [--hardware]",
     "Reset the target by software, or by hardware (software\n"
     "when the programmer cannot).",
     0, 1, HALDRIX_DEVICE_HANDLER(ResetCommand)},
};

constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0  success\n"
    "  2  usage error (unknown command or option, missing or extra words)\n"
    "  3  a file cannot be read or written\n"
    "  4  no programmer, no programmer library or no chip\n"
    "  5  a device operation failed\n"
    "  6  CRC mismatch: the flash differs from the written image\n";

constexpr int kUsageColumn = 24;

void PrintCommandHelp(std::FILE* out, const Command& command) {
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
    std::fputs("usage: haldrix-cli COMMAND [WORDS...]\n"
               "       haldrix-cli COMMAND --help\n\n"
               "The headless flash programmer for FT90x microcontrollers, for scripts and CI.\n\n"
               "Commands:\n",
               out);
    for (const Command& command : kCommands) {
        PrintCommandHelp(out, command);
    }
    std::fputc('\n', out);
    std::fputs(kExitStatusHelp, out);
}

const Command* FindCommand(std::string_view name) {
    for (const Command& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

bool IsHelp(std::string_view word) {
    return word == "--help" || word == "-h";
}

int UsageError(const char* problem, std::string_view word, const char* usage) {
    std::fprintf(stderr,
                 "haldrix-cli: %s%.*s\nusage: haldrix-cli %s\nRun 'haldrix-cli --help' for the commands.\n",
                 problem, static_cast<int>(word.size()), word.data(), usage);
    return ExitUsageError;
}

} // namespace

int Dispatch(int argc, char** argv) {
    if (argc < 2) {
        return UsageError("no command given", "", "COMMAND [WORDS...]");
    }
    const std::string_view name = argv[1];
    if (IsHelp(name) || name == "help") {
        PrintHelp(stdout);
        return ExitSuccess;
    }
    const Command* command = FindCommand(name);
    if (command == nullptr) {
        return UsageError("unknown command: ", name, "COMMAND [WORDS...]");
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (args.size() == 1 && IsHelp(args[0])) {
        std::printf("usage: haldrix-cli %s\n\n", command->usage);
        PrintCommandHelp(stdout, *command);
        std::printf("\n%s", kExitStatusHelp);
        return ExitSuccess;
    }
    if (args.size() < command->minArgs) {
        return UsageError("missing words for ", name, command->usage);
    }
    if (args.size() > command->maxArgs) {
        return UsageError("too many words for ", name, command->usage);
    }
#if !HALDRIX_CLI_DEVICE_COMMANDS
    if (command->run == nullptr) {
        return HandToDeviceProgram(argv);
    }
#endif
    return command->run(args);
}

} // namespace haldrix::cli

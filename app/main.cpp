// The program's entry: first instance or later start (instance/), with the windows of ui/.
#include "automation/command_line_paths.h"
#include "instance/handoff.h"
#include "instance/startup.h"
#include "platform/handoff_channel.h"
#include "platform/terminal.h"
#include "ui/window_part.h"

#include <cstdio>
#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        // Printed, never a window nor a hand-off (on Windows into the console it was started from).
        haldrix::platform::UseParentConsoleForOutput();
        std::printf("haldrix %s\n", HALDRIX_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const haldrix::Result<std::string> commandLine = haldrix::OwnCommandLine(argc, argv);
    // The channel (with the application window on Windows) exists before any window and
    // outlives the window part.
    haldrix::platform::HandOffChannel channel(haldrix::instance::kHandOffMessageName);
    const auto window = haldrix::ui::CreateWindowPart(argc, argv);
    if (!commandLine.ok()) {
        // A relative path whose folder is gone: this start loads nothing and hands nothing over.
        std::cerr << "haldrix: " << commandLine.error().message << "\n";
        window->ShowErrorBox(commandLine.error().message);
        return 0;
    }
    // The own command line goes to the window part through the start-up sequence.
    const auto outcome = haldrix::instance::RunStartup(*window, channel, *commandLine, std::cerr);
    return haldrix::instance::ExitStatus(outcome);
}

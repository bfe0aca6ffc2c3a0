// The program's entry: first instance or later start (instance/), with the windows of ui/.
#include "automation/command_line_paths.h"
#include "instance/handoff.h"
#include "instance/startup.h"
#include "platform/handoff_channel.h"
#include "ui/window_part.h"

#include <iostream>

int main(int argc, char** argv) {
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

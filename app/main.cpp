// The program's entry: first instance or later start, with the windows of ui/.
#include "app/handoff.h"
#include "app/startup.h"
#include "automation/command_line_paths.h"
#include "platform/handoff_channel.h"
#include "ui/window_part.h"

#include <iostream>

int main(int argc, char** argv) {
    const haldrix::Result<std::string> commandLine = haldrix::OwnCommandLine(argc, argv);
    // The channel (with the application window on Windows) exists before any window and
    // outlives the window part.
    haldrix::platform::HandOffChannel channel(haldrix::app::kHandOffMessageName);
    const auto window = haldrix::ui::CreateWindowPart(argc, argv);
    if (!commandLine.ok()) {
        // A relative path whose folder is gone: this start loads nothing and hands nothing over.
        std::cerr << "haldrix: " << commandLine.error().message << "\n";
        window->ShowErrorBox(commandLine.error().message);
        return 0;
    }
    const auto outcome = haldrix::app::RunStartup(*window, channel, *commandLine, std::cerr);
    return haldrix::app::ExitStatus(outcome);
}

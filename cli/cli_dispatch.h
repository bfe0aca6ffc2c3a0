// haldrix-cli's command table and dispatcher.
#pragma once

namespace haldrix::cli {

// Runs the command named by argv[1]; returns the process exit status.
int Dispatch(int argc, char** argv);

} // namespace haldrix::cli

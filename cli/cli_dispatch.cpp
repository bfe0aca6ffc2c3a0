// haldrix-cli's command table and dispatcher (placeholder until the commands land).
#include "cli/cli_dispatch.h"

#include <cstdio>

namespace haldrix::cli {

int Dispatch(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fputs("usage: haldrix-cli COMMAND ...\n", stderr);
    return 2;
}

} // namespace haldrix::cli

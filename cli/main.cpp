// haldrix-cli entry: hands the arguments to the command dispatcher.
#include "cli/cli_dispatch.h"

#include <cstdio>

int main(int argc, char** argv) {
    const int status = haldrix::cli::Dispatch(argc, argv);
    // A result that could not be written out (a full disk, a closed pipe) is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("haldrix-cli: the output cannot be written\n", stderr);
        return status == haldrix::cli::ExitSuccess ? haldrix::cli::ExitFileError : status;
    }
    return status;
}

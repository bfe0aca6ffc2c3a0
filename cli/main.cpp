// haldrix-cli entry: makes the program's code image and hands it and the arguments to the
// command dispatcher.
#include "cli/cli_dispatch.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    const haldrix::OwnedCodeImage image = haldrix::NewCodeImage(); // 256 KiB, off the stack
    const int status = haldrix::cli::Dispatch(argc, argv, *image);
    // A result that could not be written out (a full disk, a closed pipe) is no success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("haldrix-cli: the output cannot be written\n", stderr);
        return status == haldrix::cli::ExitSuccess ? haldrix::cli::ExitFileError : status;
    }
    return status;
}

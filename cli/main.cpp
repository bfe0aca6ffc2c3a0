// haldrix-cli entry: hands the arguments to the command dispatcher.
#include "cli/cli_dispatch.h"

int main(int argc, char** argv) {
    return haldrix::cli::Dispatch(argc, argv);
}

// tvNODE: the node manager, run from the BBS home directory.
#include <string>
#include <vector>

#include "node/tvnode.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
    tv::rt::InstallRuntime();
    tv::rt::KeepRunningWithoutConsoleReader();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tv::node::RunTvNode(args);
}

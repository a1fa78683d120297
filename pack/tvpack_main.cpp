// tvPACK: packs, renumbers and repairs the message bases of the BBS home (the current directory).
#include <csignal>
#include <string>
#include <vector>

#include "pack/tvpack.h"

int main(int argc, char** argv) {
    // The console lines only tell what the run does: a reader of them that goes away (a pipe to
    // head, a pager quit) must not end the run between its steps, with a base left half packed.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    return tv::pack::RunTvPack(args);
}

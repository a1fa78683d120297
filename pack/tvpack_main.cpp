// tvPACK: packs, renumbers and repairs the message bases of the BBS home (the current directory).
#include <string>
#include <vector>

#include "pack/tvpack.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
    tv::rt::KeepRunningWithoutConsoleReader();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tv::pack::RunTvPack(args);
}

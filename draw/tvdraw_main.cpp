// tvDRAW: the display-file editor, run from the BBS home directory.
#include <string>
#include <vector>

#include "draw/tvdraw.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
    tv::rt::InstallRuntime();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tv::draw::RunTvDraw(args);
}

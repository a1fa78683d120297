// THUMBGEN: GIF thumbnail sheet generator. Exit code 0 in every case.
#include <iostream>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "thumbgen/thumbgen.h"

int main(int argc, char** argv) {
    tv::rt::KeepRunningWithoutConsoleReader();
    std::vector<std::string> args(argv + 1, argv + argc);
    tv::thumb::ThumbGen program(std::cout);
    return program.MakeThumbSheets(args);
}

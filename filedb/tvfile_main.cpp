// tvFILE: adds and updates the files of the file database from the drives and the description
// files of the BBS home (the current directory), in batch from the command line or on screen.
#include <string>
#include <vector>

#include "filedb/tvfile.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
    tv::rt::InstallRuntime();
    tv::rt::KeepRunningWithoutConsoleReader();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tv::filedb::RunTvFile(args);
}

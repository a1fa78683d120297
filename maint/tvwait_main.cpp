// tvWAIT: waits for the nodes to release the databases, for seconds or until a time of day.
#include <iostream>
#include <string>
#include <vector>

#include "maint/tvwait.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/ttykeys.h"

int main(int argc, char** argv) {
    tv::rt::InstallRuntime();
    tv::rt::KeepRunningWithoutConsoleReader();
    const bool terminal = tv::StdoutIsTty();
    tv::maint::InstallWaitExitHandler(std::cout, terminal);
    tv::InstallTtyKeys();
    std::vector<std::string> args(argv + 1, argv + argc);
    tv::maint::TvWait wait(std::cout, terminal);
    int code = wait.Run(args);
    std::cout.flush();
    return code;
}

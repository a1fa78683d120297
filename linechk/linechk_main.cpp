// LINECHK: the door test. LINECHK <configuration file>
#include <iostream>
#include <string>
#include <vector>

#include "linechk/linechk.h"
#include "platform/runtime.h"
#include "platform/serial/machine.h"
#include "platform/ttykeys.h"

int main(int argc, char** argv) {
    tv::rt::InstallRuntime();
    // The local screen is plain lines on a console: a reader of them that goes away must not end
    // the caller's session.
    tv::rt::KeepRunningWithoutConsoleReader();
    // A caller on standard input and output keeps the local screen and keyboard off them. A local
    // session (COM0: in the drop file) opens no line, so a COM line set to this terminal leaves
    // the terminal to it.
    bool callerOnStdio = false;
    for (int port = 0; port < 8; ++port) callerOnStdio |= tv::serial::ComSetting(port) == "stdio";
    const bool keyboard = !callerOnStdio && tv::InstallTtyKeys();
    tv::linechk::LineCheck program(callerOnStdio ? std::cerr : std::cout, keyboard);
    if (callerOnStdio)
        program.SetLocalSession([](std::ostream*& console) {
            console = &std::cout;
            return tv::InstallTtyKeys();
        });
    int code = program.Run(std::vector<std::string>(argv + 1, argv + argc));
    std::cout.flush();
    return code;
}

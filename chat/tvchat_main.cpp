// tvCHAT: the multi-user chat door.
#include <string>
#include <vector>

#include "chat/tvchat.h"
#include "platform/runtime.h"

// Installs the runtime before it runs the door, whose result becomes the exit status.
int main(int argc, char** argv) {
    tv::rt::InstallRuntime();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tv::chat::RunTvChat(args);
}

// tvPROMPT: the prompt file editor, run from the BBS home directory.
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "prompt/tvprompt.h"

int main(int argc, char** argv) {
    tv::rt::InstallRuntime();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tv::prompt::RunTvPrompt(args);
}

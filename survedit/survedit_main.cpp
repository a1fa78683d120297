// SurvEdit: the questionnaire editor, run from the BBS home directory.
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "survedit/survedit.h"

int main(int argc, char** argv) {
    tv::rt::InstallRuntime();
    std::vector<std::string> args(argv + 1, argv + argc);
    return tv::survedit::RunSurvEdit(args);
}

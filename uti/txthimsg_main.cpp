/*
 * Hands the arguments after the program name to RunTxtHiMsg; its result becomes the exit code.
 */
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "uti/drivers.h"

int main(int argc, char** argv) {
    tv::rt::KeepRunningWithoutConsoleReader();
    return tv::uti::RunTxtHiMsg(std::vector<std::string>(argv + 1, argv + argc));
}

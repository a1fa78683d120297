// RECMIGR: writes the release-3 drop file USERINFO.DAT from USERREC.BIN and SYSINFO.DAT.
#include <iostream>

#include "maint/recmigr.h"
#include "platform/runtime.h"

int main() {
    tv::rt::KeepRunningWithoutConsoleReader();
    return tv::maint::RunRecMigr(std::cout);
}

// RECMIGR: writes the release-3 drop file USERINFO.DAT from USERREC.BIN and SYSINFO.DAT.
#include <iostream>

#include "maint/recmigr.h"

int main() { return tv::maint::RunRecMigr(std::cout); }

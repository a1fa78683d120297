// RECMIGR: turns the release-4 drop file pair of the current directory (USERREC.BIN, one binary
// UsersRec, and SYSINFO.DAT, the session's text lines) into the 18-line release-3 drop file
// USERINFO.DAT that old doors read.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/users.h"

namespace tv::maint {

// Exit codes of RECMIGR.
enum : int { kRecMigrOk = 0, kRecMigrError = 1 };

// The 18 lines of USERINFO.DAT for a user record and SYSINFO.DAT's lines (line 1 first; missing
// lines read as empty).
std::vector<std::string> UserInfoLines(const UsersRec& user, const std::vector<std::string>& sysInfo);

// Runs the conversion in the current directory, writing the console texts to `out`. Returns the
// exit code.
int RunRecMigr(std::ostream& out);

}  // namespace tv::maint

// The drop files a node writes for a door: the binary user record USERREC.BIN and the session's
// text lines SYSINFO.DAT, in the work directory of node 1.
#include <cstring>

#include "common/users.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

namespace {

uint16_t MakeDir(const std::string& dir, std::ostream& log) {
    if (dos::DirExists(dir)) return 0;
    if (uint16_t e = dos::MkDir(dir)) return e;
    log << "  " << dir << "\\\n";
    return 0;
}

}  // namespace

int LayDropFiles(const Home& h, std::ostream& log) {
    const std::string work = h.Dos("TVWORK"), node = h.Dos("TVWORK\\NODE1");
    if (uint16_t e = MakeDir(work, log)) return e;
    if (uint16_t e = MakeDir(node, log)) return e;

    UsersRec u;
    std::memset(&u, 0, sizeof u);
    u.UserName = "Ann Marie Lee";
    u.Location = "Springfield";
    u.UserNumber = 7;  // her number in ALLUSERS
    u.SecProfile = "NORMAL";
    u.Alias = "Annie";
    u.Gender = 2;
    u.DropLine17 = 60;
    u.BytesToday = 153600;
    const std::string userRec = node + "\\USERREC.BIN";
    if (uint16_t e = dos::WriteWholeFile(userRec, std::string_view(reinterpret_cast<const char*>(&u), sizeof u)))
        return e;
    log << "  " << userRec << "\n";

    // Thirteen lines that name themselves, so a converted file shows where each one went.
    std::string sys;
    for (int i = 1; i <= 13; ++i) sys += "SYSINFO line " + std::to_string(i) + "\r\n";
    const std::string sysInfo = node + "\\SYSINFO.DAT";
    if (uint16_t e = dos::WriteWholeFile(sysInfo, sys)) return e;
    log << "  " << sysInfo << "\n";
    return 0;
}

}  // namespace tv::mkhome

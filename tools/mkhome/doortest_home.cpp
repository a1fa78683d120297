// The door test's files: DOOR.SYS in the work directory of node 1, written as the node writes it
// for a caller on the configured port at the configured rate, and LINECHK.CFG in the home, which
// names that drop file and the BBS.
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

int LayDoorTestFiles(const Home& h, std::ostream& log) {
    BoardConfigRec cfg{};
    if (int e = ReadHomeConfig(h, cfg)) return e;
    const std::string rate = std::to_string(int32_t(cfg.PortBaud));
    // Line 1 the port ("COM0:" for a local session), 2 the caller's rate, 3 data bits, 4 the node,
    // 5 the locked rate of the port.
    const std::string doorSys = "COM" + std::to_string(cfg.CommPort) + ":\r\n" + rate + "\r\n8\r\n1\r\n" + rate + "\r\n";
    const std::string doorSysName = h.Dos("TVWORK\\NODE1\\DOOR.SYS");
    if (uint16_t e = dos::WriteWholeFile(doorSysName, doorSys)) return e;
    log << "  " << doorSysName << "\n";
    const std::string cfgName = h.Dos("LINECHK.CFG");
    if (uint16_t e = dos::WriteWholeFile(cfgName, doorSysName + "\r\n" + cfg.BbsName.str() + "\r\n")) return e;
    log << "  " << cfgName << "\n";
    return 0;
}

}  // namespace tv::mkhome

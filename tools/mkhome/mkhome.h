// The sample BBS home directory: every shared file the landed programs read, with a few sensible
// records. Used by `make demo` (through the mkhome tool) and by tests (through TempHome).
#pragma once

#include <ostream>
#include <string>

#include "common/config.h"
#include "tools/testing/temp_dir.h"

namespace tv::mkhome {

struct Home {
    std::string driveRoot;             // Linux directory mapped as drive C:
    std::string homeDos = "C:\\BBS\\";  // the BBS home in DOS form, with the trailing "\"
    bool large = false;                // a large message base for the benchmarks

    // A DOS path inside the home: Dos("MSGS\\MSG1.DAT") = "C:\BBS\MSGS\MSG1.DAT".
    std::string Dos(const std::string& rel) const { return homeDos + rel; }
};

// Lays out the whole home; writes one line per file or folder made to `log`. Returns 0 or the
// DOS error of the first failure.
int LayOut(const Home& h, std::ostream& log);

// The steps, in the order LayOut runs them; each lives beside the subsystem it serves.
int LayDirectories(const Home& h, std::ostream& log);
// BOARDCFG.DAT, the description files and the directories they name
int LayConfigFiles(const Home& h, std::ostream& log);
int LayMessageBases(const Home& h, std::ostream& log);  // MSG<n>.IX/.DAT of the named conferences
int LayDropFiles(const Home& h, std::ostream& log);  // USERREC.BIN, SYSINFO.DAT in TVWORK\NODE1
int LayDoorTestFiles(const Home& h, std::ostream& log);  // DOOR.SYS in TVWORK\NODE1, LINECHK.CFG
// NODEINFO.DAT, the users database ALLUSERS and USERCONF.DAT with last-read numbers
int LayUsersAndNodes(const Home& h, std::ostream& log);
int LayPointerFiles(const Home& h, std::ostream& log);      // SYSOP.MPF, ALICE.MPF
int LayLargeMessageBase(const Home& h, std::ostream& log);  // only with Home::large: a big MSG1

// Reads the BOARDCFG.DAT the configuration step laid out (the later steps size their files by it).
// Returns 0 or a DOS error.
int ReadHomeConfig(const Home& h, BoardConfigRec& cfg);

// A fresh sample home in a temporary directory mapped as drive C:, current directory = the home.
class TempHome : public tv::testing::TempDir {
public:
    TempHome();
    const Home& home() const { return home_; }
    std::string Dos(const std::string& rel) const { return home_.Dos(rel); }
    std::string HomeLinux() const { return Root() + "/BBS"; }

private:
    Home home_;
};

}  // namespace tv::mkhome

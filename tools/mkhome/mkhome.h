// The sample BBS home directory: every shared file the landed programs read, with a few sensible
// records. Used by `make demo` (through the mkhome tool) and by tests (through TempHome).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/typedfile.h"
#include "platform/clock.h"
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
// ALLFILES.DAT/.IX with a few files of the Games and Utilities areas, and their ALLFILES.QX
int LayFileDatabase(const Home& h, std::ostream& log);
// Files on disk in the file areas' directories, their FILES.BBS description files, TVFILE.HLP
int LayFileAreaFiles(const Home& h, std::ostream& log);
int LayPointerFiles(const Home& h, std::ostream& log);      // SYSOP.MPF, ALICE.MPF
int LayChatFiles(const Home& h, std::ostream& log);         // CHANNELS.DAT and a word list
int LayLargeMessageBase(const Home& h, std::ostream& log);  // only with Home::large: a big MSG1
int LayQuestionnaires(const Home& h, std::ostream& log);    // QUES\QUES1.DAT and the editor's SURVEDIT.HLP
// TORVALE.PRM in LANG and LANG\SPANISH, the chat's TVCHAT.PRM in LANG
int LayPromptFiles(const Home& h, std::ostream& log);
// TVPROMPT.HLP, and LANG\TORVALE.DEF, the original prompts beside TORVALE.PRM
int LayPromptEditorFiles(const Home& h, std::ostream& log);
// TVNODE.HLP, and AUTONODE.DAT with autonode on for nodes 1 (its id in use) and 2
int LayNodeManagerFiles(const Home& h, std::ostream& log);
// WELCOME.BBS/.SCR/.RIP, a Spanish WELCOME.BBS and NEWS.BBS in the main board's DISPLAY directory
int LayDisplayFiles(const Home& h, std::ostream& log);
// TVDRAW.DAT, TVDRAW.HLP, LANG\TORVALE.MNU and display files of several families and variants
int LayDrawFiles(const Home& h, std::ostream& log);

// `text` as a DOS text file: every line ends in CR LF.
std::string DosText(std::string_view text);

// Writes a whole file of the home and logs its path. Returns 0 or the DOS error.
uint16_t WriteHomeFile(const std::string& path, std::string_view data, std::ostream& log);

// Reads the BOARDCFG.DAT the configuration step laid out (the later steps size their files by it).
// Returns 0 or a DOS error.
int ReadHomeConfig(const Home& h, BoardConfigRec& cfg);

// What a step that lays its files out through the system's own services runs under: the home's
// configuration as board().Config, a fixed clock, a fatal stop that only notes the failure, and
// the engine (started here when it was not). All is put back when the scope ends.
class ServiceScope {
public:
    ServiceScope(const BoardConfigRec& cfg, int64_t localMs);
    ~ServiceScope();
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;
    bool Failed() const;  // a fatal stop was reached
    FakeClock& clock() { return clock_; }

private:
    BoardConfigRec savedConfig_;
    Clock& savedClock_;
    FakeClock clock_;
    FatalReportFn savedFatal_;
    bool startedEngine_;
};

// A fresh sample home in a temporary directory mapped as drive C:, current directory = the home.
class TempHome : public tv::testing::TempDir {
public:
    TempHome();
    const Home& home() const { return home_; }
    std::string Dos(const std::string& rel) const { return home_.Dos(rel); }
    std::string HomeLinux() const { return Root() + "/BBS"; }
    // Runs the built program `name` (tv::testing::ProgramPath) in the home with `args`, drive C:
    // mapped to this directory.
    tv::testing::RunResult Run(std::string_view name, const std::vector<std::string>& args) const;

private:
    Home home_;
};

}  // namespace tv::mkhome

/*
 * Fills a sample home by running a fixed list of steps in order, and holds the helpers those steps
 * share. Each step returns 0 or an error code, and the first code other than 0 ends the run. Later
 * steps read back the configuration that an earlier one wrote. Steps that need the board's
 * services work inside a scope that swaps global state and puts it back when it ends.
 */
#include "tools/mkhome/mkhome.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "isam/engine.h"
#include "platform/dosfs.h"

namespace tv::mkhome {

int LayDirectories(const Home& h, std::ostream& log) {
    std::string dir = h.homeDos.substr(0, h.homeDos.size() - 1);
    if (!dos::DirExists(dir)) {
        if (uint16_t e = dos::MkDir(dir)) return e;
        log << "  " << dir << "\\\n";
    }
    return 0;
}

std::string DosText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // Expects bare LF input: text that already has CR LF would come out as CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

uint16_t WriteHomeFile(const std::string& path, std::string_view data, std::ostream& log) {
    if (uint16_t e = dos::WriteWholeFile(path, data)) return e;
    log << "  " << path << "\n";
    return 0;
}

int ReadHomeConfig(const Home& h, BoardConfigRec& cfg) {
    cfg = BoardConfigRec{};
    dos::Handle f;
    uint32_t done = 0;
    if (uint16_t e = dos::Open(h.Dos("BOARDCFG.DAT"), dos::kReadOnly | dos::kDenyNone, f)) return e;
    uint16_t e = dos::Read(f, &cfg, sizeof cfg, done);
    dos::Close(f);
    if (e) return e;
    return done == sizeof cfg ? 0 : dos::kReadFault;
}

namespace {
bool g_stepFailed = false;
void NoteFailure(std::string_view, int) { g_stepFailed = true; }
}  // namespace

ServiceScope::ServiceScope(const BoardConfigRec& cfg, int64_t localMs)
    : savedConfig_(board().Config), savedClock_(tv::clock()), clock_(localMs) {
    board().Config = cfg;
    SetClock(&clock_);
    // The flag is shared by every scope, so a new one clears what an earlier one noted.
    g_stepFailed = false;
    savedFatal_ = SetFatalReport(NoteFailure);
    startedEngine_ = !isam::engine().initialised;
    if (startedEngine_) isam::BTInitIsam(cfg.NetworkType, isam::kBufferHeapLimited);
}

ServiceScope::~ServiceScope() {
    if (startedEngine_) isam::IsamUnitInit();
    SetFatalReport(savedFatal_);
    SetClock(&savedClock_);
    board().Config = savedConfig_;
}

bool ServiceScope::Failed() const { return g_stepFailed; }

int LayOut(const Home& h, std::ostream& log) {
    using Step = int (*)(const Home&, std::ostream&);
    // LayConfigFiles has to run before the steps that call ReadHomeConfig, and LayUsersAndNodes
    // before LayFileDatabase, which looks up uploaders in the users database.
    const Step steps[] = {
        LayDirectories,
        LayConfigFiles,
        LayMessageBases,
        LayDropFiles,
        LayDoorTestFiles,
        LayUsersAndNodes,
        LayFileDatabase,
        LayFileAreaFiles,
        LayPointerFiles,
        LayChatFiles,
        LayLargeMessageBase,
        LayQuestionnaires,
        LayPromptFiles,
        LayPromptEditorFiles,
        LayNodeManagerFiles,
        LayDisplayFiles,
        LayDrawFiles,
    };
    for (Step s : steps)
        if (int e = s(h, log)) return e;
    return 0;
}

TempHome::TempHome() {
    home_.driveRoot = Root();
    std::ostringstream log;
    if (LayOut(home_, log) != 0) {
        std::cerr << "TempHome: cannot lay out the sample home\n";
        std::abort();
    }
    // Moves the whole process into the home, not just this object.
    std::filesystem::current_path(HomeLinux());
}

tv::testing::RunResult TempHome::Run(std::string_view name, const std::vector<std::string>& args) const {
    std::vector<std::string> argv{tv::testing::ProgramPath(name)};
    argv.insert(argv.end(), args.begin(), args.end());
    return tv::testing::RunProgram(argv, HomeLinux(), {"TVDRIVES=C=" + Root()});
}

}  // namespace tv::mkhome

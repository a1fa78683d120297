/*
 * Finds the BBS home, reads the configuration record and turns a failure into the message and exit
 * code of the calling program. ReadBoardConfig sets board().Home by the program's rule, reads the
 * file from there and hands back a result without stopping. LoadBoardConfig runs it on
 * board().Config, notes the outcome in `loaded` and ends the program on failure, except for
 * Prompt. The option functions work on that same shared record, so they belong after a load.
 */
#include "common/config.h"

#include <cstdlib>
#include <cstring>

#include "common/errorlog.h"
#include "platform/country.h"
#include "platform/dosfs.h"
#include "platform/runtime.h"

namespace tv {

namespace {

constexpr const char* kConfigName = "BOARDCFG.DAT";
constexpr uint16_t kShortRead = 100;  // DOS "disk read error", the result of a short record

// Tries every start position, folding ASCII letters only; an empty needle matches.
bool ContainsNoCase(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return false;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() &&
               tv::dos::AsciiUpper(uint8_t(hay[i + k])) == tv::dos::AsciiUpper(uint8_t(needle[k])))
            ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

// Opens `path` with `mode` and reads `count` bytes from its start into `dest`. Returns 0, the DOS
// error of the open (openFailed set) or of the read, or 100 when fewer bytes were there.
uint16_t ReadFileStart(const std::string& path, uint8_t mode, void* dest, uint32_t count, bool& openFailed) {
    openFailed = false;
    dos::Handle h = dos::kNoHandle;
    if (uint16_t e = dos::Open(path, mode, h)) {
        openFailed = true;
        return e;
    }
    uint32_t done = 0;
    uint16_t e = dos::Read(h, dest, count, done);
    // Closed before either result is looked at, so no return path leaves the handle open.
    dos::Close(h);
    if (e) return e;
    return done < count ? kShortRead : 0;
}

// Strips blanks only, not tabs; an empty or all-blank text gives "".
std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// `io` can be 0, as for Node's version mismatch, so callers must test `ok` and not ioResult.
ConfigLoadResult Fail(uint16_t io, std::string message, int exitCode) {
    ConfigLoadResult r;
    r.ok = false;
    r.ioResult = io;
    r.message = std::move(message);
    r.exitCode = exitCode;
    return r;
}

}  // namespace

BoardSetup& board() {
    static BoardSetup s;
    return s;
}

void FromOldBoardConfig(const OldBoardConfigRec& old, BoardConfigRec& cfg) {
    std::memset(&cfg, 0, sizeof cfg);
    std::memcpy(&cfg, old.same, sizeof old.same);
    // Copied by field, because the name lies at 2905 in the old layout and at 2917 in the current
    // one.
    cfg.ModemName = old.ModemName.view();
}

// One "/" anywhere selects "/", otherwise "\" is added: "C:\TV" becomes "C:\TV\". An empty dir
// becomes "\", which is also the home when TVHOME is not set.
std::string WithTrailingSeparator(const std::string& dir) {
    char sep = dir.find('/') != std::string::npos ? '/' : '\\';
    // "C:" names the current directory of drive C: and takes no separator
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/' || dir.back() == ':')) return dir;
    return dir + sep;
}

const std::string& FindBbsHome(HomeRule rule, bool stayInHome) {
    // A reference into the shared setup: the next call overwrites the string a caller got from
    // this one.
    std::string& home = board().Home;
    switch (rule) {
        case HomeRule::CurrentDir:
            home.clear();
            break;
        case HomeRule::Environment: {
            const char* env = std::getenv("TVHOME");
            home = WithTrailingSeparator(env ? env : "");
            break;
        }
        case HomeRule::NodeWorkDir: {
            std::string start;
            dos::GetCurDir(start);
            bool moved = false;
            // From C:\TV\TVWORK\NODE1 the change leads to C:\TV, and the home becomes "C:\TV\".
            // Started anywhere else, the current directory itself is the home.
            if (ContainsNoCase(start, "TVWORK\\NODE") || ContainsNoCase(start, "TVWORK/NODE"))
                moved = dos::ChDir("..\\..") == 0;
            std::string cur;
            dos::GetCurDir(cur);
            home = WithTrailingSeparator(cur);
            if (moved && !stayInHome) dos::ChDir(start);  // errors are ignored, as on DOS
            break;
        }
    }
    return home;
}

ConfigLoadResult ReadBoardConfig(ConfigProgram program, BoardConfigRec& cfg) {
    const uint8_t rw = dos::kReadWrite | dos::kDenyNone;  // 66
    const uint8_t ro = dos::kReadOnly | dos::kDenyNone;   // 64
    bool openFailed = false;
    uint16_t e = 0;
    std::string home;
    switch (program) {
        case ConfigProgram::Chat:
        case ConfigProgram::Wait: {
            // Chat is back in its start directory after this call, so the file has to be opened by
            // its full path; only Wait stays in the home.
            home = FindBbsHome(HomeRule::NodeWorkDir, program == ConfigProgram::Wait);
            e = ReadFileStart(home + kConfigName, rw, &cfg, kBoardConfigSize, openFailed);
            if (e)
                return Fail(e, openFailed ? "Error opening BOARDCFG.DAT" : "Error reading BOARDCFG.DAT",
                            0);
            break;
        }
        case ConfigProgram::SurvEdit:
            FindBbsHome(HomeRule::CurrentDir);
            e = ReadFileStart(kConfigName, rw, &cfg, kBoardConfigSize, openFailed);
            if (e) return Fail(e, "Unable to load BOARDCFG.DAT.", 1);
            break;
        case ConfigProgram::File:
            FindBbsHome(HomeRule::CurrentDir);
            e = ReadFileStart(kConfigName, rw, &cfg, kBoardConfigSize, openFailed);
            if (e)
                return Fail(e, openFailed ? "Unable to open \"BOARDCFG.DAT\"." : "Unable to read \"BOARDCFG.DAT\".",
                            1);
            break;
        case ConfigProgram::Pack:
            FindBbsHome(HomeRule::CurrentDir);
            e = ReadFileStart(kConfigName, rw, &cfg, kBoardConfigSize, openFailed);
            if (e) return Fail(e, openFailed ? "Unable to open BOARDCFG.DAT" : "Unable to read BOARDCFG.DAT", 1);
            break;
        case ConfigProgram::Draw: {
            FindBbsHome(HomeRule::CurrentDir);
            OldBoardConfigRec old;
            // Read into a record of its own, so a failed read leaves cfg untouched.
            e = ReadFileStart(kConfigName, ro, &old, kOldBoardConfigSize, openFailed);
            if (e) return Fail(e, "This program must be run from the same directory as BOARDCFG.DAT", 1);
            FromOldBoardConfig(old, cfg);
            break;
        }
        case ConfigProgram::Prompt:
            FindBbsHome(HomeRule::CurrentDir);
            e = ReadFileStart(kConfigName, ro, &cfg, kBoardConfigSize, openFailed);
            if (e) {
                // A short read may have filled part of cfg, and Prompt goes on running with the
                // record, so all of it is cleared.
                std::memset(&cfg, 0, sizeof cfg);
                return Fail(e, "", 0);
            }
            break;
        case ConfigProgram::Node: {
            FindBbsHome(HomeRule::CurrentDir);
            if (!dos::FileExists(kConfigName)) return Fail(dos::kFileNotFound, "Could not find BOARDCFG.DAT file", 1);
            // Six bytes, the length and five characters, are read first. A shorter file of another
            // version is thus reported as not version 4 rather than as a short read.
            PString<5> version;
            e = ReadFileStart(kConfigName, rw, &version, sizeof version, openFailed);
            if (e)
                return Fail(e, (openFailed ? "Error opening BOARDCFG.DAT, Error: " : "Error loading BOARDCFG.DAT, Error: ") +
                                   std::to_string(e),
                            1);
            if (Trim(version.view()) != "400")
                return Fail(0, "Error loading BOARDCFG.DAT, not a version 4 file", 1);
            // Opens the file again and reads from offset 0, so cfg receives the version field as
            // well.
            e = ReadFileStart(kConfigName, rw, &cfg, kBoardConfigSize, openFailed);
            if (e)
                return Fail(e, (openFailed ? "Error opening BOARDCFG.DAT, Error: " : "Error loading BOARDCFG.DAT, Error: ") +
                                   std::to_string(e),
                            1);
            break;
        }
        case ConfigProgram::Uti: {
            home = FindBbsHome(HomeRule::Environment);
            e = ReadFileStart(home + kConfigName, ro, &cfg, kBoardConfigSize, openFailed);
            if (e) return Fail(e, (openFailed ? "Can't open " : "Error reading ") + home + kConfigName, 1);
            break;
        }
    }
    ConfigLoadResult r;
    r.ok = true;
    return r;
}

uint16_t LoadBoardConfig(ConfigProgram program, ConfigStop stop) {
    BoardSetup& b = board();
    ConfigLoadResult r = ReadBoardConfig(program, b.Config);
    // Stays false for Prompt's all-zero record, which tells it from a record that was read.
    b.loaded = r.ok;
    if (r.ok) return 0;
    // Tested before `stop`, so a stop function passed along with Prompt is not called.
    if (program == ConfigProgram::Prompt) return r.ioResult;
    if (stop) {
        stop(r.message);
        rt::Halt(r.exitCode);  // a stop that returns still ends the program
    }
    // No case has a break and no value is returned after the switch, so this relies on FatalError,
    // FatalMessage and rt::Halt not returning.
    switch (program) {
        case ConfigProgram::SurvEdit:
        case ConfigProgram::Pack:
        case ConfigProgram::File:
            FatalError(r.message);
        case ConfigProgram::Node:
            FatalMessage(r.message);
        default:
            ConsoleWrite(r.message);
            rt::Halt(r.exitCode);
    }
}

// With flags 00008000h a mask of 00088000h gives false, since one of its two bits is missing; a
// mask of 0 gives true.
bool HasConfigOption(int32_t mask) { return (int32_t(board().Config.OptionFlags) & mask) == mask; }

// A later successful load replaces the record, and the cleared bits are again as the file has
// them.
void ClearConfigOption(int32_t mask) {
    board().Config.OptionFlags = int32_t(board().Config.OptionFlags) & ~mask;
}

}  // namespace tv

/*
 * Sets up the local console, settles the node number, starts the database engine, and opens and
 * closes the board files a session works with. The handles and their state flags live in
 * session().files, which lets a repeated opening return at once and lets CloseSessionFiles clear
 * up after an opening that broke off halfway. OpenLocalConsole installs FindProfile as the profile
 * lookup, and that lookup finds nothing until OpenSessionFiles has opened SECLEVEL.DAT.
 */
#include "door/sessionstart.h"

#include "common/config.h"
#include "common/descfiles.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "door/displayfile.h"
#include "door/macros.h"
#include "door/output.h"
#include "door/prompts.h"
#include "door/session.h"
#include "door/sessioncheck.h"
#include "door/statusline.h"
#include "door/sysopkeys.h"
#include "isam/engine.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace tv::door {

namespace {

// A console message, then the end of the program with exit code 0.
[[noreturn]] void StopWith(const std::string& text) {
    DoorWriteLn(text);
    ConsoleLine(text);
    screen().ShowCursor(true);
    rt::Halt(0);
}

// Resets the handle to kNoHandle whatever the close returned, so closing it a second time does
// nothing and gives 0.
uint16_t CloseHandle(dos::Handle& h) {
    if (h == dos::kNoHandle) return 0;
    const uint16_t e = dos::Close(h);
    h = dos::kNoHandle;
    return e;
}

// The caller's profile from the open SECLEVEL.DAT.
bool FindProfile(std::string_view name, SecLevelRec& out) {
    const dos::Handle h = session().files.secLevel;
    if (h == dos::kNoHandle) return false;
    const uint32_t count = DescRecordCount(h, SecLevelRecSize());
    // Goes through the records in file order up to the first equal name and passes over one that
    // cannot be read. The result is copied out on a match only, so a miss leaves the profile the
    // session already had.
    for (uint32_t i = 0; i < count; ++i) {
        SecLevelRec r{};
        if (ReadSecLevelRec(h, i, r) == 0 && r.Name.str() == name) {
            out = r;
            return true;
        }
    }
    return false;
}

}  // namespace

void OpenLocalConsole() {
    DoorSession& s = session();
    const uint32_t kb = board().Config.ScrollbackSize;
    s.local.scrollBack = TScrollBack::Create(kb * 1024);
    // A null buffer is a failure only when a size was configured: 64 asks for 65536 bytes and must
    // succeed, while 0 may leave the pointer null.
    if (kb > 0 && !s.local.scrollBack) FatalReport("initializing scrollback", 8);
    SetVisibleRows(screen().Rows());
    ResetStreamTracker();
    ConnectOutputHook();
    DoorWrite("@07@@0E@@07@@0E@");
    DoorWriteLn();
    DoorWrite("\x1b[2J");
    RedrawLocalScreen();
    s.clearHook = ResetPageCounter;
    s.afterLine = CountOutputLine;
    s.codeValue = MacroValue;
    s.displayPromptFile = DisplayPromptFile;
    // Services set before this call are kept, so a host can supply its own; the four hooks above
    // are replaced at each call.
    if (!s.services.sysopKey) s.services.sysopKey = SysopKeyDispatch;
    if (!s.services.statusLine) s.services.statusLine = UpdateStatusLine;
    if (!s.services.findProfile) s.services.findProfile = FindProfile;
    s.local.displayOn = true;
}

void InitNodeId() {
    BoardConfigRec& cfg = board().Config;
    DoorServices& sv = session().services;
    if (cfg.OptionFlags & kAutoNodeIds) {
        if (cfg.NodeNumber == 0) {
            cfg.NodeNumber = 1;
            // The service writes into a copy, and the configuration takes the number only on
            // success. After a refusal it stays at 1, and the engine is not started here; with no
            // service installed, 1 is the node number used.
            uint8_t node = cfg.NodeNumber;
            if (sv.autoNodeId && !sv.autoNodeId(node)) {
                FatalReport("Error getting node id number", 9003);
                return;
            }
            cfg.NodeNumber = node;
        } else if (sv.reservedNodeId && sv.reservedNodeId(cfg.NodeNumber)) {
            FatalReport("Node #" + std::to_string(cfg.NodeNumber) + " is an autonode id", 0);
            return;
        }
    }
    // An engine that already runs is kept. A return of 0 from BTInitIsam counts as failure and
    // stops the program with the engine's error number.
    if (!isam::engine().initialised && isam::BTInitIsam(cfg.NetworkType, isam::kBufferHeapLimited) == 0)
        StopWith("Unable to initialize network " + std::to_string(isam::engine().IsamError));
    if (cfg.NodeNumber > kMaxNode) StopWith("Invalid node number. Node number out of range.");
}

bool LoadLanguageDesc() {
    DoorSession& s = session();
    dos::Handle h = dos::kNoHandle;
    const std::string path = board().Home + "LANGDESC.DAT";
    uint16_t e = dos::Open(path, dos::kReadOnly | dos::kDenyNone, h);
    if (e == 0) {
        // The read's result replaces that of the open, so the check below covers both, and the
        // handle is closed before anything is reported.
        e = ReadLangDescRec(h, 0, s.language);
        dos::Close(h);
    }
    if (e != 0) {
        FatalReport(std::string(kLangReadError) + std::to_string(e), e);
        return false;
    }
    return true;
}

bool LoadConference(uint16_t n) {
    DoorSession& s = session();
    // Here n is the record number in CONFDESC.DAT; a closed file or a failed read gives false.
    return s.files.confDesc != dos::kNoHandle && ReadConfDescRec(s.files.confDesc, n, s.conference) == 0;
}

void OpenSessionFiles(bool keepLanguage, bool loadConference0) {
    DoorSession& s = session();
    SessionFiles& f = s.files;
    if (f.open) return;
    // Set before the first file is opened. If a later step fails and returns, CloseSessionFiles
    // still sees an open session and releases what was reached; until then another call here does
    // nothing.
    f.open = true;
    const std::string& home = board().Home;

    // the file-lock marker: made when missing, never touched otherwise
    const std::string lockName = home + "FILELOCK.DAT";
    if (!dos::FileExists(lockName)) {
        dos::Handle h = dos::kNoHandle;
        if (dos::CreateNew(lockName, dos::kReadWrite | dos::kDenyNone, h, std::string(kFileLockSize, '\0')) == 0)
            dos::Close(h);
    }

    if (uint16_t e = dos::Open(home + "SECLEVEL.DAT", dos::kReadOnly | dos::kDenyNone, f.secLevel)) {
        // Later openings and the closing code judge a file by this value, so a failed open must
        // leave it at kNoHandle.
        f.secLevel = dos::kNoHandle;
        return FatalReport("Error opening SECLEVEL.DAT", e);
    }
    FindProfile(s.user.SecProfile.str(), s.profile);

    // The database object is made once and kept across closings. Here it is only bound to the
    // wrapper and the user record; its files are opened in the last step.
    if (!f.users) f.users = std::make_unique<TUsersDatabase>();
    f.userWrapper.Done();
    if (!f.userWrapper.Init(*f.users, s.user)) return FatalReport("Error initializing user wrapper", 0);
    f.wrapperInUse = true;

    // With keepLanguage the language record already in the session stays in use and LANGDESC.DAT
    // is not read.
    if (!keepLanguage) {
        if (!LoadLanguageDesc()) return;
        s.language.Name = "";
    }
    OpenPromptFiles(keepLanguage && s.RipCaller());
    ToggleCapture();

    // Goes by its own handle, so a conference file that is already open is kept together with its
    // index.
    if (f.confDesc == dos::kNoHandle) {
        if (uint16_t e = dos::Open(home + "CONFDESC.DAT", dos::kReadOnly | dos::kDenyNone, f.confDesc)) {
            f.confDesc = dos::kNoHandle;
            return FatalReport("Error opening CONFDESC.DAT", e);
        }
        const DescReadStatus st = ReadConfIndex(home + "CONFDESC.UX", f.confIndex);
        if (!st.ok) return FatalReport("Error opening CONFDESC.UX", st.ioResult);
        f.confIndexOpen = true;
    }
    if (f.firstOpen) {
        // Only the first opening checks the active conference, whose number must be in the index
        // and whose record must load. Later openings load record 0 when asked and otherwise keep
        // the conference record as it is.
        f.firstOpen = false;
        bool found = false;
        for (const ConfIndexRec& c : f.confIndex) found |= c.ConfNumber == s.activeConference;
        if (!found || !LoadConference(s.activeConference)) return FatalReport("Error finding active conf in CONFDESC.UX", 0);
    } else if (loadConference0) {
        LoadConference(0);
    }

    if (f.msgBase == dos::kNoHandle) {
        // Needs the conference loaded above, which gives both the number and the folder. Number 0
        // with an empty path opens MSG0.DAT in the board's home.
        const std::string number = std::to_string(uint16_t(s.conference.MsgBaseNumber));
        std::string dir = s.conference.MsgPath.str();
        if (dir.empty()) dir = home;
        if (uint16_t e = dos::Open(WithTrailingSeparator(dir) + "MSG" + number + ".DAT", dos::kReadWrite | dos::kDenyNone,
                                   f.msgBase)) {
            f.msgBase = dos::kNoHandle;
            return FatalReport("Error opening MSG" + number + ".DAT", e);
        }
    }

    if (!f.usersOpen) {
        if (!f.users->Init()) return FatalReport("Error opening ALLUSERS.DAT", isam::engine().IsamError);
        f.usersOpen = true;
        const isam::KeyInfoRec& data = f.users->Fileblock()->Data();
        if (nodeInfo().file.IsOpen() && ReadNodeInfoMaster(true)) {
            // Count includes freed records: 10 records of which 3 are free make 7 users.
            s.Master().TotalUsers = data.Count - data.FreeCount;
            // The session may hold its own copy of the master record, so the shared one gets the
            // number too before it is written.
            if (&s.Master() != &nodeInfo().master) nodeInfo().master.TotalUsers = s.Master().TotalUsers;
            WriteNodeInfoMaster();
        }
    }
}

uint16_t CloseSessionFiles(bool keepProfileFile) {
    DoorSession& s = session();
    SessionFiles& f = s.files;
    uint16_t result = 0;
    // These two are closed before the open flag is looked at, so they are released even when the
    // session files are not marked open.
    if (f.confDesc != dos::kNoHandle) result = CloseHandle(f.confDesc);
    if (f.msgBase != dos::kNoHandle) result = CloseHandle(f.msgBase);
    if (!f.open) return result;
    if (CaptureOpen()) {
        result = CloseCaptureFile();
        s.ClearFlags(kSessCaptureOpen);
    }
    if (f.wrapperInUse) {
        // The wrapper is finished before the database it was bound to is closed further down.
        f.userWrapper.Done();
        f.wrapperInUse = false;
    }
    if (f.secLevel != dos::kNoHandle) result = CloseHandle(f.secLevel);
    if (!keepProfileFile && s.services.sessionClose) s.services.sessionClose(board().Home + "PROFILE.DAT");
    // Replaces any earlier close result, and the users database below adds none of its own, so a
    // full closing returns what the prompt files gave.
    result = ClosePromptFiles();
    if (f.usersOpen) {
        f.users->Done();
        f.usersOpen = false;
    }
    f.confIndex.clear();
    f.confIndexOpen = false;
    f.open = false;
    return result;
}

}  // namespace tv::door

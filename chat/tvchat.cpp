#include "chat/tvchat.h"

#include <cctype>
#include <cstring>
#include <string>

#include "chat/autonode.h"
#include "chat/chatloop.h"
#include "chat/chattext.h"
#include "chat/door_services.h"
#include "chat/events.h"
#include "chat/names.h"
#include "chat/reports.h"
#include "chat/session.h"
#include "chat/session_door.h"
#include "common/checkedmem.h"
#include "common/config.h"
#include "common/dbwrapper.h"
#include "common/errorlog.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "common/userrecfile.h"
#include "common/users.h"
#include "door/iotable.h"
#include "door/portregistry.h"
#include "door/prompts.h"
#include "door/session.h"
#include "door/sessionstart.h"
#include "door/sessiontime.h"
#include "door/statusline.h"
#include "isam/engine.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/serial/machine.h"
#include "platform/sigcleanup.h"
#include "platform/terminal.h"

namespace tv::chat {

namespace {

constexpr const char* kChatPromptFile = "TVCHAT.PRM";

// What the start-up changed and must put back at the end.
struct StartUp {
    bool started = false;
    bool terminal = false;      // the local screen runs on this terminal
    NodeInfoRec nodeBefore{};   // the node's record as the start found it
    bool nodeRead = false;
    bool markedActive = false;  // the start marked the node in use
    bool signalsDeferred = false;
    std::string profileWritten;  // the caller's profile as the start wrote it into the node record
    bool lockedOutAtStart = false;  // the caller's record came locked out: the chat did not do it
};
StartUp& startUp() {
    static StartUp s;
    return s;
}

rt::ExitProcFn g_savedExit = nullptr;

void ChatExitProc() {
    rt::runtime().ExitProc = g_savedExit;
    // A start that failed after the number was taken ends here without the door's shut-down.
    ReleaseAutoNodeId();
    if (!RunErrorPending()) return;
    WriteExitReport({
        "",
        "A critical error has occurred.  Terminating tvCHAT.",
        RunErrorLine(),
        "Write this information down and report to Vantrel Software.",
        kChatVersion,
    });
}

void DbWarning(std::string_view text, int isamError) { FatalErrorText(std::string(text) + " :" + std::to_string(isamError)); }

// The caller the sysop named: the user of that name, or a caller of that name who is no user.
UsersRec LocalCaller(TUsersDatabase& db, std::string_view name) {
    UsersRec user;
    if (UserNameTaken(db, name, user)) return user;
    std::memset(&user, 0, sizeof user);
    user.UserName = Cut(CapitalizeName(Trim(name)), 25);
    user.ScreenDisplay = 1;
    return user;
}

// The node's record shows the caller logged in with his profile, and the node in use, for as long as
// the door runs.
void LogOnNode(const UsersRec& user) {
    StartUp& st = startUp();
    if (ReadOwnNodeRec(true)) {
        NodeInfoRec& own = nodeInfo().own;
        st.nodeBefore = own;
        st.nodeRead = true;
        own.Status = kNodeLoggedIn;
        own.Activity = kActDoor;
        own.CallerName = user.UserName.view();
        own.CallerLocation = user.Location.view();
        own.UserNumber = user.UserNumber;
        // the session check reads a different profile here as a change the sysop made
        own.Security = user.SecProfile.view();
        st.profileWritten = own.Security.str();
        NowStamp(own.TimeCalled);
        WriteOwnNodeRec();
    }
    if (ReadNodeInfoMaster(true)) {
        NodeInfoMasterRec& m = nodeInfo().master;
        st.markedActive = !BitTest(m.ActiveNodes, board().Config.NodeNumber);
        BitSet(m.ActiveNodes, board().Config.NodeNumber);
        WriteNodeInfoMaster();
    }
}

void RestoreNode() {
    StartUp& st = startUp();
    if (st.nodeRead && ReadOwnNodeRec(true)) {
        NodeInfoRec& own = nodeInfo().own;
        // a status the sysop set meanwhile (the node manager took the node down) stays
        if (own.Status == kNodeLoggedIn) own.Status = st.nodeBefore.Status;
        own.Activity = st.nodeBefore.Activity;
        own.CallerName = st.nodeBefore.CallerName.view();
        own.CallerLocation = st.nodeBefore.CallerLocation.view();
        own.UserNumber = st.nodeBefore.UserNumber;
        // a profile given to the caller meanwhile stays
        if (own.Security.view() == st.profileWritten) own.Security = st.nodeBefore.Security.view();
        own.TimeCalled = st.nodeBefore.TimeCalled;
        WriteOwnNodeRec();
    }
    if (st.markedActive && ReadNodeInfoMaster(true)) {
        BitClear(nodeInfo().master.ActiveNodes, board().Config.NodeNumber);
        WriteNodeInfoMaster();
    }
}

// What the chat changed of the caller's record (a sysop's lock-out) goes into the users database;
// the rest of the stored record, which other programs may have changed meanwhile, is kept.
void SaveCaller() {
    door::DoorSession& s = door::session();
    if (!s.files.usersOpen || !(s.user.UserFlags & kUserLockedOut) || startUp().lockedOutAtStart) return;
    UsersRec stored;
    if (!UserByNumber(*s.files.users, s.user.UserNumber, stored) || !SameText(stored.UserName.view(), s.user.UserName.view()))
        return;
    stored.UserFlags = stored.UserFlags | kUserLockedOut;
    s.files.users->UpdateUserByNumber(stored.UserNumber, stored);
}

// The end of the call: the node's log-off time when the BBS set one ahead, else no limit.
void SetSessionTime() {
    door::DoorSession& s = door::session();
    s.time.start = door::NowStampOf();
    const Stamp& end = nodeInfo().own.LogOffTime;
    if (end.Day != door::kNoDay && door::StampBefore(s.time.start, end)) {
        s.time.end = end;
    } else {
        s.time.end = Stamp{door::kNoDay, 0};
        s.SetFlags(door::kSessNoTimeLimit);
    }
}

}  // namespace

ChatCommandLine ParseChatCommandLine(const std::vector<std::string>& args) {
    ChatCommandLine c;
    std::string name;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.empty()) continue;
        if (a[0] != '/' && a[0] != '-') {
            name += (name.empty() ? "" : " ") + a;
            continue;
        }
        std::string sw = UpperName(a.substr(1));
        if (sw.empty() || sw[0] != 'N') {  // "?" among them
            c.usage = true;
            continue;
        }
        std::string digits = sw.substr(sw.size() > 1 && sw[1] == ':' ? 2 : 1);
        if (digits.empty() && i + 1 < args.size()) digits = args[++i];
        int node = digits.empty() || digits.size() > 3 ? -1 : 0;
        for (char d : digits) node = std::isdigit(uint8_t(d)) && node >= 0 ? node * 10 + (d - '0') : -1;
        if (node < 0 || node > kMaxNode) c.usage = true;
        else c.node = node;
    }
    c.userName = std::string(Trim(name));
    return c;
}

void ShowUsage() {
    const char* const lines[] = {
        "tvCHAT Version 4.0",
        "Torvale! Multi-user Chat Program",
        "",
        "Usage:  TVCHAT [user name]",
        "",
        "  user name is used if you want to enter tvCHAT without logging on to Torvale!",
        "",
        "  /?  Display this help screen",
    };
    for (const char* l : lines) ConsoleWrite(l);
    rt::Halt(0);
}

void InstallChatExit() {
    g_savedExit = rt::runtime().ExitProc;
    rt::runtime().ExitProc = ChatExitProc;
}

void DoorStartUp(const ChatCommandLine& commandLine) {
    StartUp& st = startUp();
    BoardConfigRec& cfg = board().Config;
    UsersRec dropped{};
    const bool fromBbs = commandLine.userName.empty();
    // The caller of the BBS's log-on is the record it left in the work directory.
    if (fromBbs && ReadUserRecFile(dropped) != UserRecRead::Ok) ShowUsage();  // neither that nor a name
    if (commandLine.node >= 0) cfg.NodeNumber = uint8_t(commandLine.node);

    isam::IsamUnitInit();
    door::InstallPortLayers();
    // The door's fatal reporter before the node file: a NODEINFO.DAT that cannot be made or opened
    // is told in ERROR.LOG, as every later stop is (the console door reports it until the session
    // has its own).
    SetFatalReport(FatalErrorReport);
    OpenNodeInfo();
    // Node 0 without automatic node ids is a local session and opens no port, so a COM setting of
    // this terminal ("stdio") does not keep the local screen off it. A session that opens its port
    // opens every COM line that is set, its own or not, and one of this terminal takes it over in
    // its raw mode; a screen drawn there as well would have that mode given back to the shell.
    const bool opensPort = cfg.CommPort > 0 && (cfg.NodeNumber != 0 || (cfg.OptionFlags & door::kAutoNodeIds) != 0);
    bool lineOnTerminal = false;
    for (int port = 0; opensPort && port < 8; ++port) lineOnTerminal |= serial::ComSetting(port) == "stdio";
    st.terminal = StdoutIsTty() && !lineOnTerminal && StartTerminalScreen();

    door::DoorSession& s = door::session();
    s.services.autoNodeId = TakeAutoNodeId;
    s.services.reservedNodeId = IsAutoNodeId;
    SetDbWarningReport(DbWarning);
    door::SetSecondPromptFile(kChatPromptFile);
    door::OpenLocalConsole();
    // From the node number on, an ending signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT) is only noted.
    // One that comes before the caller (the sysop stops a door that waits for him on a
    // pseudo-terminal) ends the door here, once the number is back in AUTONODE.DAT; a later one
    // drops the caller's line (on a local session, the caller is no longer online), so the caller
    // is logged off as on a hang-up. Either way the program then ends by that signal.
    DeferEndingSignals(true);
    st.signalsDeferred = true;
    door::InitNodeId();
    door::InitCommIO();
    if (EndingSignal()) {
        door::CloseCommPort();
        ReleaseAutoNodeId();
        CloseNodeInfo();
        if (st.terminal) EndTerminalScreen();
        DeferEndingSignals(false);
    }
    if (!s.comm.port) s.SetFlags(door::kSessLocalOnline);
    // The node's flags before the session's files: a capture the sysop left on for the node takes
    // the call from its first line.
    ReadOwnNodeRec(false);
    door::OpenSessionFiles(false, false);
    st.started = true;
    // From here on a fatal stop ends the door through its shut-down, which gives the node record
    // and the active mark back as far as they were changed: the log-on below may stop half-way.
    SessionChatDoor& link = sessionChatDoor();
    link.shutDown = DoorShutDown;
    chat().door = &link;

    s.user = fromBbs ? dropped : LocalCaller(*s.files.users, commandLine.userName);
    st.lockedOutAtStart = s.user.UserFlags & kUserLockedOut;
    if (s.services.findProfile) s.services.findProfile(s.user.SecProfile.str(), s.profile);
    s.loaded = true;
    SetSessionTime();
    s.input.timeoutSwitch = true;
    if (s.comm.port) {
        s.io.AskAnsi();
        s.io.DetectRip();
        if (!s.AnsiCaller() || s.user.ScreenDisplay == 0) s.codeMode = door::CodeMode::NoColors;
    }
    LogOnNode(s.user);
    door::DrawStatusArea();

    ChatSession& c = chat();
    c.user = &s.user;
    c.users = s.files.users.get();
}

void DoorShutDown() {
    StartUp& st = startUp();
    if (!st.started) return;
    st.started = false;
    ChatSession& c = chat();
    c.users = nullptr;
    CloseSecLevel();
    SaveCaller();
    RestoreNode();
    door::CloseSessionFiles(true);
    door::CloseCommPort();
    ReleaseAutoNodeId();
    CloseNodeInfo();
    if (st.terminal) EndTerminalScreen();
    st.terminal = false;
    if (st.signalsDeferred) {
        st.signalsDeferred = false;
        DeferEndingSignals(false);
    }
}

int RunTvChat(const std::vector<std::string>& args) {
    InstallChatExit();
    SetHeapError(HeapFailNil);
    LoadBoardConfig(ConfigProgram::Chat);
    const ChatCommandLine commandLine = ParseChatCommandLine(args);
    if (commandLine.usage) ShowUsage();
    DoorStartUp(commandLine);
    EnterChat();
    DoorShutDown();
    return 0;
}

}  // namespace tv::chat

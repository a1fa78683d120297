// The state of one door session: the session flags, the caller's language and conference, the
// prompt reader, the local screen with its output path, and the hooks through which the door's
// services reach each other. A program has one session, reached through session(); a test makes
// sessions of its own and installs one at a time with ScopedSession, so that several nodes can run
// in one process.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/descfiles.h"
#include "common/nodeinfo.h"
#include "common/ticktimer.h"
#include "common/users.h"
#include "door/callersink.h"
#include "door/displaycodes.h"
#include "door/iotable.h"
#include "door/localscreen.h"
#include "door/outputbuffer.h"
#include "door/port.h"
#include "door/prompts.h"
#include "door/streamtracker.h"

namespace tv::door {

// Session flags: the door's own LongInt.
enum : int32_t {
    kSessLocalOnline = 0x0002,     // a local session is on line
    kSessLastMinute = 0x0004,      // the last-minute warning was given
    kSessSysopChat = 0x0008,       // sysop chat: scroll-back keys, Alt-U and Alt-V are ignored
    kSessRing = 0x0010,            // a ring was detected
    kSessNoKeyTyped = 0x0080,      // the last input ended before any key was typed
    kSessCodeActions = 0x0100,     // display-code actions allowed (@STOP@, @NOSTOP@, @NOCODE@)
    kSessNoTimeLimit = 0x0200,
    kSessCountingLine = 0x1000,    // cleared while a line of output is counted
    kSessCaptureOpen = 0x4000,
    kSessEventScript = 0x8000,
};

// The session's port (remote sessions) and what the terminal queries found.
struct CommState {
    std::unique_ptr<TCommPort> port;
    bool portOpen = false;     // OpenCommPort succeeded
    bool is16550A = false;     // the UART path found a 16550A (its FIFO is switched off at the end)
    bool ansiDetected = false;
    bool ripDetected = false;
};

// The call's time: its start, the end at which its time runs out, and minutes granted beyond it.
struct SessionTime {
    Stamp start{0xFFFF, 0};
    Stamp end{0xFFFF, 0};
    int16_t extraMinutes = 0;
};

// Pausing and stopping long output.
struct PagingState {
    bool on = false;               // around paged listings; off while a line is input
    bool noPause = false;          // "N" at the more prompt, @NOPAUSE@
    bool stopAllowed = true;       // @STOP@ / @NOSTOP@
    uint8_t abortKey = 0;          // the key that stopped the output
    int16_t linesUntilPause = -1;  // -1: never
    std::bitset<256> abortKeys{1ull << 32};  // keys that stop output: the space bar at first
    std::function<void()> pauseHook;  // when a page is full; MorePrompt unless set
    bool checkingAbort = false;    // re-entry guards
    bool counting = false;
};

// Caller input.
struct InputState {
    int pushedKey = -1;            // returned by the next poll before anything else
    bool pushedLocal = false;
    int behindKey = -1;            // pushed back before it (the scan code of a local extended key)
    bool behindLocal = false;
    bool lastKeyLocal = false;     // the last key came from the sysop's keyboard
    bool afterCallersEnter = false;  // the caller's last key was Enter: a LF or NUL behind it is part of it
    std::vector<std::string> typeAhead;  // words typed ahead, the next first
    bool timeoutSwitch = false;    // the input time-out applies
    bool lineAnswers = false;      // single-key questions read a line even for hot-key callers
    TickTimerRec sessionTimer{};   // the 10-second session checks
    bool sessionTimerRunning = false;
    bool inSysopKey = false;       // a sysop key is being handled
    std::string ynDefHint;         // @YNDEF@ while a yes/no question is asked
};

// The BBS files a session reads, as OpenSessionFiles opens them.
struct SessionFiles {
    bool open = false;             // OpenSessionFiles ran
    bool firstOpen = true;
    dos::Handle secLevel = dos::kNoHandle;
    dos::Handle confDesc = dos::kNoHandle;
    dos::Handle msgBase = dos::kNoHandle;
    bool confIndexOpen = false;
    std::vector<ConfIndexRec> confIndex;
    std::unique_ptr<TUsersDatabase> users;
    bool usersOpen = false;
    TUserWrapper userWrapper;
    bool wrapperInUse = false;
    SessionFiles() = default;
    ~SessionFiles();
    SessionFiles(const SessionFiles&) = delete;
    SessionFiles& operator=(const SessionFiles&) = delete;
};

// The door services that the chat program provides (its overlaid services); each has a sound
// default when left empty.
struct DoorServices {
    std::function<std::string(int32_t cents)> money;                 // ACCBAL, NETBAL
    std::function<std::string(std::string_view name, bool last)> namePart;  // FIRST, LAST
    std::function<std::string(std::string_view name)> confOpName;    // the name formatter
    std::function<std::string(std::string_view name)> aliasOf;       // alias conferences
    std::function<std::string()> sysopName;
    std::function<void(std::string_view text)> modemResponse;        // " >> Sent ..." lines
    std::function<int(uint8_t scan)> sysopKey;                       // the sysop key dispatcher
    std::function<void()> statusLine;                                // redraws the status line
    // The profile of that name (a change made in the node record by another program).
    std::function<bool(std::string_view name, SecLevelRec& rec)> findProfile;
    std::function<void(std::string_view text)> notice;               // the notice log
    std::function<void(const std::string& file)> sysopService;       // Alt-D
    std::function<void()> sysopChat;                                 // F6
    std::function<void()> securityChange;                            // F9
    // The text the Security Check compares with the stored password.
    std::function<std::string(std::string_view typed)> passwordTransform;
    // The node number when automatic node ids are on (false: none could be had), and whether a
    // configured number is kept for automatic assignment.
    std::function<bool(uint8_t& node)> autoNodeId;
    std::function<bool(uint8_t node)> reservedNodeId;
    // The session's end: the caller's record saved, the node's profile file handed on.
    std::function<void(const std::string& profilePath)> sessionClose;
};

struct DoorSession {
    int32_t flags = 0;
    LangDescRec language{};        // the caller's language (record 0 until the log-on picks one)
    ConfDescRec conference{};      // the current conference
    bool diagnostics = false;      // the start-up's diagnostic option
    uint8_t terminalType = 0;      // 4 = RIP
    PromptFiles prompts;

    // The output path: interpreter and virtual screen, output buffer, tracker, capture.
    LocalScreen local;
    OutputBuffer output;
    StreamTracker tracker;
    CaptureFile capture;
    CodeMode codeMode = CodeMode::Active;
    bool outputStopped = false;    // the caller stopped the output: writes are dropped
    uint32_t displayWrites = 0;     // writes onto the screens so far, counted round

    // This node's record in memory (node flags); the node information file's own-node buffer
    // unless the session has its own.
    NodeInfoRec* ownNode = nullptr;

    // The values of named codes for the interpreter (MacroValue), with actions.
    CodeValueSource codeValue;
    // Called after the output buffer was flushed at each line feed (the line count of paging).
    std::function<void()> afterLine;
    // Called when a RIP line resets the text window, homes the cursor or sets a new window.
    std::function<void()> clearHook;
    // Receives every flushed output buffer (the caller's line while one is connected).
    std::function<void(std::string_view)> outputHook;
    // The caller's terminal outside the output buffer (RIP mouse fields).
    CallerSink* caller = nullptr;

    // The directory of a language's files; LanguageDirectory unless the program sets its own.
    std::function<std::string(const LangDescRec&)> languagePath;
    // Shows a "<<" prompt's display file in the caller's variant (.RIP, .SCR or .BBS); true when
    // it was shown. Without one a "<<" prompt is returned as text.
    std::function<bool(const std::string& name)> displayPromptFile;

    // The caller and what the session shows of him (MacroValue yields nothing until loaded).
    bool loaded = false;
    UsersRec user{};
    SecLevelRec profile{};
    std::string sub[10];           // @SUB1@ .. @SUB10@, 80 characters each
    std::string connectText;       // @CONNECT@
    std::string callerIdText;      // @CALLID@
    uint8_t ripPageLength = 0;
    uint8_t logOffReason = 0;
    int fileLevel = 0;             // display files being shown (nesting)
    bool prevPageOption = false;   // the previous-page option of the display file shown
    // The innermost display file's paging: its page marks and what its pause asked for.
    struct FilePaging {
        int marks = 0;
        bool previousPage = false;
        bool newPage = false;
    } filePaging;
    std::string shownFile;         // the display file's name on the status line
    int statusAreaState = -1;      // the sysop window state the status area was laid out for
    // The system record of the node information file; its master buffer unless set.
    NodeInfoMasterRec* master = nullptr;

    IOCallbackTable io = LocalIO();
    CommState comm;
    SessionTime time;
    PagingState paging;
    InputState input;
    DoorServices services;
    SessionFiles files;
    uint16_t activeConference = 0;  // the conference the log-on chose

    bool RipCaller() const { return terminalType == 4; }
    // The caller's terminal understands ANSI (a RIP terminal does too).
    bool AnsiCaller() const { return comm.ansiDetected || RipCaller(); }
    NodeInfoMasterRec& Master() { return master ? *master : nodeInfo().master; }
    NodeInfoRec& OwnNode() { return ownNode ? *ownNode : nodeInfo().own; }
    bool TestFlags(int32_t mask) const { return (flags & mask) == mask; }
    void SetFlags(int32_t mask) { flags |= mask; }
    void ClearFlags(int32_t mask) { flags &= ~mask; }
};

// The session in force: the program's own unless a test installed another.
DoorSession& session();

// One turn of a door's wait loop: the caller's line moves (a session with a port) and the time
// slice is given up.
void IdleSlice();

// Installs a session for the life of a scope; the one in force before comes back at its end.
class ScopedSession {
public:
    explicit ScopedSession(DoorSession& s);
    ~ScopedSession();
    ScopedSession(const ScopedSession&) = delete;
    ScopedSession& operator=(const ScopedSession&) = delete;

private:
    DoorSession* previous_;
};

}  // namespace tv::door

// The state of one door session: the session flags, the caller's language and conference, the
// prompt reader, the local screen with its output path, and the hooks through which the door's
// services reach each other. A program has one session, reached through session(); a test makes
// sessions of its own and installs one at a time with ScopedSession, so that several nodes can run
// in one process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/descfiles.h"
#include "common/nodeinfo.h"
#include "door/callersink.h"
#include "door/displaycodes.h"
#include "door/localscreen.h"
#include "door/outputbuffer.h"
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

    bool RipCaller() const { return terminalType == 4; }
    NodeInfoRec& OwnNode() { return ownNode ? *ownNode : nodeInfo().own; }
    bool TestFlags(int32_t mask) const { return (flags & mask) == mask; }
    void SetFlags(int32_t mask) { flags |= mask; }
    void ClearFlags(int32_t mask) { flags &= ~mask; }
};

// The session in force: the program's own unless a test installed another.
DoorSession& session();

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

/*
 * Sends text, prompts, bells and screen clears to the display device and keeps the page counter
 * and the stop flag between line ends. Text goes down through DoorWrite; each line end comes back
 * up through CountOutputLine, which may pause, or look for a key that stops the output. Both steps
 * write prompts of their own and so cause more line ends, which is why flags in the session's
 * paging state block re-entry. Once outputStopped is set, text is dropped until ResetPageCounter
 * clears it.
 */
#include "door/output.h"

#include <algorithm>

#include "door/input.h"
#include "door/localscreen.h"
#include "door/prompts.h"
#include "door/session.h"
#include "door/sessiontime.h"
#include "platform/country.h"
#include "platform/screen.h"
#include "platform/speaker.h"

namespace tv::door {

namespace {

constexpr uint16_t kBellHz = 220, kBellMs = 200;
constexpr int kWidestErase = 79;

// The caller's terminal outside the output buffer: I/O slot 9 while he is online.
class SlotSink : public CallerSink {
public:
    void SendString(std::string_view bytes) override { SendToCaller(bytes); }
};
// Static, because the session keeps only its address while the hook is connected.
SlotSink g_slotSink;

// The subtraction from the local screen's rows for each sysop window state.
int StatusRows(uint8_t state) {
    switch (state) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 19;
    default: return 0;
    }
}

// Stops the output: prompt 1, the caller's pending output purged, a line end, the key kept.
void StopOutput(uint8_t key) {
    DoorSession& s = session();
    DisplayPrompt(1);
    s.io.Purge('O');
    DoorWrite("\r\n");
    s.paging.abortKey = key;
    // Set last: DoorWrite drops text once this is true, and prompt 1 and the line end must still
    // go out.
    s.outputStopped = true;
}

}  // namespace

void DoorWrite(std::string_view text) { FlushDisplayDevice(text); }

void DoorWriteLn(std::string_view text) {
    if (!text.empty()) DoorWrite(text);
    DoorWrite("\r\n");
}

void DisplayPrompt(int n) { DoorWrite(LoadPrompt(n)); }

void DisplayPromptLn(int n) {
    DisplayPrompt(n);
    DoorWriteLn();
}

void WriteRaw(std::string_view text) {
    DoorSession& s = session();
    const CodeMode saved = s.codeMode;
    s.codeMode = CodeMode::None;
    DoorWrite(text);
    // Puts back the mode found on entry, so a call made while codes were already off leaves them
    // off.
    s.codeMode = saved;
}

void RingBell() {
    DoorSession& s = session();
    s.io.SendChar(7);
    if (s.OwnNode().Flags & kNodeSystemBell) SoundTone(kBellHz, kBellMs);
}

void ClearScreen() {
    DoorSession& s = session();
    const bool noPause = s.paging.noPause;
    // Must precede the write below, since it also clears outputStopped, which would drop the clear
    // sequence. It resets noPause too, hence the saved copy.
    ResetPageCounter();
    s.paging.noPause = noPause;
    HomeStreamTracker();
    if (s.AnsiCaller()) DoorWrite(s.RipCaller() ? "\x1b[H\x1b[2J\r" : "\x1b[H\x1b[2J");
    else DoorWrite("\f");
    RedrawLocalScreen();
}

void AnsiGotoXY(int col, int row) { DoorWrite("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f"); }

void SendToCaller(std::string_view bytes) {
    const IOCallbackTable& io = session().io;
    if (io.Online()) io.SendString(bytes);
}

void ConnectOutputHook() {
    session().outputHook = SendToCaller;
    session().caller = &g_slotSink;
}

void DisconnectOutputHook() {
    session().outputHook = nullptr;
    session().caller = nullptr;
}

// A page length of 24 gives 23 lines, leaving a row for the prompt; 0 gives -1, which means no
// pause. Length 1 gives 0, which still pauses at every line. A local session with 25 rows and
// window state 1 gets 25 - 2 = 23.
void ResetPageCounter() {
    DoorSession& s = session();
    PagingState& p = s.paging;
    p.noPause = false;
    s.outputStopped = false;
    int lines;
    if (s.TestFlags(kSessLocalOnline)) lines = screen().Rows() - StatusRows(s.OwnNode().WindowState);
    else if (s.RipCaller()) lines = s.ripPageLength > 1 ? s.ripPageLength - 1 : -1;
    else lines = s.user.PageLength ? s.user.PageLength - 1 : -1;
    p.linesUntilPause = int16_t(lines);
}

void CountOutputLine() {
    DoorSession& s = session();
    PagingState& p = s.paging;
    // Prompts written from here end lines too; without this guard they would be counted and could
    // pause inside the pause.
    if (p.counting) return;
    p.counting = true;
    const bool counting = s.TestFlags(kSessCountingLine);
    s.ClearFlags(kSessCountingLine);
    if (p.on) {
        if (s.tracker.skipLineCount) {
            s.tracker.skipLineCount = false;
        } else if (!p.noPause) {
            if (p.linesUntilPause > 1) --p.linesUntilPause;
            else if (p.linesUntilPause != -1) CallPauseHook();
        }
    }
    if (!s.outputStopped && p.stopAllowed && (keyboard().KeyPressed() || s.io.CharReady())) CheckOutputAbort();
    if (!s.io.Online()) s.ClearFlags(kSessLocalOnline);
    if (counting) s.SetFlags(kSessCountingLine);
    p.counting = false;
}

void CheckOutputAbort() {
    DoorSession& s = session();
    PagingState& p = s.paging;
    // StopOutput writes a line end, which can lead back here through CountOutputLine before
    // outputStopped is set.
    if (p.checkingAbort) return;
    p.checkingAbort = true;
    // A local key that neither the viewer takes nor stops the output is left for the next poll,
    // and does not hide the keys typed after it.
    uint8_t stopKey = 0;
    keyboard().TakeWaitingKey([&](uint16_t key) {
        const uint8_t ch = uint8_t(key);
        if (!s.TestFlags(kSessSysopChat) && ScrollBackKey(key)) return true;  // the viewer took it
        if (ch == 0 || !p.abortKeys[tv::dos::AsciiUpper(ch)] || !(s.OwnNode().Flags & kNodeKeyboard)) return false;
        stopKey = ch;
        return true;
    });
    if (stopKey) StopOutput(stopKey);
    // A local key left waiting must not keep the caller from stopping the output.
    if (!s.outputStopped) {
        uint8_t c = 0;
        // Peeks first, so a key outside the set stays waiting for the next question. The lookup is
        // upper-cased, so letters in the set must be capitals.
        if (s.io.PeekChar(c) && p.abortKeys[uint8_t(tv::dos::AsciiUpper(c))]) {
            s.io.ReadChar();
            StopOutput(c);
        }
    }
    p.checkingAbort = false;
}

void CallPauseHook() {
    DoorSession& s = session();
    const uint8_t attr = CurrentAttr();
    if (s.paging.pauseHook) s.paging.pauseHook();
    else MorePrompt();
    if (CurrentAttr() != attr && !s.outputStopped) DoorWrite(ColorCodeText(attr));
}

void MorePrompt() {
    DoorSession& s = session();
    const uint8_t attr = CurrentAttr();
    const bool stop = s.paging.stopAllowed;
    const std::string text = LoadPrompt(stop ? 8 : 9);
    DoorWrite(text);
    uint8_t answer = 'C';
    AskKey(answer, stop ? "CNS" : "CN", 0);
    // Covers the prompt or the cursor column, whichever is wider, but at most 79 blanks so that
    // the erase does not wrap on an 80-column screen.
    const int width = std::min(kWidestErase, std::max<int>(VisibleLength(text), GetCursorState().col));
    DoorWrite("\r" + std::string(size_t(width), ' ') + "\r");
    if (CurrentAttr() != attr) DoorWrite(ColorCodeText(attr));
    switch (tv::dos::AsciiUpper(answer)) {
    case 'N': s.paging.noPause = true; break;
    case 'S':
        if (stop) {
            // Recorded as if the space bar had stopped the output, but without StopOutput's prompt
            // and purge.
            s.paging.abortKey = ' ';
            s.outputStopped = true;
        }
        break;
    default: break;
    }
}

void ResetAbortKeys() {
    PagingState& p = session().paging;
    p.abortKeys.reset();
    p.abortKeys.set(' ');
}

void LogOffCaller(uint8_t reason) {
    DoorSession& s = session();
    const bool paging = s.paging.on;
    // With paging off, the farewell cannot stop at a more prompt.
    s.paging.on = false;
    s.logOffReason = reason;
    if (reason != 4 && reason != 7) {
        s.sub[0] = std::to_string(MinutesLeft() + s.time.extraMinutes);
        DisplayPromptLn(1396);
        DisplayPrompt(1397);
        DoorWriteLn();
        DoorWriteLn();
    }
    RedrawLocalScreen();
    // Drained before the hang-up, or the farewell could be cut off.
    s.io.DrainOutput(true);
    s.io.HangUp(true);
    s.local.displayOn = false;
    s.paging.on = paging;
}

}  // namespace tv::door

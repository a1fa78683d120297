/*
 * Works the caller's line through the session's comm port: sends text, reads modem replies, drains
 * output, hangs up and probes the terminal. The port is fetched anew through Port() and may be
 * absent, in which case nothing is sent. Timed port calls leave their outcome in CommStatus, which
 * has to be read before the next port call. DetectAnsi only sends its query; DetectRip reads the
 * answer, so it must come second. Plain UART ports and other ports differ in DTR handling and ring
 * resizing.
 */
#include "door/modem.h"

#include "common/config.h"
#include "door/nodelog.h"
#include "door/prompts.h"
#include "door/session.h"
#include "door/uart.h"
#include "platform/runtime.h"
#include "platform/screen.h"

namespace tv::door {

namespace {

constexpr int32_t kResponseTicks = 9;
constexpr int32_t kStringRoomTicks = 60;
constexpr int32_t kCharRoomTicks = 1092;
constexpr int32_t kModemStringRoomTicks = 30, kModemStringDrainTicks = 40;
constexpr int32_t kCommandRoomTicks = 20;
constexpr int32_t kDrainTicks = 270;
constexpr int kHangUpTries = 10, kHangUpEscapeFrom = 8;
constexpr int kCommandTries = 5;
constexpr uint16_t kFullTxRing = 2078, kSlowTxRing = 256;
constexpr int32_t kRingResizeTicks = 40;
// A piece of text sent at once: well inside the session's 256-byte transmit ring.
constexpr size_t kSendPiece = 128;

// The session keeps ownership. The result is null when no port is set, so callers test it before
// use.
TCommPort* Port() { return session().comm.port.get(); }
bool Carrier() { return Port() && Port()->CarrierDetect(); }
// A cast of a null pointer yields null, so this is also false without a port; the ring functions
// below rely on that as their null check.
bool IsUart() { return dynamic_cast<TUartPort*>(Port()) != nullptr; }


std::string Trim(std::string_view s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

void ShowModemText(const std::string& text) {
    if (session().services.modemResponse) session().services.modemResponse(text);
}

// Up to `max` characters, each within `ticks` of the one before; bit 7 cleared. Stops after
// `stop` (-1: none).
std::string ReadAnswer(int max, int32_t ticks, int stop) {
    std::string got;
    TCommPort* p = Port();
    while (p && int(got.size()) < max) {
        const uint8_t c = p->WaitChar(ticks);
        // The remainder removes multiples of kCommWarning, so a timeout or abort is recognised
        // even with a warning added to it.
        const uint16_t st = CommStatus() % kCommWarning;
        if (st == kCommTimeout || st == kCommAborted) break;
        // Bit 7 goes before the stop test, so 0xD2 from a line with parity still matches 'R'. The
        // stop character itself is kept in the result.
        got += char(c & 0x7F);
        if (stop >= 0 && got.back() == char(stop)) break;
    }
    return got;
}

void SetDtrLine(bool on) {
    TCommPort* p = Port();
    if (!p) return;
    if (IsUart()) p->SetDTR(on);
    else p->SetModemLines(on, true);
}

// Does not test the port, so callers must have passed IsUart first. Waiting output gets a limited
// time to leave before the ring is resized.
void ResizeTxRing(uint16_t size) {
    TCommPort* p = Port();
    p->WaitOutputDrained(kRingResizeTicks);
    p->ResizeBuffers(0, size);
}

}  // namespace

// Grows with the attempt: with a HangUpDelay of 500, the first try holds DTR low for 700 ms and
// the tenth for 2500 ms.
uint32_t HangUpWaitMs(int attempt) { return uint32_t(attempt) * 200 + board().Config.HangUpDelay; }

// Reads until the line falls silent or 255 characters are kept. Control characters and bytes above
// 127 are dropped, so CR LF "OK" CR LF comes back as "OK".
std::string RemoteReadResponse() {
    std::string response;
    TCommPort* p = Port();
    while (p && response.size() < 255) {
        const uint8_t c = p->WaitChar(kResponseTicks);
        const uint16_t st = CommStatus() % kCommWarning;
        if (st == kCommTimeout || st == kCommAborted) break;
        if (c >= 32 && c <= 127) response += char(c);
    }
    return response;
}

// The ring is latched in a session flag: once seen, the result stays true until the flag is
// cleared elsewhere, even if the signal has ended.
bool RemoteCheckRing() {
    DoorSession& s = session();
    TCommPort* p = Port();
    if (p) {
        bool ring = false;
        switch (board().Config.RingDetect) {
        case 0: ring = p->RingIndicator(); break;
        case 1: {
            const std::string text = board().Config.RingText.str();
            // CharReady comes first so that a quiet line costs no wait. An empty RingText is ruled
            // out because find would match it in any response. The characters read here are
            // consumed.
            ring = p->CharReady() && !text.empty() && RemoteReadResponse().find(text) != std::string::npos;
            break;
        }
        case 2: ring = p->CarrierDetect(); break;
        default: break;
        }
        if (ring) s.SetFlags(kSessRing);
    }
    return s.TestFlags(kSessRing);
}

void RemoteSendString(std::string_view s) {
    TCommPort* p = Port();
    if (!p) return;
    // 300 characters go out as 128, 128 and 44, and each piece gets its own full wait for room.
    for (size_t at = 0; at < s.size(); at += kSendPiece) p->WriteStringTimed(s.substr(at, kSendPiece), kStringRoomTicks);
}

void RemoteSendChar(uint8_t c) {
    TCommPort* p = Port();
    if (!p) return;
    p->WriteCharTimed(c, kCharRoomTicks);
    // Any nonzero status, warnings included, throws away the queued output, so a blocked line does
    // not hold up later characters with the same backlog.
    if (CommStatus() != 0) p->PurgeOutput();
}

// 'I' clears input, 'O' output and 'B' both; another letter does nothing.
void RemotePurge(char kind) {
    TCommPort* p = Port();
    if (!p) return;
    if (kind == 'I' || kind == 'B') p->PurgeInput();
    if (kind == 'O' || kind == 'B') p->PurgeOutput();
}

void RemoteDrainOutput(bool modemToo) {
    TCommPort* p = Port();
    if (!p || !p->CarrierDetect()) return;
    TickTimerRec t;
    StartTimer(t, kDrainTicks);
    // at least one turn, so that what the UART holds goes out too
    do IdleSlice();
    while (p->OutBufferUsed() != 0 && p->CarrierDetect() && !TimerExpired(t));
    // The extra wait for the modem's own buffer needs both the caller's request and bit 0 of
    // UartOption1.
    if (!modemToo || !(board().Config.UartOption1 & 0x01)) return;
    const uint32_t speed = p->Rec->Baud;
    // Slower lines wait longer: 300 baud gives 51 ticks, 2400 gives 6 and 9600 gives 1. Speeds
    // below 10 are caught first, as speed / 10 would be a division by zero.
    StartTimer(t, speed < 10 ? 1 : int32_t(1536 / (speed / 10)));
    while (p->CarrierDetect() && !TimerExpired(t)) IdleSlice();
}

void RemoteHangUp(bool drainFirst) {
    DoorSession& s = session();
    TCommPort* p = Port();
    if (!p) return;
    if (drainFirst && p->CarrierDetect()) {
        if (s.OwnNode().Flags & kNodeScreenWrites) {
            Screen& out = screen();
            // Centres the notice: 20 characters on 80 columns start at column 31.
            out.PutText(1, (out.Cols() - int(kDrainNotice.size())) / 2 + 1, kDrainNotice, 0x78);
            out.Flush();
        }
        RemoteDrainOutput(true);
    }
    // Stops as soon as carrier drops and does nothing if it is already gone. The first seven tries
    // only drop DTR; from the eighth on, the escape and hang-up commands are sent beforehand.
    for (int attempt = 1; attempt <= kHangUpTries && p->CarrierDetect(); ++attempt) {
        if (attempt >= kHangUpEscapeFrom) {
            RemoteSendModemString("+++");
            WaitMs(50);
            RemoteSendModemString("AT&C1&D2");
            WaitMs(50);
            RemoteSendModemString("+++");
            WaitMs(50);
            RemoteSendModemString("ATH0");
        }
        SetDtrLine(false);
        WaitMs(HangUpWaitMs(attempt));
        // DTR is raised again after each try, so the port is not left with the line low.
        SetDtrLine(true);
        WaitMs(500);
        RemotePurge('B');
    }
    p->ClearStatusDeltas();
    // A carrier that survives all tries ends the program, so code after a call to RemoteHangUp can
    // count on the line having been dropped.
    if (p->CarrierDetect()) {
        LogNodeError(std::string(kNoHangUp) + std::to_string(board().Config.HangUpDelay));
        screen().ShowCursor(true);
        rt::Halt(1);
    }
}

void RemoteSendModemString(std::string_view text) {
    TCommPort* p = Port();
    const std::string t = Trim(text);
    if (!p || t.empty()) return;
    p->WriteStringTimed(t + "\r", kModemStringRoomTicks);
    p->WaitOutputDrained(kModemStringDrainTicks);
    // Discards the echo and any reply that has already arrived; use SendModemCommand when the
    // answer matters.
    p->PurgeInput();
}

// False means only that a key aborted the sending. An empty command, a missing port and five tries
// without "OK" all return true, the last after a log entry.
bool SendModemCommand(std::string_view command, uint32_t waitMs) {
    const std::string cmd = Trim(command);
    TCommPort* p = Port();
    if (cmd.empty() || !p) return true;
    for (int attempt = 1; attempt <= kCommandTries; ++attempt) {
        // Esc or the space bar among the waiting keys aborts; any other key stays waiting.
        if (keyboard().TakeWaitingKey([](uint16_t key) { return uint8_t(key) == 27 || uint8_t(key) == ' '; })) {
            LogNodeError(std::string(kAbortedSend) + cmd + " command");
            return false;
        }
        ShowModemText(" >> Sent " + cmd + " <<");
        // Clears older input so that a late "OK" from an earlier command is less likely to pass
        // for this one's answer.
        p->PurgeInput();
        p->WriteStringTimed(cmd + "\r", kCommandRoomTicks);
        WaitMs(waitMs);
        const std::string response = RemoteReadResponse();
        ShowModemText("Modem response: " + response);
        WaitMs(500);
        // Searched anywhere in the response, because the modem may echo the command ahead of its
        // answer.
        if (response.find("OK") != std::string::npos) return true;
    }
    LogNodeError(kNoOk);
    return true;
}

void RemoteSetBaud(int32_t speed) {
    TCommPort* p = Port();
    if (!p) return;
    WaitMs(500);
    p->ClearStatusDeltas();
    p->SetBaud(uint32_t(speed));
}

void DetectAnsi() {
    if (!Carrier()) return;
    // Asks for the cursor position, which an ANSI terminal answers with a sequence ending in R.
    // The backspaces and blanks wipe the query from a terminal that prints it instead.
    Port()->WriteStringTimed("\x1b[6n\b\b\b\b    \r", kCommandRoomTicks);
}

void DetectRip() {
    DoorSession& s = session();
    CommState& c = s.comm;
    c.ansiDetected = c.ripDetected = false;
    if (Carrier()) {
        const int32_t ticks = Port()->Rec->Baud == 300 ? 80 : 60;
        // ReadAnswer keeps its stop character, so finding R tells a complete answer from one that
        // ran out of time.
        c.ansiDetected = ReadAnswer(40, ticks, 'R').find('R') != std::string::npos;
        if (c.ansiDetected) {
            // A terminal that does not know ESC[! takes what follows for the rest of a sequence and
            // would swallow the next character shown; CAN ends the sequence there.
            Port()->WriteStringTimed("\x1b[!\b\b\b    \r\x18", kCommandRoomTicks);
            c.ripDetected = ReadAnswer(14, ticks, -1).find("RIP") != std::string::npos;
            if (c.ripDetected) s.terminalType = 4;
        }
    }
    // Reached on every path, so the prompt files are opened even without carrier or a terminal
    // answer.
    OpenPromptFiles(c.ripDetected);
}

void RemoteSetDtr(bool on) { SetDtrLine(on); }

void RemoteFullTxBuffer() {
    if (!IsUart() || Port()->Rec->OutBuffSize == kFullTxRing) return;
    ResizeTxRing(kFullTxRing);
}

void RemoteTxBufferBySpeed() {
    if (!IsUart()) return;
    // At 10 bits a character, 2400 baud moves 240 characters a second: 256 queued bytes take about
    // one second to leave, 2078 nearly nine.
    ResizeTxRing(Port()->Rec->Baud <= 2400 ? kSlowTxRing : kFullTxRing);
}

}  // namespace tv::door

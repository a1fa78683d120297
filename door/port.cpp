/*
 * The operations shared by all port kinds are built here on the driver's virtual calls: reads that
 * end at a terminator or a length, writes with a room check, timed forms of both, status queries
 * and ring resizing. They communicate through the one CommStatus: a transfer clears it, makes
 * driver calls that may set it, and stops once it is no longer 0, so a caller must read it before
 * the next operation. Waits poll, sleeping briefly on the emulated machine in between, until
 * success, time-out or abort. On buffered ports GetBlockUntil and PutBlock bypass the
 * single-character calls and move bytes directly between the caller and the record's rings.
 */
#include "door/port.h"

#include <cstring>

#include "door/uart.h"
#include "platform/clock.h"
#include "platform/serial/machine.h"

namespace tv::door::inline TV_PORT_BUILD {

// --- Small pieces --------------------------------------------------------------------------------

bool CharSet::Empty() const {
    for (uint8_t b : bits)
        if (b) return false;
    return true;
}

CharSet CharSet::Folded() const {
    CharSet s = *this;
    // The range is wider than the letters: "Y" (59h) brings in "y" (79h), but "[" (5Bh) also
    // brings in "{" (7Bh). Control characters such as CR lie below it and stay as they are.
    for (int c = 0x40; c <= 0x60; ++c)
        if (s.Has(uint8_t(c))) s.Add(uint8_t(c + 0x20));
    for (int c = 0x60; c <= 0x80; ++c)
        if (s.Has(uint8_t(c))) s.Add(uint8_t(c - 0x20));
    return s;
}

PortLayer& portLayer() {
    static PortLayer layer;
    return layer;
}

void ResetPortLayer() { portLayer() = PortLayer{}; }

// The previous state is kept instead of assuming interrupts were on, so scopes may nest: an inner
// one that found them off leaves them off.
InterruptsOff::InterruptsOff() : was_(serial::machine().DisableInterrupts()) {}
InterruptsOff::~InterruptsOff() { serial::machine().RestoreInterrupts(was_); }

uint8_t PortIn(uint16_t Port) { return serial::machine().In(Port); }
void PortOut(uint16_t Port, uint8_t Value) { serial::machine().Out(Port, Value); }

void DefaultErrorProc(void*, uint16_t&) {}
bool DefaultAbortFunc() { return false; }

void InitCommonFields(PortRec* Rec, PortCloseProc Close) {
    // This wipes the whole record, ring pointers and Buffered included, so a layer must fill in
    // its own fields after the call and not before it.
    std::memset(static_cast<void*>(Rec), 0, sizeof(PortRec));
    Rec->CloseProc = Close;
    Rec->ErrorProc = DefaultErrorProc;
    Rec->ErrorData = nullptr;
    Rec->AbortFunc = DefaultAbortFunc;
    Rec->TxIdle = 1;
}

void ReportPortError(PortRec* Rec, uint16_t Code) {
    CommStatus() = Code;
    // Without a record the code still reaches CommStatus, so a failed open can be reported.
    if (!Rec) return;
    // The procedure gets CommStatus itself by reference and may change it; the reduction below
    // then works on the changed value, for example 12923 to 2923.
    if (Rec->ErrorProc && Rec->ErrorProc != DefaultErrorProc) Rec->ErrorProc(Rec->ErrorData, CommStatus());
    if (Rec->CodesMod10000) CommStatus() = uint16_t(CommStatus() % 10000);
}

namespace {

// The code is reduced first because it may already be a warning: 2923 and 12923 both give 12923.
uint16_t AsWarning(uint16_t code) { return uint16_t(code % 10000 + kCommWarning); }
// Compares without the warning offset, so 2924 matches whether the port reported 12924 or, with
// CodesMod10000 set, 2924.
bool Is(uint16_t status, uint16_t code) { return status % 10000 == code; }

// Builds S from the characters `next` gives (false: no more, S keeps what it has) up to a
// terminator of `set`, Max characters (0: no limit) or 255 (12925); the terminator stays only with
// option 0002h.
template <class Next>
void TakeString(TCommPort& port, std::string& S, uint8_t Max, const CharSet& set, Next next) {
    bool terminated = false;
    for (int i = 1;; ++i) {
        uint8_t c;
        if (!next(c)) return;
        S.push_back(char(c));
        if (set.Has(c)) {
            terminated = true;
            break;
        }
        // The terminator is tested before the length. With Max 3 and CR in the set, "ab" and CR
        // end as terminated and give "ab" when terminators are not kept.
        if (Max != 0 && i >= Max) break;
        // Reached at 255 only with Max 0, since a Max of 255 has already ended the loop without an
        // error.
        if (i == 255) return port.ReportError(kCommStringFull + kCommWarning);
    }
    if (terminated && !(port.Rec->Options & kOptKeepTerminator)) S.pop_back();
}

}  // namespace

// --- The object --------------------------------------------------------------------------------

TCommPort::~TCommPort() { CloseRecord(); }

void TCommPort::CloseRecord() {
    if (!Rec) return;
    // The registry's exit procedure may have closed the port first; then the record is gone.
    bool registered = false;
    // The pointer is only compared here and not followed, because the record behind it may no
    // longer exist.
    for (int i = 1; i <= kRegistrySlots; ++i)
        if (portLayer().PortRegistry[i] == Rec) registered = true;
    // The record's own procedure is used and not the virtual ClosePort, since this also runs from
    // destructors, where the derived object's overrides are no longer in reach.
    if (registered && Rec->CloseProc)
        Rec->CloseProc(Rec);
    Rec = nullptr;
}

void TCommPort::Counts(uint16_t& InFree, uint16_t& OutFree, uint16_t& InUsed, uint16_t& OutUsed) {
#if defined(TV_PORT_UART_ONLY)
    UartBufferCounts(Rec, InFree, OutFree, InUsed, OutUsed);
#else
    GetBufferCounts(InFree, OutFree, InUsed, OutUsed);
#endif
}

// This and the next three each fetch all four counts and return one; the order is input free,
// output free, input used, output used.
uint16_t TCommPort::InBufferUsed() {
    uint16_t a, b, c, d;
    Counts(a, b, c, d);
    return c;
}
uint16_t TCommPort::OutBufferUsed() {
    uint16_t a, b, c, d;
    Counts(a, b, c, d);
    return d;
}
uint16_t TCommPort::InBufferFree() {
    uint16_t a, b, c, d;
    Counts(a, b, c, d);
    return a;
}
uint16_t TCommPort::OutBufferFree() {
    uint16_t a, b, c, d;
    Counts(a, b, c, d);
    return b;
}

void TCommPort::PurgeInput() {
#if defined(TV_PORT_UART_ONLY)
    CommStatus() = 0;
    UartPurge(Rec, true, false);
#else
    PurgeBuffers(true, false);
#endif
}

void TCommPort::PurgeOutput() {
#if defined(TV_PORT_UART_ONLY)
    CommStatus() = 0;
    UartPurge(Rec, false, true);
#else
    PurgeBuffers(false, true);
#endif
}

void TCommPort::EnableHardwareFlow(uint16_t StopLevel, uint16_t ResumeLevel, uint8_t FlowOptions) {
#if defined(TV_PORT_UART_ONLY)
    CommStatus() = 0;
    UartSetFlow(Rec, true, StopLevel, ResumeLevel, FlowOptions);
#else
    SetHardwareFlow(true, StopLevel, ResumeLevel, FlowOptions);
#endif
}

void TCommPort::DisableHardwareFlow() {
#if defined(TV_PORT_UART_ONLY)
    CommStatus() = 0;
    UartSetFlow(Rec, false, 0, 0, 0);
#else
    SetHardwareFlow(false, 0, 0, 0);
#endif
}

uint8_t TCommPort::HardwareFlowOn() {
#if defined(TV_PORT_UART_ONLY)
    return UartFlowState(Rec);
#else
    return HardwareFlowActive();
#endif
}

uint8_t TCommPort::ShadowOfLineStatus() {
#if defined(TV_PORT_UART_ONLY)
    return Rec->LineStatus;
#else
    return ReadLineStatus();
#endif
}

uint8_t TCommPort::ShadowOfModemStatus() {
#if defined(TV_PORT_UART_ONLY)
    return Rec->ModemStatus;
#else
    return ReadModemStatus();
#endif
}

uint8_t TCommPort::ModemControl() { return Rec->ModemControl; }
uint8_t TCommPort::LineControl() { return Rec->LineControl; }

// Returns the bits as they were before masking, and Keep decides what the next reader of the
// shadow still finds. CarrierDetect keeps everything with FFh, RingIndicator consumes bit 2 with
// FBh, and ClearStatusDeltas consumes the low four bits with F0h.
uint8_t TCommPort::ModemStatus(uint8_t Keep) {
    CommStatus() = 0;
    uint8_t value;
    {
        InterruptsOff off;
        Rec->ModemStatus = ShadowOfModemStatus();
        value = Rec->ModemStatus;
    }
    InterruptsOff off;
    Rec->ModemStatus &= Keep;
    return value;
}

uint8_t TCommPort::LineStatus() {
    CommStatus() = 0;
    Rec->LineStatus = ShadowOfLineStatus();
    uint8_t value = Rec->LineStatus;
    InterruptsOff off;
    // Bits 1 to 4 are dropped from the shadow after the value was taken: a status of 62h is
    // returned whole and leaves 60h.
    Rec->LineStatus &= uint8_t(~0x1E);
    return value;
}

bool TCommPort::UserAbort() { return Rec->AbortFunc(); }

void TCommPort::SetBaud(uint32_t Baud) { SetLineParams(Baud, Rec->Parity, Rec->DataBits, Rec->StopBits); }
// Parity and data bits are changed with a baud of 0, so every driver's SetLineParams has to accept
// 0 as the rate.
void TCommPort::SetParity(uint8_t Parity) { SetLineParams(0, Parity, Rec->DataBits, Rec->StopBits); }
void TCommPort::SetDataBits(uint8_t DataBits) { SetLineParams(0, Rec->Parity, DataBits, Rec->StopBits); }
// SetModemLines sets both lines at once, so the other line's present state is taken from the MCR
// shadow and passed along unchanged.
void TCommPort::SetDTR(bool On) { SetModemLines(On, ModemControl() & 0x02); }
void TCommPort::SetRTS(bool On) { SetModemLines(ModemControl() & 0x01, On); }
bool TCommPort::CarrierDetect() { return ModemStatus(0xFF) & 0x80; }
bool TCommPort::RingIndicator() { return ModemStatus(0xFB) & 0x04; }
void TCommPort::ClearStatusDeltas() { ModemStatus(0xF0); }

// --- Waits ---------------------------------------------------------------------------------------

bool TCommPort::CheckTimeoutOrAbort(const TickTimerRec& T) {
    // The timer is asked first, so a time-out wins when both hold. This only stores the plain
    // code; the callers turn it into a warning and report it, which is when an error procedure
    // hears of it.
    if (TimerExpired(T)) {
        CommStatus() = kCommTimeout;
        return true;
    }
    if (Rec->AbortFunc()) {
        CommStatus() = kCommAborted;
        return true;
    }
    return false;
}

void TCommPort::Idle(const TickTimerRec& T) {
    // Up to one tick, or what is left of the timer (a timer in its last tick sleeps a little).
    int64_t ms = int64_t(TimerRemainingTicks(T)) * 92000 / 1675;
    // One tick gives 92000 / 1675 = 54 ms, and two give 109, cut to 55. The floor of 1 ms keeps
    // the emulated machine running even with no ticks left, as the awaited bytes move only there.
    if (ms > 55) ms = 55;
    if (ms < 1) ms = 1;
    serial::machine().Wait(int32_t(ms));
}

uint8_t TCommPort::WaitChar(int32_t Ticks) {
    CommStatus() = 0;
    if (!CharReady()) {
        TickTimerRec t;
        StartTimer(t, Ticks);
        CommStatus() = 0;
        for (;;) {
            if (CharReady()) break;
            if (CheckTimeoutOrAbort(t)) {
                // FFh can also be a received byte, so callers tell a failed wait from data by
                // CommStatus and not by the result.
                ReportError(AsWarning(CommStatus()));
                return 0xFF;
            }
            Idle(t);
        }
    }
    return ReadChar();
}

void TCommPort::WaitOutputDrained(int32_t Ticks) {
    TickTimerRec t;
    StartTimer(t, Ticks);
    CommStatus() = 0;
    for (;;) {
        // The count is fetched before CommStatus is looked at, so an error from the count itself
        // also ends the wait.
        if (OutBufferUsed() == 0 || CommStatus() != 0) return;
        if (CheckTimeoutOrAbort(t)) {
            ReportError(AsWarning(CommStatus()));
            return;
        }
        Idle(t);
    }
}

// --- Terminated reads ----------------------------------------------------------------------------

bool TCommPort::CharSetScan(uint16_t Max, const CharSet& Set) {
    if (!Rec->Buffered) {
        ReportError(kCommNotBuffered);
        return false;
    }
    uint16_t waiting = Rec->InBuffCount;
    // True means that a read would complete now. With Max 10 and four bytes waiting, only a
    // terminator among the four gives true. Peeking leaves the bytes in place for the read that
    // follows.
    if (Max != 0 && waiting >= Max) return true;
    for (uint16_t i = 1; i <= waiting; ++i)
        if (Set.Has(PeekChar(i))) return true;
    return false;
}

uint16_t TCommPort::CharSetPosition(const CharSet& Set) {
    if (!Rec->Buffered) {
        ReportError(kCommNotBuffered);
        return 0;
    }
    uint16_t waiting = Rec->InBuffCount;
    // Positions count from 1 at the oldest byte, so the result is also the length up to and
    // including the terminator; 0 means none is waiting.
    for (uint16_t i = 1; i <= waiting; ++i)
        if (Set.Has(PeekChar(i))) return i;
    return 0;
}

void TCommPort::ReadStringUntil(std::string& S, uint8_t Max, const CharSet& Set) {
    CommStatus() = 0;
    S.clear();
    // With neither a length nor a terminator nothing could end the read properly.
    if (Max == 0 && Set.Empty()) return ReportError(kCommBadArgument);
    const CharSet set = (Rec->Options & kOptFoldTerminators) ? Set.Folded() : Set;
    // Without partial reads a buffered port gives all or nothing: an incomplete string stays in
    // the ring and S stays empty. An unbuffered port cannot be scanned ahead, so it goes straight
    // to the read.
    if (!(Rec->Options & kOptPartialReads) && Rec->Buffered && !CharSetScan(Max, set)) {
        ReportError(kCommNoChar + kCommWarning);
        return;
    }
    TakeString(*this, S, Max, set, [&](uint8_t& c) {
        if (!CharReady()) {
            ReportError(kCommRanOut + kCommWarning);
            return false;
        }
        c = ReadChar();
        return CommStatus() == 0;
    });
}

void TCommPort::ReadStringTimed(std::string& S, uint8_t Max, const CharSet& Set, int32_t Ticks) {
    CommStatus() = 0;
    S.clear();
    if (Rec->Buffered) {
        const CharSet set = (Rec->Options & kOptFoldTerminators) ? Set.Folded() : Set;
        TickTimerRec t;
        StartTimer(t, Ticks);
        uint16_t wait = 0;
        while (!CharSetScan(Max, set)) {
            if (CommStatus() != 0) return;  // not a buffered port after all
            if (CheckTimeoutOrAbort(t)) {
                wait = CommStatus();
                break;
            }
            Idle(t);
        }
        // Nothing has been taken yet, so the bytes that did arrive remain for a later read.
        if (wait != 0 && !(Rec->Options & kOptPartialReads)) return ReportError(AsWarning(wait));
        // The original Set is passed because ReadStringUntil does its own folding.
        ReadStringUntil(S, Max, Set);
        // The time-out replaces the result of the partial read: with Max 10 and only "ab" arrived,
        // S is "ab" and the status 12923 instead of 12924. Other errors, such as an overrun, are
        // left standing.
        if (wait != 0 && (CommStatus() == 0 || Is(CommStatus(), kCommRanOut))) ReportError(AsWarning(wait));
        return;
    }
    const CharSet set = (Rec->Options & kOptFoldTerminators) ? Set.Folded() : Set;
    TakeString(*this, S, Max, set, [&](uint8_t& c) {
        // Each character gets the full Ticks here, so the whole string may take up to that time
        // for every character, unlike the single timer of the buffered case.
        c = WaitChar(Ticks);
        if (CommStatus() == 0) return true;
        if (Is(CommStatus(), kCommNoChar)) ReportError(kCommRanOut + kCommWarning);
        return false;
    });
}

void TCommPort::ReadBlockUntil(uint8_t* Buf, uint16_t Max, uint16_t& Count, const CharSet& Set) {
    CommStatus() = 0;
    if (Max == 0 && Set.Empty()) return ReportError(kCommBadArgument);
    const CharSet set = (Rec->Options & kOptFoldTerminators) ? Set.Folded() : Set;
    if (!(Rec->Options & kOptPartialReads) && Rec->Buffered && !CharSetScan(Max, set)) {
        ReportError(kCommNoChar + kCommWarning);
        return;
    }
    bool terminated = false;
    uint32_t i = 1;
    for (;; ++i) {
        if (!CharReady()) {
            Count = uint16_t(i - 1);
            // Count already tells how much Buf holds: some bytes give 12920, none gives 12922.
            ReportError(uint16_t((i > 1 ? kCommShortBlock : kCommNoChar) + kCommWarning));
            return;
        }
        uint8_t c = ReadChar();
        if (CommStatus() != 0) {
            Count = uint16_t(i - 1);
            return;
        }
        Buf[i - 1] = c;
        if (set.Has(c)) {
            terminated = true;
            break;
        }
        // Count has 16 bits, so the block ends at 65535 bytes even with Max 0; i is wider so that
        // it can reach that value without wrapping. Buf must have room for Max bytes, or for 65535
        // when Max is 0.
        if ((Max != 0 && i >= Max) || i == 0xFFFF) break;
    }
    // A dropped terminator is only left out of Count; it has still been written to Buf, so the
    // buffer needs room for it.
    Count = uint16_t(terminated && !(Rec->Options & kOptKeepTerminator) ? i - 1 : i);
}

void TCommPort::GetBlockUntil(uint8_t* Buf, uint16_t Max, uint16_t& Count, const CharSet& Set) {
    CommStatus() = 0;
    if (Max == 0 && Set.Empty()) {
        Count = 0;
        return ReportError(kCommBadArgument);
    }
    if (!Rec->Buffered) return ReadBlockUntil(Buf, Max, Count, Set);
    const CharSet set = (Rec->Options & kOptFoldTerminators) ? Set.Folded() : Set;
    if (!(Rec->Options & kOptPartialReads) && !CharSetScan(Max, set)) {
        Count = 0;
        return ReportError(kCommNoChar + kCommWarning);
    }
    uint16_t n = InBufferUsed();
    if (Max != 0 && n > Max) n = Max;
    if (n == 0) {
        Count = 0;
        return ReportError(kCommNoChar + kCommWarning);
    }
    // Fewer than asked is the result even though the copy happens.
    const uint16_t result = n < Max ? uint16_t(kCommShortBlock + kCommWarning) : uint16_t(0);
    bool terminated = false;
    if (!set.Empty()) {
        uint16_t pos = CharSetPosition(set);
        // A terminator beyond the limit does not count: with Max 4 and CR at position 6, four
        // bytes are taken and the CR stays. The result was fixed before this search, so with six
        // waiting and CR at position 2 the short block is not reported.
        if (pos != 0 && pos <= n) {
            n = pos;
            terminated = true;
        }
    }
    {
        InterruptsOff off;
        // The bytes may wrap round the ring's end. In a ring of 10 with the tail at 8, taking 5
        // copies 2 from the end and 3 from the start, and the tail goes from 13 back to 3.
        // Interrupts stay off so that tail and count change together.
        size_t first = size_t(Rec->InBuffEnd - Rec->InTail);
        if (first > n) first = n;
        std::memcpy(Buf, Rec->InTail, first);
        std::memcpy(Buf + first, Rec->InBuff, n - first);
        Rec->InTail += n;
        if (Rec->InTail >= Rec->InBuffEnd) Rec->InTail -= Rec->InBuffSize;
        Rec->InBuffCount = uint16_t(Rec->InBuffCount - n);
    }
    // Bytes taken straight from the ring release a held caller as a read does (the ring would
    // otherwise stay held once it filled to the stop level).
    UartReleaseReceiveFlow(Rec);
    Count = uint16_t(terminated && !(Rec->Options & kOptKeepTerminator) ? n - 1 : n);
    CommStatus() = 0;
    if (result) ReportError(result);
}

// --- Writes --------------------------------------------------------------------------------------

void TCommPort::WriteString(std::string_view S) {
    CommStatus() = 0;
    // The check is all or nothing: a string that does not fit sends no byte. With the option set,
    // characters go out until WriteChar reports an error, and the rest is dropped.
    if (!(Rec->Options & kOptNoRoomCheck) && OutBufferFree() < S.size()) return ReportError(kCommBufferFull + kCommWarning);
    for (char c : S) {
        WriteChar(uint8_t(c));
        if (CommStatus() != 0) return;
    }
}

void TCommPort::WriteBlock(const uint8_t* Buf, uint16_t Len, uint16_t& Written) {
    CommStatus() = 0;
    Written = 0;
    if (Len == 0) return ReportError(kCommBadArgument);
    if (!(Rec->Options & kOptNoRoomCheck) && OutBufferFree() < Len) return ReportError(kCommBufferFull + kCommWarning);
    for (uint16_t i = 0; i < Len; ++i) {
        WriteChar(Buf[i]);
        if (CommStatus() != 0) return;
        // Counted only after a WriteChar without error, so Written is the number of leading bytes
        // accepted.
        ++Written;
    }
}

void TCommPort::PutBlock(const uint8_t* Buf, uint16_t Len, uint16_t& Written) {
    CommStatus() = 0;
    Written = 0;
    if (Len == 0) return ReportError(kCommBadArgument);
    if (!Rec->Buffered) return WriteBlock(Buf, Len, Written);
    uint16_t free = OutBufferFree();
    if (!(Rec->Options & kOptNoRoomCheck) && free < Len) return ReportError(kCommBufferFull + kCommWarning);
    // With the room check off, a block may be cut: 20 bytes with room for 12 puts in 12. The
    // caller learns this from Written.
    uint16_t n = Len < free ? Len : free;
    {
        InterruptsOff off;
        size_t first = size_t(Rec->OutBuffEnd - Rec->OutHead);
        if (first > n) first = n;
        std::memcpy(Rec->OutHead, Buf, first);
        std::memcpy(Rec->OutBuff, Buf + first, n - first);
        Rec->OutHead += n;
        if (Rec->OutHead >= Rec->OutBuffEnd) Rec->OutHead -= Rec->OutBuffSize;
        Rec->OutBuffCount = uint16_t(Rec->OutBuffCount + n);
    }
    // The copy went past WriteChar, so the transmitter has to be started for the new bytes, once
    // they are counted and interrupts are restored.
    StartTransmit();
    Written = n;
}

void TCommPort::WriteCharTimed(uint8_t C, int32_t Ticks) {
    CommStatus() = 0;
    if (!TransmitReady()) {
        TickTimerRec t;
        StartTimer(t, Ticks);
        for (;;) {
            if (TransmitReady()) break;
            if (CheckTimeoutOrAbort(t)) return ReportError(AsWarning(CommStatus()));
            Idle(t);
        }
    }
    WriteChar(C);
}

void TCommPort::WriteStringTimed(std::string_view S, int32_t Ticks) {
    CommStatus() = 0;
    if (Rec->Buffered) {
        TickTimerRec t;
        StartTimer(t, Ticks);
        uint16_t wait = 0;
        // Waits for room for the entire string. One longer than the ring can hold never fits, so
        // the wait then lasts until time-out or abort.
        while (OutBufferFree() < S.size()) {
            if (CheckTimeoutOrAbort(t)) {
                wait = CommStatus();
                break;
            }
            Idle(t);
        }
        CommStatus() = 0;
        if (wait != 0 && !(Rec->Options & kOptNoRoomCheck)) return ReportError(AsWarning(wait));
        WriteString(S);
        // As in ReadStringTimed, the reason the wait ended replaces a buffer-full result but no
        // other error.
        if (wait != 0 && (CommStatus() == 0 || Is(CommStatus(), kCommBufferFull))) ReportError(AsWarning(wait));
        return;
    }
    for (char c : S) {
        WriteCharTimed(uint8_t(c), Ticks);
        if (CommStatus() != 0) return;
    }
}

// --- Buffers -------------------------------------------------------------------------------------

void TCommPort::ResizeBuffers(uint16_t InSize, uint16_t OutSize) {
    CommStatus() = 0;
    if (InSize == 0 && OutSize == 0) return;
    // A size of 0 passes here because it means that ring is left alone.
    auto outside = [](uint16_t size) { return size != 0 && (size < 10 || size > 65521); };
    if (outside(InSize) || outside(OutSize)) return ReportError(kCommBadArgument);
    if (!Rec->Buffered) return ReportError(kCommNotBuffered);
    // The rings stay where they were allocated: a size beyond that would run past their end.
    if (InSize > Rec->InBuffAlloc || OutSize > Rec->OutBuffAlloc) return ReportError(kCommBadArgument);
    // The port is stopped while the ring pointers move and started again at the end. Passing false
    // to both calls leaves the interrupt vector alone.
    DisablePort(false);
    if (InSize != 0) {
        InterruptsOff off;
        Rec->InBuffSize = InSize;
        Rec->InBuffCount = 0;
        // Equal head and tail would fit a full ring as well as an empty one; the count of 0 is
        // what marks it empty.
        Rec->InHead = Rec->InTail = Rec->InBuff;
        Rec->InBuffEnd = Rec->InBuff + InSize;
    }
    if (OutSize != 0) {
        InterruptsOff off;
        Rec->OutBuffSize = OutSize;
        Rec->OutBuffCount = 0;
        Rec->OutHead = Rec->OutTail = Rec->OutBuff;
        Rec->OutBuffEnd = Rec->OutBuff + OutSize;
    }
    EnablePort(false);
}

}  // namespace tv::door::inline TV_PORT_BUILD

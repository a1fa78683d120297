/*
 * Runs a serial port through software interrupt 14h: an operation loads a register set, raises the
 * interrupt and copies the answer into the PortRec or the caller's out parameters. Opening probes
 * the driver, allocates the record and asks for the buffer sizes; line setup, flow control and
 * counts then work on that record, and TInt14Port offers them as methods on its Rec. Outcomes go
 * through the shared CommStatus(), which the next operation usually clears. The methods use Rec
 * without a null test, so Init must have succeeded first.
 */
#include "door/int14.h"

#include "door/portregistry.h"
#include "platform/serial/machine.h"

namespace tv::door::inline TV_PORT_BUILD {

namespace {

// Baud div 10 for each rate code.
constexpr uint16_t kQuotients[18] = {11, 15, 30, 60, 120, 240, 480, 960, 1920, 3840, 5760, 7680, 11520, 5, 7, 13, 20, 180};

serial::Regs Call(PortRec* Rec, uint8_t Function, uint8_t Al = 0) {
    serial::Regs r;
    r.ax = uint16_t(Function << 8 | Al);
    r.dx = Rec->PortNum;
    serial::machine().Intr(0x14, r);
    return r;
}

void StoreStatus(PortRec* Rec, const serial::Regs& r) {
    Rec->LineStatus = r.ah();
    Rec->ModemStatus = r.al();
}

}  // namespace

void Int14Resources(uint8_t, uint16_t, uint8_t, uint8_t) {}

void InstallInt14Layer() { portLayer().UartResourcesHook = Int14Resources; }

// Integer division drops the last digit, so 134 becomes 13 and gives code 15, as does any baud
// from 130 to 139. 14400 becomes 1440, matches no entry and gives -1.
int Int14RateCode(uint32_t Baud) {
    for (int i = 0; i < 18; ++i)
        if (kQuotients[i] == Baud / 10) return i;
    return -1;
}

// Code 10 gives 5760 * 10 = 57600. A truncated entry cannot be turned back this way: code 15 would
// give 130 for a port set to 134.
uint32_t Int14BaudOfCode(uint8_t Code) {
    if ((Code >= 2 && Code <= 10) || Code == 12) return uint32_t(kQuotients[Code]) * 10;
    return 0;
}

// Rec stays null on every failure, which is what callers test. The two size arguments are unused;
// the sizes come from the driver.
void Int14OpenPort(PortRec*& Rec, uint8_t Port, uint16_t, uint16_t) {
    CommStatus() = 0;
    Rec = nullptr;
    serial::Regs r;
    r.ax = 0x0601;
    // CX goes in as a marker: if it comes back still 00FFh, no driver answered for this port. That
    // is tested before AH, which is then not looked at.
    r.cx = 0x00FF;
    r.dx = Port;
    serial::machine().Intr(0x14, r);
    if (r.cx == 0x00FF) {
        CommStatus() = kCommPortUnavailable;
        return;
    }
    if (r.ah() == 0xFF) {
        CommStatus() = kCommNoInt14;
        return;
    }
    // Slots 1-4 are left to UART ports.
    PortRec* p = NewDriverPortRec(Port, 5, Int14ClosePort, kDefaultOptions);
    if (!p) return;
    // AL 0 asks for the output size, AL 1 for the input size. DH FFh means no answer, and the
    // record keeps its size.
    serial::Regs s = Call(p, 0x1B, 0);
    if (s.dh() != 0xFF) p->OutBuffSize = s.bx;
    s = Call(p, 0x1B, 1);
    if (s.dh() != 0xFF) p->InBuffSize = s.bx;
    Call(p, 0x20, (p->Options & kOptInt14Option) ? 1 : 0);
    Rec = p;
}

void Int14InitPort(PortRec*& Rec, uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits,
                   uint16_t InSize, uint16_t OutSize, uint16_t Options) {
    Int14OpenPort(Rec, Port, InSize, OutSize);
    if (!Rec) return;
    Int14SetLine(Rec, Baud, Parity, DataBits, StopBits);
    if (CommStatus() != 0) {
        // Closing may change CommStatus(), so the reason the line setup failed is kept across it.
        uint16_t code = CommStatus();
        Int14ClosePort(Rec);
        CommStatus() = code;
        return;
    }
    Rec->Options = Options;
    if (Options & kOptInt14FlowOff) {
        serial::Regs r;
        r.ax = 0x1E00;
        r.bx = 0;
        r.dx = Rec->PortNum;
        serial::machine().Intr(0x14, r);
    }
}

void Int14ClosePort(PortRec*& Rec) { FreeDriverPortRec(Rec); }

// The record is updated only after the driver accepts, so a refused change leaves the old
// settings. Data and stop bits go out as offsets from 5 and 1: 7 data bits and 2 stop bits become
// CH 2 and BL 1.
void Int14SetLine(PortRec* Rec, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits) {
    CommStatus() = 0;
    if (Parity > 2) return ReportPortError(Rec, kCommBadOptions);
    serial::Regs r;
    r.setBh(Parity);
    r.setBl(uint8_t(StopBits - 1));
    r.setCh(uint8_t(DataBits - 5));
    int code;
    // Baud 0 means keep the rate. The call has to carry a rate code, so the one for the record's
    // baud is looked up.
    if (Baud == 0) {
        code = Int14RateCode(Rec->Baud);
        if (code < 0) code = 0;
    } else {
        code = Int14RateCode(Baud);
        if (code < 0) return ReportPortError(Rec, kCommBadBaud);
    }
    r.setCl(uint8_t(code));
    r.ax = 0x0400;
    r.dx = Rec->PortNum;
    serial::machine().Intr(0x14, r);
    if (r.ah() == 0xFF) return ReportPortError(Rec, kCommNoInt14 + kCommWarning);
    StoreStatus(Rec, r);
    if (Baud != 0) Rec->Baud = Baud;
    Rec->Parity = Parity;
    Rec->DataBits = DataBits;
    Rec->StopBits = StopBits;
}

// The out parameters are filled from the record on every path. FromDriver refreshes the record
// first, and a refusal leaves its last known values.
void Int14GetLine(PortRec* Rec, uint32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits, bool FromDriver) {
    CommStatus() = 0;
    if (FromDriver) {
        serial::Regs r = Call(Rec, 0x0C);
        if (r.ah() == 0xFF) {
            ReportPortError(Rec, kCommNoInt14 + kCommWarning);
        } else {
            Rec->Parity = r.bh() <= 2 ? r.bh() : uint8_t(kParityNone);
            Rec->StopBits = uint8_t(r.bl() + 1);
            Rec->DataBits = uint8_t(r.ch() + 5);
            if (uint32_t b = Int14BaudOfCode(r.cl())) Rec->Baud = b;
        }
    }
    Baud = Rec->Baud;
    Parity = Rec->Parity;
    DataBits = Rec->DataBits;
    StopBits = Rec->StopBits;
}

void Int14SetFlow(PortRec* Rec, bool On, uint16_t StopLevel, uint16_t ResumeLevel, uint8_t FlowOptions) {
    CommStatus() = 0;
    serial::Regs r;
    r.dx = Rec->PortNum;
    if (!On) {
        r.ax = 0x1E00;
        r.bx = 0;
        serial::machine().Intr(0x14, r);
        if (r.ah() == 0xFF) return ReportPortError(Rec, kCommNoInt14 + kCommWarning);
        Rec->RxFlowMask = 0;
        return;
    }
    if (FlowOptions & 0xF0) return ReportPortError(Rec, kCommBadArgument);
    // Needs resume < stop < buffer size: a stop level of 1800 takes an input buffer of at least
    // 1801.
    if (ResumeLevel >= StopLevel || StopLevel >= Rec->InBuffSize) return ReportPortError(Rec, kCommBadArgument);
    r.ax = 0x1C02;
    r.bx = StopLevel;
    serial::machine().Intr(0x14, r);
    // The driver may have changed the registers, so the next call starts from a fresh set with DX
    // loaded again. Both levels go in before function 1Eh turns the lines on.
    r = serial::Regs{};
    r.ax = 0x1C01;
    r.bx = ResumeLevel;
    r.dx = Rec->PortNum;
    serial::machine().Intr(0x14, r);
    uint8_t lines = uint8_t(((FlowOptions & kFlowDtr) ? 0x01 : 0) | ((FlowOptions & kFlowRts) ? 0x02 : 0) |
                            ((FlowOptions & kFlowDsr) ? 0x20 : 0) | ((FlowOptions & kFlowCts) ? 0x10 : 0));
    r = serial::Regs{};
    r.ax = 0x1E00;
    r.bx = lines;
    r.dx = Rec->PortNum;
    serial::machine().Intr(0x14, r);
    if (r.ah() == 0xFF) return ReportPortError(Rec, kCommNoInt14 + kCommWarning);
    Rec->RxFlowMask = 1;
}

// The driver counts waiting input but free output, so the other half of each pair is worked out
// from the stored sizes: 2 bytes waiting in 4096 leave 4094 free. Failure shows in DH because AX
// holds the count.
void Int14BufferCounts(PortRec* Rec, uint16_t& InFree, uint16_t& OutFree, uint16_t& InUsed, uint16_t& OutUsed) {
    CommStatus() = 0;
    serial::Regs r = Call(Rec, 0x0A);
    if (r.dh() == 0xFF) {
        InUsed = InFree = 0;
        ReportPortError(Rec, kCommNoInt14 + kCommWarning);
    } else {
        InUsed = r.ax;
        InFree = uint16_t(Rec->InBuffSize - r.ax);
    }
    r = Call(Rec, 0x12);
    if (r.dh() == 0xFF) {
        OutFree = OutUsed = 0;
        ReportPortError(Rec, kCommNoInt14 + kCommWarning);
    } else {
        OutFree = r.ax;
        OutUsed = uint16_t(Rec->OutBuffSize - r.ax);
    }
}

// --- TInt14Port ------------------------------------------------------------------------------------

bool TInt14Port::Init(uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits, uint16_t InSize,
                      uint16_t OutSize, uint16_t Options) {
    // Int14OpenPort nulls Rec at once, so an earlier record has to be closed before that.
    CloseRecord();
    Int14InitPort(Rec, Port, Baud, Parity, DataBits, StopBits, InSize, OutSize, Options);
    if (!Rec) return false;
    PortNum = Port;
    ErrorProc = [](TCommPort*, uint16_t) {};
    return true;
}

void TInt14Port::Status() { StoreStatus(Rec, Call(Rec, 0x03)); }

// Both lines are written together, so a caller changing one must pass the present state of the
// other.
void TInt14Port::SetModemLines(bool Dtr, bool Rts) {
    CommStatus() = 0;
    serial::Regs r;
    r.ax = 0x0501;
    r.bx = uint16_t((Dtr ? 0x01 : 0) | (Rts ? 0x02 : 0));
    r.dx = Rec->PortNum;
    serial::machine().Intr(0x14, r);
    Rec->ModemControl = r.bl();
    StoreStatus(Rec, r);
}

void TInt14Port::GetModemLines(bool& Dtr, bool& Rts) {
    CommStatus() = 0;
    serial::Regs r = Call(Rec, 0x05, 0);
    Rec->ModemControl = r.bl();
    StoreStatus(Rec, r);
    Dtr = r.bl() & 0x01;
    Rts = r.bl() & 0x02;
}

// FFh is returned when nothing is waiting but can also be a received byte, so CommStatus()
// decides. A line error still returns the character, and only the first match is reported: AH 06h
// gives the overrun, not the parity error.
uint8_t TInt14Port::ReadChar() {
    CommStatus() = 0;
    serial::Regs r = Call(Rec, 0x02);
    if (r.ah() & 0x80) {
        ReportError(kCommNoChar + kCommWarning);
        return 0xFF;
    }
    Rec->LineStatus = r.ah();
    if (r.ah() & 0x10) Rec->BreakReceived = 1;
    if (r.ah() & 0x02)
        ReportError(kCommOverrun + kCommWarning);
    else if (r.ah() & 0x04)
        ReportError(kCommParityError + kCommWarning);
    else if (r.ah() & 0x08)
        ReportError(kCommFramingError + kCommWarning);
    return r.al();
}

uint8_t TInt14Port::PeekChar(uint16_t N) {
    CommStatus() = 0;
    if (N != 1) {
        ReportError(kCommBadArgument);
        return 0xFF;
    }
    serial::Regs r = Call(Rec, 0x08);
    if (r.ah() == 0xFF) {
        ReportError(kCommNoChar);
        return 0xFF;
    }
    Rec->LineStatus = r.ah();
    return r.al();
}

void TInt14Port::WriteChar(uint8_t C) {
    CommStatus() = 0;
    serial::Regs r = Call(Rec, 0x01, C);
    // FFh also has bit 80h set, so the refusal must be tested before the full buffer.
    if (r.ah() == 0xFF) return ReportError(kCommNoInt14 + kCommWarning);
    if (r.ah() & 0x80) return ReportError(kCommBufferFull + kCommWarning);
    StoreStatus(Rec, r);
}

bool TInt14Port::CharReady() {
    CommStatus() = 0;
    Status();
    return Rec->LineStatus & 0x01;
}

bool TInt14Port::TransmitReady() {
    CommStatus() = 0;
    Status();
    return Rec->LineStatus & 0x40;
}

void TInt14Port::SendBreak() {
    CommStatus() = 0;
    Call(Rec, 0x07, 0);
}

uint8_t TInt14Port::ReadLineStatus() {
    CommStatus() = 0;
    Status();
    return Rec->LineStatus;
}

uint8_t TInt14Port::ReadModemStatus() {
    CommStatus() = 0;
    Status();
    return Rec->ModemStatus;
}

void TInt14Port::PurgeBuffers(bool Input, bool Output) {
    CommStatus() = 0;
    if (Input && Call(Rec, 0x10).ah() == 0xFF) ReportError(kCommNoInt14 + kCommWarning);
    if (Output && Call(Rec, 0x11).ah() == 0xFF) ReportError(kCommNoInt14 + kCommWarning);
}

}  // namespace tv::door::inline TV_PORT_BUILD

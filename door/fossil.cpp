/*
 * Turns each port operation into an INT 14h request, passing the function number in AH and the
 * port in DX, and copies the parts of the answer that callers need into the PortRec. The free
 * functions work on a record; TFossilPort holds one in Rec and adds the character and status
 * calls. Open comes first, because it finds the driver and creates the record the other calls
 * need. Results travel through the shared CommStatus(), which most calls reset to 0 on entry and
 * set again on failure.
 */
#include "door/fossil.h"

#include <cstring>

#include "door/portregistry.h"
#include "platform/serial/machine.h"

namespace tv::door::inline TV_PORT_BUILD {

namespace {

// The index is the driver's three-bit rate code, so the order must stay: 19200 and 38400 hold
// codes 0 and 1, ahead of the slower rates.
constexpr uint32_t kRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

// Returns the registers as the driver leaves them. Functions that need BX, CX or a buffer build
// their own Regs instead.
serial::Regs Call(uint8_t Port, uint8_t Function, uint8_t Al = 0) {
    serial::Regs r;
    r.ax = uint16_t(Function << 8 | Al);
    r.dx = Port;
    serial::machine().Intr(0x14, r);
    return r;
}

void StoreStatus(PortRec* Rec, const serial::Regs& r) {
    Rec->ModemStatus = r.al() & 0x80;
    Rec->LineStatus = r.ah() & 0x03;
}

// The driver's information record (function 1Bh).
struct FossilInfo {
    uint16_t inSize, inFree, outSize, outFree;
    uint8_t rateBits;
};

FossilInfo Info(PortRec* Rec) {
    uint8_t buf[21];
    // A byte the driver does not fill in reads as FFh. An untouched record thus gives equal size
    // and free words, which count as nothing used.
    std::memset(buf, 0xFF, sizeof buf);
    serial::Regs r;
    r.ax = 0x1B00;
    r.cx = sizeof buf;
    r.dx = Rec->PortNum;
    r.buffer = buf;
    serial::machine().Intr(0x14, r);
    // Words lie low byte first. The rate code is the top three bits of byte 18, so 23h there gives
    // 1, which is 38400.
    auto word = [&](int at) { return uint16_t(buf[at] | buf[at + 1] << 8); };
    return {word(8), word(10), word(12), word(14), uint8_t(buf[18] >> 5)};
}

}  // namespace

void FossilResources(uint8_t, uint16_t, uint8_t, uint8_t) { CommStatus() = kCommNotSupported; }

void InstallFossilLayer() { portLayer().UartResourcesHook = FossilResources; }

int FossilRateCode(uint32_t Baud) {
    for (int i = 0; i < 8; ++i)
        if (kRates[i] == Baud) return i;
    return -1;
}

void FossilOpenPort(PortRec*& Rec, uint8_t Port, uint16_t, uint16_t) {
    CommStatus() = 0;
    // Rec stays null on every early return below; callers take that as the failure sign.
    Rec = nullptr;
    if (Port > 3) {
        CommStatus() = kCommPortUnavailable;
        return;
    }
    serial::Regs r;
    r.ax = 0x0400;
    r.bx = 0;
    r.dx = Port;
    serial::machine().Intr(0x14, r);
    // 1954h in AX is the signature of a FOSSIL driver that answered the initialise call. Without
    // it nobody serves the port, and no record is made.
    if (r.ax != 0x1954) {
        CommStatus() = kCommNoFossil;
        return;
    }
    PortRec* p = NewDriverPortRec(Port, 1, FossilClosePort, kDefaultOptions | 0xA000);
    if (!p) return;
    uint32_t baud;
    uint8_t parity, data, stop;
    // Called for its effect on the record, which takes over the driver's current rate; the four
    // locals are dropped.
    FossilGetLine(p, baud, parity, data, stop, true);
    Rec = p;
}

void FossilInitPort(PortRec*& Rec, uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits,
                    uint16_t InSize, uint16_t OutSize, uint16_t Options) {
    FossilOpenPort(Rec, Port, InSize, OutSize);
    if (!Rec) return;
    FossilSetLine(Rec, Baud, Parity, DataBits, StopBits);
    if (CommStatus() != 0) {
        // Kept across the release, so that the caller sees why the line set failed whatever
        // freeing the record does to the status.
        uint16_t code = CommStatus();
        FreeDriverPortRec(Rec);
        CommStatus() = code;
        return;
    }
    Rec->Options = Options;
}

void FossilClosePort(PortRec*& Rec) {
    if (!Rec) return;
    Call(Rec->PortNum, 0x05);
    FreeDriverPortRec(Rec);
}

void FossilSetLine(PortRec* Rec, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits) {
    CommStatus() = 0;
    int code;
    // Baud 0 means keep the rate: the code is looked up from the record, with code 0 when the
    // record's rate is not in the table.
    if (Baud == 0) {
        code = FossilRateCode(Rec->Baud);
        if (code < 0) code = 0;
    } else {
        code = FossilRateCode(Baud);
        if (code < 0) return ReportPortError(Rec, kCommBadBaud);
    }
    uint8_t parityCode;
    switch (Parity) {
    case kParityNone: parityCode = 0; break;
    case kParityOdd: parityCode = 1; break;
    case kParityEven: parityCode = 3; break;
    default: return ReportPortError(Rec, kCommFossilParity);
    }
    serial::Regs r;
    // Rate in bits 5-7, parity in 3-4, stop bits in 2, data bits in 0-1. 38400 with no parity, 8
    // data bits and 1 stop bit gives 20h + 0 + 0 + 3 = 23h.
    r.setAl(uint8_t(code << 5 | parityCode << 3 | ((StopBits - 1) & 1) << 2 | ((DataBits - 5) & 3)));
    r.setAh(0x00);
    r.dx = Rec->PortNum & 7;
    const uint16_t passed = r.ax;
    serial::machine().Intr(0x14, r);
    // A driver answers with a status in AX. AX coming back exactly as it was passed means that
    // nothing handled the call.
    if (r.ax == passed) return ReportPortError(Rec, kCommPortUnavailable);
    // The record changes only after the driver has answered, so a refused setting leaves the old
    // values in it.
    if (Baud != 0) Rec->Baud = Baud;
    Rec->Parity = Parity;
    Rec->DataBits = DataBits;
    Rec->StopBits = StopBits;
}

void FossilGetLine(PortRec* Rec, uint32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits, bool FromDriver) {
    CommStatus() = 0;
    if (FromDriver) {
        // Only the rate is read from the driver. Parity, data bits and stop bits are set to none,
        // 8 and 1, replacing what the record held.
        Rec->Baud = kRates[Info(Rec).rateBits & 7];
        Rec->Parity = kParityNone;
        Rec->DataBits = 8;
        Rec->StopBits = 1;
    }
    Baud = Rec->Baud;
    Parity = Rec->Parity;
    DataBits = Rec->DataBits;
    StopBits = Rec->StopBits;
}

void FossilSetFlow(PortRec* Rec, bool On, uint16_t, uint16_t, uint8_t FlowOptions) {
    CommStatus() = 0;
    if (On) {
        // RTS and CTS are switched together, so a request for just one is refused before the
        // driver is called. The two level arguments are ignored.
        if ((FlowOptions & (kFlowRts | kFlowCts)) != (kFlowRts | kFlowCts)) return ReportPortError(Rec, kCommBadOptions);
        Call(Rec->PortNum, 0x0F, 0x02);
        Rec->RxFlowMask = 1;
    } else {
        Call(Rec->PortNum, 0x0F, 0x00);
        Rec->RxFlowMask = 0;
    }
}

void FossilBufferCounts(PortRec* Rec, uint16_t& InFree, uint16_t& OutFree, uint16_t& InUsed, uint16_t& OutUsed) {
    CommStatus() = 0;
    const FossilInfo i = Info(Rec);
    const bool oneLeftIsEmpty = Rec->Options & kOptFossilOneLeft;
    // The driver's own count of what waits in its output buffer.
    uint16_t pending = uint16_t(i.outSize - i.outFree);
    InFree = i.inFree;
    InUsed = uint16_t(i.inSize - i.inFree);
    if (Rec->Options & kOptFossilExactFree) {
        // Under kOptFossilOneLeft a single pending byte counts as an empty buffer, here and in
        // OutUsed, so that the two agree.
        OutFree = (oneLeftIsEmpty && pending == 1) ? i.outSize : i.outFree;
    } else {
        // Without kOptFossilExactFree the answer is only roomy or not: 910 of 1000 free is 91 and
        // gives FFFFh, while 905 is cut to 90 and gives 0. A size of 0 gives 0 and avoids the
        // division.
        OutFree = (i.outSize != 0 && uint32_t(i.outFree) * 100 / i.outSize > 90) ? 0xFFFF : 0;
    }
    OutUsed = (oneLeftIsEmpty && pending == 1) ? 0 : pending;
}

// --- TFossilPort -----------------------------------------------------------------------------------

bool TFossilPort::Init(uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits,
                       uint16_t InSize, uint16_t OutSize, uint16_t Options) {
    // A record from an earlier Init is closed before Rec is overwritten.
    CloseRecord();
    FossilInitPort(Rec, Port, Baud, Parity, DataBits, StopBits, InSize, OutSize, Options);
    if (!Rec) return false;
    PortNum = Port;
    // An empty handler, so that an error report has something to call until another is set.
    ErrorProc = [](TCommPort*, uint16_t) {};
    return true;
}

void TFossilPort::Status() { StoreStatus(Rec, Call(Rec->PortNum, 0x03)); }

void TFossilPort::SetModemLines(bool Dtr, bool Rts) {
    CommStatus() = 0;
    Call(Rec->PortNum, 0x06, Dtr ? 1 : 0);
    // RTS cannot be set through the driver; the shadow remembers what was asked.
    Rec->ModemControl = uint8_t((Rec->ModemControl & ~0x03) | (Dtr ? 0x01 : 0) | (Rts ? 0x02 : 0));
}

void TFossilPort::GetModemLines(bool& Dtr, bool& Rts) {
    Dtr = Rts = false;
    ReportError(kCommNotSupported);
}

bool TFossilPort::CharReady() {
    CommStatus() = 0;
    Status();
    return Rec->LineStatus & 0x01;
}

bool TFossilPort::TransmitReady() {
    CommStatus() = 0;
    // Bit 5 is taken from the answer itself, because StoreStatus keeps only the two low bits of
    // AH.
    serial::Regs r = Call(Rec->PortNum, 0x03);
    StoreStatus(Rec, r);
    return r.ah() & 0x20;
}

uint8_t TFossilPort::ReadChar() {
    CommStatus() = 0;
    // Function 02h waits for a character, so it is called only once one is known to be there.
    if (!CharReady()) {
        ReportError(kCommNoChar + kCommWarning);
        return 0xFF;
    }
    serial::Regs r = Call(Rec->PortNum, 0x02);
    if ((r.ah() & 0x07) == 0x07) {
        ReportError(kCommTimeout + kCommWarning);
        return 0xFF;
    }
    Rec->LineStatus = r.ah() & 0x03;
    return r.al();
}

uint8_t TFossilPort::PeekChar(uint16_t N) {
    CommStatus() = 0;
    // The driver shows just the next character; looking further ahead would need a buffer on this
    // side.
    if (N != 1) {
        ReportError(kCommNotBuffered);
        return 0xFF;
    }
    serial::Regs r = Call(Rec->PortNum, 0x0C);
    if (r.ah() == 0xFF) {
        ReportError(kCommNoChar + kCommWarning);
        return 0xFF;
    }
    Rec->LineStatus = r.ah() & 0x03;
    return r.al();
}

void TFossilPort::WriteChar(uint8_t C) {
    CommStatus() = 0;
    if (Rec->Options & kOptFossilWriteWait) {
        StoreStatus(Rec, Call(Rec->PortNum, 0x01, C));
        return;
    }
    // Write without waiting answers only whether the driver took the byte.
    if (Call(Rec->PortNum, 0x0B, C).ax == 0) ReportError(kCommBufferFull + kCommWarning);
}

uint8_t TFossilPort::ReadLineStatus() {
    CommStatus() = 0;
    Status();
    return Rec->LineStatus;
}

uint8_t TFossilPort::ReadModemStatus() {
    CommStatus() = 0;
    Status();
    return Rec->ModemStatus;
}

void TFossilPort::PurgeBuffers(bool Input, bool Output) {
    CommStatus() = 0;
    if (Input) Call(Rec->PortNum, 0x0A);
    if (Output) Call(Rec->PortNum, 0x09);
}

}  // namespace tv::door::inline TV_PORT_BUILD

/*
 * Answers INT 14h calls for serial ports through two drivers built on one base class, each with
 * its own buffers per port. A call finds the port's line, marks the port claimed and pumps bytes
 * both ways, then a switch on AH works on the buffers and puts the answer in the registers.
 * Between calls, Service keeps pumping the claimed ports. The drivers form a chain: Install saves
 * the vector it replaces, so the driver built last sees a call first, and the FOSSIL driver hands
 * on what it does not take. The machine therefore has to build the extended driver before the
 * FOSSIL one.
 */
#include "platform/serial/int14drivers.h"

#include <cstring>

#include "platform/serial/endpoint.h"
#include "platform/serial/machine.h"

namespace tv::serial {

// --- Common to both drivers ----------------------------------------------------------------------

void Int14Driver::Install(IntHandler entry) {
    // The old vector must be read before it is replaced, or next_ would point back at this driver
    // and a passed-on call would never end.
    next_ = machine_.GetVector(0x14);
    machine_.SetVector(0x14, {entry, this});
}

// DX comes straight from the program, so any 16-bit value can arrive. A null result covers both a
// number above 7 and a port without a line, and callers test it before indexing ports_.
Endpoint* Int14Driver::LineOf(uint16_t port) const { return port < 8 ? machine_.Line(port) : nullptr; }

bool Int14Driver::Pump(int n) {
    Endpoint* line = machine_.Line(n);
    if (!line) return false;
    DriverPort& p = ports_[n];
    bool moved = false;
    while (!p.in.Full() && line->Available() > 0) {
        uint8_t buf[256];
        // Reading no more than the buffer has room for leaves the rest on the line for a later
        // pump.
        size_t want = p.in.Room() < sizeof buf ? p.in.Room() : sizeof buf;
        size_t got = line->Read(buf, want);
        p.in.Push(buf, got);
        moved = true;
    }
    // A byte is popped only after the line has accepted it, so a refused byte stays at the front
    // and the order holds.
    while (!p.out.Empty() && line->Send(p.out.Front())) {
        p.out.Pop();
        moved = true;
    }
    return moved;
}

bool Int14Driver::Service() {
    bool moved = false;
    for (int n = 0; n < 8; ++n)
        if (ports_[n].claimed) moved |= Pump(n);
    return moved;
}

// Bit 0 means input is waiting, bit 5 that output has room and bit 6 that output is empty. With
// both buffers empty the result is 60h.
uint8_t Int14Driver::LineStatus(int n) const {
    const DriverPort& p = ports_[n];
    return uint8_t((p.in.Empty() ? 0 : 0x01) | (p.out.Full() ? 0 : 0x20) | (p.out.Empty() ? 0x40 : 0));
}

uint8_t Int14Driver::ModemStatus(int n) const {
    Endpoint* line = machine_.Line(n);
    if (!line) return 0;
    return uint8_t((line->ClearToSend() ? 0x10 : 0) | (line->DataSetReady() ? 0x20 : 0) |
                   (line->RingIndicator() ? 0x40 : 0) | (line->Carrier() ? 0x80 : 0));
}

// The caller must have checked that input is not empty. Pumping after the pop refills the freed
// place, so the status counts bytes that have just arrived. Taking 41h as the last byte, with
// nothing left to send, gives 6041h.
uint16_t Int14Driver::TakeByte(int n) {
    uint8_t c = ports_[n].in.Pop();
    Pump(n);
    return uint16_t(LineStatus(n) << 8 | c);
}

template <class F>
bool Int14Driver::WaitFor(int n, F ready) {
    Endpoint* line = machine_.Line(n);
    // 100 turns of 10 ms make the one-second limit. Pumping and testing come before the carrier
    // check, so a byte that arrived before the caller hung up is still delivered.
    for (int turn = 0; turn < 100; ++turn) {
        Pump(n);
        if (ready()) return true;
        if (!line || !line->Carrier()) return false;
        machine_.WaitOnLine(line, 10);
    }
    // The last sleep may have brought something, so the condition gets one more try.
    Pump(n);
    return ready();
}

// --- FOSSIL ----------------------------------------------------------------------------------------

namespace {
constexpr uint32_t kFossilRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

// Builds the line control value: parity in bits 3-5, two stop bits in bit 2, data bits less five
// in bits 0-1. Parity 2 with one stop bit and 7 data bits gives 18h | 0 | 2 = 1Ah. A parity above
// 4 counts as none.
uint8_t LcrOf(uint8_t parity, uint8_t stopBits, uint8_t dataBits) {
    static const uint8_t parityBits[] = {0x00, 0x08, 0x18, 0x28, 0x38};
    return uint8_t(parityBits[parity < 5 ? parity : 0] | (stopBits == 2 ? 0x04 : 0) | ((dataBits - 5) & 3));
}
}  // namespace

uint32_t FossilDriver::BaudOfCode(uint8_t code) { return kFossilRates[code & 7]; }

// Rate code 1 is 38400 in this driver's table; the extended driver starts at the same speed with
// its own code 9.
FossilDriver::FossilDriver(Machine& m) : Int14Driver(m, DriverPort::kBufferSize, 1) { Install(Entry); }

void FossilDriver::Call(Regs& r) {
    const uint16_t port = r.dx;
    Endpoint* line = LineOf(port);
    // Function 04h of the extended interface sets the line: a port that driver has been called
    // for is left to it.
    const bool extendedPort = machine_.ExtInt14() && port < 8 && machine_.ExtInt14()->Port(port).claimed;
    // The null test must come first, because it also keeps a port above 7 from indexing ports_. An
    // inactive port is taken only by 04h, and not even then once the extended driver has claimed
    // it.
    if (!line || (!ports_[port].active && (r.ah() != 0x04 || extendedPort))) {
        Machine::CallVector(next_, r);
        return;
    }
    const int n = port;
    DriverPort& p = ports_[n];
    p.claimed = true;
    Pump(n);
    auto status = [&] { r.ax = uint16_t(LineStatus(n) << 8 | ModemStatus(n) | 0x08); };
    switch (r.ah()) {
    case 0x00: {  // set line
        // AL holds rate, parity, stop and data bits from the top down. E3h gives rate code 7
        // (9600), no parity, one stop bit and 8 data bits.
        uint8_t al = r.al();
        p.rateCode = al >> 5;
        uint8_t par = (al >> 3) & 3;
        p.parity = par == 1 ? 1 : par == 3 ? 2 : 0;
        p.stopBits = (al & 0x04) ? 2 : 1;
        p.dataBits = uint8_t((al & 3) + 5);
        line->SetLine(BaudOfCode(p.rateCode), LcrOf(p.parity, p.stopBits, p.dataBits));
        status();
        break;
    }
    case 0x01: {  // write, waiting for room
        bool room = WaitFor(n, [&] { return !p.out.Full(); });
        // The byte has to be queued before status() overwrites AX, and AL with it.
        if (room) p.out.Push(r.al());
        Pump(n);
        status();
        // Bit 7 of AH tells the program that the byte was not queued.
        if (!room) r.setAh(r.ah() | 0x80);
        break;
    }
    case 0x02: {  // read, waiting for a character
        if (!WaitFor(n, [&] { return !p.in.Empty(); })) {
            r.ax = 0x8700;
            break;
        }
        r.ax = TakeByte(n);
        break;
    }
    case 0x03:
        status();
        break;
    case 0x04:  // initialise
        p.active = true;
        // The pump at the top of the call has already fetched waiting input, so clearing drops
        // that too.
        p.in.Clear();
        p.out.Clear();
        p.dtr = true;
        line->SetDtr(true);
        r.ax = 0x1954;
        r.bx = 0x051B;  // revision 5, highest function 1Bh
        break;
    case 0x05:
        // The port stays claimed, so Service still sends what the output buffer holds, while new
        // calls other than 04h go down the chain.
        p.active = false;
        break;
    case 0x06:
        p.dtr = r.al() & 1;
        line->SetDtr(p.dtr);
        break;
    case 0x09:
        p.out.Clear();
        break;
    case 0x0A:
        p.in.Clear();
        break;
    case 0x0B:  // write without waiting
        if (p.out.Full()) {
            r.ax = 0;
        } else {
            p.out.Push(r.al());
            Pump(n);
            r.ax = 1;
        }
        break;
    case 0x0C:  // peek
        if (p.in.Empty())
            r.ax = 0xFFFF;
        else
            r.ax = uint16_t(LineStatus(n) << 8 | p.in.Front());
        break;
    case 0x0F:
        p.flow = r.al() & 0x02;
        break;
    case 0x1B: {  // driver information
        uint8_t info[19];
        std::memset(info, 0, sizeof info);
        info[0] = sizeof info;
        info[2] = 5;
        info[3] = 1;
        // Words are stored low byte first: 4096 becomes 00h, 10h.
        auto put16 = [&](int at, uint16_t v) {
            info[at] = uint8_t(v);
            info[at + 1] = uint8_t(v >> 8);
        };
        put16(8, uint16_t(p.in.Capacity()));
        put16(10, uint16_t(p.in.Room()));
        put16(12, uint16_t(p.out.Capacity()));
        put16(14, uint16_t(p.out.Room()));
        info[16] = 80;
        info[17] = 25;
        // Undoes the parity mapping of function 00h, so that the last byte has the same layout as
        // its AL.
        uint8_t par = p.parity == 1 ? 1 : p.parity == 2 ? 3 : 0;
        info[18] = uint8_t(p.rateCode << 5 | par << 3 | (p.stopBits == 2 ? 4 : 0) | ((p.dataBits - 5) & 3));
        // CX is the size of the program's buffer; copying stops there, and AX returns the count.
        size_t n19 = r.cx < sizeof info ? r.cx : sizeof info;
        if (r.buffer) std::memcpy(r.buffer, info, n19);
        r.ax = uint16_t(n19);
        break;
    }
    default:
        Machine::CallVector(next_, r);
        break;
    }
}

// --- Extended INT 14h ------------------------------------------------------------------------------

namespace {
constexpr uint32_t kExtRates[18] = {110,   150,   300,   600,    1200, 2400, 4800, 9600, 19200,
                                    38400, 57600, 76800, 115200, 50,   75,   134,  200,  1800};
}

// Zero marks an unknown code, which function 04h relies on to refuse it.
uint32_t ExtInt14Driver::BaudOfCode(uint8_t code) { return code < 18 ? kExtRates[code] : 0; }

ExtInt14Driver::ExtInt14Driver(Machine& m) : Int14Driver(m, DriverPort::kBufferSize, 9) { Install(Entry); }

void ExtInt14Driver::Call(Regs& r) {
    const uint16_t port = r.dx;
    Endpoint* line = LineOf(port);
    if (!line) {
        // A port this driver does not have: the presence test leaves CX alone; the count and size
        // calls fail in DH, the others in AH.
        if (r.ah() == 0x0A || r.ah() == 0x12 || r.ah() == 0x1B) r.setDh(0xFF);
        if (r.ah() != 0x06) r.setAh(0xFF);
        return;
    }
    const int n = port;
    DriverPort& p = ports_[n];
    // From here on the FOSSIL driver leaves this port alone unless it is already active there.
    p.claimed = true;
    Pump(n);
    auto status = [&] { r.ax = uint16_t(LineStatus(n) << 8 | ModemStatus(n)); };
    switch (r.ah()) {
    case 0x01:  // write
        // Unlike the FOSSIL write, this one does not wait: a full buffer returns at once with bit
        // 7 of AH set and the byte not queued.
        if (p.out.Full()) {
            status();
            r.setAh(r.ah() | 0x80);
        } else {
            p.out.Push(r.al());
            Pump(n);
            status();
        }
        break;
    case 0x02:  // read
        if (p.in.Empty()) {
            status();
            r.setAh(r.ah() | 0x80);
        } else {
            r.ax = TakeByte(n);
        }
        break;
    case 0x03:
        status();
        break;
    case 0x04: {  // extended line set
        // Everything is checked before anything is stored, so a refused call leaves the settings
        // as they were. BH=0, BL=0, CH=3, CL=7 sets 9600 with no parity, one stop bit and 8 data
        // bits.
        if (r.bh() > 2 || r.bl() > 1 || r.ch() > 3 || BaudOfCode(r.cl()) == 0) {
            r.setAh(0xFF);
            break;
        }
        p.parity = r.bh();
        p.stopBits = uint8_t(r.bl() + 1);
        p.dataBits = uint8_t(r.ch() + 5);
        p.rateCode = r.cl();
        line->SetLine(BaudOfCode(p.rateCode), LcrOf(p.parity, p.stopBits, p.dataBits));
        status();
        break;
    }
    case 0x05:  // modem control
        // Only AL = 1 changes the lines; other values just read back the stored state in BL.
        if (r.al() == 1) {
            p.dtr = r.bl() & 0x01;
            p.rts = r.bl() & 0x02;
            line->SetDtr(p.dtr);
            line->SetRts(p.rts);
        }
        status();
        r.setBl(uint8_t((p.dtr ? 1 : 0) | (p.rts ? 2 : 0)));
        break;
    case 0x06:  // presence
        if (r.al() == 0x01 && r.cx == 0x00FF) r.cx = 0;
        r.setAh(0);
        break;
    case 0x07:
        line->SendBreak();
        break;
    case 0x08:
        if (p.in.Empty())
            r.setAh(0xFF);
        else
            r.ax = uint16_t(LineStatus(n) << 8 | p.in.Front());
        break;
    case 0x0A:
        r.ax = uint16_t(p.in.Size());
        break;
    case 0x0C:
        // Reverses the offsets of 04h, so the values can be passed back to it unchanged.
        r.setBh(p.parity);
        r.setBl(uint8_t(p.stopBits - 1));
        r.setCh(uint8_t(p.dataBits - 5));
        r.setCl(p.rateCode);
        r.setAh(0);
        break;
    case 0x10:
        p.in.Clear();
        r.setAh(0);
        break;
    case 0x11:
        p.out.Clear();
        r.setAh(0);
        break;
    case 0x12:
        r.ax = uint16_t(p.out.Room());
        break;
    case 0x1B:
        r.bx = uint16_t(r.al() == 0 ? p.out.Capacity() : p.in.Capacity());
        break;
    case 0x1C:
        if (r.al() == 2)
            p.stopLevel = r.bx;
        else
            p.resumeLevel = r.bx;
        r.setAh(0);
        break;
    case 0x1E:
        p.flowLines = r.bl();
        p.flow = r.bl() != 0;
        r.setAh(0);
        break;
    case 0x20:
        p.option20 = r.al();
        r.setAh(0);
        break;
    default:
        // Unknown functions fail here; this driver does not pass calls on to next_.
        r.setAh(0xFF);
        break;
    }
}

}  // namespace tv::serial

// The two serial drivers of the emulated PC that answer INT 14h: a FOSSIL driver and a driver with
// the extended INT 14h interface. Each keeps its own input and output buffer per port, filled and
// emptied against the port's line (never losing a byte: what does not fit stays on the line), and
// answers with the registers its interface defines.
//
// The FOSSIL driver sits in front: it answers function 04h (initialise) for a port that has a line
// and, from then until 05h, every call for that port; other calls go on to the extended driver
// (which also has a function 04h: a port a program called the extended driver for stays its),
// which answers for every port that has a line. Below both, the BIOS answers AH = FFh. A driver
// moves bytes on a line only once a program has called it for that port.
#pragma once

#include <cstdint>

#include "platform/serial/bytequeue.h"
#include "platform/serial/regs.h"

namespace tv::serial {

class Endpoint;
class Machine;

// A driver's port: its buffers and what it was told about the line.
struct DriverPort {
    static constexpr uint16_t kBufferSize = 4096;
    ByteQueue in{kBufferSize}, out{kBufferSize};
    bool claimed = false;   // a program called the driver for this port: its line is the driver's
    bool active = false;    // FOSSIL: initialised
    bool flow = false;      // hardware flow control on
    bool dtr = true, rts = true;
    uint8_t parity = 0, stopBits = 1, dataBits = 8;
    uint8_t rateCode = 0;
    uint16_t stopLevel = 0, resumeLevel = 0;
    uint8_t flowLines = 0;  // extended INT 14h: the lines named by 1Eh
    uint8_t option20 = 0;   // extended INT 14h: the value of call 20h
};

class Int14Driver {
public:
    Int14Driver(Machine& m, uint16_t bufferSize, uint8_t rateCode) : machine_(m), bufferSize_(bufferSize) {
        for (auto& p : ports_) {
            p.in.SetCapacity(bufferSize);
            p.out.SetCapacity(bufferSize);
            p.rateCode = rateCode;
        }
    }
    virtual ~Int14Driver() = default;
    // Moves bytes between the buffers and the lines; true when any moved.
    bool Service();
    DriverPort& Port(int n) { return ports_[n & 7]; }
    uint16_t BufferSize() const { return bufferSize_; }

protected:
    // Takes over INT 14h, keeping the routine below.
    void Install(IntHandler entry);
    Endpoint* LineOf(uint16_t port) const;
    bool Pump(int n);
    uint8_t LineStatus(int n) const;   // AH of the status calls
    uint8_t ModemStatus(int n) const;  // AL of the status calls
    // Takes the oldest waiting byte: AX of a read (the line status after it, and the byte).
    uint16_t TakeByte(int n);
    // Waits up to about a second (on the program's clock) until `ready` holds or the carrier goes.
    template <class F>
    bool WaitFor(int n, F ready);

    Machine& machine_;
    uint16_t bufferSize_;
    DriverPort ports_[8];
    IntVector next_;  // the routine below this driver
};

class FossilDriver : public Int14Driver {
public:
    explicit FossilDriver(Machine& m);
    void Call(Regs& r);
    static uint32_t BaudOfCode(uint8_t code);  // rate bits 7-5 of function 00h

private:
    static void Entry(void* ctx, Regs& r) { static_cast<FossilDriver*>(ctx)->Call(r); }
};

class ExtInt14Driver : public Int14Driver {
public:
    explicit ExtInt14Driver(Machine& m);
    void Call(Regs& r);
    static uint32_t BaudOfCode(uint8_t code);  // CL of 04h and 0Ch; 0 for an unknown code

private:
    static void Entry(void* ctx, Regs& r) { static_cast<ExtInt14Driver*>(ctx)->Call(r); }
};

}  // namespace tv::serial

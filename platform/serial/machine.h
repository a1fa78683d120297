// The emulated PC that the serial device layers run on: the I/O port space with its UARTs and
// the two interrupt controllers, the processor's interrupt flag, the interrupt vector table, the
// BIOS bytes the layers read, and the INT 14h drivers.
//
// Everything runs on the program's one thread. Hardware interrupts are delivered at fixed points
// only: after a port write, when interrupts are enabled again, and in the wait loop (Wait), each
// time while the interrupt flag is set; the interrupt routine runs with the flag clear, as on the
// PC. The line side of the devices moves at the same points, so a run is repeatable.
//
// One machine serves the program (machine()); it is built on first use from the settings
// TVCOM1..TVCOM8, each giving COM<n> a UART (a 16550A at the port's usual address and IRQ) and a
// line (see endpoint.h); the FOSSIL and extended INT 14h drivers serve the same lines. Tests build
// their own and install it with ScopedMachine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/endpoint.h"
#include "platform/serial/pic.h"
#include "platform/serial/regs.h"
#include "platform/serial/uartchip.h"

namespace tv::serial {

class FossilDriver;
class ExtInt14Driver;

// One port access, for traces.
struct IoAccess {
    bool write;
    uint16_t port;
    uint8_t value;
    bool operator==(const IoAccess&) const = default;
};
// "in 3FA C1" or "out 3FB 80".
std::string ToString(const IoAccess& a);

// The usual place of COM1..COM8 (index 0-7).
struct ComPlace {
    uint16_t base;
    uint8_t irq;
};
ComPlace StandardComPlace(int port);

class Machine {
public:
    struct Options {
        bool fossilDriver = true;
        bool extInt14Driver = true;
        uint8_t model = 0xFC;     // BIOS model byte at F000:FFFEh (FCh: an AT)
        uint8_t submodel = 0x01;  // in the configuration table
        bool configTable = true;  // INT 15h C0h answers with a table
    };

    Machine() : Machine(Options{}) {}
    explicit Machine(const Options& o);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Builds the program's machine from TVCOM1..TVCOM8. Problems with a setting are written to
    // standard error, naming it; that port then has no UART. A pseudo-terminal is announced there
    // ("COM1: waiting for a caller on /dev/pts/3") and waited on until a caller opens it.
    static std::unique_ptr<Machine> FromEnvironment();

    // --- Lines and devices ---
    // Gives COM<port+1> its line (the machine keeps it); returns it.
    Endpoint* SetLine(int port, std::unique_ptr<Endpoint> line);
    Endpoint* Line(int port) const { return port >= 0 && port < 8 ? lines_[size_t(port)].get() : nullptr; }
    // An in-memory line for COM<port+1>, for tests.
    MemoryLine& AddMemoryLine(int port);
    // A UART at `base` on `irq` whose line is COM<linePort+1>'s (-1: none).
    UartChip& AddUart(uint16_t base, uint8_t irq, UartType type, int linePort);
    UartChip* UartAt(uint16_t base);
    FossilDriver* Fossil() { return fossil_.get(); }
    ExtInt14Driver* ExtInt14() { return ext14_.get(); }

    // --- Ports ---
    uint8_t In(uint16_t port);
    void Out(uint16_t port, uint8_t v);

    // --- The interrupt flag ---
    bool InterruptsEnabled() const { return if_; }
    // Clears the flag; returns its previous state (PUSHF, CLI).
    bool DisableInterrupts() {
        bool was = if_;
        if_ = false;
        return was;
    }
    // Puts a saved state back (POPF); setting the flag is a delivery point.
    void RestoreInterrupts(bool enabled) {
        if (enabled && !if_) {
            if_ = true;
            Service();
        }
        if_ = enabled;
    }
    void EnableInterrupts() { RestoreInterrupts(true); }

    // --- Vectors and software interrupts ---
    IntVector GetVector(uint8_t n) const { return vectors_[n]; }
    void SetVector(uint8_t n, IntVector v) { vectors_[n] = v; }
    // INT n: the routine runs with the interrupt flag clear; the flag comes back afterwards.
    void Intr(uint8_t n, Regs& r);
    // A routine calling the one it replaced.
    static void CallVector(const IntVector& v, Regs& r) {
        if (v.handler) v.handler(v.context, r);
    }

    // --- Memory (the BIOS area only) ---
    uint8_t PeekByte(uint16_t seg, uint16_t ofs) const;

    // --- Waiting ---
    // One turn of a wait loop: the lines move and interrupts are delivered; when nothing moved,
    // sleeps up to `ms` (or until a line has something) on the program's clock.
    void Wait(int32_t ms);
    // A service point: devices sampled, received bytes taken, interrupts delivered (when the
    // flag is set). True when anything happened.
    bool Service();

    // --- Interrupt controllers ---
    InterruptControllers& Pics() { return pics_; }
    void IrqLineChanged(uint8_t irq);

    // --- Traces of port accesses (for tests) ---
    void StartTrace() {
        trace_.clear();
        tracing_ = true;
    }
    std::vector<IoAccess> StopTrace() {
        tracing_ = false;
        return std::move(trace_);
    }

    // Sleeps up to ms on the given line (for drivers waiting inside a call).
    void WaitOnLine(Endpoint* line, int32_t ms);
    // Sends what the lines still hold, for a second at most (at the end of the program).
    void Flush();

private:
    bool Deliver();
    bool PumpLines();
    static void BiosIrqMaster(void* ctx, Regs& r);
    static void BiosIrqSlave(void* ctx, Regs& r);
    static void BiosSerial(void* ctx, Regs& r);
    static void BiosSystem(void* ctx, Regs& r);

    Options options_;
    std::unique_ptr<Endpoint> lines_[8];
    std::vector<std::unique_ptr<UartChip>> uarts_;
    InterruptControllers pics_;
    IntVector vectors_[256];
    bool if_ = true;
    bool delivering_ = false;
    bool tracing_ = false;
    std::vector<IoAccess> trace_;
    std::unique_ptr<ExtInt14Driver> ext14_;
    std::unique_ptr<FossilDriver> fossil_;
};

// The program's machine (built from the environment on first use unless one is installed).
Machine& machine();
// Installs a machine; nullptr goes back to the program's own.
void SetMachine(Machine* m);

class ScopedMachine {
public:
    explicit ScopedMachine(Machine& m) { SetMachine(&m); }
    ~ScopedMachine() { SetMachine(nullptr); }
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;
};

// The setting TVCOM<port+1> ("" when unset), read without building the machine: a program whose
// caller is on its standard input and output ("stdio") keeps its own screen and keyboard off them.
std::string ComSetting(int port);

}  // namespace tv::serial

#include "platform/serial/machine.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/serial/int14drivers.h"
#include "platform/terminal.h"

namespace tv::serial {

namespace {

constexpr uint16_t kConfigTableOfs = 0xE6F5;  // the BIOS configuration table, in segment F000h

}  // namespace

std::string ToString(const IoAccess& a) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%s %02X %02X", a.write ? "out" : "in", unsigned(a.port), unsigned(a.value));
    return buf;
}

ComPlace StandardComPlace(int port) {
    static const ComPlace places[8] = {{0x3F8, 4},  {0x2F8, 3},  {0x3E8, 4},  {0x2E8, 3},
                                       {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3}};
    return places[port & 7];
}

Machine::Machine(const Options& o) : options_(o) {
    for (int v = 0x08; v <= 0x0F; ++v) vectors_[v] = {BiosIrqMaster, this};
    for (int v = 0x70; v <= 0x77; ++v) vectors_[v] = {BiosIrqSlave, this};
    vectors_[0x14] = {BiosSerial, this};
    vectors_[0x15] = {BiosSystem, this};
    if (o.extInt14Driver) ext14_ = std::make_unique<ExtInt14Driver>(*this);
    if (o.fossilDriver) fossil_ = std::make_unique<FossilDriver>(*this);
}

Machine::~Machine() = default;

std::unique_ptr<Machine> Machine::FromEnvironment() {
    auto m = std::make_unique<Machine>();
    for (int port = 0; port < 8; ++port) {
        std::string spec = ComSetting(port);
        if (spec.empty()) continue;
        std::string error;
        std::unique_ptr<Endpoint> line = OpenEndpoint(spec, port + 1, error);
        if (!line) {
            // a screen on the terminal would wipe it out: it is then written once the screen ends
            SystemConsoleLine("TVCOM" + std::to_string(port + 1) + ": " + error);
            continue;
        }
        if (auto* pty = dynamic_cast<FdEndpoint*>(line.get()); pty && !pty->PeerName().empty()) {
            std::fprintf(stderr, "COM%d: waiting for a caller on %s\n", port + 1, pty->PeerName().c_str());
            std::fflush(stderr);
            pty->AwaitCaller();
            // the notice went past the screen of a door drawn on this terminal
            RedrawTerminalScreen();
        }
        m->SetLine(port, std::move(line));
        ComPlace place = StandardComPlace(port);
        m->AddUart(place.base, place.irq, UartType::U16550A, port);
    }
    return m;
}

Endpoint* Machine::SetLine(int port, std::unique_ptr<Endpoint> line) {
    lines_[size_t(port & 7)] = std::move(line);
    return lines_[size_t(port & 7)].get();
}

MemoryLine& Machine::AddMemoryLine(int port) {
    auto line = std::make_unique<MemoryLine>();
    MemoryLine& ref = *line;
    SetLine(port, std::move(line));
    return ref;
}

UartChip& Machine::AddUart(uint16_t base, uint8_t irq, UartType type, int linePort) {
    uarts_.push_back(std::make_unique<UartChip>(*this, base, irq, type, Line(linePort)));
    return *uarts_.back();
}

UartChip* Machine::UartAt(uint16_t base) {
    for (auto& u : uarts_)
        if (u->Base() == base) return u.get();
    return nullptr;
}

uint8_t Machine::In(uint16_t port) {
    uint8_t v = 0xFF;  // nothing answers: the bus floats high
    if (InterruptControllers::Owns(port)) {
        v = pics_.In(port);
    } else {
        for (auto& u : uarts_)
            if (port >= u->Base() && port < u->Base() + 8) {
                v = u->Read(uint8_t(port - u->Base()));
                break;
            }
    }
    if (tracing_) trace_.push_back({false, port, v});
    return v;
}

void Machine::Out(uint16_t port, uint8_t v) {
    if (tracing_) trace_.push_back({true, port, v});
    if (InterruptControllers::Owns(port)) {
        pics_.Out(port, v);
    } else {
        for (auto& u : uarts_)
            if (port >= u->Base() && port < u->Base() + 8) {
                u->Write(uint8_t(port - u->Base()), v);
                break;
            }
    }
    if (if_) Service();
}

void Machine::IrqLineChanged(uint8_t irq) {
    bool level = false;
    for (auto& u : uarts_)
        if (u->Irq() == irq && u->IrqLevel()) level = true;
    pics_.SetLine(irq, level);
}

void Machine::Intr(uint8_t n, Regs& r) {
    bool was = DisableInterrupts();
    CallVector(vectors_[n], r);
    RestoreInterrupts(was);
}

uint8_t Machine::PeekByte(uint16_t seg, uint16_t ofs) const {
    uint32_t addr = uint32_t(seg) * 16 + ofs;
    if (addr == 0xFFFFE) return options_.model;
    uint32_t table = 0xF0000 + kConfigTableOfs;
    if (options_.configTable && addr >= table && addr < table + 10) {
        const uint8_t bytes[10] = {8, 0, options_.model, options_.submodel, 0, 0x70, 0, 0, 0, 0};
        return bytes[addr - table];
    }
    return 0;
}

bool Machine::Deliver() {
    if (delivering_) return false;
    delivering_ = true;
    bool any = false;
    // A routine that leaves its line requesting again is run again; the bound only keeps a broken
    // routine from holding the program here.
    for (int turn = 0; if_ && turn < 256; ++turn) {
        uint8_t vector;
        if (!pics_.Acknowledge(vector)) break;
        any = true;
        if_ = false;
        Regs r;
        CallVector(vectors_[vector], r);
        if_ = true;
    }
    delivering_ = false;
    return any;
}

bool Machine::Service() {
    bool any = false;
    for (auto& u : uarts_) any |= u->Service();
    if (ext14_) any |= ext14_->Service();
    if (fossil_) any |= fossil_->Service();
    if (if_) any |= Deliver();
    return any;
}

bool Machine::PumpLines() {
    bool any = false;
    for (auto& l : lines_)
        if (l) any |= l->Pump();
    return any;
}

namespace {

bool RealTime() { return dynamic_cast<SystemClock*>(&clock()) != nullptr; }

void SleepOn(std::vector<pollfd>& fds, int32_t ms) {
    if (ms < 0) ms = 0;
    if (RealTime() && !fds.empty()) {
        poll(fds.data(), nfds_t(fds.size()), int(ms));
        return;
    }
    // A test's clock moves only when the program sleeps on it.
    if (!fds.empty()) poll(fds.data(), nfds_t(fds.size()), 0);
    clock().SleepMs(ms);
}

}  // namespace

void Machine::Wait(int32_t ms) {
    bool any = PumpLines();
    any |= Service();
    if (any) return;
    std::vector<pollfd> fds;
    for (auto& l : lines_)
        if (l) l->PollFds(fds);
    SleepOn(fds, ms);
    PumpLines();
    Service();
}

void Machine::Flush() {
    // Whatever the devices have sent goes to the caller, for a second at most.
    for (int turn = 0; turn < 100; ++turn) {
        for (auto& u : uarts_) u->Service();
        if (ext14_) ext14_->Service();
        if (fossil_) fossil_->Service();
        bool pending = false;
        for (auto& l : lines_)
            if (l && l->Carrier() && !l->SendBufferEmpty()) {
                pending = true;
                l->WaitWritable(10);
            }
        if (!pending) break;
    }
    // The program's end closes the lines: their callers get a moment to read the last of it.
    for (auto& l : lines_)
        if (l && l->Carrier() && l->SendBufferEmpty()) l->LetCallerRead();
}

void Machine::WaitOnLine(Endpoint* line, int32_t ms) {
    std::vector<pollfd> fds;
    if (line) {
        line->Pump();
        line->PollFds(fds);
    }
    SleepOn(fds, ms);
    if (line) line->Pump();
}

// The BIOS's routines for interrupt lines nobody took over: end of interrupt, and nothing else.
void Machine::BiosIrqMaster(void* ctx, Regs&) {
    static_cast<Machine*>(ctx)->pics_.Out(InterruptControllers::kMasterCmd, 0x20);
}

void Machine::BiosIrqSlave(void* ctx, Regs&) {
    auto* m = static_cast<Machine*>(ctx);
    m->pics_.Out(InterruptControllers::kSlaveCmd, 0x20);
    m->pics_.Out(InterruptControllers::kMasterCmd, 0x20);
}

// The BIOS serial services are not used by anything here: every call fails.
void Machine::BiosSerial(void*, Regs& r) { r.setAh(0xFF); }

// INT 15h: only the system configuration request (C0h) is answered.
void Machine::BiosSystem(void* ctx, Regs& r) {
    auto* m = static_cast<Machine*>(ctx);
    if (r.ah() == 0xC0 && m->options_.configTable) {
        r.es = 0xF000;
        r.bx = kConfigTableOfs;
        r.setAh(0);
        r.carry = false;
        return;
    }
    r.setAh(0x86);
    r.carry = true;
}

// --- The program's machine ---------------------------------------------------------------------

namespace {
Machine* g_installed = nullptr;

void FlushProgramMachine();

Machine* ProgramMachine() {
    // Never destroyed: the port registry's exit procedure still closes ports on it at the very
    // end. What the lines hold goes out at exit.
    static Machine* own = [] {
        Machine* m = Machine::FromEnvironment().release();
        std::atexit(FlushProgramMachine);
        return m;
    }();
    return own;
}

void FlushProgramMachine() { ProgramMachine()->Flush(); }

}  // namespace

Machine& machine() {
    if (g_installed) return *g_installed;
    return *ProgramMachine();
}

void SetMachine(Machine* m) { g_installed = m; }

std::string ComSetting(int port) {
    std::string name = "TVCOM" + std::to_string((port & 7) + 1);
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

}  // namespace tv::serial

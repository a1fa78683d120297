// A register-level model of the PC's UARTs: the 8250B (no scratch register), the 8250A/16450
// (no FIFO), the 16550 (its FIFO does not work: it only shows as on) and the 16550A (16-byte
// receive and transmit FIFOs with trigger levels 1, 4, 8, 14 and the character time-out).
//
// Registers at base+0..7: RBR/THR (DLL with LCR bit 7), IER (DLM), IIR/FCR, LCR, MCR, LSR, MSR,
// SCR. Reserved bits read as 0. The interrupt output reaches its IRQ line only while MCR OUT2 is
// set, as the PC wires it.
//
// The line side is an Endpoint. The transmitter hands its bytes to the line (as far as the line
// takes them) when a program polls LSR and at the machine's service points, far faster than any
// baud rate but never in the middle of an interrupt routine's other work: a byte written to THR
// stays there until then, as it would for a character time. A transmitter the line cannot take
// from keeps its bytes, and a program polling LSR over and over meanwhile sleeps on the line a
// little each time. The receiver
// is filled by the machine at its service points, never inside an interrupt routine, with as
// many bytes as it has room for (1 without a working FIFO, up to 16 with it) and only while RTS
// is up: the caller's modem holds what it has while the UART asks it to wait. It takes nothing
// while OUT2 is off: a UART that nobody drives by interrupt leaves its line to the INT 14h
// drivers. The modem inputs
// follow the line: DCD its carrier, CTS its room, DSR its being there.
#pragma once

#include <cstdint>

#include "platform/serial/bytequeue.h"

namespace tv::serial {

class Endpoint;
class Machine;

enum class UartType : uint8_t { U8250B = 1, U16450 = 2, U16550 = 3, U16550A = 4 };
const char* UartTypeName(UartType t);

class UartChip {
public:
    UartChip(Machine& machine, uint16_t base, uint8_t irq, UartType type, Endpoint* line);

    uint16_t Base() const { return base_; }
    uint8_t Irq() const { return irq_; }
    UartType Type() const { return type_; }
    Endpoint* Line() const { return line_; }

    uint8_t Read(uint8_t reg);
    void Write(uint8_t reg, uint8_t v);

    // The machine's service point: modem inputs sampled, received bytes taken from the line.
    // True when anything changed.
    bool Service();
    // The interrupt output as it reaches the IRQ line (OUT2 and a pending enabled condition).
    bool IrqLevel() const { return irqLevel_; }

    // A byte arrives from the line with line-status error bits (LSR bits 1-4); used by tests to
    // make errors and overruns, which the emulated line never makes itself.
    void Receive(uint8_t b, uint8_t errorBits = 0);

    // State, for tests and the demo.
    uint8_t Ier() const { return ier_; }
    uint8_t Mcr() const { return mcr_; }
    uint8_t Lcr() const { return lcr_; }
    uint16_t Divisor() const { return uint16_t(dll_ | (dlm_ << 8)); }
    bool FifoOn() const { return fifoOn_; }
    uint8_t TriggerLevel() const { return trigger_; }
    size_t ReceiverCount() const { return rx_.Size(); }

private:
    bool FifoWorks() const { return fifoOn_ && type_ == UartType::U16550A; }
    size_t TxCapacity() const { return FifoWorks() ? 16 : 1; }
    size_t RxCapacity() const { return FifoWorks() ? 16 : 1; }
    bool ReceiveInterrupt() const;
    uint8_t PendingId() const;  // IIR bits 3-0
    uint8_t Msr() const;
    bool Transmit();  // true when a byte went to the line
    void SampleModemLines();
    void UpdateIrq();
    void LineSettingsChanged();

    Machine& machine_;
    uint16_t base_;
    uint8_t irq_;
    UartType type_;
    Endpoint* line_;

    // As the BBS leaves a port before it starts a door: 38400 bps 8N1, DTR and RTS up.
    uint8_t ier_ = 0, lcr_ = 0x03, mcr_ = 0x03, scr_ = 0, dll_ = 3, dlm_ = 0;
    bool fifoOn_ = false;  // FCR bit 0 (the 16550 shows it, the 16550A also uses it)
    uint8_t trigger_ = 1;
    ByteQueue rx_{16}, tx_{16};
    uint8_t lastRbr_ = 0;
    bool tsrFull_ = false;
    uint8_t tsr_ = 0;
    uint8_t lineErrors_ = 0;  // latched OE, PE, FE, BI (LSR bits 1-4)
    bool lastWasStuckLsr_ = false;  // the last access was an LSR read that found the transmitter stuck
    bool thrEmptyPending_ = false;
    bool timeoutPending_ = false;
    bool cts_ = false, dsr_ = false, ri_ = false, dcd_ = false;
    uint8_t msrDeltas_ = 0;
    bool irqLevel_ = false;
};

}  // namespace tv::serial

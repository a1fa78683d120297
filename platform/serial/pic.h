// The two 8259 interrupt controllers of an AT: the first at ports 20h/21h for IRQ 0-7 (vectors
// 08h-0Fh), the second at A0h/A1h for IRQ 8-15 (vectors 70h-77h), cascaded into IRQ 2 of the
// first. Requests are edge-triggered: a line going high latches its request bit; fixed priority,
// IRQ 0 highest, with the second controller's lines in the place of IRQ 2.
#pragma once

#include <cstdint>

namespace tv::serial {

class Pic8259 {
public:
    explicit Pic8259(uint8_t vectorBase) : base_(vectorBase) {}
    uint8_t ReadCommand() const { return readIsr_ ? isr_ : irr_; }
    uint8_t ReadMask() const { return imr_; }
    void WriteCommand(uint8_t v);
    void WriteData(uint8_t v);
    // A request line changed level.
    void SetLine(int line, bool high);
    // The line that would interrupt now (unmasked, requested, above everything in service), or -1.
    int Deliverable(uint8_t extraRequests = 0) const;
    void Acknowledge(int line) {
        isr_ |= uint8_t(1 << line);
        irr_ &= uint8_t(~(1 << line));
    }
    uint8_t VectorBase() const { return base_; }
    uint8_t Irr() const { return irr_; }
    uint8_t Isr() const { return isr_; }
    uint8_t Imr() const { return imr_; }

private:
    uint8_t base_;
    uint8_t imr_ = 0xFF, irr_ = 0, isr_ = 0, levels_ = 0;
    bool readIsr_ = false;
    int icwStep_ = 0;  // 0: none; 2-4: the next initialisation word expected on the data port
    bool needIcw4_ = false;
};

class InterruptControllers {
public:
    static constexpr uint16_t kMasterCmd = 0x20, kMasterMask = 0x21, kSlaveCmd = 0xA0, kSlaveMask = 0xA1;

    static bool Owns(uint16_t port) {
        return port == kMasterCmd || port == kMasterMask || port == kSlaveCmd || port == kSlaveMask;
    }
    uint8_t In(uint16_t port) const;
    void Out(uint16_t port, uint8_t v);
    void SetLine(int irq, bool high);
    // Takes the interrupt that would reach the processor now; false when none.
    bool Acknowledge(uint8_t& vector);

    Pic8259& master() { return master_; }
    Pic8259& slave() { return slave_; }

private:
    Pic8259 master_{0x08}, slave_{0x70};
};

}  // namespace tv::serial

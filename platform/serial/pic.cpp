/*
 * Keeps the request, mask and in-service state of two cascaded interrupt controllers. A rising
 * line latches a request, Deliverable weighs it against the mask and what is in service, and
 * Acknowledge turns it into a vector. The level then blocks itself and lower ones until an
 * end-of-interrupt command clears its in-service bit.
 */
#include "platform/serial/pic.h"

namespace tv::serial {

void Pic8259::WriteCommand(uint8_t v) {
    if (v & 0x10) {  // ICW1: start of initialisation
        imr_ = 0;
        isr_ = irr_ = 0;
        readIsr_ = false;
        needIcw4_ = v & 0x01;
        icwStep_ = 2;
        return;
    }
    if ((v & 0x18) == 0x08) {  // OCW3
        // Bit 0 counts only with bit 1 set: 0Bh makes ReadCommand return the in-service bits, 0Ah
        // the requests.
        if (v & 0x02) readIsr_ = v & 0x01;
        return;
    }
    // OCW2
    if (!(v & 0x20)) return;  // rotation commands without end of interrupt
    if (v & 0x40) {           // specific end of interrupt
        isr_ &= uint8_t(~(1 << (v & 7)));
        return;
    }
    for (int i = 0; i < 8; ++i)  // non-specific: the highest level in service
        if (isr_ & (1 << i)) {
            isr_ &= uint8_t(~(1 << i));
            return;
        }
}

void Pic8259::WriteData(uint8_t v) {
    switch (icwStep_) {
    case 2:
        // The low three bits are dropped because the line number is added to the base.
        base_ = v & 0xF8;
        icwStep_ = 3;
        return;
    case 3:
        icwStep_ = needIcw4_ ? 4 : 0;
        return;
    case 4:
        icwStep_ = 0;
        return;
    default:
        imr_ = v;
    }
}

// A falling line leaves its latched request standing.
void Pic8259::SetLine(int line, bool high) {
    uint8_t bit = uint8_t(1 << line);
    if (high && !(levels_ & bit)) irr_ |= bit;
    levels_ = high ? uint8_t(levels_ | bit) : uint8_t(levels_ & ~bit);
}

int Pic8259::Deliverable(uint8_t extraRequests) const {
    uint8_t req = uint8_t((irr_ | extraRequests) & ~imr_);
    for (int i = 0; i < 8; ++i) {
        // Tested before the request, so a level cannot interrupt itself.
        if (isr_ & (1 << i)) return -1;  // this level or a higher one is in service
        if (req & (1 << i)) return i;
    }
    return -1;
}

uint8_t InterruptControllers::In(uint16_t port) const {
    switch (port) {
    case kMasterCmd: return master_.ReadCommand();
    case kMasterMask: return master_.ReadMask();
    case kSlaveCmd: return slave_.ReadCommand();
    default: return slave_.ReadMask();
    }
}

void InterruptControllers::Out(uint16_t port, uint8_t v) {
    switch (port) {
    case kMasterCmd: master_.WriteCommand(v); break;
    case kMasterMask: master_.WriteData(v); break;
    case kSlaveCmd: slave_.WriteCommand(v); break;
    default: slave_.WriteData(v); break;
    }
}

void InterruptControllers::SetLine(int irq, bool high) {
    if (irq < 8)
        master_.SetLine(irq, high);
    else
        slave_.SetLine(irq - 8, high);
}

bool InterruptControllers::Acknowledge(uint8_t& vector) {
    // The second controller's output is the request on IRQ 2 of the first.
    int s = slave_.Deliverable();
    int m = master_.Deliverable(s >= 0 ? 0x04 : 0);
    if (m < 0) return false;
    master_.Acknowledge(m);
    // IRQ 10 gives s = 2 and vector 72h, and is then in service on both controllers, so each needs
    // its own end of interrupt.
    if (m == 2 && s >= 0) {
        slave_.Acknowledge(s);
        vector = uint8_t(slave_.VectorBase() + s);
    } else {
        vector = uint8_t(master_.VectorBase() + m);
    }
    return true;
}

}  // namespace tv::serial

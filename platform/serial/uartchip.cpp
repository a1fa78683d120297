/*
 * Models a serial chip's registers between a program's port accesses and a line endpoint. Written
 * bytes pass through tx_ and the shift register tsr_ to the line; Service brings received bytes
 * into rx_, from which Read hands them out. Read, Write, Service and Receive all finish with
 * UpdateIrq, which derives the interrupt level from the state they leave. Without a line, sent
 * bytes are simply dropped.
 */
#include "platform/serial/uartchip.h"

#include "platform/serial/endpoint.h"
#include "platform/serial/machine.h"

namespace tv::serial {

const char* UartTypeName(UartType t) {
    switch (t) {
    case UartType::U8250B: return "8250B";
    case UartType::U16450: return "16450";
    case UartType::U16550: return "16550";
    case UartType::U16550A: return "16550A";
    }
    return "?";
}

UartChip::UartChip(Machine& machine, uint16_t base, uint8_t irq, UartType type, Endpoint* line)
    : machine_(machine), base_(base), irq_(irq), type_(type), line_(line) {
    // Taking the present levels here keeps signals that are already up from showing as changes at
    // the first sample.
    if (line_) {
        cts_ = line_->ClearToSend();
        dsr_ = line_->DataSetReady();
        dcd_ = line_->Carrier();
        ri_ = line_->RingIndicator();
    }
}

// With the FIFO working, fewer bytes than the trigger level interrupt only once the character
// time-out is pending.
bool UartChip::ReceiveInterrupt() const {
    if (FifoWorks()) return rx_.Size() >= trigger_ || (timeoutPending_ && !rx_.Empty());
    return !rx_.Empty();
}

// The order of the tests is the priority of the causes, and 01h means none. Below the trigger
// level only the time-out can have raised the receive interrupt, hence 0Ch instead of 04h.
uint8_t UartChip::PendingId() const {
    if ((ier_ & 0x04) && lineErrors_) return 0x06;
    if ((ier_ & 0x01) && ReceiveInterrupt()) return FifoWorks() && rx_.Size() < trigger_ ? 0x0C : 0x04;
    if ((ier_ & 0x02) && thrEmptyPending_) return 0x02;
    if ((ier_ & 0x08) && msrDeltas_) return 0x00;
    return 0x01;
}

uint8_t UartChip::Msr() const {
    return uint8_t((cts_ ? 0x10 : 0) | (dsr_ ? 0x20 : 0) | (ri_ ? 0x40 : 0) | (dcd_ ? 0x80 : 0) | msrDeltas_);
}

// Moves bytes until tx_ is empty or the line refuses one; a refused byte stays in tsr_ for the
// next call. Returns whether at least one byte left.
bool UartChip::Transmit() {
    bool moved = false;
    for (;;) {
        if (!tsrFull_) {
            if (tx_.Empty()) return moved;
            tsr_ = tx_.Pop();
            tsrFull_ = true;
            // The empty condition arises when the last byte enters the shift register, before the
            // line has accepted it.
            if (tx_.Empty()) thrEmptyPending_ = true;
        }
        if (line_ && !line_->Send(tsr_)) return moved;  // the line is busy: the byte waits
        tsrFull_ = false;
        moved = true;
    }
}

uint8_t UartChip::Read(uint8_t reg) {
    // Any other register access clears the flag, so only back-to-back status reads with a stuck
    // transmitter reach the sleep below.
    const bool polledAgain = lastWasStuckLsr_;
    lastWasStuckLsr_ = false;
    uint8_t v = 0xFF;
    const bool dlab = lcr_ & 0x80;
    switch (reg) {
    case 0:
        if (dlab) {
            v = dll_;
        } else {
            // Reading with nothing received returns the previous byte again.
            if (!rx_.Empty()) lastRbr_ = rx_.Pop();
            v = lastRbr_;
            timeoutPending_ = false;
        }
        break;
    case 1:
        v = dlab ? dlm_ : ier_;
        break;
    case 2: {
        uint8_t id = PendingId();
        // Only reporting this cause clears it; if a cause of higher priority was reported, it
        // stays pending.
        if (id == 0x02) thrEmptyPending_ = false;
        uint8_t fifo = 0;
        if (fifoOn_) fifo = type_ == UartType::U16550A ? 0xC0 : type_ == UartType::U16550 ? 0x80 : 0;
        v = uint8_t(id | fifo);
        break;
    }
    case 3:
        v = lcr_;
        break;
    case 4:
        v = mcr_;
        break;
    case 5:
        Transmit();
        if ((tsrFull_ || !tx_.Empty()) && line_) {
            // A program polling for the transmitter sleeps on the line from its second look on.
            if (polledAgain) {
                line_->WaitWritable(1);
                Transmit();
            }
            lastWasStuckLsr_ = tsrFull_ || !tx_.Empty();
        }
        // A single byte the line refuses leaves tx_ empty but tsrFull_ set, so 20h is reported
        // without 40h: there is room for the next byte, but sending is not finished.
        v = uint8_t((rx_.Empty() ? 0 : 0x01) | lineErrors_ | (tx_.Empty() ? 0x20 : 0) |
                    (tx_.Empty() && !tsrFull_ ? 0x40 : 0));
        lineErrors_ = 0;
        break;
    case 6:
        v = Msr();
        // The change bits are cleared only after v has taken them, so each change is reported
        // once.
        msrDeltas_ = 0;
        break;
    case 7:
        v = type_ == UartType::U8250B ? 0xFF : scr_;
        break;
    }
    UpdateIrq();
    return v;
}

void UartChip::Write(uint8_t reg, uint8_t v) {
    lastWasStuckLsr_ = false;
    const bool dlab = lcr_ & 0x80;
    switch (reg) {
    case 0:
        if (dlab) {
            dll_ = v;
        } else {
            if (!FifoWorks() && !tx_.Empty()) tx_.Clear();  // the holding register is overwritten
            tx_.Push(v);                                   // a full FIFO loses the byte
            thrEmptyPending_ = false;
        }
        break;
    case 1:
        if (dlab) {
            dlm_ = v;
        } else {
            ier_ = v & 0x0F;
            // Enabling the transmitter interrupt while the holding register is empty raises it.
            if ((ier_ & 0x02) && tx_.Empty()) thrEmptyPending_ = true;
        }
        break;
    case 2:
        if (type_ == UartType::U16550 || type_ == UartType::U16550A) {
            bool on = v & 0x01;
            if (on != fifoOn_) {
                rx_.Clear();
                tx_.Clear();
            }
            fifoOn_ = on;
            if (v & 0x02) {
                rx_.Clear();
                timeoutPending_ = false;
            }
            if (v & 0x04) tx_.Clear();
            static const uint8_t levels[] = {1, 4, 8, 14};
            // The top two bits choose the level: 81h gives index 2, a trigger of 8 bytes.
            trigger_ = levels[v >> 6];
        }
        break;
    case 3: {
        bool breakStart = (v & 0x40) && !(lcr_ & 0x40);
        lcr_ = v;
        // The divisor is written in two halves while bit 7 is set, so the line hears of the new
        // settings only once that bit is cleared.
        if (!(v & 0x80)) LineSettingsChanged();
        if (breakStart && line_) line_->SendBreak();
        break;
    }
    case 4: {
        uint8_t old = mcr_;
        mcr_ = v & 0x1F;
        if (line_) {
            if ((old ^ mcr_) & 0x01) line_->SetDtr(mcr_ & 0x01);
            if ((old ^ mcr_) & 0x02) line_->SetRts(mcr_ & 0x02);
        }
        break;
    }
    case 7:
        if (type_ != UartType::U8250B) scr_ = v;
        break;
    default:
        break;  // LSR and MSR are not written
    }
    UpdateIrq();
}

void UartChip::LineSettingsChanged() {
    if (!line_) return;
    uint16_t div = Divisor();
    // A divisor of 12 gives 9600; zero is taken as 115200 to avoid dividing by it. The mask strips
    // the divisor access bit from the settings.
    line_->SetLine(div ? 115200 / div : 115200, uint8_t(lcr_ & 0x7F));
}

void UartChip::SampleModemLines() {
    bool cts = false, dsr = false, dcd = false, ri = false;
    if (line_) {
        cts = line_->ClearToSend();
        dsr = line_->DataSetReady();
        dcd = line_->Carrier();
        ri = line_->RingIndicator();
    }
    // Changes add up until the status register is read, so a signal that changed and came back
    // between two reads still shows, if a sample caught it.
    if (cts != cts_) msrDeltas_ |= 0x01;
    if (dsr != dsr_) msrDeltas_ |= 0x02;
    if (ri_ && !ri) msrDeltas_ |= 0x04;  // trailing edge of ring
    if (dcd != dcd_) msrDeltas_ |= 0x08;
    cts_ = cts;
    dsr_ = dsr;
    dcd_ = dcd;
    ri_ = ri;
}

bool UartChip::Service() {
    uint8_t before = Msr();
    bool changed = false;
    SampleModemLines();
    changed |= Transmit();
    // Bytes are taken only while RTS (02h) and OUT2 (08h) are both on; otherwise they stay with
    // the endpoint.
    if (line_ && (mcr_ & 0x0A) == 0x0A) {
        // Asking for no more than the free space means this path never causes an overrun.
        size_t room = RxCapacity() - rx_.Size();
        if (room > 0 && line_->Available() > 0) {
            uint8_t buf[16];
            size_t n = line_->Read(buf, room);
            rx_.Push(buf, n);
            changed = true;
        }
    }
    // With a trigger of 8, three bytes and nothing further to fetch would never interrupt by
    // count, so the time-out announces them.
    if (FifoWorks() && !rx_.Empty() && rx_.Size() < trigger_ && !timeoutPending_ &&
        (!line_ || (mcr_ & 0x0A) != 0x0A || line_->Available() == 0)) {
        timeoutPending_ = true;  // nothing more is coming for now: the character time-out
        changed = true;
    }
    changed |= Msr() != before;
    UpdateIrq();
    return changed;
}

void UartChip::Receive(uint8_t b, uint8_t errorBits) {
    lineErrors_ |= uint8_t(errorBits & 0x1E);
    // With the FIFO working and full, the new byte is lost and the stored ones are kept; without
    // it, the new byte replaces the old.
    if (rx_.Size() >= RxCapacity()) {
        lineErrors_ |= 0x02;  // overrun
        if (!FifoWorks()) {
            rx_.Clear();  // the receive buffer register is overwritten
            rx_.Push(b);
        }
    } else {
        rx_.Push(b);
    }
    UpdateIrq();
}

void UartChip::UpdateIrq() {
    // The level stays high while another enabled cause is pending, and the machine is told of
    // changes only. As the interrupt controllers latch rising edges, serving one of two causes
    // brings no new request.
    bool level = (mcr_ & 0x08) && PendingId() != 0x01;
    if (level != irqLevel_) {
        irqLevel_ = level;
        machine_.IrqLineChanged(irq_);
    }
}

}  // namespace tv::serial

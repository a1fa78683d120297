/*
 * Drives an emulated UART through its I/O ports and checks what a program would read back. Chip
 * joins a machine, an in-memory line and one UART: bytes typed on the line reach the receiver when
 * the machine is serviced, and bytes written to THR come out through Take. Reading IIR, LSR or MSR
 * can clear what it reports, so the order of the reads matters.
 */
#include "platform/serial/uartchip.h"

#include <gtest/gtest.h>

#include "platform/serial/machine.h"

namespace tv::serial {
namespace {

constexpr uint16_t kBase = 0x3F8;

struct Chip {
    explicit Chip(UartType type, size_t lineBuffer = 65536) {
        // The machine takes ownership of the line, so the raw pointer is kept before the move and
        // is good only while `m` lives.
        auto l = std::make_unique<MemoryLine>(lineBuffer);
        line = l.get();
        m.SetLine(0, std::move(l));
        uart = &m.AddUart(kBase, 4, type, 0);
    }
    uint8_t In(int reg) { return m.In(uint16_t(kBase + reg)); }
    void Out(int reg, uint8_t v) { m.Out(uint16_t(kBase + reg), v); }
    Machine m;
    MemoryLine* line;
    UartChip* uart;
};

TEST(UartChip, TypesAsTheirRegistersShowThem) {
    const struct {
        UartType type;
        bool scratch;      // keeps what is written to SCR
        uint8_t fifoBits;  // IIR bits 7-6 after FCR C1h
    } cases[] = {
        {UartType::U8250B, false, 0x00},
        {UartType::U16450, true, 0x00},
        {UartType::U16550, true, 0x80},
        {UartType::U16550A, true, 0xC0},
    };
    for (auto c : cases) {
        Chip u(c.type);
        u.Out(7, 0xF0);
        EXPECT_EQ(u.In(7) == 0xF0, c.scratch) << UartTypeName(c.type);
        u.Out(2, 0xC1);
        EXPECT_EQ(u.In(2) & 0xC0, c.fifoBits) << UartTypeName(c.type);
        u.Out(1, 0xFF);
        u.Out(4, 0xFF);
        EXPECT_EQ(u.In(1), 0x0F) << "reserved IER bits read 0";
        EXPECT_EQ(u.In(4), 0x1F) << "reserved MCR bits read 0";
        EXPECT_EQ(u.In(2) & 0x30, 0) << "reserved IIR bits read 0";
    }
}

TEST(UartChip, DivisorLatchSharesTheDataRegisters) {
    Chip u(UartType::U16450);
    // LCR bit 7 turns registers 0 and 1 into the divisor's low and high bytes: 80h and 01h make
    // 0180h. IER reading 00h afterwards shows that the 01h did not reach it.
    u.Out(3, 0x83);
    u.Out(0, 0x80);
    u.Out(1, 0x01);
    EXPECT_EQ(u.In(0), 0x80);
    EXPECT_EQ(u.In(1), 0x01);
    u.Out(3, 0x03);
    EXPECT_EQ(u.uart->Divisor(), 0x0180);
    EXPECT_EQ(u.In(1), 0x00) << "IER again";
    u.Out(0, 'x');
    EXPECT_EQ(u.line->Take(), "x") << "THR again";
}

TEST(UartChip, FifoTriggerLevelAndCharacterTimeOut) {
    Chip u(UartType::U16550A);
    u.Out(2, 0x81);  // FIFO on, trigger at 8
    u.Out(1, 0x01);
    u.Out(4, 0x0B);
    u.line->Type("0123456789ABCDEFGHIJ");
    // Sixteen of the 20 typed bytes fill the FIFO; four stay on the line for the next service.
    u.m.Service();
    EXPECT_EQ(u.uart->ReceiverCount(), 16u);
    EXPECT_EQ(u.In(2), 0xC4) << "16 waiting, above the trigger";
    std::string got;
    while (u.In(5) & 0x01) got.push_back(char(u.In(0)));
    EXPECT_EQ(got, "0123456789ABCDEF");
    EXPECT_EQ(u.In(2), 0xC1);
    u.m.Service();
    EXPECT_EQ(u.In(2), 0xCC) << "4 waiting below the trigger and nothing more coming: time-out";
    // Three bytes still wait after this read, so the time-out goes although the FIFO is not empty.
    u.In(0);
    EXPECT_EQ(u.In(2), 0xC1) << "a read clears the time-out";
}

TEST(UartChip, TransmitterInterruptWhenTheHoldingRegisterEmpties) {
    Chip u(UartType::U16450);
    u.Out(1, 0x02);
    EXPECT_EQ(u.In(2), 0x02) << "enabled with the register empty";
    EXPECT_EQ(u.In(2), 0x01) << "reading IIR took it";
    u.Out(0, 'a');
    EXPECT_EQ(u.In(2), 0x02) << "the byte went to the line at once";
    EXPECT_EQ(u.line->Take(), "a");
}

TEST(UartChip, BusyLineKeepsTheTransmitterFull) {
    Chip u(UartType::U16450, 4);
    // These four bytes fill the line's buffer, so the next two must stay in the UART.
    for (char c : std::string("abcd")) u.Out(0, uint8_t(c));
    EXPECT_EQ(u.In(5) & 0x60, 0x60);
    u.Out(0, 'e');
    u.Out(0, 'f');
    EXPECT_EQ(u.In(5) & 0x60, 0x00) << "one byte in the shift register, one in THR";
    EXPECT_EQ(u.line->Take(), "abcd");
    EXPECT_EQ(u.In(5) & 0x60, 0x60);
    EXPECT_EQ(u.line->Take(), "ef");
}

TEST(UartChip, ModemInputsFollowTheLineWithLatchedDeltas) {
    Chip u(UartType::U16550A);
    u.Out(4, 0x0B);
    EXPECT_EQ(u.In(6), 0xB0) << "CTS, DSR and DCD";
    u.line->HoldSend(true);
    u.m.Service();
    EXPECT_EQ(u.In(6), 0xA1) << "CTS off, its delta latched";
    EXPECT_EQ(u.In(6), 0xA0) << "reading MSR clears the deltas";
    u.line->HoldSend(false);
    u.line->Close();
    // Both changes fall between two MSR reads, so the deltas add up: CTS itself is 10h, the
    // changes of CTS, DSR and DCD are 01h, 02h and 08h.
    u.m.Service();
    EXPECT_EQ(u.In(6), 0x1B) << "carrier and DSR gone, CTS back";
}

TEST(UartChip, ReceiverTakesNothingWhileRtsOrOut2IsOff) {
    const struct {
        uint8_t mcr;
        size_t taken;
    } cases[] = {{0x0B, 1}, {0x09, 0}, {0x03, 0}};
    // 0Bh has both RTS (02h) and OUT2 (08h); 09h lacks RTS and 03h lacks OUT2.
    for (auto c : cases) {
        Chip u(UartType::U16450);
        u.Out(4, c.mcr);
        u.line->Type("xy");
        u.m.Service();
        EXPECT_EQ(u.uart->ReceiverCount(), c.taken) << int(c.mcr);
    }
}

TEST(UartChip, OverrunAndLineErrorsLatchUntilLsrIsRead) {
    Chip u(UartType::U16450);
    u.uart->Receive('a');
    // `a` is still unread, so this sets overrun (02h); with parity from `c` (04h) and data ready
    // (01h) LSR shows 07h.
    u.uart->Receive('b');
    u.uart->Receive('c', 0x04);
    EXPECT_EQ(u.In(5) & 0x1F, 0x07) << "data ready, overrun, parity";
    EXPECT_EQ(u.In(5) & 0x1E, 0x00);
    EXPECT_EQ(u.In(0), 'c') << "the 16450's receive register is overwritten";
}

}  // namespace
}  // namespace tv::serial

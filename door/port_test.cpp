/*
 * Drives a TUartPort on an emulated COM1 through reads, writes, timed waits, buffer resizing and
 * line status. A port test builds an OpenPort with chosen option bits and waiting bytes, makes its
 * calls, then compares the result, CommStatus and what is left in the rings. CommStatus is shared
 * by the calls, so it is read right after the call it belongs to. The last test needs no port and
 * checks CharSet alone.
 */
#include "door/port.h"

#include <gtest/gtest.h>

#include <string>

#include "door/porttest_support.h"
#include "door/uart.h"

namespace tv::door {
namespace {

using serial::UartType;
using testing::PortBench;

// A UART port on COM1 with the bytes of `waiting` already in its receive ring.
struct OpenPort {
    // The options go into the record after Init, replacing what Init set, and before the first
    // bytes arrive.
    explicit OpenPort(uint16_t options, std::string_view waiting = {}, uint16_t inSize = 2078, uint16_t outSize = 2078)
        : line(b.AddUart(0, UartType::U16450)) {
        EXPECT_TRUE(p.Init(0, 38400, kParityNone, 8, 1, inSize, outSize, 0x47, 1));
        p.Rec->Options = options;
        Arrive(waiting);
    }
    // Typed bytes sit on the line until the wait loop has run, so Settle must come before a test
    // looks at the ring.
    void Arrive(std::string_view bytes) {
        line.Type(bytes);
        b.Settle();
    }
    // The transmitter held by clear-to-send, so that what is written stays in the ring.
    void HoldTransmitter() {
        p.EnableHardwareFlow(1800, 10, kFlowCts);
        line.HoldSend(true);
        b.Settle();
    }
    // The order of these members matters: `line` is obtained from `b`, and `p` is destroyed first,
    // while the emulated machine it works on still exists.
    PortBench b;
    serial::MemoryLine& line;
    TUartPort p;
};

TEST(PortReads, ReadStringUntil) {
    // Option bit 0x01 hands over what has come without a terminator, 0x02 keeps the terminator in
    // the result, and 0x08 lets the set match either case. The terminator leaves the ring either
    // way: "abc\rde" leaves 2 bytes whether the result has 3 or 4 characters.
    const struct {
        const char* waiting;
        uint8_t max;
        const char* set;
        uint16_t options;
        std::string want;
        uint16_t status;
        uint16_t left;
    } cases[] = {
        {"abc", 0, "", 0x40, "", kCommBadArgument, 3},
        {"abc", 0, "\r", 0x40, "", 12922, 3},  // all or nothing: no terminator waiting
        {"abc\rde", 0, "\r", 0x40, "abc", 0, 2},
        {"abc\rde", 0, "\r", 0x42, "abc\r", 0, 2},
        {"abcde", 2, "", 0x40, "ab", 0, 3},     // ended by the length keeps its last character
        {"ab", 0, "\r", 0x41, "ab", 12924, 0},  // what has arrived, without a terminator
        {"xyQz", 0, "q", 0x48, "xy", 0, 1},     // the folded set ends at Q
        {"xyQz", 0, "q", 0x40, "", 12922, 4},
    };
    for (const auto& c : cases) {
        OpenPort o(c.options, c.waiting);
        // The string starts filled so that a read which fails must be seen to empty it, not merely
        // to leave it alone.
        std::string s = "junk";
        o.p.ReadStringUntil(s, c.max, CharSet(c.set));
        EXPECT_EQ(s, c.want) << c.waiting << " " << int(c.options);
        EXPECT_EQ(CommStatus(), c.status) << c.waiting << " " << int(c.options);
        EXPECT_EQ(o.p.InBufferUsed(), c.left) << c.waiting;
    }
}

TEST(PortReads, StringOf255WithoutTerminator) {
    // A maximum of 0 sets no limit of the caller's, so the read stops at 255 characters: of 300
    // waiting, 45 stay in the ring. The status is 12925 here, not the 12924 of a short read that
    // simply ran out of input.
    OpenPort o(0x41, std::string(300, 'a'));
    std::string s;
    o.p.ReadStringUntil(s, 0, CharSet("\r"));
    EXPECT_EQ(s, std::string(255, 'a'));
    EXPECT_EQ(CommStatus(), 12925);
    EXPECT_EQ(o.p.InBufferUsed(), 45);
}

TEST(PortReads, GetBlockUntil) {
    // Status 0 means the full count was delivered. A block ended early by a terminator reports
    // 12920, although ReadStringUntil reports 0 for the same input.
    const struct {
        const char* waiting;
        uint16_t max;
        const char* set;
        uint16_t options;
        std::string want;
        uint16_t status;
    } cases[] = {
        {"wxyz", 10, "", 0x41, "wxyz", 12920},  // fewer than asked, still delivered
        {"wxyz", 10, "", 0x40, "", 12922},
        {"ab\rcd", 10, "\r", 0x40, "ab", 12920},
        {"ab\rcd", 10, "\r", 0x42, "ab\r", 12920},
        {"abcdefghijkl", 10, "", 0x40, "abcdefghij", 0},
        {"abc", 0, "", 0x40, "", kCommBadArgument},
    };
    for (const auto& c : cases) {
        OpenPort o(c.options, c.waiting);
        uint8_t buf[64];
        // The count starts at 99 so that a refused call must set it to 0 itself; the comparison
        // below builds its string from it.
        uint16_t count = 99;
        o.p.GetBlockUntil(buf, c.max, count, CharSet(c.set));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), count), c.want) << c.waiting << " " << int(c.options);
        EXPECT_EQ(CommStatus(), c.status) << c.waiting << " " << int(c.options);
    }
}

TEST(PortReads, GetBlockUntilAcrossTheRingsEnd) {
    // In this ring of 16, the first ten bytes fill offsets 0 to 9 and eight reads move the tail to
    // 8. The next ten fill 10 to 15 and then 0 to 3, which puts the head at 4 with 12 bytes
    // waiting.
    OpenPort o(0x40, "01234567ab", 16);
    for (int i = 0; i < 8; ++i) o.p.ReadChar();
    o.Arrive("cdefghijkl");  // wraps past the ring's end
    EXPECT_EQ(o.p.Rec->InHead - o.p.Rec->InBuff, 4);
    uint8_t buf[16];
    uint16_t count = 0;
    o.p.GetBlockUntil(buf, 12, count, CharSet());
    EXPECT_EQ(CommStatus(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), count), "abcdefghijkl");
    EXPECT_EQ(o.p.InBufferUsed(), 0);
    // Tail 8 plus 12 bytes wraps to 4, where the head stands. The two further bytes show that
    // reading goes on correctly from there.
    EXPECT_EQ(o.p.Rec->InTail, o.p.Rec->InHead);
    o.Arrive("xy");
    o.p.GetBlockUntil(buf, 2, count, CharSet());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), count), "xy");
}

// The terminator is the first byte behind the ring's end: the scans for it look there too.
TEST(PortReads, ATerminatorJustPastTheRingsEndEndsTheLine) {
    OpenPort o(0x40, "01234567ab", 16);
    // After these reads "ab" is left at offsets 8 and 9; "cdefgh" then fills 10 to 15, so the
    // terminator lands at offset 0. Taking the line and its terminator leaves "ij".
    for (int i = 0; i < 8; ++i) o.p.ReadChar();
    o.Arrive("cdefgh\rij");
    ASSERT_EQ(o.p.Rec->InBuff[0], '\r');
    std::string s;
    o.p.ReadStringUntil(s, 0, CharSet("\r"));
    EXPECT_EQ(CommStatus(), 0);
    EXPECT_EQ(s, "abcdefgh");
    EXPECT_EQ(o.p.InBufferUsed(), 2);
}

TEST(PortReads, GetBlockUntilLetsAHeldCallerGo) {
    OpenPort o(0x41);
    o.p.EnableHardwareFlow(20, 10, kFlowRts);
    // With a stop level of 20, 21 of the 40 bytes are in the ring when RTS is down. The read takes
    // those 21, and the other 19 can arrive only after it has raised RTS.
    o.Arrive(std::string(40, 'q'));
    EXPECT_EQ(o.b.m.UartAt(0x3F8)->Mcr() & 0x02, 0);
    uint8_t buf[64];
    uint16_t count = 0;
    o.p.GetBlockUntil(buf, 64, count, CharSet());
    EXPECT_EQ(count, 21);
    EXPECT_EQ(o.b.m.UartAt(0x3F8)->Mcr() & 0x02, 0x02) << "the ring emptied: RTS up again";
    o.b.Settle();
    EXPECT_EQ(o.p.InBufferUsed(), 19);
}

// Input thrown away while the caller was held (RTS down at the stop level) lets him go on: his
// line would otherwise stay held with the ring empty, and nothing he typed would arrive again.
TEST(PortReads, APurgeLetsAHeldCallerGo) {
    OpenPort o(0x41);
    o.p.EnableHardwareFlow(20, 10, kFlowRts);
    o.Arrive(std::string(40, 'q'));
    ASSERT_EQ(o.b.m.UartAt(0x3F8)->Mcr() & 0x02, 0);
    o.p.PurgeInput();
    // The mask takes in DTR (bit 0) as well as RTS (bit 1), so a purge that rewrote the whole
    // register and dropped the caller would show.
    EXPECT_EQ(o.b.m.UartAt(0x3F8)->Mcr() & 0x03, 0x03) << "RTS up again, DTR as it was";
    o.b.Settle();
    EXPECT_EQ(o.p.InBufferUsed(), 19) << "what he typed meanwhile arrives";
}

// Twenty bytes meet an output ring of 10 that cannot drain. With 0x40 nothing is queued; with 0x44
// the ring is filled with the first 10. WriteString reports 12921 in both cases, but PutBlock then
// reports 0, and only `written` tells that the block was cut short.
TEST(PortWrites, TooLittleRoom) {
    const struct {
        uint16_t options;
        uint16_t status, queued;
    } cases[] = {{0x40, 12921, 0}, {0x44, 12921, 10}};
    for (auto c : cases) {
        OpenPort o(c.options, {}, 2078, 10);
        o.HoldTransmitter();
        o.p.WriteString(std::string(20, 's'));
        EXPECT_EQ(CommStatus(), c.status) << c.options;
        EXPECT_EQ(o.p.OutBufferUsed(), c.queued) << c.options;
    }
    for (auto c : cases) {
        OpenPort o(c.options, {}, 2078, 10);
        o.HoldTransmitter();
        const uint8_t data[20] = {};
        uint16_t written = 99;
        o.p.PutBlock(data, 20, written);
        EXPECT_EQ(CommStatus(), c.options & kOptNoRoomCheck ? 0 : 12921) << c.options;
        EXPECT_EQ(written, c.queued);
        o.p.WriteBlock(data, 0, written);
        EXPECT_EQ(CommStatus(), kCommBadArgument);
    }
}

TEST(PortWaits, TimeOutsOnTheTickClock) {
    OpenPort o(0x40, "hel");
    std::string s;
    o.p.ReadStringTimed(s, 0, CharSet("\r"), 18);
    EXPECT_EQ(CommStatus(), 12923);
    EXPECT_EQ(s, "") << "all or nothing";
    int64_t slept = o.b.clock.SleptMs();
    // Eighteen ticks of about 55 ms come to roughly 989 ms. The bounds, 972 and 1100 ms, allow for
    // the wait starting or ending within a tick; the time is the fake clock's, so the test does
    // not really wait.
    EXPECT_GE(slept, 18 * 54);
    EXPECT_LT(slept, 20 * 55);
    // The failed all-or-nothing read left "hel" in the ring, so this one can return it. It also
    // removes it, which is why WaitChar then finds nothing and the later line is "lo" rather than
    // "hello".
    o.p.Rec->Options = 0x41;
    o.p.ReadStringTimed(s, 0, CharSet("\r"), 18);
    EXPECT_EQ(CommStatus(), 12923);
    EXPECT_EQ(s, "hel") << "what came, with the time-out";
    EXPECT_EQ(o.p.WaitChar(9), 0xFF);
    EXPECT_EQ(CommStatus(), 12923);
    o.Arrive("lo\r");
    o.p.ReadStringTimed(s, 0, CharSet("\r"), 18);
    EXPECT_EQ(s, "lo");
    EXPECT_EQ(CommStatus(), 0);
}

TEST(PortWaits, OutputDrainAndAbort) {
    OpenPort o(0x40);
    o.HoldTransmitter();
    o.p.WriteString("abc");
    o.p.WaitOutputDrained(9);
    EXPECT_EQ(CommStatus(), 12923);
    // The three bytes held back leave 2075 free in a ring of 2078, so 2076 can never fit. The
    // string is refused whole and the ring still holds 3.
    o.p.WriteStringTimed(std::string(2076, 'w'), 9);
    EXPECT_EQ(CommStatus(), 12923) << "no room for the string in time";
    EXPECT_EQ(o.p.OutBufferUsed(), 3);
    o.line.HoldSend(false);
    int64_t before = o.b.clock.SleptMs();
    o.p.WaitOutputDrained(9);
    EXPECT_EQ(CommStatus(), 0);
    EXPECT_LE(o.b.clock.SleptMs() - before, 55) << "drained within the tick the transmitter needed to restart";
    EXPECT_EQ(o.line.Take(), "abc");
    // An abort ends the wait with the same 0xFF as a time-out; only the status, 12926 instead of
    // 12923, tells them apart.
    o.p.Rec->AbortFunc = [] { return true; };
    EXPECT_EQ(o.p.WaitChar(18), 0xFF);
    EXPECT_EQ(CommStatus(), 12926);
    EXPECT_TRUE(o.p.UserAbort());
}

TEST(PortBuffers, ResizeStaysWithinTheAllocatedRings) {
    // A size of 0 leaves that ring as it is, contents included. The upper limit is what Init
    // allocated: 2078 is accepted and 3000 refused, and a refusal changes neither size.
    const struct {
        uint16_t in, out, status, inSize, outSize;
    } cases[] = {
        {0, 0, 0, 2078, 2078},      {5, 0, kCommBadArgument, 2078, 2078},
        {0, 65522, kCommBadArgument, 2078, 2078}, {0, 3000, kCommBadArgument, 2078, 2078},
        {100, 256, 0, 100, 256},    {0, 2078, 0, 2078, 2078},
    };
    for (auto c : cases) {
        OpenPort o(0x40, "abc");
        o.p.ResizeBuffers(c.in, c.out);
        EXPECT_EQ(CommStatus(), c.status) << c.in << " " << c.out;
        EXPECT_EQ(o.p.Rec->InBuffSize, c.inSize);
        EXPECT_EQ(o.p.Rec->OutBuffSize, c.outSize);
        EXPECT_EQ(o.p.OutBufferFree(), c.outSize);
        EXPECT_EQ(o.p.InBufferUsed(), c.status == 0 && c.in ? 0 : 3) << "a new size drops what the ring held";
    }
}

TEST(PortStatus, LineStatusErrorsAreReadOnce) {
    OpenPort o(0x40);
    o.b.m.UartAt(0x3F8)->Receive('e', 0x04);
    o.b.Settle();
    // The mask 0x1E selects the overrun, parity, framing and break bits; 0x04 is a parity error.
    // Reading clears it, so a caller that needs the value twice must keep it.
    EXPECT_EQ(o.p.LineStatus() & 0x1E, 0x04);
    EXPECT_EQ(o.p.LineStatus() & 0x1E, 0x00);
    EXPECT_EQ(o.p.LineControl(), 0x03);
    o.p.SetDTR(false);
    // Dropping DTR must leave RTS alone: bit 0 goes, bit 1 stays, giving 0x02.
    EXPECT_EQ(o.p.ModemControl() & 0x03, 0x02);
    EXPECT_TRUE(o.line.HungUp());
}

TEST(CharSet, FoldingAddsTheOtherCase) {
    // '@' and '`' stand just before 'A' and 'a' and differ by the same 0x20 as the two cases of a
    // letter, so they test the edge of the folded range.
    CharSet s = CharSet("a@`Z").Folded();
    for (char c : std::string("aA@`Zz")) EXPECT_TRUE(s.Has(uint8_t(c))) << c;
    EXPECT_FALSE(s.Has('b'));
    EXPECT_TRUE(CharSet().Empty());
}

}  // namespace
}  // namespace tv::door

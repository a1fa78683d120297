/*
 * Checks the INT 14h port layer against an emulated driver on a memory line. A test opens a
 * TInt14Port through Int14Bench, then looks at CommStatus(), the record or the emulated driver's
 * state. Where it needs a special answer, it puts a FrontDriver in the interrupt vector, which
 * answers some functions and passes the rest on.
 */
#include "door/int14.h"

#include <gtest/gtest.h>

#include <functional>

#include "door/porttest_support.h"
#include "platform/serial/int14drivers.h"

namespace tv::door {
namespace {

using testing::PortBench;

// A driver of the test's own in front of the emulated one: `answer` sees each call first and
// returns true when it answered it itself.
struct FrontDriver {
    serial::Machine* m;
    serial::IntVector next;
    std::function<bool(serial::Regs&)> answer;
    int calls = 0;
    FrontDriver(serial::Machine& machine, std::function<bool(serial::Regs&)> a) : m(&machine), answer(std::move(a)) {
        // The old vector is read before it is replaced, since Entry passes unanswered calls to it.
        // The new one holds this object's address, so the object must stay in place while calls
        // can arrive.
        next = m->GetVector(0x14);
        m->SetVector(0x14, {Entry, this});
    }
    static void Entry(void* ctx, serial::Regs& r) {
        auto* f = static_cast<FrontDriver*>(ctx);
        ++f->calls;
        if (!f->answer || !f->answer(r)) serial::Machine::CallVector(f->next, r);
    }
};

// b is declared before line because line is taken from b.m, and members are built in declaration
// order.
struct Int14Bench {
    Int14Bench() : line(b.m.AddMemoryLine(0)) {}
    serial::DriverPort& Driver() { return b.m.ExtInt14()->Port(0); }
    PortBench b;
    serial::MemoryLine& line;
    TInt14Port p;
};

// The first case leaves CX alone, so its AH of 0 does not help. The second clears CX, which gets
// it past the marker test, and then fails on AH FFh.
TEST(Int14Layer, PresenceTest) {
    const struct {
        bool touchCx;
        uint8_t ah;
        uint16_t status;
    } cases[] = {{false, 0x00, kCommPortUnavailable}, {true, 0xFF, kCommNoInt14}, {true, 0x00, 0}};
    for (auto c : cases) {
        Int14Bench t;
        FrontDriver d(t.b.m, [&](serial::Regs& r) {
            if (r.ah() != 0x06) return false;
            if (c.touchCx) r.cx = 0;
            r.setAh(c.ah);
            return true;
        });
        EXPECT_EQ(t.p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, 0x47), c.status == 0);
        EXPECT_EQ(CommStatus(), c.status);
    }
    Int14Bench missing;
    EXPECT_FALSE(missing.p.Init(3, 38400, kParityNone, 8, 1, 2078, 2078, 0x47));
    EXPECT_EQ(CommStatus(), kCommPortUnavailable) << "the emulated driver has no line for COM4";
}

// 134 shows the match on baud div 10: 13 is entry 15. A baud with no entry fails the whole Init,
// so no rate code is checked for it.
TEST(Int14Layer, RateCodes) {
    const struct {
        uint32_t baud;
        uint16_t status;
        uint8_t code;
    } cases[] = {{57600, 0, 10}, {134, 0, 15}, {115200, 0, 12}, {110, 0, 0},  {1800, 0, 17},
                 {38400, 0, 9},  {14400, kCommBadBaud, 0}, {999999, kCommBadBaud, 0}};
    for (auto c : cases) {
        Int14Bench t;
        EXPECT_EQ(t.p.Init(0, c.baud, kParityNone, 8, 1, 2078, 2078, 0x47), c.status == 0) << c.baud;
        EXPECT_EQ(CommStatus(), c.status) << c.baud;
        if (c.status == 0) {
            EXPECT_EQ(t.Driver().rateCode, c.code) << c.baud;
        }
    }
    Int14Bench t;
    ASSERT_TRUE(t.p.Init(0, 57600, kParityEven, 7, 2, 2078, 2078, 0x47));
    t.Driver().rateCode = 11;  // 76800 reads back as nothing the layer knows
    uint32_t baud;
    uint8_t parity, data, stop;
    t.p.GetLineParams(baud, parity, data, stop, true);
    EXPECT_EQ(baud, 57600u);
    EXPECT_EQ(parity, kParityEven);
    EXPECT_EQ(data, 7);
    EXPECT_EQ(stop, 2);
    t.p.SetParity(kParityMark);
    EXPECT_EQ(CommStatus(), kCommBadOptions);
}

// The stop level must be below the input size, so 1800 fails with a buffer of 1800 and passes with
// 1801. The front driver answers only function 1Bh with AL 1 and leaves DH as it came, so the
// layer does not read a refusal.
TEST(Int14Layer, DoorFlowNeedsABufferAboveTheStopLevel) {
    const struct {
        uint16_t inputSize;
        uint16_t status;
    } cases[] = {{1800, kCommBadArgument}, {1801, 0}, {0, 0}};  // 0: the emulated driver's own 4096
    for (auto c : cases) {
        Int14Bench t;
        FrontDriver d(t.b.m, [&](serial::Regs& r) {
            if (r.ah() != 0x1B || r.al() != 1 || c.inputSize == 0) return false;
            r.bx = c.inputSize;
            return true;
        });
        ASSERT_TRUE(t.p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, 0x47));
        t.p.EnableHardwareFlow(1800, 200, kFlowRts | kFlowCts);
        EXPECT_EQ(CommStatus(), c.status) << c.inputSize;
        EXPECT_EQ(t.p.HardwareFlowOn(), c.status == 0 ? 1 : 0);
        if (c.status == 0) {
            // RTS is 02h and CTS is 10h.
            EXPECT_EQ(t.Driver().flowLines, 0x12);
            EXPECT_EQ(t.Driver().stopLevel, 1800);
            EXPECT_EQ(t.Driver().resumeLevel, 200);
        }
    }
}

TEST(Int14Layer, CharactersCountsAndClose) {
    Int14Bench t;
    ASSERT_TRUE(t.p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, 0x47));
    EXPECT_EQ(t.p.Rec->InBuffSize, 4096) << "sizes from the driver";
    EXPECT_EQ(t.p.PeekChar(1), 0xFF);
    EXPECT_EQ(CommStatus(), kCommNoChar) << "peek reports no warning";
    EXPECT_EQ(t.p.ReadChar(), 0xFF);
    // 12922 is kCommNoChar plus kCommWarning; the peek above gives the bare code.
    EXPECT_EQ(CommStatus(), 12922);
    t.line.Type("ab");
    EXPECT_EQ(t.p.InBufferUsed(), 2);
    EXPECT_EQ(t.p.PeekChar(1), 'a');
    EXPECT_EQ(t.p.PeekChar(2), 0xFF);
    EXPECT_EQ(CommStatus(), kCommBadArgument);
    EXPECT_EQ(t.p.ReadChar(), 'a');
    t.p.WriteString("xyz");
    EXPECT_EQ(t.line.Take(), "xyz");
    EXPECT_EQ(t.p.OutBufferFree(), 4096);
    t.p.PurgeInput();
    EXPECT_EQ(t.p.InBufferUsed(), 0);
    // Put in front only now and with no answer function, so it counts just the calls from here on
    // and passes them through.
    FrontDriver d(t.b.m, nullptr);
    t.p.ClosePort();
    EXPECT_EQ(d.calls, 0) << "closing never calls the driver";
    EXPECT_TRUE(t.line.Dtr()) << "the driver keeps its modem lines";
    EXPECT_EQ(FirstFreeRegistrySlot(5), 5);
}

// Each status bit comes with 'e' in AL, so the test sees that the character survives the error. A
// break (10h) sets BreakReceived and leaves the status 0.
TEST(Int14Layer, LineErrorsAreWarningsWithTheCharacter) {
    const struct {
        uint8_t ah;
        uint16_t status;
    } cases[] = {{0x02, 12901}, {0x04, 12902}, {0x08, 12903}, {0x10, 0}};
    for (auto c : cases) {
        Int14Bench t;
        ASSERT_TRUE(t.p.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, 0x47));
        FrontDriver d(t.b.m, [&](serial::Regs& r) {
            if (r.ah() != 0x02) return false;
            r.ax = uint16_t(c.ah << 8 | 'e');
            return true;
        });
        EXPECT_EQ(t.p.ReadChar(), 'e');
        EXPECT_EQ(CommStatus(), c.status);
        EXPECT_EQ(t.p.Rec->BreakReceived, c.ah == 0x10 ? 1 : 0);
    }
}

}  // namespace
}  // namespace tv::door

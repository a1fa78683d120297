/*
 * Checks the port registry on the emulated PC: closing at program end, a full table, machine
 * detection and the COM port resources. PortBench starts the layers afresh for each bench, so
 * changes to the shared portLayer() state are made after it is built. Its destructor closes
 * whatever is still registered, which is why a test must not leave false entries behind.
 */
#include "door/portregistry.h"

#include <gtest/gtest.h>

#include <vector>

#include "door/fossil.h"
#include "door/int14.h"
#include "door/porttest_support.h"
#include "door/uart.h"

namespace tv::door {
namespace {

using testing::PortBench;

std::vector<int> g_closed;
// Indexed by registry slot, with entry 0 unused, so that RecordingClose can find the procedure it
// stands in for.
PortCloseProc g_originals[kRegistrySlots + 1];

// The slot number is read and noted before the original procedure runs, since that procedure may
// free the record and set Rec to nil.
void RecordingClose(PortRec*& Rec) {
    int slot = Rec->RegistrySlot;
    g_closed.push_back(slot);
    g_originals[slot](Rec);
}

TEST(PortRegistry, ProgramEndClosesEveryPortInSlotOrder) {
    PortBench b;
    b.AddUart(0);
    const serial::IntVector bios = b.m.GetVector(0x0C);
    // The INT 14h port is opened first but gets slot 5, and the UART port opened second gets slot
    // 1. The closing order {1, 5} therefore follows the slots, not the order of opening.
    TInt14Port dial;
    ASSERT_TRUE(dial.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, 0x47));
    TUartPort uart;
    ASSERT_TRUE(uart.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, 0x47, 1));
    EXPECT_EQ(dial.Rec->RegistrySlot, 5);
    EXPECT_EQ(uart.Rec->RegistrySlot, 1);
    g_closed.clear();
    for (PortRec* r : {dial.Rec, uart.Rec}) {
        g_originals[r->RegistrySlot] = r->CloseProc;
        r->CloseProc = RecordingClose;
    }
    rt::RunExitChain();
    EXPECT_EQ(g_closed, (std::vector<int>{1, 5}));
    for (PortRec* slot : portLayer().PortRegistry) EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(rt::runtime().ExitProc, nullptr) << "each procedure put the chain back";
    EXPECT_EQ(b.m.GetVector(0x0C), bios) << "the UART's vector came back";
    // Bit 4 of the interrupt mask at port 21h belongs to IRQ 4, COM1's line; set, it means the
    // interrupt is masked again.
    EXPECT_EQ(b.m.In(0x21) & 0x10, 0x10);
    // The objects find their records gone and do not close them again.
}

TEST(PortRegistry, FullRegistry) {
    PortBench b;
    b.AddUart(0);
    static PortRec dummy;
    // One dummy record is enough to make every slot look taken, as the search for a free slot only
    // tests for nullptr.
    for (int i = 1; i <= kRegistrySlots; ++i) portLayer().PortRegistry[i] = &dummy;
    TUartPort uart;
    EXPECT_FALSE(uart.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, 0x47, 1));
    EXPECT_EQ(CommStatus(), kCommNoSlot);
    TInt14Port dial;
    EXPECT_FALSE(dial.Init(0, 38400, kParityNone, 8, 1, 2078, 2078, 0x47));
    EXPECT_EQ(CommStatus(), kCommNoSlot);
    // An Init that fails for want of a slot must not keep an interrupt handler reserved.
    for (auto& h : portLayer().Handlers) EXPECT_FALSE(h.InUse);
    // The slots must be emptied before the bench is destroyed; otherwise CloseAllPorts would call
    // the CloseProc of the dummy, which is no open port.
    for (PortRec*& slot : portLayer().PortRegistry) slot = nullptr;
}

// Counts INT 15h calls before the BIOS answers them.
struct Int15Counter {
    serial::IntVector next;
    int calls = 0;
    // Passing the call on to the saved vector keeps the BIOS answer unchanged; the test sees only
    // how often it was asked.
    static void Entry(void* ctx, serial::Regs& r) {
        auto* c = static_cast<Int15Counter*>(ctx);
        ++c->calls;
        serial::Machine::CallVector(c->next, r);
    }
};

TEST(PortRegistry, IsPs2Machine) {
    const struct {
        uint8_t model, submodel;
        bool table, ps2;
        int int15;
    } cases[] = {
        {0xFE, 0x00, true, false, 0},  // an XT: no need to ask
        {0xFF, 0x00, true, false, 0},
        {0xFC, 0x01, true, false, 1},  // an AT
        {0xFC, 0x04, true, true, 1},   // a PS/2 model 50
        {0xF8, 0x00, true, true, 1},   // a PS/2 model 80
        {0xF8, 0x81, true, false, 1},  // submodel bit 7
        {0xFC, 0x04, false, false, 1}, // no configuration table
    };
    for (auto c : cases) {
        serial::Machine::Options o;
        o.model = c.model;
        o.submodel = c.submodel;
        o.configTable = c.table;
        PortBench b(o);
        Int15Counter counter;
        counter.next = b.m.GetVector(0x15);
        b.m.SetVector(0x15, {Int15Counter::Entry, &counter});
        EXPECT_EQ(IsPs2Machine(), c.ps2) << std::hex << int(c.model) << " " << int(c.submodel);
        EXPECT_EQ(counter.calls, c.int15);
    }
}

TEST(PortRegistry, Com3FollowsTheMachine) {
    // Mode 0 takes the PS/2 addresses and mode 1 the usual ones, whatever the machine; mode 2 goes
    // by IsPs2Machine. So an AT in mode 0 still finds COM3 at 3220h.
    const struct {
        uint8_t model, submodel, mode;
        uint16_t base;
    } cases[] = {
        {0xFC, 0x01, 2, 0x3E8}, {0xFC, 0x04, 2, 0x3220}, {0xFC, 0x01, 0, 0x3220}, {0xFC, 0x04, 1, 0x3E8},
    };
    for (auto c : cases) {
        serial::Machine::Options o;
        o.model = c.model;
        o.submodel = c.submodel;
        PortBench b(o);
        b.m.AddMemoryLine(2);
        b.m.AddUart(c.base, 4, serial::UartType::U16550A, 2);
        // The mode has to be set before Init, which settles the addresses. COM4's table entry
        // moves along with COM3's although only COM3 is opened.
        portLayer().Com34AddressMode = c.mode;
        TUartPort p;
        ASSERT_TRUE(p.Init(2, 38400, kParityNone, 8, 1, 2078, 2078, 0x47, 1)) << CommStatus();
        EXPECT_EQ(p.Rec->BaseAddr, c.base);
        EXPECT_EQ(portLayer().ComTable[3].Base, c.base == 0x3220 ? 0x3228 : 0x2E8);
    }
}

TEST(PortRegistry, ResourcesHookOfEachLayer) {
    PortBench b;
    EXPECT_EQ(portLayer().UartResourcesHook, FossilResources) << "the FOSSIL layer starts last";
    portLayer().UartResourcesHook(0, 0x3E8, 0, 0);
    EXPECT_EQ(CommStatus(), kCommNotSupported);
    NoUartResources(0, 0, 0, 0);
    EXPECT_EQ(CommStatus(), kCommNoUartLayer);
    SetUartResources(8, 0, 0, 0);
    EXPECT_EQ(CommStatus(), kCommBadPortOrSize);
    // Vector 0Dh gives IRQ 5, as IRQs 0 to 7 start at vector 08h. The other way round, IRQ 11
    // gives 73h, because IRQs 8 to 15 start at 70h.
    SetUartResources(1, 0x2E8, 0, 0x0D);
    EXPECT_EQ(portLayer().ComTable[1].Base, 0x2E8);
    EXPECT_EQ(portLayer().ComTable[1].Irq, 5) << "the IRQ follows a vector given alone";
    SetUartResources(2, 0, 11, 0);
    EXPECT_EQ(portLayer().ComTable[2].Vector, 0x73);
    EXPECT_EQ(portLayer().Com34AddressMode, 3);
}

}  // namespace
}  // namespace tv::door

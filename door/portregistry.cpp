/*
 * Holds the table of open port records and hooks it into the program's exit chain, so that ports
 * still open at the end are closed through their own CloseProc. InitPortRegistry runs before the
 * layers are installed, because it empties the table and sets a default resources hook that a
 * later layer may replace. Slots count from 1, which leaves 0 free to mean "none".
 */
#include "door/portregistry.h"

#include "common/checkedmem.h"
#include "door/uart.h"
#include "platform/serial/machine.h"
#if !defined(TV_PORT_UART_ONLY)
#include "door/fossil.h"
#include "door/int14.h"
#endif

namespace tv::door::inline TV_PORT_BUILD {

void NoUartResources(uint8_t, uint16_t, uint8_t, uint8_t) { CommStatus() = kCommNoUartLayer; }

void InitPortRegistry() {
    PortLayer& l = portLayer();
    l.UartResourcesHook = NoUartResources;
    for (PortRec*& slot : l.PortRegistry) slot = nullptr;
    l.RegistryPrevExit = rt::runtime().ExitProc;
    rt::runtime().ExitProc = CloseAllPorts;
}

void CloseAllPorts() {
    PortLayer& l = portLayer();
    rt::runtime().ExitProc = l.RegistryPrevExit;
    // The slot itself is passed by reference, so a close procedure that sets its argument to nil
    // also empties the slot.
    for (int i = 1; i <= kRegistrySlots; ++i)
        if (l.PortRegistry[i]) l.PortRegistry[i]->CloseProc(l.PortRegistry[i]);
}

int FirstFreeRegistrySlot(int from) {
    for (int i = from; i <= kRegistrySlots; ++i)
        if (!portLayer().PortRegistry[i]) return i;
    return 0;
}

PortRec* NewDriverPortRec(uint8_t Port, int FirstSlot, PortCloseProc Close, uint16_t Options) {
    void* mem = nullptr;
    if (!GetMemOrNil(mem, sizeof(PortRec))) {
        CommStatus() = kCommNoMemory;
        return nullptr;
    }
    // Nothing is registered until both memory and a slot are in hand; with the registry full, the
    // memory goes back first.
    int slot = FirstFreeRegistrySlot(FirstSlot);
    if (slot == 0) {
        FreeMemNil(mem, sizeof(PortRec));
        CommStatus() = kCommNoSlot;
        return nullptr;
    }
    PortRec* p = static_cast<PortRec*>(mem);
    InitCommonFields(p, Close);
    p->PortNum = Port;
    p->InBuffSize = p->OutBuffSize = 0xFFFF;
    p->Options = Options;
    p->RegistrySlot = uint8_t(slot);
    portLayer().PortRegistry[slot] = p;
    return p;
}

void FreeDriverPortRec(PortRec*& Rec) {
    // The copy is needed because Rec may be the slot cleared below, and the memory must still be
    // freed afterwards.
    PortRec* p = Rec;
    if (!p) return;
    if (portLayer().PortRegistry[p->RegistrySlot] == p) portLayer().PortRegistry[p->RegistrySlot] = nullptr;
    Rec = nullptr;  // may be the registry slot itself
    void* mem = p;
    FreeMemNil(mem, sizeof(PortRec));
}

bool IsPs2Machine() {
    serial::Machine& m = serial::machine();
    // Model bytes FDh to FFh are settled here without calling the BIOS. Otherwise INT 15h,
    // function C0h, points ES:BX at a table with the model at offset 2 and the submodel at 3. FCh
    // with submodel 4 passes, FCh with 1 does not.
    if (m.PeekByte(0xF000, 0xFFFE) > 0xFC) return false;
    serial::Regs r;
    r.ax = 0xC000;
    r.es = 0;
    r.bx = 0;
    m.Intr(0x15, r);
    if (r.carry || (r.es == 0 && r.bx == 0)) return false;
    uint8_t model = m.PeekByte(r.es, uint16_t(r.bx + 2));
    uint8_t submodel = m.PeekByte(r.es, uint16_t(r.bx + 3));
    if (submodel & 0x80) return false;
    if (model < 0xFC) return true;
    return model == 0xFC && submodel > 3;
}

void InstallPortLayers() {
    InitPortRegistry();
    InstallUartLayer();
#if !defined(TV_PORT_UART_ONLY)
    InstallInt14Layer();
    InstallFossilLayer();
#endif
}

}  // namespace tv::door::inline TV_PORT_BUILD

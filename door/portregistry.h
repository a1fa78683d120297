// Every open port of whatever kind is entered here, so that the program's end closes them all,
// even after a run-time failure; and here lives the machine test that tells where COM3 and COM4
// are.
#pragma once

#include <cstdint>

#include "door/port.h"

namespace tv::door::inline TV_PORT_BUILD {

// The registry's module start: the resources hook reports "no UART layer" (8905), every slot is
// empty, and CloseAllPorts joins the program's exit chain.
void InitPortRegistry();
// The exit procedure: the chain goes on, then every registered port is closed, slot 1 first.
void CloseAllPorts();
// The first free slot from `from` on, or 0.
int FirstFreeRegistrySlot(int from);

// The record of a port whose driver keeps the buffers (FOSSIL, INT 14h): allocated, entered in the
// first free registry slot from `FirstSlot`, buffer sizes FFFFh, the common fields at their
// defaults; nullptr with CommStatus 8 (memory) or 2900 (registry full).
PortRec* NewDriverPortRec(uint8_t Port, int FirstSlot, PortCloseProc Close, uint16_t Options);
// Frees such a record and clears its registry slot; Rec := nil.
void FreeDriverPortRec(PortRec*& Rec);

// True on a PS/2-class machine (its COM3 and COM4 are at 3220h and 3228h).
bool IsPs2Machine();

// low <= value <= high, unsigned.
inline bool InWordRange(uint16_t value, uint16_t low, uint16_t high) { return value >= low && value <= high; }

// The resources hook of a layer that has none.
void NoUartResources(uint8_t Port, uint16_t Base, uint8_t Irq, uint8_t Vector);

// The door's module starts of the port layers, in order: the registry, then the UART layer (and,
// in the door's build, the INT 14h and FOSSIL layers).
void InstallPortLayers();

}  // namespace tv::door::inline TV_PORT_BUILD

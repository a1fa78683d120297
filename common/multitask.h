// Multitasker awareness and network presence. Programs that wait in loops give up their time
// slice instead of spinning. On this platform there is no DESQview, IPX or NetWare shell: the
// probes report them absent, and giving up the time slice is a short real sleep.
#pragma once

#include <cstdint>

namespace tv {

// Per-program results of the probes.
struct MultitaskState {
    uint16_t dvVersion = 0;      // major version in the high byte; 0 = absent
    bool dvPresent = false;
    bool netWarePresent = false;  // logged in to a NetWare server
    bool ipxPresent = false;
    void* ipxEntry = nullptr;
    uint8_t serverInfo[139] = {};  // the file-server information reply
};

MultitaskState& multitask();

// The DESQview version query: 0 and the flag cleared when absent. Returns the version.
uint16_t DvDetect();
// DvDetect from the door's start-up.
uint16_t DvPresent();
// Gives up the rest of the time slice: sleeps 1 ms on the program's clock.
void GiveTimeSlice();
inline void DvPause() { GiveTimeSlice(); }
// True when the display-file editor must run without a mouse: DESQview below version 2.50.
bool DvMouseDisabled();

// The NetWare shell's connection request: True when a shell answered with an object ID; LoggedIn
// when that ID is not FFFFFFFFh. No shell here: False.
bool NetWareShellTest(bool& loggedIn);
// The file-server information request; reply holds 139 bytes.
void NetWareServerInfo(uint8_t* reply);
// True when IPX answers; keeps its entry point.
bool IpxPresent();
// Door start: the NetWare-present flag := LoggedIn of NetWareShellTest.
void NetPresenceInit();
// Door and UTI driver start: IPX flag and the server information (zeroed without a shell).
void NetUnitInit();

}  // namespace tv

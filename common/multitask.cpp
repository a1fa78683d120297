/*
 * The probes store fixed answers in one state that lives as long as the program, and
 * DvMouseDisabled judges by whatever that state holds at the moment.
 */
#include "common/multitask.h"

#include <cstring>

#include "platform/clock.h"

namespace tv {

MultitaskState& multitask() {
    static MultitaskState state;
    return state;
}

uint16_t DvDetect() {
    // The version query finds no DESQview on this platform.
    MultitaskState& s = multitask();
    s.dvVersion = 0;
    s.dvPresent = false;
    return s.dvVersion;
}

uint16_t DvPresent() { return DvDetect(); }

void GiveTimeSlice() { clock().SleepMs(1); }

bool DvMouseDisabled() {
    const MultitaskState& s = multitask();
    // The flag is needed beside the version: an absent DESQview has version 0, which is also below
    // 0x0232. Version 0x0232 itself keeps the mouse.
    return s.dvPresent && s.dvVersion < 0x0232;
}

bool NetWareShellTest(bool& loggedIn) {
    loggedIn = false;
    return false;
}

void NetWareServerInfo(uint8_t* reply) {
    // Without a shell nothing answers; the caller sees an empty reply.
    std::memset(reply, 0, sizeof(MultitaskState::serverInfo));
}

bool IpxPresent() {
    MultitaskState& s = multitask();
    s.ipxPresent = false;
    s.ipxEntry = nullptr;
    return s.ipxPresent;
}

void NetPresenceInit() {
    bool loggedIn = false;
    // The result is not used: the flag follows the login, not the presence of a shell.
    NetWareShellTest(loggedIn);
    multitask().netWarePresent = loggedIn;
}

void NetUnitInit() {
    MultitaskState& s = multitask();
    IpxPresent();
    bool loggedIn = false;
    if (NetWareShellTest(loggedIn))
        NetWareServerInfo(s.serverInfo);
    else
        std::memset(s.serverInfo, 0, 130);
}

}  // namespace tv

#include "door/session.h"

#include "common/multitask.h"
#include "platform/serial/machine.h"

namespace tv::door {

namespace {
DoorSession* g_current = nullptr;
}

DoorSession& session() {
    if (g_current) return *g_current;
    // Never destroyed: exit procedures may still write through it.
    static DoorSession* own = new DoorSession;
    return *own;
}

SessionFiles::~SessionFiles() {
    for (dos::Handle h : {secLevel, confDesc, msgBase})
        if (h != dos::kNoHandle) dos::Close(h);
}

void IdleSlice() {
    if (session().comm.port) serial::machine().Wait(1);
    else GiveTimeSlice();
}

ScopedSession::ScopedSession(DoorSession& s) : previous_(g_current) { g_current = &s; }
ScopedSession::~ScopedSession() { g_current = previous_; }

}  // namespace tv::door

#include "door/session.h"

#include "platform/screen.h"
#include "platform/serial/machine.h"

namespace tv::door {

namespace {
DoorSession* g_current = nullptr;
constexpr int32_t kIdleSliceMs = 55;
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
    // Up to a timer tick: the caller's bytes (at the local console the sysop's keys) end the sleep
    // at once, the sysop's keys during a call are seen at the next tick, and a node that waits for
    // its caller costs next to nothing.
    if (session().comm.port) serial::machine().Wait(kIdleSliceMs);
    else keyboard().WaitEvent(kIdleSliceMs);
}

ScopedSession::ScopedSession(DoorSession& s) : previous_(g_current) { g_current = &s; }
ScopedSession::~ScopedSession() { g_current = previous_; }

}  // namespace tv::door

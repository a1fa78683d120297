/*
 * Polls for a key and, while none comes, uses the session's idle timer to space out the door's
 * session checks.
 */
#include "chat/idle.h"

#include "chat/session.h"
#include "common/ticktimer.h"
#include "platform/clock.h"

namespace tv::chat {

namespace {
constexpr int32_t kIdleSecs = 10;
}  // namespace

bool InputPending() {
    ChatSession& s = chat();
    ChatDoor& door = s.Door();
    TickTimerRec& t = s.idleTimer;
    if (door.KeyWaiting()) {
        StartTimerSecs(t, kIdleSecs);
        door.RearmLastMinuteWarning();
        return true;
    }
    const int32_t limit = SecsToTicks(kIdleSecs), now = int32_t(clock().Ticks());
    int32_t left = int32_t(t.ExpireTicks) - now;
    // Without this a timer running over midnight would look a day long. A clock set back also
    // lands here: left then falls far below -limit and the check runs at once.
    if (int32_t(t.StartTicks) > now) left -= kTicksADay;  // midnight passed since the start
    if (TimerExpired(t) || left > limit || left < -limit) {
        door.CheckSession();
        StartTimerSecs(t, kIdleSecs);
        door.WarnLastMinute();
    }
    return false;
}

}  // namespace tv::chat

#include "common/ticktimer.h"

#include "platform/clock.h"

namespace tv {

uint16_t LoopsPerMs = 0;

namespace {

int32_t Now() { return int32_t(clock().Ticks()); }

// The longest whole-second figure that SecsToTicks needs: a day and then some.
constexpr int32_t kMaxSecs = 86400 + 1;

}  // namespace

int32_t TicksToSecs(int32_t Ticks) { return int32_t((int64_t(Ticks) + 9) * 92 / 1675); }

int32_t SecsToTicks(int32_t Secs) {
    if (Secs > kMaxSecs) Secs = kMaxSecs;
    if (Secs < -kMaxSecs) Secs = -kMaxSecs;
    return Secs * 1675 / 92;
}

void StartTimer(TickTimerRec& T, int32_t Ticks) {
    if (Ticks > kMaxTimerTicks) Ticks = kMaxTimerTicks;
    if (Ticks < -kMaxTimerTicks) Ticks = -kMaxTimerTicks;
    int32_t now = Now();
    T.StartTicks = now;
    T.ExpireTicks = now + Ticks;
}

void StartTimerSecs(TickTimerRec& T, int32_t Secs) { StartTimer(T, SecsToTicks(Secs)); }

bool TimerExpired(const TickTimerRec& T) {
    int32_t now = Now();
    int32_t start = T.StartTicks, expire = T.ExpireTicks;
    if (now > expire) return true;
    if (now >= start) return false;
    return now + kTicksADay > expire;  // midnight has passed since the start
}

int32_t TimerElapsedTicks(const TickTimerRec& T) {
    int32_t now = Now(), start = T.StartTicks;
    return now >= start ? now - start : kTicksADay - start + now;
}

int32_t TimerElapsedSecs(const TickTimerRec& T) { return TicksToSecs(TimerElapsedTicks(T)); }

int32_t TimerRemainingTicks(const TickTimerRec& T) {
    int32_t now = Now();
    int32_t left = int32_t(T.ExpireTicks) - now;
    if (int32_t(T.StartTicks) > now) left -= kTicksADay;
    return left < 0 ? 0 : left;
}

int32_t TimerRemainingSecs(const TickTimerRec& T) { return TicksToSecs(TimerRemainingTicks(T)); }

void WaitTicks(int32_t Ticks) {
    if (Ticks <= 0) return;
    clock().SleepMs(int64_t(Ticks) * 92000 / 1675);
}

void DelayMs(uint16_t Ms) {
    if (Ms) clock().SleepMs(Ms);
}

void CalibrateDelay() {
    // One pass of the PC's delay loop is a microsecond-scale poll; a sleep replaces the loop, so
    // the figure only records that the calibration ran.
    LoopsPerMs = 1;
}

void TimerUnitInit() { CalibrateDelay(); }

}  // namespace tv

// Time-outs counted in BIOS timer ticks (ticks since midnight, 1,573,040 a day, 18.2065 a second)
// on the program's clock, tv::clock(). A timer remembers the tick count at its start and the count
// at which it expires; the operations handle the reset of the count at midnight.
#pragma once

#include <cstdint>

#include "platform/records.h"

namespace tv {

// Kept by the caller. ExpireTicks may exceed a day's ticks when the timer runs over midnight.
struct TickTimerRec {
    le32s StartTicks;
    le32s ExpireTicks;
};
static_assert(sizeof(TickTimerRec) == 8);

constexpr int32_t kTicksADay = 1573040;
// The longest timer: one tick short of a day. A timer keeps tick counts only, so one of nearly a
// day cannot be told from one just started once midnight has passed: it expires, at best, in the
// last ticks before its start time comes round again. Callers that wait that long chain shorter
// timers (tvWAIT runs long waits as half-day timers).
constexpr int32_t kMaxTimerTicks = kTicksADay - 1;

// (Ticks + 9) * 92 div 1675: the nearest whole second.
int32_t TicksToSecs(int32_t Ticks);
// Secs * 1675 div 92; Secs is clamped to a day first, so nothing overflows.
int32_t SecsToTicks(int32_t Secs);

// Starts T for `Ticks` ticks (cut to kMaxTimerTicks).
void StartTimer(TickTimerRec& T, int32_t Ticks);
void StartTimerSecs(TickTimerRec& T, int32_t Secs);
bool TimerExpired(const TickTimerRec& T);
int32_t TimerElapsedTicks(const TickTimerRec& T);
int32_t TimerElapsedSecs(const TickTimerRec& T);
// Never below 0.
int32_t TimerRemainingTicks(const TickTimerRec& T);
int32_t TimerRemainingSecs(const TickTimerRec& T);

// Sleeps on the program's clock (never busy-waits).
void WaitTicks(int32_t Ticks);
void DelayMs(uint16_t Ms);

// The delay loop of the PC is a millisecond sleep here; the calibration keeps its figure for
// callers that show it.
extern uint16_t LoopsPerMs;
void CalibrateDelay();
void TimerUnitInit();

}  // namespace tv

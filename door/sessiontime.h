// The session's time: minutes used since the call began and minutes left until its end stamp
// (session().time), and the small date helpers of the door. Stamps are the 6-byte day number and
// seconds of the shared records; day FFFFh is an empty stamp.
#pragma once

#include <cstdint>
#include <string>

#include "common/stamp.h"

namespace tv::door {

inline constexpr uint16_t kNoDay = 0xFFFF;
inline constexpr int32_t kMinutesUntilMax = 10000;

// Whole minutes since the session's start stamp, rounded (30 seconds and more count).
int32_t MinutesUsed();
// Minutes from now to the session's end stamp, each taken to its whole minute; never below 0. An
// end on a later day counts across midnight; an end on an earlier day has passed.
int32_t MinutesLeft();
// Whole minutes (truncated) from `stamp` to now, across days; 0 for an empty stamp or one ahead.
int32_t MinutesSince(const Stamp& stamp);
// Minutes from now to `stamp`, rounded up; 0 once it has passed, 10000 for an empty stamp, never
// more than 10000.
int32_t MinutesUntil(const Stamp& stamp);
// False when `a` is empty, else whether a lies before b.
bool StampBefore(const Stamp& a, const Stamp& b);
// Today as "mm/dd/yy" and now as "hh:mm" (fixed pictures).
std::string TodayText();
std::string NowTimeText();
// The whole years from a birth date (day number) to today; "??" for day 0, FFFFh or no full year.
std::string AgeText(uint16_t birthDay);

// A stamp of now, and one `seconds` later (across days); an empty stamp (day FFFFh) stays empty.
Stamp NowStampOf();
Stamp StampPlus(const Stamp& s, int32_t seconds);

}  // namespace tv::door

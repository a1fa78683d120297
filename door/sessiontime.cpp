/*
 * Turns the clock and the session's start and end stamps into whole minutes, and builds the short
 * date, time and age texts. Each minute count rounds in its own way, so the functions cannot stand
 * in for one another. Empty stamps are handled before any arithmetic, as their day number would
 * otherwise count as a real date.
 */
#include "door/sessiontime.h"

#include <algorithm>
#include <cstdio>

#include "common/nodeinfo.h"
#include "door/session.h"
#include "platform/clock.h"

namespace tv::door {

namespace {

constexpr int64_t kSecondsADay = 86400;

// Seconds from a to b (b later gives a positive number).
int64_t SecondsBetween(const Stamp& a, const Stamp& b) {
    // Day 10 at 86390 to day 11 at 20 gives 86400 + 20 - 86390 = 30.
    return (int64_t(b.Day) - int64_t(a.Day)) * kSecondsADay + int64_t(b.Seconds) - int64_t(a.Seconds);
}

}  // namespace

Stamp NowStampOf() {
    Stamp s{};
    NowStamp(s);
    return s;
}

Stamp StampPlus(const Stamp& s, int32_t seconds) {
    // no stamp stays none: a session without an end gets none from minutes given or taken
    if (s.Day == kNoDay) return s;
    const int64_t total = std::max<int64_t>(0, int64_t(s.Day) * kSecondsADay + int64_t(s.Seconds) + seconds);
    Stamp out{};
    // Stops one day short of FFFFh, so a very late result cannot turn into the empty stamp.
    out.Day = uint16_t(std::min<int64_t>(total / kSecondsADay, kNoDay - 1));
    out.Seconds = int32_t(total % kSecondsADay);
    return out;
}

int32_t MinutesUsed() {
    const Stamp& start = session().time.start;
    if (start.Day == kNoDay) return 0;
    const int64_t secs = std::max<int64_t>(0, SecondsBetween(start, NowStampOf()));
    // Adding 30 rounds to the nearest minute: 89 seconds give 119 / 60 = 1, and 90 give 2.
    return int32_t((secs + 30) / 60);
}

int32_t MinutesLeft() {
    const Stamp& end = session().time.end;
    if (end.Day == kNoDay) return 0;
    const Stamp now = NowStampOf();
    // Each side drops its seconds first, so 10:00:50 to 10:05:00 is 605 - 600 = 5, though only 250
    // seconds remain.
    const int64_t minutes = (int64_t(end.Day) - int64_t(now.Day)) * 1440 + int64_t(end.Seconds) / 60 - int64_t(now.Seconds) / 60;
    return int32_t(std::max<int64_t>(0, minutes));
}

int32_t MinutesSince(const Stamp& stamp) {
    if (stamp.Day == kNoDay) return 0;
    return int32_t(std::max<int64_t>(0, SecondsBetween(stamp, NowStampOf())) / 60);
}

int32_t MinutesUntil(const Stamp& stamp) {
    if (stamp.Day == kNoDay) return kMinutesUntilMax;
    const int64_t secs = SecondsBetween(NowStampOf(), stamp);
    if (secs <= 0) return 0;
    // Adding 59 rounds up: 61 seconds give 120 / 60 = 2.
    return int32_t(std::min<int64_t>(kMinutesUntilMax, (secs + 59) / 60));
}

bool StampBefore(const Stamp& a, const Stamp& b) {
    // An empty b needs no check: its day FFFFh is later than that of any filled stamp.
    if (a.Day == kNoDay) return false;
    return a.Day < b.Day || (a.Day == b.Day && a.Seconds < b.Seconds);
}

std::string TodayText() {
    const DosDate d = clock().Date();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d.month, d.day, d.year % 100);
    return buf;
}

std::string NowTimeText() {
    const DosTime t = clock().Time();
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
    return buf;
}

std::string AgeText(uint16_t birthDay) {
    if (birthDay == 0 || birthDay == kNoDay) return "??";
    int by, bm, bd;
    DateOfDayNumber(birthDay, by, bm, bd);
    const DosDate today = clock().Date();
    int years = today.year - by;
    // One year less while this year's birthday is still ahead.
    if (today.month < bm || (today.month == bm && today.day < bd)) --years;
    return years > 0 ? std::to_string(years) : "??";
}

}  // namespace tv::door

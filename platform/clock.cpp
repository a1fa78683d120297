/*
 * Turns one millisecond count, local time since 1970, into DOS dates, times of day, day numbers
 * and BIOS ticks. Each reading takes LocalMs, or TickMs for the ticks, from the current clock and
 * passes it to plain helpers that split it at midnight. The system clock builds both values from
 * the kernel's clocks and the zone offset.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace tv {

namespace {
SystemClock g_system;
Clock* g_clock = nullptr;

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last. 2024-03-01 gives era 5, yoe 24,
    // doy 0 and doe 8766, so 730485 + 8766 - 719468 = 19783.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. The last term keeps the final day of an era,
    // doe 146096, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

constexpr int64_t kDays1900To1970 = 25567;

// Rounds down where / rounds toward zero: -1 ms belongs to day -1, not day 0, so the time of day
// stays within 0..86399999 before 1970 too.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

Clock& clock() { return g_clock ? *g_clock : g_system; }
// The caller keeps ownership, and the clock must outlive its installation.
void SetClock(Clock* c) { g_clock = c; }

namespace {
int64_t MsOfDayAt(int64_t ms) { return ms - FloorDiv(ms, kMsPerDay) * kMsPerDay; }

int32_t DayNumberAt(int64_t ms) { return int32_t(FloorDiv(ms, kMsPerDay) + kDays1900To1970); }

DosDate DateAt(int64_t ms) {
    int64_t days = FloorDiv(ms, kMsPerDay);
    int y, m, d;
    CivilFromDays(days, y, m, d);
    int dow = int(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    return DosDate{uint16_t(y), uint8_t(m), uint8_t(d), uint8_t(dow)};
}

DosTime TimeAt(int64_t ms) {
    ms = MsOfDayAt(ms);
    return DosTime{uint8_t(ms / 3600000), uint8_t(ms / 60000 % 60), uint8_t(ms / 1000 % 60), uint8_t(ms / 10 % 100)};
}
}  // namespace

int64_t Clock::MsOfDay() { return MsOfDayAt(LocalMs()); }

uint32_t Clock::Ticks() {
    const int64_t ms = MsOfDayAt(TickMs());
    // Multiplying first keeps the precision, and the product fits in 64 bits. Noon, 43200000 ms,
    // gives 786520.
    uint32_t t = uint32_t(ms * int64_t(kTicksPerDay) / kMsPerDay);
    return t >= kTicksPerDay ? kTicksPerDay - 1 : t;
}

DosDate Clock::Date() { return DateAt(LocalMs()); }

DosTime Clock::Time() { return TimeAt(LocalMs()); }

int32_t Clock::DayNumber() { return DayNumberAt(LocalMs()); }

void Clock::DateAndTime(DosDate& date, DosTime& time) {
    const int64_t ms = LocalMs();
    date = DateAt(ms);
    time = TimeAt(ms);
}

void Clock::DayAndSeconds(int32_t& dayNumber, int32_t& seconds) {
    const int64_t ms = LocalMs();
    dayNumber = DayNumberAt(ms);
    seconds = int32_t(MsOfDayAt(ms) / 1000);
}

int32_t DayNumberOf(int year, int month, int day) {
    return int32_t(DaysFromCivil(year, unsigned(month), unsigned(day)) + kDays1900To1970);
}

void DateOfDayNumber(int32_t dayNumber, int& year, int& month, int& day) {
    CivilFromDays(int64_t(dayNumber) - kDays1900To1970, year, month, day);
}

int64_t LocalMsOf(int year, int month, int day, int hour, int minute, int second, int ms) {
    return DaysFromCivil(year, unsigned(month), unsigned(day)) * kMsPerDay + int64_t(hour) * 3600000 +
           int64_t(minute) * 60000 + int64_t(second) * 1000 + ms;
}

namespace {
int64_t ReadMs(clockid_t id) {
    struct timespec ts;
    clock_gettime(id, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Seconds east of UTC at a time given in milliseconds since 1970 UTC.
long UtcOffsetAt(int64_t wallMs) {
    const time_t t = time_t(FloorDiv(wallMs, 1000));
    struct tm tm;
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}
}  // namespace

// Virtual calls made here reach SystemClock's own WallMs and SteadyMs, so a subclass that
// overrides them has to call Rebase again from its constructor.
SystemClock::SystemClock() { Rebase(); }

int64_t SystemClock::WallMs() { return ReadMs(CLOCK_REALTIME); }

int64_t SystemClock::SteadyMs() { return ReadMs(CLOCK_BOOTTIME); }

void SystemClock::Rebase() {
    const int64_t wall = WallMs();
    // With wall 5000000, offset 3600 s and steady 200000 the base is 8400000; one second later
    // TickMs returns 8601000, whatever the wall clock did meanwhile.
    tickBase_ = wall + int64_t(UtcOffsetAt(wall)) * 1000 - SteadyMs();
}

int64_t SystemClock::TickMs() { return tickBase_ + SteadyMs(); }

int64_t SystemClock::LocalMs() {
    const int64_t wall = WallMs();
    return wall + int64_t(UtcOffsetAt(wall)) * 1000;
}

void SystemClock::SleepMs(int64_t ms) {
    if (ms <= 0) return;
    // A signal ends the sleep early with EINTR, returned directly rather than in errno; the loop
    // then sleeps only the remainder.
    struct timespec req = {time_t(ms / 1000), long(ms % 1000) * 1000000L}, rem;
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &req, &rem) == EINTR) req = rem;
}

FakeClock::FakeClock() : now_(LocalMsOf(2024, 3, 1, 12, 0, 0)) {}

}  // namespace tv

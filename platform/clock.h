// Time of the emulated PC: the BIOS tick counter (ticks since midnight, 1,573,040 a day, counted
// on steadily when daylight saving time moves the local time), the DOS date and time, and
// millisecond sleeps. One clock serves the whole program; tests install
// a FakeClock, which advances only when the program sleeps or the test moves it.
#pragma once

#include <cstdint>

namespace tv {

constexpr uint32_t kTicksPerDay = 1573040;
constexpr int64_t kMsPerDay = 86400000;

struct DosDate {
    uint16_t year;
    uint8_t month;      // 1..12
    uint8_t day;        // 1..31
    uint8_t dayOfWeek;  // 0 = Sunday
};

struct DosTime {
    uint8_t hour, minute, second, hundredths;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time in milliseconds since 1 January 1970, 00:00 local time.
    virtual int64_t LocalMs() = 0;
    // Sleeps; never busy-waits.
    virtual void SleepMs(int64_t ms) = 0;
    // True for a clock whose time moves only when the program sleeps (a test's): a wait for
    // input that can never come may then pass its time at once.
    virtual bool Virtual() const { return false; }
    // The time the tick counter counts: the local time, unless the clock keeps the counter
    // running steadily across changes of the local time.
    virtual int64_t TickMs() { return LocalMs(); }

    uint32_t Ticks();  // BIOS tick count since midnight of TickMs, 0..1573039
    DosDate Date();
    DosTime Time();
    int64_t MsOfDay();  // milliseconds since local midnight
    // Days since 1 January 1900 (day 0), the day numbers of the records.
    int32_t DayNumber();
    // The date and the time of day from one reading of the clock: read one after the other, the
    // two can fall on either side of midnight and give the day before with the time after.
    void DateAndTime(DosDate& date, DosTime& time);
    void DayAndSeconds(int32_t& dayNumber, int32_t& seconds);
};

// The program's clock (the system clock unless a test installed another).
Clock& clock();
// Installs a clock; nullptr restores the system clock.
void SetClock(Clock* c);

// Conversions of local dates to and from day numbers (1 January 1900 = day 0).
int32_t DayNumberOf(int year, int month, int day);
void DateOfDayNumber(int32_t dayNumber, int& year, int& month, int& day);
int64_t LocalMsOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0);

class SystemClock : public Clock {
public:
    SystemClock();
    int64_t LocalMs() override;
    void SleepMs(int64_t ms) override;
    // The local time as it was when the clock was made, counted on by the machine's steady clock:
    // when daylight saving time begins or ends, or the system clock is set back or forward, the
    // tick count runs on instead of jumping, which would end running timers or cut them short.
    int64_t TickMs() override;

protected:
    // The system clock (milliseconds since 1970 UTC) and the steady clock (milliseconds since the
    // machine started, sleeps included), as the clock reads them.
    virtual int64_t WallMs();
    virtual int64_t SteadyMs();
    // Takes the tick count's start from the two clocks now.
    void Rebase();

private:
    int64_t tickBase_ = 0;  // the local time in milliseconds at steady time 0
};

// A clock for tests: time stands still until SleepMs or Advance moves it.
class FakeClock : public Clock {
public:
    FakeClock();  // 1 March 2024, 12:00:00.000
    explicit FakeClock(int64_t localMs) : now_(localMs) {}
    int64_t LocalMs() override { return now_; }
    void SleepMs(int64_t ms) override {
        if (ms > 0) now_ += ms;
        slept_ += ms > 0 ? ms : 0;
        ++sleeps_;
    }
    bool Virtual() const override { return true; }
    void Set(int64_t localMs) { now_ = localMs; }
    void Advance(int64_t ms) { now_ += ms; }
    int64_t SleptMs() const { return slept_; }
    int Sleeps() const { return sleeps_; }

private:
    int64_t now_;
    int64_t slept_ = 0;
    int sleeps_ = 0;
};

// A clock for tests whose local time moves on by `stepMs` at every reading, as a real clock does
// between two readings (the tick counter reads it without moving it).
class SteppingClock : public FakeClock {
public:
    SteppingClock(int64_t localMs, int64_t stepMs) : FakeClock(localMs), step_(stepMs) {}
    int64_t LocalMs() override {
        const int64_t now = FakeClock::LocalMs();
        Advance(step_);
        return now;
    }
    int64_t TickMs() override { return FakeClock::LocalMs(); }

private:
    int64_t step_;
};

// Installs a clock for the life of a scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) { SetClock(&c); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace tv

/*
 * Checks the pictures against the C library, against fixed strings and by reading formatted text
 * back. The first test compares both directions over a set of instants, using strftime as an
 * independent reference. The others cover one clock reading per FormatNow, the texts that parsing
 * must refuse, and runs shorter than their number.
 */
#include "platform/kit/dates.h"

#include <ctime>

#include <gtest/gtest.h>

#include "platform/clock.h"

using namespace tv;
using namespace tv::kit;

namespace {
// The same instant through the C library: strftime of a struct tm.
std::string Strftime(const char* fmt, int y, int mo, int d, int h, int mi, int s) {
    // The weekday and day of the year stay 0, so formats that print them cannot be used with this
    // helper. tm counts years from 1900 and months from 0.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    char buf[64];
    std::strftime(buf, sizeof buf, fmt, &tm);
    return buf;
}
// strftime gives AM and PM in capitals for %p, while the "te" picture gives small letters.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(uint8_t(c)));
    return s;
}
}  // namespace

TEST(DatePictures, AgreeWithStrftimeOnTheSameInstants) {
    // The instants take in the first day number, midnight, noon, the last second of a year, a leap
    // day and the half hour after midnight, where the 12-hour clock shows 12.
    const struct { int y, mo, d, h, mi, s; } instants[] = {
        {1900, 1, 1, 0, 0, 0}, {1966, 8, 13, 9, 5, 3}, {1999, 12, 31, 23, 59, 59}, {2000, 2, 29, 12, 0, 0},
        {2024, 3, 1, 0, 30, 7}, {2037, 7, 4, 13, 1, 0},
    };
    for (auto t : instants) {
        int32_t day = DayNumberOf(t.y, t.mo, t.d), secs = t.h * 3600 + t.mi * 60 + t.s;
        EXPECT_EQ(FormatDate("mm/dd/yy", day), Strftime("%m/%d/%y", t.y, t.mo, t.d, t.h, t.mi, t.s));
        EXPECT_EQ(FormatDate("nnn dd, yyyy", day), Strftime("%b %d, %Y", t.y, t.mo, t.d, t.h, t.mi, t.s));
        EXPECT_EQ(FormatTime("hh:mm:ss", secs), Strftime("%H:%M:%S", t.y, t.mo, t.d, t.h, t.mi, t.s));
        // 12-hour clock with am/pm: zero-padded, a/p and m
        EXPECT_EQ(FormatTime("hh:mm:ss te", secs), Lower(Strftime("%I:%M:%S %p", t.y, t.mo, t.d, t.h, t.mi, t.s)));
        // upper-case letters pad with blanks
        std::string blank = Strftime("%k:%M:%S", t.y, t.mo, t.d, t.h, t.mi, t.s);
        EXPECT_EQ(FormatTime("HH:mm:ss", secs), blank);
        EXPECT_EQ(FormatTime("HH:mmte", secs), Lower(Strftime("%l:%M%p", t.y, t.mo, t.d, t.h, t.mi, t.s)));
        // Neither value can be a result of a good parse, so the comparisons below show that both
        // were written.
        int32_t d2 = -5, s2 = -5;
        ASSERT_TRUE(ParseDateTime("mm/dd/yyyy hh:mm:ss", FormatDateTime("mm/dd/yyyy hh:mm:ss", day, secs), d2, s2));
        EXPECT_EQ(d2, day);
        EXPECT_EQ(s2, secs);
    }
    // Fixes the start of the count itself; the loop above would not notice a shift shared by both
    // directions.
    EXPECT_EQ(DayNumberOf(1900, 1, 1), 0);
    EXPECT_EQ(FormatDate("NNN dd", DayNumberOf(2024, 5, 9)), "MAY 09");
    EXPECT_EQ(FormatDate("[mm/yy]", DayNumberOf(2024, 5, 9)), "[05/24]");
}

// At midnight the date and the time of one picture are one moment, never the day before with the
// time after (the clock moves on between any two readings).
TEST(DatePictures, NowAtMidnightIsOneMoment) {
    // The clock starts on the last millisecond of the year. A second reading inside the first
    // FormatNow would already fall in 2025, and the picture would join the old date to the new
    // time.
    SteppingClock clk(LocalMsOf(2024, 12, 31, 23, 59, 59, 999), 1);
    ScopedClock use(clk);
    EXPECT_EQ(FormatNow("mm/dd/yy hh:mm:ss"), "12/31/24 23:59:59");
    EXPECT_EQ(FormatNow("mm/dd/yy hh:mm:ss"), "01/01/25 00:00:00");
}

TEST(DatePictures, ReadingRefusesWhatIsNoDateOrTime) {
    // The refusals include a leap day in a common year, a month of 0 and of 13, a letter among the
    // digits, hour 24, hour 13 with pm, and a text that ends before its picture does.
    const struct { const char* pic; const char* text; bool ok; } cases[] = {
        {"mm/dd/yy", "02/29/24", true}, {"mm/dd/yy", "02/29/23", false}, {"mm/dd/yy", "13/01/24", false},
        {"mm/dd/yy", "00/10/24", false}, {"mm/dd/yy", "01/32/24", false}, {"mm/dd/yy", "1a/01/24", false},
        {"hh:mm:ss", "23:59:59", true}, {"hh:mm:ss", "24:00:00", false}, {"hh:mm te", "12:30 am", true},
        {"hh:mm te", "13:30 pm", false}, {"HH:mm", " 9:05", true}, {"mm/dd/yy", "02/2", false},
    };
    for (auto c : cases) {
        int32_t d = 0, s = 0;
        EXPECT_EQ(ParseDateTime(c.pic, c.text, d, s), c.ok) << c.pic << " " << c.text;
    }
    int32_t d = 0, s = 0;
    ASSERT_TRUE(ParseDateTime("hh:mm te", "12:30 am", d, s));
    // 12:30 am is half an hour into the day, so the 12 has to count as 0.
    EXPECT_EQ(s, 30 * 60);
    // The next two dates lie on either side of the two-digit year rule: 66 is 1966 and 23 is 2023.
    ASSERT_TRUE(ParseDate("mm/dd/yy", "08/13/66", d));
    EXPECT_EQ(d, DayNumberOf(1966, 8, 13));
    ASSERT_TRUE(ParseDate("mm/dd/yy", "01/06/23", d));
    EXPECT_EQ(d, DayNumberOf(2023, 1, 6));
}

// A run shorter than its number (a sysop's "m/d/yy" or "h:mm te") shows the number whole; only the
// year is cut to its run.
TEST(DatePictures, ShortRunsShowTheWholeNumber) {
    // Christmas has two-digit parts that overflow a one-letter run, and the day in May has
    // one-digit parts that fit it.
    const int32_t christmas = DayNumberOf(2026, 12, 25), may = DayNumberOf(2024, 5, 9);
    const struct { const char* pic; int32_t day, secs; const char* shown; } cases[] = {
        {"m/d/yy", christmas, 0, "12/25/26"},
        {"m/d/yy", may, 0, "5/9/24"},
        {"d.m.y", christmas, 0, "25.12.6"},
        {"h:mm te", 0, 22 * 3600 + 5 * 60, "10:05 pm"},
        {"h:mm te", 0, 9 * 3600 + 5 * 60, "9:05 am"},
        {"h:m:s", 0, 13 * 3600 + 14 * 60 + 15, "13:14:15"},
        {"H:mm", 0, 0, "0:00"},
    };
    for (auto c : cases) EXPECT_EQ(FormatDateTime(c.pic, c.day, c.secs), c.shown) << c.pic;
}

/*
 * Turns dates and times into text by a picture, and reads such text back. Groups first cuts the
 * picture into runs of one letter, and formatting, parsing and the two PictureHas tests all work
 * from that list, so a letter has the same meaning in each. Formatting appends one piece per run,
 * while parsing looks for each part at the offset its run has in the picture. The clock is read
 * only by FormatNow.
 */
#include "platform/kit/dates.h"

#include <cctype>
#include <vector>

#include "platform/clock.h"
#include "platform/country.h"

namespace tv::kit {

namespace {

const char* const kMonths[12] = {"January", "February", "March", "April", "May", "June",
                                 "July", "August", "September", "October", "November", "December"};

// A run of one picture letter.
struct Group {
    char kind;      // 'd' day, 'M' month, 'y' year, 'n' month name, 'h' hour, 'i' minute, 's' second, 't', 'e', or 0 literal
    bool upper;     // blank-padded (or capital names)
    // The offset is into the picture; ParseDateTime uses the same offset in the text.
    size_t pos, len;
};

// Works from left to right, because an m means minutes once an h has been seen: "mm/dd hh:mm"
// gives month, literal, day, literal, hour, literal, minutes. A change of case ends a run, since
// padding is chosen per run.
std::vector<Group> Groups(std::string_view pic) {
    std::vector<Group> g;
    bool sawHour = false;
    for (size_t i = 0; i < pic.size();) {
        char c = pic[i];
        char l = char(tv::dos::AsciiLower(uint8_t(c)));
        size_t j = i;
        while (j < pic.size() && pic[j] == c) ++j;
        char kind = 0;
        switch (l) {
        case 'd': kind = 'd'; break;
        case 'm': kind = sawHour ? 'i' : 'M'; break;
        case 'y': kind = 'y'; break;
        case 'n': kind = 'n'; break;
        case 'h': kind = 'h'; sawHour = true; break;
        case 's': kind = 's'; break;
        case 't': kind = 't'; break;
        case 'e': kind = 'e'; break;
        }
        // Literals go in one character at a time, so "--" makes two groups of length 1.
        if (kind == 0) {
            g.push_back(Group{0, false, i, 1});
            i += 1;
            continue;
        }
        g.push_back(Group{kind, c != l, i, j - i});
        i = j;
    }
    return g;
}

// The t usually stands after the hour, so the whole list is searched before the first hour is
// written.
bool TwelveHour(const std::vector<Group>& g) {
    for (const Group& x : g)
        if (x.kind == 't') return true;
    return false;
}

// A number padded to the run's length; one that is longer shows whole (a day of 25 under "d" is
// 25, never 5).
std::string Number(long v, size_t len, bool blank) {
    std::string s = std::to_string(v);
    if (s.size() >= len) return s;
    return std::string(len - s.size(), blank ? ' ' : '0') + s;
}

// A year shows its last digits when the run is shorter: "yy" is the year of the century.
std::string Year(long v, size_t len, bool blank) {
    // 2026 gives "26" under "yy" and "6" under "y". A run of four or more falls through to Number,
    // which pads it.
    std::string s = std::to_string(v);
    if (s.size() > len) return s.substr(s.size() - len);
    return Number(v, len, blank);
}

}  // namespace

bool PictureHasDate(std::string_view picture) {
    for (const Group& g : Groups(picture))
        if (g.kind == 'd' || g.kind == 'M' || g.kind == 'y' || g.kind == 'n') return true;
    return false;
}

// The t and e runs do not count as a time. An m counts only after an h, so "mm" alone is a date
// and not a time.
bool PictureHasTime(std::string_view picture) {
    for (const Group& g : Groups(picture))
        if (g.kind == 'h' || g.kind == 'i' || g.kind == 's') return true;
    return false;
}

std::string FormatDateTime(std::string_view picture, int32_t dayNumber, int32_t seconds) {
    // A negative day number, such as kNoDate, keeps these values and shows as 1 January 1900.
    int y = 1900, mo = 1, d = 1;
    if (dayNumber >= 0) DateOfDayNumber(dayNumber, y, mo, d);
    // The remainder of a negative number is negative in C++, hence the second step: -60 becomes
    // 86340, which is 23:59, and 90000 becomes 3600, which is 01:00.
    seconds = ((seconds % 86400) + 86400) % 86400;
    int hh = seconds / 3600, mi = seconds / 60 % 60, ss = seconds % 60;
    auto groups = Groups(picture);
    bool twelve = TwelveHour(groups);
    std::string out;
    for (const Group& g : groups) {
        switch (g.kind) {
        case 0: out += picture[g.pos]; break;
        case 'd': out += Number(d, g.len, g.upper); break;
        case 'M': out += Number(mo, g.len, g.upper); break;
        case 'y': out += Year(y, g.len, g.upper); break;
        case 'n': {
            std::string name = std::string(kMonths[mo - 1]).substr(0, g.len);
            if (g.upper)
                for (char& c : name) c = char(tv::dos::AsciiUpper(uint8_t(c)));
            // Short names are filled with blanks to keep the column width: May under "nnnn" takes
            // four places.
            name.resize(g.len, ' ');
            out += name;
            break;
        }
        case 'h': {
            int h = hh;
            // Hours 0 and 12 both show as 12, and 13 shows as 1. The a or p is still chosen from
            // the 24-hour value in hh.
            if (twelve) h = h % 12 == 0 ? 12 : h % 12;
            out += Number(h, g.len, g.upper);
            break;
        }
        case 'i': out += Number(mi, g.len, g.upper); break;
        case 's': out += Number(ss, g.len, g.upper); break;
        case 't': out += std::string(g.len, hh < 12 ? (g.upper ? 'A' : 'a') : (g.upper ? 'P' : 'p')); break;
        case 'e': out += std::string(g.len, g.upper ? 'M' : 'm'); break;
        }
    }
    return out;
}

std::string FormatNow(std::string_view picture) {
    int32_t day, seconds;
    // Both values come from a single call, so they belong to one moment even when midnight passes.
    clock().DayAndSeconds(day, seconds);
    return FormatDateTime(picture, day, seconds);
}

bool ParseDateTime(std::string_view picture, std::string_view text, int32_t& dayNumber, int32_t& seconds) {
    auto groups = Groups(picture);
    // -1 marks a part the picture has not supplied, which the checks after the loop tell apart
    // from a real 0.
    int y = -1, mo = -1, d = -1, hh = -1, mi = -1, ss = -1;
    int pm = -1;
    bool hasDate = false, hasTime = false;
    for (const Group& g : groups) {
        // Parts are found by position alone, so the text must be laid out exactly as wide as the
        // picture. Literals have to be covered by the text but are not compared.
        if (g.pos + g.len > text.size()) return false;
        std::string_view part = text.substr(g.pos, g.len);
        // Blanks are dropped first, so " 9" under "HH" reads as 9. A part that is all blank or
        // holds anything but digits fails.
        auto num = [&](int& v) {
            std::string digits;
            for (char c : part)
                if (c != ' ') digits += c;
            if (digits.empty()) return false;
            for (char c : digits)
                if (!std::isdigit(uint8_t(c))) return false;
            v = std::stoi(digits);
            return true;
        };
        switch (g.kind) {
        case 0: break;
        case 'd': if (!num(d)) return false; hasDate = true; break;
        case 'M': if (!num(mo)) return false; hasDate = true; break;
        case 'y':
            if (!num(y)) return false;
            // 66 becomes 1966 and 23 becomes 2023; longer runs are taken as the full year.
            if (g.len <= 2) y += y >= 50 ? 1900 : 2000;
            hasDate = true;
            break;
        case 'n': {
            mo = -1;
            // The first month that matches wins, ignoring case, so "Ju" under "nn" reads as June.
            // A name shorter than its run is compared over its own letters only, which lets "May "
            // match under "nnnn".
            for (int m = 0; m < 12; ++m) {
                std::string name = std::string(kMonths[m]).substr(0, g.len);
                bool same = name.size() <= part.size();
                for (size_t k = 0; same && k < name.size(); ++k)
                    same = tv::dos::AsciiUpper(uint8_t(name[k])) == tv::dos::AsciiUpper(uint8_t(part[k]));
                if (same) { mo = m + 1; break; }
            }
            if (mo < 0) return false;
            hasDate = true;
            break;
        }
        case 'h': if (!num(hh)) return false; hasTime = true; break;
        case 'i': if (!num(mi)) return false; hasTime = true; break;
        case 's': if (!num(ss)) return false; hasTime = true; break;
        case 't': {
            char c = char(tv::dos::AsciiLower(uint8_t(part[0])));
            if (c != 'a' && c != 'p') return false;
            pm = c == 'p';
            break;
        }
        case 'e': break;
        }
    }
    if (hasDate) {
        // Only the year has a default. A date picture without a month or a day fails in the next
        // line, because those are still -1.
        if (y < 0) y = 1900;
        if (mo < 1 || mo > 12 || d < 1) return false;
        // February is given 29 days here, and the leap test below refuses the 29th in other years:
        // 2000 has it, 1900 does not.
        static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (d > kDays[mo - 1] || (mo == 2 && d == 29 && !leap)) return false;
    }
    if (hasTime) {
        if (hh < 0) hh = 0;
        if (mi < 0) mi = 0;
        if (ss < 0) ss = 0;
        // With an a or p present the hour must be 1 to 12. The remainder turns 12 am into 0 and 12
        // pm into 12, while 1 pm becomes 13.
        if (pm >= 0) {
            if (hh < 1 || hh > 12) return false;
            hh = hh % 12 + (pm ? 12 : 0);
        }
        if (hh > 23 || mi > 59 || ss > 59) return false;
    }
    // The results are stored only after every check has passed, so a failed read leaves both of
    // the caller's values as they were.
    if (hasDate) dayNumber = DayNumberOf(y, mo, d);
    if (hasTime) seconds = hh * 3600 + mi * 60 + ss;
    return true;
}

bool ParseDate(std::string_view picture, std::string_view text, int32_t& dayNumber) {
    int32_t s = 0;
    // A time in the picture is still checked, and a bad one fails the call, but its value is
    // dropped.
    return ParseDateTime(picture, text, dayNumber, s);
}

bool ParseTime(std::string_view picture, std::string_view text, int32_t& seconds) {
    int32_t d = 0;
    return ParseDateTime(picture, text, d, seconds);
}

}  // namespace tv::kit

/*
 * Turns the parameters of tvWAIT into one WaitOptions record and prints the help text.
 * ParseWaitOptions cleans each parameter, picks the option by its second character and passes the
 * text from the fourth character on to ParseLong or ParseTimeOfDay. One record serves the whole
 * loop, so a later option replaces the mode while fields it does not set keep earlier values.
 */
#include "maint/wait_options.h"

#include <cctype>

#include "platform/country.h"

namespace tv::maint {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// A whole number with an optional sign that fits a LongInt.
bool ParseLong(const std::string& s, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Catches both an empty value and a lone sign, which would otherwise come out as 0.
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        v = v * 10 + (s[i] - '0');
        // The limit is one above INT32_MAX so that the digits of -2147483648 get through; without
        // the minus sign the range check below rejects them. Leaving here also keeps a long run of
        // digits from overflowing v.
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = int32_t(v);
    return true;
}

// A time of day in the picture "hh:mm".
bool ParseTimeOfDay(const std::string& s, int& hour, int& minute) {
    auto digit = [&](size_t i) { return std::isdigit(static_cast<unsigned char>(s[i])) != 0; };
    // The length is tested first, so the indexing that follows stays inside the string.
    if (s.size() != 5 || s[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return false;
    hour = (s[0] - '0') * 10 + (s[1] - '0');
    minute = (s[3] - '0') * 10 + (s[4] - '0');
    return hour < 24 && minute < 60;
}

}  // namespace

WaitOptions ParseWaitOptions(const std::vector<std::string>& args) {
    WaitOptions o;
    for (const std::string& raw : args) {
        std::string p = Trim(raw);
        for (char& c : p) c = char(tv::dos::AsciiUpper(static_cast<unsigned char>(c)));
        if (p.empty() || (p[0] != '/' && p[0] != '-')) continue;
        char letter = p.size() > 1 ? p[1] : '\0';
        // The third character is skipped unread. "/S" and "/S:" both give an empty value, which
        // the value parsers reject.
        std::string value = p.size() > 3 ? p.substr(3) : std::string();
        switch (letter) {
        case 'R':
            o.mode = WaitMode::Release;
            o.forever = value == "F";
            if (!o.forever && !ParseLong(value, o.count)) {
                o.mode = WaitMode::Usage;
                o.error = "/R option not numeric or forever.";
                return o;
            }
            break;
        case 'S':
            o.mode = WaitMode::Seconds;
            if (!ParseLong(value, o.count)) {
                o.mode = WaitMode::Usage;
                o.error = "/S option not numeric.";
                return o;
            }
            break;
        case 'T':
            o.mode = WaitMode::Until;
            if (!ParseTimeOfDay(value, o.hour, o.minute)) {
                o.mode = WaitMode::Usage;
                o.error = "/T option invalid.";
                return o;
            }
            break;
        default:
            // Unlike an invalid value this does not return, so a later option can still set the
            // mode: "/X /S:3" waits 3 seconds.
            o.mode = WaitMode::Usage;
            break;
        }
    }
    return o;
}

void WriteWaitUsage(std::ostream& out) {
    out << "Torvale! Time Delay Utility.\n"
           "Usage: tvWAIT [options]\n"
           "Options are:\n"
           "\n"
           "  /R:n      Wait \"n\" minutes for nodes to report MAINTENANCE mode.\n"
           "  /R:F      Wait forever for nodes to report MAINTENANCE mode.\n"
           "  /S:n      Wait \"n\" seconds before continuing.\n"
           "  /T:hh:mm  Wait until \"hh:mm\" before continuing.\n"
           "\n"
           "  /?     Display this help screen\n";
}

}  // namespace tv::maint

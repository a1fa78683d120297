/*
 * Trims, pads and cuts text. The trims return views into the caller's characters, which must
 * outlive them; the other helpers return new strings.
 */
#include "filedb/text.h"

#include <algorithm>

namespace tv::filedb {

std::string_view Trim(std::string_view s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

std::string_view TrimRight(std::string_view s) {
    size_t b = s.find_last_not_of(' ');
    return b == std::string_view::npos ? std::string_view() : s.substr(0, b + 1);
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

std::string PadTo(std::string_view s, size_t n) {
    std::string r(s.substr(0, std::min(s.size(), n)));
    r.resize(n, ' ');
    return r;
}

std::string PadRight(std::string_view s, size_t n) {
    std::string r(s);
    if (r.size() < n) r.resize(n, ' ');
    return r;
}

std::string Picture(int64_t value, size_t n) {
    std::string d = std::to_string(value);
    // A number too wide for the field is returned whole, so 123456 with n = 5 takes 6 columns.
    return d.size() >= n ? d : std::string(n - d.size(), ' ') + d;
}

std::string Columns(std::string_view line, int first, int last) {
    if (first < 1) first = 1;
    // substr throws when its start lies past the end, so that case returns first. A `last` past
    // the end is clipped: columns 4 to 9 of ABCDE give DE.
    if (last < first || size_t(first) > line.size()) return {};
    return std::string(line.substr(size_t(first - 1), size_t(last - first + 1)));
}

}  // namespace tv::filedb

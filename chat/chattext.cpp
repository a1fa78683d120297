/*
 * Works byte by byte and treats only the space as blank, so a tab survives trimming; case folding
 * does not depend on the locale.
 */
#include "chat/chattext.h"

#include "common/config.h"

namespace tv::chat {

namespace {
char UpperChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
}  // namespace

std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    // Some character is not a space here, so the second search cannot fail: "  ab " gives b = 2,
    // last = 3 and length 2.
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string PadRight(std::string_view s, size_t n) {
    std::string r(s);
    if (r.size() < n) r.append(n - r.size(), ' ');
    return r;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    return true;
}

bool IsAbbreviation(std::string_view typed, std::string_view word) {
    // Case counts here, unlike in SameText, so MatchCommandWord upper-cases the typed word first.
    return typed.size() <= word.size() && word.substr(0, typed.size()) == typed;
}

std::string InDirectory(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    return WithTrailingSeparator(std::string(dir)) + std::string(name);
}

}  // namespace tv::chat

// Small text routines of the chat: trimming, padding, and the comparison of chat and channel names
// ignoring case (letters a to z, as the BBS compares names; UpperName upper-cases them).
#pragma once

#include <string>
#include <string_view>

namespace tv::chat {

// s without leading and trailing spaces.
std::string_view Trim(std::string_view s);
// s padded with spaces to n characters (a longer s is kept whole).
std::string PadRight(std::string_view s, size_t n);
// True when a and b are equal ignoring the case of a to z.
bool SameText(std::string_view a, std::string_view b);
// True when typed is word or an abbreviation of it: not longer, and each of its characters equal to
// word's at the same place (an empty typed word abbreviates every word).
bool IsAbbreviation(std::string_view typed, std::string_view word);
// dir + name, with a separator between them when dir is not empty and has none at its end.
std::string InDirectory(std::string_view dir, std::string_view name);
// s cut to n characters.
inline std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

}  // namespace tv::chat

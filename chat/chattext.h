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
// s cut to n characters.
inline std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

}  // namespace tv::chat

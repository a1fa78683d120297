// The column helpers of the editor's lists and the listing.
#pragma once

#include <string>
#include <string_view>

namespace tv::survedit {

// `s` cut or filled with blanks to `width`.
inline std::string Fit(std::string_view s, size_t width) {
    std::string r(s.substr(0, width));
    r.resize(width, ' ');
    return r;
}

// `n` in decimal, right-aligned in `width` columns (never cut).
inline std::string RightAligned(long n, size_t width) {
    std::string s = std::to_string(n);
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace tv::survedit

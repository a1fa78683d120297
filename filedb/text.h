// Small text helpers of tvFILE: blanks, padding, number pictures and the columns of a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::filedb {

// Without leading and trailing blanks (spaces only, as the Pascal trims).
std::string_view Trim(std::string_view s);
std::string_view TrimRight(std::string_view s);
// ASCII capitals.
std::string Upper(std::string_view s);
// Cut or padded with blanks to n.
std::string PadTo(std::string_view s, size_t n);
// Padded with blanks on the right to at least n (never cut).
std::string PadRight(std::string_view s, size_t n);
// A number right-aligned in n columns ("#####" is n = 5).
std::string Picture(int64_t value, size_t n);
// The characters of columns `first` to `last` (from 1) of a line; empty when last < first.
std::string Columns(std::string_view line, int first, int last);

}  // namespace tv::filedb

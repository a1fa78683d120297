// The country information of the DOS layer: the upper-case map that DOS gives programs for the
// characters of code page 437 (country 1). ASCII letters map as usual; of the characters from 80h,
// the accented small letters map to their capitals (or, where code page 437 has no accented
// capital, to the plain capital letter); every other character maps to itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::dos {

uint8_t CountryUpCase(uint8_t c);

// The C run-time's toupper and tolower of the DOS programs: ASCII letters only. The C library's own
// follow the locale the terminal set, and a locale of one-byte characters (ISO-8859-1) would take
// the PC characters from 80h for its own letters (alpha to a box corner).
constexpr int AsciiUpper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
constexpr int AsciiLower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
// The run-time's letter test of the same kind: A to Z and a to z, none of the PC characters.
constexpr bool IsAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Every character of s through CountryUpCase.
std::string CountryUpper(std::string_view s);

}  // namespace tv::dos

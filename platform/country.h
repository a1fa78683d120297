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
// Every character of s through CountryUpCase.
std::string CountryUpper(std::string_view s);

}  // namespace tv::dos

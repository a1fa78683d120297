// The string routines of the door test: upper case of the PC character set (code page 437),
// trimming, and numbers from and to text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::linechk {

// a-z to A-Z; the accented lower-case letters of 81h-A7h to their capitals where the character set
// has them (81h to 9Ah, 82h to 90h, 84h to 8Eh, ...), to the plain capital otherwise (85h to A),
// and the ordinal indicators A6h and A7h to A and O; everything else unchanged.
uint8_t UpCaseChar(uint8_t Ch);
std::string StUpcase(std::string_view S);
// Without the characters up to 20h at both ends.
std::string TrimBlanks(std::string_view S);
std::string LongToText(int32_t N);
// The number the digits of S make, everything else dropped; 0 when there are none (or too many).
int32_t DigitsValue(std::string_view S);

}  // namespace tv::linechk

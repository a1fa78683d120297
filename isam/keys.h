// Key builders: numbers and strings turned into key strings whose byte order is the order of the
// values, and back. Keys are byte strings (std::string holding raw bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::isam {

// 2 bytes, high byte first.
std::string WordToKey(uint16_t W);
// The inverse; only the first 2 bytes count, a missing byte counts as 00h.
uint16_t KeyToWord(std::string_view Key);
// 4 bytes: L with its sign bit inverted, most significant byte first (byte order = signed order).
std::string LongToKey(int32_t L);
// The inverse; only the first 4 bytes count, a missing byte counts as 00h.
int32_t KeyToLong(std::string_view Key);
// S packed into bytes of 7 bits each, every byte with bit 7 set, so no key byte is 00h; the
// output of LongToKey (4 bytes) packs into exactly 5 bytes. Empty for an empty S or 224 bytes or more.
std::string PackStrKey(std::string_view S);

}  // namespace tv::isam

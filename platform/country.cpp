#include "platform/country.h"

namespace tv::dos {

namespace {

// 80h to A5h; from A6h on every character maps to itself.
constexpr uint8_t kHighMap[] = {
    0x80, 0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F,  // 80h
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 90h
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,                                                              // A0h
};

}  // namespace

uint8_t CountryUpCase(uint8_t c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
    if (c >= 0x80 && c < 0x80 + sizeof kHighMap) return kHighMap[c - 0x80];
    return c;
}

std::string CountryUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = char(CountryUpCase(uint8_t(c)));
    return r;
}

}  // namespace tv::dos

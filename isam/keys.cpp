// Key builders.
#include "isam/keys.h"

namespace tv::isam {

std::string WordToKey(uint16_t W) {
    std::string k(2, '\0');
    k[0] = char(W >> 8);
    k[1] = char(W & 0xFF);
    return k;
}

uint16_t KeyToWord(std::string_view Key) {
    uint16_t hi = Key.size() > 0 ? uint8_t(Key[0]) : 0;
    uint16_t lo = Key.size() > 1 ? uint8_t(Key[1]) : 0;
    return uint16_t(hi << 8 | lo);
}

std::string LongToKey(int32_t L) {
    uint32_t v = uint32_t(L) ^ 0x80000000u;
    std::string k(4, '\0');
    for (int i = 0; i < 4; ++i) k[size_t(i)] = char(v >> (24 - 8 * i));
    return k;
}

int32_t KeyToLong(std::string_view Key) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | (i < Key.size() ? uint8_t(Key[i]) : 0u);
    return int32_t(v ^ 0x80000000u);
}

std::string PackStrKey(std::string_view S) {
    const size_t n = S.size();
    if (n == 0 || n >= 224) return {};
    // The 8 * n bits go into groups of 7, rounded up: 7 bytes give 8, 8 bytes give 10. The longest
    // accepted S, 223 bytes, gives 223 + 31 + 1 = 255; 224 would give 256, a length that no longer
    // fits in one byte.
    const size_t m = n + (n - 1) / 7 + 1;
    // The bit stream: three leading zero bits for 4-byte inputs, then the bytes, most significant
    // bit first, then zeros.
    const size_t lead = n == 4 ? 3 : 0;
    auto bit = [&](size_t i) -> unsigned {
        if (i < lead) return 0;
        i -= lead;
        if (i >= n * 8) return 0;
        return (uint8_t(S[i / 8]) >> (7 - i % 8)) & 1u;
    };
    std::string r(m, '\0');
    for (size_t j = 0; j < m; ++j) {
        unsigned b = 0;
        for (size_t t = 0; t < 7; ++t) b = b << 1 | bit(j * 7 + t);
        r[j] = char(0x80 | b);
    }
    // The lead bits leave only the high four bits of S[0] in the first group. They return to the
    // high nibble here, which keeps the order, and 01h keeps the byte from being 00h when they are
    // zero: 80h gives 81h, 7Fh gives 71h.
    if (n == 4) r[0] = char((uint8_t(S[0]) & 0xF0) | 0x01);
    return r;
}

}  // namespace tv::isam

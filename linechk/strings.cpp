#include "linechk/strings.h"

#include <cstdlib>

namespace tv::linechk {

namespace {

// Capitals of 81h..A7h in code page 437.
constexpr uint8_t kUpper81[0xA7 - 0x81 + 1] = {
    0x9A,  // 81 u umlaut
    0x90,  // 82 e acute
    'A',   // 83 a circumflex
    0x8E,  // 84 a umlaut
    'A',   // 85 a grave
    0x8F,  // 86 a ring
    0x80,  // 87 c cedilla
    'E',   // 88 e circumflex
    'E',   // 89 e umlaut
    'E',   // 8A e grave
    'I',   // 8B i umlaut
    'I',   // 8C i circumflex
    'I',   // 8D i grave
    0x8E,  // 8E A umlaut
    0x8F,  // 8F A ring
    0x90,  // 90 E acute
    0x92,  // 91 ae
    0x92,  // 92 AE
    'O',   // 93 o circumflex
    0x99,  // 94 o umlaut
    'O',   // 95 o grave
    'U',   // 96 u circumflex
    'U',   // 97 u grave
    'Y',   // 98 y umlaut
    0x99,  // 99 O umlaut
    0x9A,  // 9A U umlaut
    0x9B,  // 9B cent
    0x9C,  // 9C pound
    0x9D,  // 9D yen
    0x9E,  // 9E peseta
    0x9F,  // 9F florin
    'A',   // A0 a acute
    'I',   // A1 i acute
    'O',   // A2 o acute
    'U',   // A3 u acute
    0xA5,  // A4 n tilde
    0xA5,  // A5 N tilde
    'A',   // A6 feminine ordinal
    'O',   // A7 masculine ordinal
};

}  // namespace

uint8_t UpCaseChar(uint8_t Ch) {
    if (Ch >= 'a' && Ch <= 'z') return uint8_t(Ch - 0x20);
    if (Ch >= 0x81 && Ch <= 0xA7) return kUpper81[Ch - 0x81];
    return Ch;
}

std::string StUpcase(std::string_view S) {
    std::string out(S);
    for (char& c : out) c = char(UpCaseChar(uint8_t(c)));
    return out;
}

std::string TrimBlanks(std::string_view S) {
    size_t b = 0, e = S.size();
    while (b < e && uint8_t(S[b]) <= 0x20) ++b;
    while (e > b && uint8_t(S[e - 1]) <= 0x20) --e;
    return std::string(S.substr(b, e - b));
}

std::string LongToText(int32_t N) { return std::to_string(N); }

int32_t DigitsValue(std::string_view S) {
    std::string digits;
    for (char c : S)
        if (c >= '0' && c <= '9' && !(c == '0' && digits.empty())) digits.push_back(c);  // leading zeros add nothing
    if (digits.size() > 10) return 0;
    long long v = std::strtoll(digits.c_str(), nullptr, 10);
    return v > 2147483647LL ? 0 : int32_t(v);
}

}  // namespace tv::linechk

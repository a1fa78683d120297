#include "linechk/strings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/testing/temp_dir.h"

namespace tv::linechk {
namespace {

// The upper case of every byte as Python's cp437 codec sees it: the capital the character set has,
// else for the accented vowels (and the ordinal indicators) the plain capital, else the byte.
const char* kOracle = R"(
import unicodedata
out = []
for b in range(256):
    ch = bytes([b]).decode('cp437')
    e = None
    if b < 0x80 or 0x81 <= b <= 0xA7:
        try:
            e = ch.upper().encode('cp437')
        except UnicodeEncodeError:
            e = None
        if e is not None and len(e) == 1 and e[0] != b:
            out.append(e[0]); continue
        base = unicodedata.normalize('NFKD', ch)[0]
        if b >= 0x80 and base in 'aeiouy':
            out.append(ord(base.upper())); continue
    out.append(b)
print(' '.join('%02X' % v for v in out))
)";

TEST(UpCaseChar, AgreesWithPythonsCp437Codec) {
    tv::testing::TempDir dir;
    dir.WriteFile("upcase.py", kOracle);
    FILE* p = popen(("python3 " + dir.Linux("upcase.py")).c_str(), "r");
    ASSERT_TRUE(p);
    char line[1024] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, p));
    ASSERT_EQ(pclose(p), 0);
    for (int b = 0; b < 256; ++b) {
        unsigned want = 0;
        ASSERT_EQ(std::sscanf(line + b * 3, "%2X", &want), 1);
        EXPECT_EQ(UpCaseChar(uint8_t(b)), want) << std::hex << b;
    }
    EXPECT_EQ(UpCaseChar(0x82), 0x90);
    EXPECT_EQ(UpCaseChar(0x85), 'A');
}

TEST(LinechkStrings, TrimUpcaseAndNumbers) {
    EXPECT_EQ(TrimBlanks(" \t linechk.cfg \r\n"), "linechk.cfg");
    EXPECT_EQ(TrimBlanks("   "), "");
    EXPECT_EQ(StUpcase("door\x81.sys"), "DOOR\x9A.SYS");
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"38400", 38400}, {"19200 BPS", 19200}, {"  2400", 2400}, {"", 0},
                 {"X", 0},         {"1,200", 1200},      {"99999999999", 0},
                 // Leading zeros past ten digits still make the number (the whole was taken as too many).
                 {"000000000000038400", 38400}, {"0000000000000", 0}, {"02147483647", 2147483647},
                 {"2147483648", 0}};
    for (auto c : cases) EXPECT_EQ(DigitsValue(c.text), c.value) << c.text;
    EXPECT_EQ(LongToText(-38400), "-38400");
}

}  // namespace
}  // namespace tv::linechk

/*
 * Checks that key strings sort in the order of the values they were built from and that numbers
 * convert back unchanged. Fixed examples pin exact bytes and lengths, with short and overlong
 * input among them; random inputs then compare the order before and after packing. The generators
 * start from constant seeds, so a failure comes up again on the next run. std::string compares its
 * chars as unsigned bytes, which makes a plain < the byte order of the keys.
 */
#include "isam/keys.h"

#include <gtest/gtest.h>

#include <random>

namespace tv::isam {
namespace {

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    // Appending one char at a time keeps 00h bytes, at which a string built from a C literal would
    // end.
    for (int c : b) s += char(c);
    return s;
}

TEST(KeyBuilders, Examples) {
    EXPECT_EQ(WordToKey(0x0102), Bytes({0x01, 0x02}));
    EXPECT_EQ(KeyToWord(Bytes({0x01, 0x02})), 0x0102);
    EXPECT_EQ(KeyToWord(Bytes({0x01})), 0x0100);
    EXPECT_EQ(KeyToWord(""), 0);
    EXPECT_EQ(KeyToWord(Bytes({0xAB, 0xCD, 0xEF})), 0xABCD);
    EXPECT_EQ(LongToKey(0), Bytes({0x80, 0x00, 0x00, 0x00}));
    EXPECT_EQ(LongToKey(-1), Bytes({0x7F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(LongToKey(INT32_MIN), Bytes({0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(KeyToLong(Bytes({0x80, 0x01})), 0x10000);  // the missing bytes count as 00h
    EXPECT_LT(LongToKey(-1), LongToKey(0));
}

TEST(PackStrKey, Examples) {
    // 41h is 01000001b: the first seven bits, 0100000b, give A0h; the last 1 and six zero bits of
    // filling give C0h.
    EXPECT_EQ(PackStrKey("A"), Bytes({0xA0, 0xC0}));
    EXPECT_EQ(PackStrKey(Bytes({0x80, 0x00, 0x00, 0x01})), Bytes({0x81, 0x80, 0x80, 0x80, 0x81}));
    const struct { size_t n, m; } sizes[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {6, 7}, {7, 8},
                                             {8, 10}, {14, 16}, {15, 18}, {223, 255}, {224, 0}, {255, 0}};
    for (auto c : sizes) EXPECT_EQ(PackStrKey(std::string(c.n, 'x')).size(), c.m) << c.n;
}

// The packed keys sort as their inputs: for random inputs of one length, the order of the byte
// strings is kept, and no packed byte is 00h.
TEST(PackStrKey, KeepsTheOrderOfEqualLengthInputs) {
    std::mt19937 rng(1234);
    for (size_t n : {1, 2, 3, 4, 5, 7, 8, 13, 35}) {
        for (int round = 0; round < 300; ++round) {
            std::string a(n, '\0'), b(n, '\0');
            for (auto& c : a) c = char(rng() & 0xFF);
            b = a;
            // b differs from a in one random position, so prefixes are shared often.
            size_t at = rng() % n;
            b[at] = char(rng() & 0xFF);
            std::string pa = PackStrKey(a), pb = PackStrKey(b);
            EXPECT_EQ(a < b, pa < pb) << n;
            // The random byte can hit the old value, so a and b may be equal; their packed keys
            // must then be equal too.
            EXPECT_EQ(a == b, pa == pb) << n;
            for (char c : pa) EXPECT_NE(c, '\0');
        }
    }
}

TEST(LongToKey, PackedLongKeysSortAsSignedNumbers) {
    std::mt19937 rng(99);
    std::vector<int32_t> values = {INT32_MIN, -65536, -1, 0, 1, 255, 256, 65535, INT32_MAX};
    for (int i = 0; i < 200; ++i) values.push_back(int32_t(rng()));
    for (int32_t x : values)
        for (int32_t y : {values[0], values[3], values[size_t(values.size() / 2)], int32_t(rng())}) {
            EXPECT_EQ(x < y, LongToKey(x) < LongToKey(y)) << x << " " << y;
            EXPECT_EQ(KeyToLong(LongToKey(x)), x);
            EXPECT_EQ(x < y, PackStrKey(LongToKey(x)) < PackStrKey(LongToKey(y))) << x << " " << y;
        }
    for (uint16_t w : {0, 1, 255, 256, 0x7FFF, 0xFFFF}) {
        EXPECT_EQ(KeyToWord(WordToKey(w)), w);
        // Two bytes are 16 bits, which need three groups of 7.
        EXPECT_EQ(PackStrKey(WordToKey(w)).size(), 3u);
    }
}

}  // namespace
}  // namespace tv::isam

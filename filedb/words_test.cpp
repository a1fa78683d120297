/*
 * Checks the two word splitters against tables of short texts, then the list of words gathered
 * from a record. The expected bytes above 7Fh rest on the country map in force, where 82h becomes
 * 90h and 87h becomes 80h.
 */
#include "filedb/words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tv::filedb {
namespace {

using Words = std::vector<std::string>;

TEST(IndexWordSplit, WordsStartEndAndRunAsTheirSetsSay) {
    // Some byte strings are written in two pieces because a hex escape takes every hex digit after
    // it: the "a" after \x87 would become part of the number. The capital 9Ah counts as a letter
    // because a small letter maps to it.
    const struct { const char* text; Words words; } cases[] = {
        {"FILE.ZIP", {"FILE.ZIP"}},
        {"-rev.", {"REV"}},
        {"The best utility, v2.0!", {"THE", "BEST", "UTILITY", "V2.0"}},
        {"sysop@sample.bbs.", {"SYSOP@SAMPLE.BBS"}},
        {"don't  ... stop--", {"DON'T", "STOP"}},
        {"!!! $$$ #1 $5", {"#1", "$5"}},
        {"@home 'quoted'", {"HOME", "QUOTED"}},
        {"caf\x82 \x87" "a", {"CAF\x90", "\x80" "A"}},
        {"\x9A" "ber \xE1x", {"\x9A" "BER", "X"}},  // E1h is no letter
        {"", {}},
        {"  ,;  ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitIndexWords(c.text), c.words) << c.text;
    EXPECT_TRUE(IsWordStart('!') && !IsWordEnd('!') && IsWordBody('@') && !IsWordStart('@'));
    EXPECT_TRUE(IsWordEnd(0x90) && IsWordEnd(0x82) && !IsWordEnd(0xE1));
}

TEST(GenerateKeywords, DropsRepeatsAndNoiseAndKeepsWhatIsLeft) {
    using K = std::array<std::string, kKeywords>;
    // `before` shows what happens to fields beyond the words found: ALPHA and BETA replace K1 and
    // K2, while K3 and K6 stay. The y in {y} is missing from its result because the noise text
    // holds that letter, for example in BY.
    const struct { const char* text; K before, after; } cases[] = {
        {"The, BEST utility; the best", {}, {"UTILITY", "BEST", "", "", "", ""}},
        // HE, ALL, MAN and single letters are part of the noise words.
        {"He makes all men a manual MAN X", {}, {"MAKES", "MEN", "MANUAL", "X", "", ""}},
        {"Super(long)wordsthatgoon:forever[x]{y}?z", {}, {"SUPER", "LONG", "WORDSTHATG", "FOREVER", "X", "Z"}},
        {"It's don't won,t", {}, {"ITS", "DONT", "WON", "", "", ""}},
        {"one two three four five six seven", {}, {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX"}},
        {"alpha beta", {"K1", "K2", "K3", "", "", "K6"}, {"ALPHA", "BETA", "K3", "", "", "K6"}},
        {"the and of", {"OLD", "", "", "", "", ""}, {"OLD", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        K k = c.before;
        GenerateKeywords(c.text, k);
        EXPECT_EQ(k, c.after) << c.text;
    }
    // Only the first 20 words count.
    std::string text;
    for (int i = 0; i < 20; ++i) text += "w" + std::to_string(i) + " ";
    text += "late";
    K k{};
    GenerateKeywords(text + " w19", k);
    EXPECT_EQ(k[5], "W5");
    K late{};
    // The "a" words use up the limit of 20, so "late" is not reached; the repeats are cleared and
    // the last "a" is noise, which leaves nothing.
    GenerateKeywords("a a a a a a a a a a a a a a a a a a a a late", late);
    EXPECT_EQ(late[0], "");

    FileDataRec rec{};
    rec.Keywords[0] = "KEEP";
    rec.Keywords[4] = "FIFTH";
    // Two words are found, so field 0 is overwritten and field 4 keeps its value.
    GenerateKeywords("Graphics viewer", rec);
    EXPECT_EQ(rec.Keywords[0].str(), "GRAPHICS");
    EXPECT_EQ(rec.Keywords[1].str(), "VIEWER");
    EXPECT_EQ(rec.Keywords[4].str(), "FIFTH");
}

TEST(RecordWords, TheIndexedFieldsCutTo15) {
    FileDataRec r{};
    r.Name = "FILE.ZIP";
    r.Uploader = "Ann Lee";
    r.ShortDesc = "Compression toolkit extraordinaire";
    r.Keywords[2] = "ZIP";
    r.StoredPath = "D:\\STORED\\";  // not indexed
    SetExtDesc(r, "Line one\rMore text\r");
    using Set = std::vector<std::string>;  // sorted
    EXPECT_EQ(RecordWords(r, false),
              (Set{"ANN", "COMPRESSION", "EXTRAORDINAIRE", "FILE.ZIP", "LEE", "TOOLKIT", "ZIP"}));
    // The carriage return separates words like other characters outside the sets, so ONE and MORE
    // stay apart. ZIP from the keyword stands beside FILE.ZIP because a dot inside a word does not
    // split it.
    EXPECT_EQ(RecordWords(r, true), (Set{"ANN", "COMPRESSION", "EXTRAORDINAIRE", "FILE.ZIP", "LEE", "LINE", "MORE",
                                         "ONE", "TEXT", "TOOLKIT", "ZIP"}));
    r.ShortDesc = "Supercalifragilisticexpialidocious";
    const Set words = RecordWords(r, false);
    EXPECT_TRUE(std::binary_search(words.begin(), words.end(), "SUPERCALIFRAGIL"));
}

}  // namespace
}  // namespace tv::filedb

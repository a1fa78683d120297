#include "filedb/entry.h"

#include <gtest/gtest.h>

#include <string>

namespace tv::filedb {
namespace {

TEST(IsFileName, TakesTheNamesOfTheListingsAndGivesTheirStoredForm) {
    const struct {
        const char* columns;
        bool ok;
        const char* stored;
    } cases[] = {
        {"FILE.ZIP    ", true, "FILE.ZIP"},
        {"file.zip", true, "FILE.ZIP"},         // upper-cased
        {"FILE    ZIP ", true, "FILE.ZIP"},     // the directory-listing form
        {"CHESS21 EXE", true, "CHESS21.EXE"},
        {"ABC     .ZIP", true, "ABC.ZIP"},      // a point at position 9: none added
        {"FILENAME.TXT", true, "FILENAME.TXT"},
        {"A.B", true, "A.B"},
        {"X.", true, "X."},
        {"README      ", false, nullptr},       // no point: the text of a description
        {".PROFILE", false, nullptr},           // the point at position 1
        {"TOOLONGNA.ZIP", false, nullptr},      // the point at position 10
        {"FILE.ZIPX", false, nullptr},          // four after the point
        {"A.B.C", false, nullptr},              // a second point
        {"  FILE.ZIP", false, nullptr},         // a blank first
        {"| more text", false, nullptr},
        {"", false, nullptr},
        {"FILE ZIP EXE", false, nullptr},       // a blank left inside
        {"WH?T.ZIP", false, nullptr},
        {"A+B.ZIP", false, nullptr},
        {"[X].ZIP", false, nullptr},
        {"\x82T\xC9.ZIP", false, nullptr},      // characters from 80h
        {"FIX~1.ZIP", true, "FIX~1.ZIP"},
        {"$$$.{}", true, "$$$.{}"},
    };
    for (const auto& c : cases) {
        std::string name = c.columns;
        EXPECT_EQ(IsFileName(name), c.ok) << '"' << c.columns << '"';
        if (c.ok) {
            EXPECT_EQ(name, c.stored) << '"' << c.columns << '"';
        }
    }
}

std::string Words(int n, int from = 0) {
    std::string s;
    for (int i = from; i < from + n; ++i) s += (s.empty() ? "" : " ") + std::string("word") + std::to_string(i);
    return s;
}

TEST(PendingEntry, WrapsWordsIntoLinesOf72AndDropsWhatPassesLine15) {
    PendingEntry e;
    e.AppendDescription("  Chess   for two  ");
    e.AppendDescription("players");
    EXPECT_EQ(e.LineCount, 1);
    EXPECT_EQ(e.Lines[0], "Chess for two players");

    // 300 characters: lines filled to at most 72, every word kept, in order
    e.Reset();
    std::string text;
    for (int i = 0; text.size() < 300; ++i) text += (text.empty() ? "" : " ") + std::string("abcdefgh") + char('a' + i % 26);
    e.AppendDescription(text);
    std::string joined;
    for (int i = 0; i < e.LineCount; ++i) {
        EXPECT_LE(e.Lines[size_t(i)].size(), 72u);
        if (i < e.LineCount - 1) {
            EXPECT_GE(e.Lines[size_t(i)].size(), 63u);  // the next word would not have fitted
        }
        joined += (i ? " " : "") + e.Lines[size_t(i)];
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(e.LineCount, 5);

    // beyond line 15 the words go, and later text changes nothing
    e.Reset();
    for (int i = 0; i < 40; ++i) e.AppendDescription(Words(10, i * 10));
    EXPECT_EQ(e.LineCount, 16);
    EXPECT_FALSE(e.Lines[14].empty());
    std::string all;
    for (const auto& l : e.Lines) all += " " + l + " ";
    EXPECT_NE(all.find(" word0 "), std::string::npos);
    EXPECT_EQ(all.find(" word399 "), std::string::npos);
    PendingEntry before = e;
    e.AppendDescription("more");
    EXPECT_EQ(e.Lines, before.Lines);

    // a word longer than a line begins the line it comes to, cut to 79
    e.Reset();
    e.AppendDescription(std::string(90, 'x') + " next");
    EXPECT_EQ(e.Lines[0], std::string(79, 'x'));
    EXPECT_EQ(e.Lines[1], "next");
    EXPECT_EQ(e.LineCount, 2);

    // empty text does nothing
    e.Reset();
    e.AppendDescription("");
    EXPECT_EQ(e.LineCount, 0);
}

TEST(PendingEntry, ShortDescriptionAndExtendedText) {
    PendingEntry e;
    e.AppendDescription("Falling blocks game");
    EXPECT_EQ(e.BuildShortDesc(), "Falling blocks game");
    EXPECT_EQ(e.ExtendedText(), "Falling blocks game\r");

    e.Reset();
    e.Lines[0] = std::string(40, 'a') + " " + std::string(30, 'b') + " cc dd";  // 77 characters
    e.LineCount = 1;
    EXPECT_EQ(e.BuildShortDesc(), std::string(40, 'a') + " " + std::string(30, 'b') + " cc");  // 74
    e.Lines[0] = std::string(79, 'z');
    EXPECT_EQ(e.BuildShortDesc(), std::string(74, 'z'));

    e.Reset();
    e.AppendDescription(Words(30));
    ASSERT_EQ(e.LineCount, 3);
    EXPECT_EQ(e.ExtendedText(), e.Lines[0] + "\r" + e.Lines[1] + "\r" + e.Lines[2] + "\r");
}

}  // namespace
}  // namespace tv::filedb

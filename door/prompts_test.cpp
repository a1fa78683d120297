/*
 * Runs the prompt reader against prompt files in a temporary home, some from the sample home and
 * some written by a test with texts that name their own record. The fixture installs a session of
 * its own, so the reader starts closed, and swaps the fatal reporter for one that only records,
 * which lets a failed read return and be checked. OpenPromptFiles picks the plain or RIP offsets
 * that LoadPrompt then reads with, so it goes first.
 */
#include "door/prompts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/config.h"
#include "common/typedfile.h"
#include "door/session.h"
#include "tools/mkhome/mkhome.h"

namespace tv::door {
namespace {

// Shared by the whole test program, so SetUp empties it; a test that checks several failures
// empties it again itself.
std::vector<std::string> g_fatal;
void RecordFatal(std::string_view text, int) { g_fatal.emplace_back(text); }

// `count` regular prompts "R1" ... followed by their RIP forms "P1" ...; `special` replaces texts
// of record numbers (from 1).
std::string NumberedFile(int count, const std::vector<std::pair<int, std::string>>& special = {}) {
    std::string data;
    for (int rec = 1; rec <= 2 * count; ++rec) {
        PromptRec r{};
        // With a count of 500, record 17 reads "R17" and record 517 reads "P17", so a text shows
        // which half it came from.
        r.Text = (rec <= count ? "R" + std::to_string(rec) : "P" + std::to_string(rec - count));
        for (const auto& [n, text] : special)
            if (n == rec) r.Text = text;
        data.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return data;
}

class PromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        g_fatal.clear();
        SetFatalReport(RecordFatal);
    }
    void TearDown() override {
        ClosePromptFiles();
        SetFatalReport(nullptr);
        board().Config = BoardConfigRec{};
    }
    void UseSpanish(DoorSession& s) {
        s.language.Name = "SPANISH";
        s.language.YesChar = 'S';
    }

    mkhome::TempHome home;
    DoorSession own;
    // Declared last and so destroyed first: the earlier session is back in force before `own`
    // goes. TearDown runs before either and still closes the files of `own`.
    ScopedSession use{own};
};

TEST_F(PromptTest, SampleHomePromptsByNumberForPlainAndRipCallers) {
    SetSecondPromptFile("TVCHAT.PRM");
    const struct { bool rip; int n; std::string text; } cases[] = {
        {false, 8, "@0E@More? (C)ontinue, (N)onstop, (S)top: @07@"},
        {true, 8, "@0E@More? \x12" "1C(C)ontinue\x12, \x12" "1N(N)onstop\x12, \x12" "1S(S)top\x12: @07@"},
        {false, 39, "Waiting for a caller"},
        {true, 39, "Waiting for a caller"},
        {false, 14, ""},
        {false, 32771, "@0A@> @07@"},
        {true, 32771, "@0A@> @07@"},
        {false, 32922, "@0E@Press [Enter] to return to the chat.@07@"},
    };
    for (const auto& c : cases) {
        // Only the first pass opens the files; later ones just set the offsets. Number 32771 is
        // record 32771 - 32768 = 3 of the second file.
        OpenPromptFiles(c.rip);
        EXPECT_EQ(LoadPrompt(c.n), c.text) << c.n << (c.rip ? " RIP" : "");
    }
    EXPECT_EQ(own.prompts.mainPath, home.Dos("LANG\\TORVALE.PRM"));
    // Prompt 14 is a legal empty text; an empty list here tells it from a failed read, which
    // returns empty too.
    EXPECT_TRUE(g_fatal.empty());
}

// The two sizes differ to prove that each file has its own offset: a RIP caller's prompt 5 of the
// second file is record 5 + 7 = 12, while an offset of 500 would lead past its 14 records.
TEST_F(PromptTest, RecordNumbersWithTheRipOffsetsOfBothFiles) {
    // this test's main file lies in a language directory of its own; OWN.PRM comes from the base
    home.WriteFile("BBS/LANG/T/TORVALE.PRM", NumberedFile(500));
    home.WriteFile("BBS/LANG/OWN.PRM", NumberedFile(7));
    own.language.Name = "T";
    SetSecondPromptFile("OWN.PRM");
    const struct { bool rip; int n; std::string text; } cases[] = {
        {false, 17, "R17"}, {true, 17, "P17"},          // record 517 of a 500-prompt file
        {false, 500, "R500"}, {true, 500, "P500"},
        {false, 32768 + 5, "R5"}, {true, 32768 + 5, "P5"},  // the second file's own offset, 7
        {false, 32768 + 7, "R7"},
    };
    for (const auto& c : cases) {
        OpenPromptFiles(c.rip);
        EXPECT_EQ(LoadPrompt(c.n), c.text) << c.n << (c.rip ? " RIP" : "");
    }
    OpenPromptFiles(true);
    EXPECT_EQ(own.prompts.mainOffset, 500u);
    EXPECT_EQ(own.prompts.secondOffset, 7u);
    EXPECT_TRUE(g_fatal.empty());
}

// The reported number is the record after the offset is added: 1501 for a RIP caller becomes 1501
// + 1500 = 3001, one past the sample file's 3000 records. It is shown as a signed 16-bit value, so
// 32773 appears as 32773 - 65536 = -32763.
TEST_F(PromptTest, ReadFailuresGoToTheFatalReporter) {
    OpenPromptFiles(false);
    const struct { bool rip; int n; const char* message; } cases[] = {
        {false, 32768 + 5, "DOS error #100 loading prompt #-32763"},  // no second file named
        {false, 3001, "DOS error #100 loading prompt #3001"},  // beyond the RIP prompts
        {true, 1501, "DOS error #100 loading prompt #3001"},
        {false, 0, "DOS error #100 loading prompt #0"},
    };
    for (const auto& c : cases) {
        g_fatal.clear();
        OpenPromptFiles(c.rip);
        EXPECT_EQ(LoadPrompt(c.n), "");
        ASSERT_EQ(g_fatal.size(), 1u);
        EXPECT_EQ(g_fatal[0], c.message);
    }
    g_fatal.clear();
    EXPECT_EQ(ClosePromptFiles(), 0);
    EXPECT_EQ(own.prompts.state, PromptFiles::kClosed);
    LoadPrompt(1);
    EXPECT_EQ(g_fatal, std::vector<std::string>{"DOS error #103 loading prompt #1"});
}

TEST_F(PromptTest, LanguageDirectoryFirstThenTheBaseDirectory) {
    UseSpanish(own);
    SetSecondPromptFile("TVCHAT.PRM");
    OpenPromptFiles(false);
    EXPECT_EQ(own.prompts.mainPath, home.Dos("LANG\\SPANISH\\TORVALE.PRM"));
    EXPECT_EQ(own.prompts.secondPath, home.Dos("LANG\\TVCHAT.PRM"));  // no Spanish chat prompts
    EXPECT_EQ(LoadPrompt(13), "@0E@Pulse [Enter] para continuar: @07@");
    EXPECT_EQ(LoadPrompt(1), "@0E@");  // untranslated prompts are the English ones
    EXPECT_EQ(LoadPrompt(32771), "@0A@> @07@");
    EXPECT_TRUE(g_fatal.empty());
    // The files must be closed first, since OpenPromptFiles on open files would only set the
    // offsets and not try the new name.
    ClosePromptFiles();

    SetSecondPromptFile("NOFILE.PRM");
    OpenPromptFiles(false);
    EXPECT_EQ(g_fatal, std::vector<std::string>{"DOS error #2 opening " + home.Dos("LANG\\NOFILE.PRM")});
    // A second file that fails to open takes the main one down with it, so no half-open state is
    // left.
    EXPECT_EQ(own.prompts.state, PromptFiles::kClosed);
    EXPECT_EQ(own.prompts.main, dos::kNoHandle);
}

TEST_F(PromptTest, AnotherEmulationOnlyMovesTheOffsets) {
    OpenPromptFiles(false);
    const dos::Handle h = own.prompts.main;
    EXPECT_EQ(own.prompts.state, PromptFiles::kPlain);
    OpenPromptFiles(true);
    EXPECT_EQ(own.prompts.main, h);
    EXPECT_EQ(own.prompts.state, PromptFiles::kRip);
    EXPECT_EQ(own.prompts.mainOffset, 1500u);
    OpenPromptFiles(false);
    EXPECT_EQ(own.prompts.mainOffset, 0u);
}

TEST_F(PromptTest, DisplayFilePromptsShowTheFileInstead) {
    home.WriteFile("BBS/LANG/T/TORVALE.PRM",
                   NumberedFile(5, {{1, "<<WELCOME"}, {2, "<<  C:\\TEXT\\WELCOME  "}, {3, "<<INNER"}, {4, "<<GONE"}}));
    own.language.Name = "T";
    own.conference.DisplayPath = "C:\\BBS\\DISPLAY\\";
    std::vector<std::string> shown;
    std::string inner;
    own.displayPromptFile = [&](const std::string& name) {
        shown.push_back(name);
        // The hook runs inside LoadPrompt, so this call is nested: "<<WELCOME" comes back as text
        // and adds no entry to `shown`. Display files therefore cannot keep calling each other
        // through their prompts.
        if (name.ends_with("INNER")) inner = LoadPrompt(1);  // a "<<" prompt inside a shown file is text
        return !name.ends_with("GONE");
    };
    OpenPromptFiles(false);
    EXPECT_EQ(LoadPrompt(1), "");
    // A name with a path is used as it stands, its blanks trimmed; a bare name gets the
    // conference's DisplayPath in front.
    EXPECT_EQ(LoadPrompt(2), "");
    EXPECT_EQ(LoadPrompt(3), "");
    EXPECT_EQ(inner, "<<WELCOME");
    EXPECT_EQ(LoadPrompt(4), "<<GONE");  // not shown: the text unchanged
    own.diagnostics = true;
    EXPECT_EQ(LoadPrompt(4), "C:\\BBS\\DISPLAY\\GONE");  // with diagnostics: the resolved name
    EXPECT_EQ(shown, (std::vector<std::string>{"C:\\BBS\\DISPLAY\\WELCOME", "C:\\TEXT\\WELCOME", "C:\\BBS\\DISPLAY\\INNER",
                                               "C:\\BBS\\DISPLAY\\GONE", "C:\\BBS\\DISPLAY\\GONE"}));
    EXPECT_FALSE(own.prompts.nested);
}

TEST_F(PromptTest, SessionsKeepTheirOwnReaders) {
    DoorSession spanish;
    UseSpanish(spanish);
    OpenPromptFiles(false);
    {
        ScopedSession other(spanish);
        OpenPromptFiles(true);
        EXPECT_EQ(LoadPrompt(9), "@0E@Mas? (C)ontinuar, (N)o parar: @07@");
    }
    EXPECT_EQ(LoadPrompt(9), "@0E@More? (C)ontinue, (N)onstop: @07@");
    EXPECT_EQ(spanish.prompts.state, PromptFiles::kRip);
    EXPECT_EQ(own.prompts.state, PromptFiles::kPlain);
    {
        // ClosePromptFiles works on the session in force, so `spanish` is installed again for it.
        ScopedSession other(spanish);
        ClosePromptFiles();
    }
}

// A separator is added when the base lacks one and follows the base's own style, so
// "/srv/bbs/lang" gives "/srv/bbs/lang/SPANISH/". Without a base the result is empty whatever the
// language's name.
TEST(LanguageDirectory, BaseDirectoryAndTheLanguagesName) {
    const struct { const char* base; const char* name; const char* dir; } cases[] = {
        {"C:\\BBS\\LANG\\", "", "C:\\BBS\\LANG\\"},
        {"C:\\BBS\\LANG", "SPANISH", "C:\\BBS\\LANG\\SPANISH\\"},
        {"/srv/bbs/lang", "SPANISH", "/srv/bbs/lang/SPANISH/"},
        {"", "SPANISH", ""},
    };
    for (auto c : cases) {
        board().Config.LanguagePath = c.base;
        LangDescRec lang{};
        lang.Name = c.name;
        EXPECT_EQ(LanguageDirectory(lang), c.dir) << c.base << " " << c.name;
    }
    board().Config = BoardConfigRec{};
}

}  // namespace
}  // namespace tv::door

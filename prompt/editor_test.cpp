#include "prompt/editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/cmdproc.h"
#include "platform/kit/script.h"
#include "platform/memory.h"
#include "prompt/session.h"
#include "tools/testing/temp_dir.h"

namespace tv::prompt {
namespace {

// Rows of the 25-row screen.
constexpr int kStatusRow = 2, kFirstListRow = 4, kOriginalRow = 17, kEditRow = 19;

std::string Record(const std::string& text) {
    std::string rec(161, '\0');
    rec[0] = char(text.size());
    rec.replace(1, text.size(), text);
    return rec;
}

struct EditorTest : ::testing::Test {
    testing::TempDir dir;
    kit::KitTest kit;
    PromptSession& s = session();
    std::vector<std::vector<std::string>> screens;  // every screen a key was read on

    void SetUp() override {
        s.Reset();
        kit::DefaultHooks().keyReader = [this](uint16_t&) {
            std::vector<std::string> rows;
            for (int r = 1; r <= 25; ++r) rows.push_back(kit::KitTest::Row(r));
            if (screens.empty() || screens.back() != rows) screens.push_back(rows);
            return false;
        };
        // A dialog that waits for more keys than the script has fails the test, and the Esc the
        // kit gives then lets every loop end.
        kit::DefaultHooks().noInput = [] { ADD_FAILURE() << "a screen waits for a key the script does not give"; };
    }
    void TearDown() override { s.Reset(); }

    void Load(const std::vector<std::string>& regular, const std::vector<std::string>& rip = {}) {
        ASSERT_EQ(s.store.Allocate(uint16_t(regular.size())), PromptStore::Alloc::Ok);
        for (size_t i = 0; i < regular.size(); ++i) {
            s.store.SetText(PromptKind::Regular, uint16_t(i + 1), regular[i]);
            s.store.SetText(PromptKind::Rip, uint16_t(i + 1), i < rip.size() ? rip[i] : "rip " + regular[i]);
        }
        s.currentFile = "C:\\LANG\\TEST.PRM";
    }
    void Originals(const std::vector<std::string>& records) {
        std::string data;
        for (auto& r : records) data += Record(r);
        dir.WriteFile("LANG/TEST.DEF", data);
        s.originals = RecordCache::Init("C:\\LANG\\TEST.DEF", 75, 161);
        ASSERT_TRUE(s.originals);
    }
    void Edit(PromptKind kind, std::string_view keys) {
        ASSERT_TRUE(kit::PushKeys(keys)) << keys;
        EditPrompts(kind);
        EXPECT_EQ(keyboard().Pending(), 0u) << "keys left over";
    }
    std::string Regular(uint16_t n) { return s.store.Text(PromptKind::Regular, n); }
    // The first screen that showed `text`; empty when none did.
    std::vector<std::string> ScreenWith(const std::string& text) const {
        for (auto& rows : screens)
            for (auto& r : rows)
                if (r.find(text) != std::string::npos) return rows;
        return {};
    }
    bool Showed(const std::string& text) const { return !ScreenWith(text).empty(); }
};

std::vector<std::string> Numbered(int count, const std::vector<std::pair<int, std::string>>& special) {
    std::vector<std::string> texts;
    for (int n = 1; n <= count; ++n) texts.push_back("Prompt " + std::to_string(n));
    for (auto& [n, t] : special) texts[size_t(n - 1)] = t;
    return texts;
}

TEST_F(EditorTest, SearchShowsTheMatchesAndGotoMovesAmongThem) {
    Load(Numbered(14, {{3, "Pick a Color"}, {7, "COLOR codes"}, {12, "color me"}, {9, "colour is no match"}}));
    Edit(PromptKind::Regular, "<F4>color<Enter><F2><^Y>7<Enter><F2><^Y>8<Enter><Enter><F2><^Y>99<Enter><Enter><Esc><Esc>");
    auto rows = ScreenWith("Search: ON ");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[kFirstListRow - 1].substr(1, 12), "Pick a Color");
    EXPECT_EQ(rows[kFirstListRow].substr(1, 11), "COLOR codes");
    EXPECT_EQ(rows[kFirstListRow + 1].substr(1, 8), "color me");
    EXPECT_EQ(rows[kFirstListRow + 2].substr(1, 10), std::string(10, ' '));
    EXPECT_NE(rows[kStatusRow - 1].find("Prompt #:    3"), std::string::npos) << rows[kStatusRow - 1];
    // Goto 7: the second line of the matches; 8 is not among them; 99 is beyond the prompts.
    EXPECT_TRUE(Showed("Prompt #:    7"));
    EXPECT_TRUE(Showed("Prompt #: 8 is not in search list."));
    EXPECT_EQ(s.promptNumber, 7);
    // The search stays for the next time the editor opens on this kind.
    ASSERT_TRUE(s.search.Active());
    ASSERT_EQ(s.search.matches.Size(), 3u);
    EXPECT_EQ(s.search.matches[2], 12);
    EXPECT_EQ(s.search.text, "COLOR");

    screens.clear();
    Edit(PromptKind::Regular, "<Down><F4><Esc>");
    EXPECT_TRUE(Showed("Prompt #:    7"));  // the matches again, from the first
    EXPECT_FALSE(s.search.Active());
    EXPECT_EQ(s.promptNumber, 1);
    EXPECT_TRUE(Showed("Search: OFF"));

    // No match: a message and no search; Goto without a search goes to the prompt itself.
    screens.clear();
    Edit(PromptKind::Regular, "<F4>zzz<Enter><Enter><F2><^Y>9<Enter><Esc>");
    EXPECT_TRUE(Showed("Could not find a match on \"ZZZ\""));
    EXPECT_FALSE(s.search.Active());
    EXPECT_EQ(s.promptNumber, 9);
    EXPECT_EQ(ScreenWith("Prompt #:    9")[kEditRow - 1].substr(1, 18), "colour is no match");
    EXPECT_FALSE(s.modified);
}

TEST_F(EditorTest, GotoTakesTheNumberTypedOverTheCurrentOne) {
    Load(Numbered(60, {}));
    // from prompt 10 the window shows 10: typing 5 goes to 5 (not 50), then 12 to 12
    Edit(PromptKind::Regular, "<F2><^Y>10<Enter><F2>5<Enter><F2>12<Enter><Esc>");
    EXPECT_TRUE(Showed("Prompt #:    5"));
    EXPECT_FALSE(Showed("Prompt #:   50"));
    EXPECT_EQ(s.promptNumber, 12);
}

TEST_F(EditorTest, SearchWithoutMemoryForTheMatches) {
    Load(Numbered(5, {}));
    {
        ScopedMemBudget none(0);
        Edit(PromptKind::Regular, "<F4>prompt<Enter><Enter><Esc>");
    }
    EXPECT_TRUE(Showed("Insufficient memory to search prompts."));
    EXPECT_FALSE(s.search.Active());
}

TEST_F(EditorTest, RestorePutsTheOriginalBack) {
    Load({"one", "changed", "three"}, {"rip one", "rip two", "rip changed"});
    Originals({"orig 1", "orig 2", "orig 3", "orig rip 1", "orig rip 2", "orig rip 3"});
    Edit(PromptKind::Regular, "<Down><F3><Enter><Down><F3>n<Esc>");
    auto rows = ScreenWith("Restore Prompt #:    2");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[kOriginalRow - 1].substr(1, 7), "orig 2 ");
    EXPECT_EQ(Regular(2), "orig 2");
    EXPECT_EQ(Regular(3), "three");  // answered No
    EXPECT_TRUE(s.modified);

    // RIP prompt n is record N + n.
    Edit(PromptKind::Rip, "<Down><Down><F3><Enter><Esc>");
    EXPECT_EQ(s.store.Text(PromptKind::Rip, 3), "orig rip 3");
    EXPECT_EQ(s.store.Text(PromptKind::Rip, 2), "rip two");
}

TEST_F(EditorTest, OriginalsOfAnotherPromptCountKeepTheirOwnHalves) {
    // A .DEF of four prompts (its RIP half from record 5) beside a file of three, and one of two.
    const struct {
        std::vector<std::string> originals;
        std::string rip2;       // the original of RIP prompt 2 after Restore
        std::string regular3;   // the original shown for regular prompt 3, or "" for none
    } cases[] = {
        {{"o1", "o2", "o3", "o4", "orip 1", "orip 2", "orip 3", "orip 4"}, "orip 2", "o3"},
        {{"o1", "o2", "orip 1", "orip 2"}, "orip 2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.originals.size());
        s.Reset();
        screens.clear();
        Load({"one", "two", "three"}, {"rip one", "rip two", "rip three"});
        Originals(c.originals);
        Edit(PromptKind::Rip, "<Down><F3><Enter><Esc>");
        EXPECT_EQ(s.store.Text(PromptKind::Rip, 2), c.rip2);
        screens.clear();
        Edit(PromptKind::Regular, c.regular3.empty() ? "<Down><Down><Enter><Esc>" : "<Down><Down><Esc>");
        if (c.regular3.empty()) {
            EXPECT_TRUE(Showed("Cache error: 3"));  // no third prompt among the originals
        } else {
            auto rows = ScreenWith("Prompt #:    3");
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows[kOriginalRow - 1].substr(1, 3), c.regular3 + " ");
        }
    }
}

TEST_F(EditorTest, OriginalsThatCannotBeReadAndNone) {
    Load({"one", "two"});
    Originals({"orig 1"});  // no RIP originals in the file
    Edit(PromptKind::Rip, "<Enter><Esc>");
    EXPECT_TRUE(Showed("Cache error: 3"));

    // After a text load there are no originals: F3 does nothing.
    s.originals.reset();
    screens.clear();
    Edit(PromptKind::Regular, "<F3><Esc>");
    EXPECT_EQ(ScreenWith("Prompt #:")[kOriginalRow - 1].substr(1, 46), "Default prompt display disabled in ASCII mode ");
    EXPECT_FALSE(Showed("Restore Prompt"));
    EXPECT_EQ(Regular(1), "one");
}

TEST_F(EditorTest, EditingTheLine) {
    const struct {
        std::string prompt, keys, stored;
        bool modified;
    } cases[] = {
        {"Hello", "<End> world   <Down>", "Hello world", true},       // trailing blanks go
        {"Hello", "<End>~~<Down>", "Hello  ", true},                 // tildes keep them
        {"ok~", "<Down>", "ok~", false},                             // not edited: kept as it is
        {"ok\x1C", "<Down>", "ok\x1C", false},
        {"x", "<^Y>^[[2J@0C@<Down>", "\x1B[2J@0C@", true},          // the caret code is undone
        {"same", "<End><BS>e<Down>", "same", false},                 // typed back as it was
        {"Hello", "<End>!<Esc>", "Hello!", true},                    // Esc stores too
        // a prompt whose text form is longer than 250 characters (each heart is "^C")
        {std::string(140, '\x03') + "end", "<Down>", std::string(140, '\x03') + "end", false},
        {std::string(140, '\x03') + "end", "<End>!<Down>", std::string(140, '\x03') + "end!", true},
    };
    for (auto& c : cases) {
        s.Reset();
        Load({c.prompt, "second"});
        Edit(PromptKind::Regular, c.keys + (c.keys.ends_with("<Esc>") ? "" : "<Esc>"));
        EXPECT_EQ(Regular(1), c.stored) << c.keys;
        EXPECT_EQ(s.modified, c.modified) << c.keys;
        EXPECT_EQ(Regular(2), "second");
    }
    EXPECT_TRUE(Showed("Modified: YES"));
}

TEST_F(EditorTest, APromptTooLongIsNotStored) {
    Load({std::string(156, 'a'), "second"});
    Edit(PromptKind::Regular, "<End>bcdef<Down><Enter><BS><Down><Esc>");
    auto rows = ScreenWith("Prompt is too long to store...");
    ASSERT_FALSE(rows.empty());
    // After the message the line still holds what was typed.
    EXPECT_EQ(Regular(1), std::string(156, 'a') + "bcde");
    EXPECT_TRUE(s.modified);
}

TEST_F(EditorTest, ColourAndCodeInsertion) {
    const std::string a156(156, 'a'), a157(157, 'a');
    const struct {
        std::string prompt, keys, stored;
    } cases[] = {
        {a156, "<End><F5><Enter>", a156 + "@0E@"},                    // 160 at most
        {a157, "<End><F5>", a157},                                   // no room: no picker
        {"@1E@word @0C@second", "<Home><Right*13><F5><Enter>", "@1E@word @0C@@0C@second"},
        {"@1E@word @0C@second", "<Home><F5><Up><Enter>", "@7E@@1E@word @0C@second"},
        {"@1E@word", "<Home><F5><Esc>", "@1E@word"},
        {"Hi ^A you", "<End><F6><Enter>", "Hi ^A you@BBS@"},
        {"\x1B[0m", "<End><F6><Enter>", "\x1B[0m@BBS@"},              // "^[[0m" on the line
        {a157, "<End><F6><Enter>", a157},                            // 162 would not fit
        // the line shows "Press ^^C now": before its C lies "Press ^" of the prompt
        {"Press ^C now", "<Home><Right*8><F6><Enter>", "Press ^@BBS@C now"},
        // the line shows ^\^[[0m: after its ^\ lies the caret alone
        {"^\x1B[0m", "<Home><Right*2><F6><Enter>", "^@BBS@\x1B[0m"},
    };
    for (auto& c : cases) {
        s.Reset();
        Load({"no colours", c.prompt});
        Edit(PromptKind::Regular, "<Down>" + c.keys + "<Esc>");
        EXPECT_EQ(s.store.Text(PromptKind::Regular, 2), c.stored) << c.keys;
        EXPECT_EQ(s.modified, c.stored != c.prompt) << c.keys;
    }
}

TEST_F(EditorTest, DisplayFileReference) {
    dir.WriteFile("DISP/HELLO.BBS", "Hello\r\n");
    Load({"one", "two"});
    s.displayFileMask = "C:\\DISP\\*.*";
    Edit(PromptKind::Regular, "<F7><^Y>HELLO.BBS<Enter><Esc>");
    EXPECT_EQ(Regular(1), "<<C:\\DISP\\HELLO.BBS");
    EXPECT_EQ(s.displayFileName, "C:\\DISP\\HELLO.BBS");
    // The click on the bottom frame's F7 File stores the name alone.
    kit::PushKeys("<Down>");
    kit::PushClick(72, 24);
    Edit(PromptKind::Regular, "<^Y>HELLO.BBS<Enter><Esc>");
    EXPECT_EQ(Regular(2), "<<HELLO.BBS");
    EXPECT_TRUE(s.modified);
}

}  // namespace
}  // namespace tv::prompt

/*
 * Runs the sysop's browsers from start to end on scripted keys and checks what they paint, which
 * files they hand to the editor and what they leave on disk. A browser call returns only once it
 * is closed, so the keys are queued before the call and the results are read after it. Screens
 * keeps one picture per key wait: Row(0, y) is the list as it opened, Row(n, y) the same row after
 * n keys. The editor is a stub that notes names in `edited`. Conference, language and node count
 * live in the shared drawContext(), and a test that needs other values sets them before it opens a
 * list.
 */
#include "draw/browsers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "common/config.h"
#include "common/descfiles.h"
#include "draw/context.h"
#include "draw/editor.h"
#include "draw/drawtest.h"
#include "draw/shell.h"
#include "platform/dosfs.h"
#include "platform/kit/script.h"
#include "toolui/drawdialogs.h"
#include "tools/mkhome/mkhome.h"

using namespace tv;
using namespace tv::draw;
using namespace tv::draw::test;

namespace {

// The sample home, its configuration in force, conference 0 selected, and an editor that only
// notes the files it is asked to open.
class BrowserTest : public ::testing::Test {
protected:
    // More than one node makes the node families ask for a number; a test that wants no question
    // sets the count to 1.
    void SetUp() override {
        drawContext().nodeCount = 250;
        SelectConference(0);
        // The stub captures `this`, so it must not outlive the fixture; TearDown replaces it.
        browserEditor() = [this](const std::string& name) {
            edited.push_back(name);
            return editResult;
        };
    }
    // browserEditor() is shared by the whole program. Left in place, the stub would push into the
    // `edited` of a destroyed fixture at the next Enter.
    void TearDown() override { browserEditor() = [](const std::string& name) { return EditFile(name); }; }
    // SECLEVEL.DAT with these profiles: name, letter, security file, hidden.
    struct Profile {
        const char* name;
        char letter;
        const char* file;
        uint8_t hide;
    };
    // Replaces the whole SECLEVEL.DAT, so the sample's own profiles are gone afterwards and the
    // order given here is the file order that the readers see.
    void WriteProfiles(const std::vector<Profile>& profiles) {
        std::string data;
        for (const Profile& p : profiles) {
            SecLevelRec r{};
            r.Name = p.name;
            r.MenuLetter = p.letter;
            r.SecurityFile = p.file;
            r.HideSecurityFile = p.hide;
            // A record on disk takes SecLevelRecSize() bytes, which sets the distance to the next
            // one. The struct is copied to its front and whatever the struct does not cover stays
            // zero.
            std::string rec(SecLevelRecSize(), '\0');
            std::memcpy(rec.data(), &r, sizeof r);
            data += rec;
        }
        home.WriteFile("BBS/SECLEVEL.DAT", data);
    }
    static std::string D(const std::string& name) { return "C:\\BBS\\DISPLAY\\" + name; }

    kit::KitTest kit;
    // Must stay above `home`, which is a reference into it: members are initialised in the order
    // of their declaration.
    DrawHome drawHome;
    mkhome::TempHome& home = drawHome.home;
    // Full names in the order of opening. Tests that open lists in several rounds clear it in
    // between.
    std::vector<std::string> edited;
    // What the stub reports to the browser: false stands for an edit that saved nothing.
    bool editResult = false;
};

TEST_F(BrowserTest, DirectoriesByKindAndLanguage) {
    std::string dir;
    const struct { DisplayKind kind; const char* dflt; const char* spanish; bool made; } cases[] = {
        {DisplayKind::Display, "C:\\BBS\\DISPLAY\\", "C:\\BBS\\DISPLAY\\SPANISH\\", true},
        {DisplayKind::Bulletins, "C:\\BBS\\BULLETIN\\", "C:\\BBS\\BULLETIN\\SPANISH\\", true},
        {DisplayKind::Questionnaire, "C:\\BBS\\QUES\\", "C:\\BBS\\QUES\\SPANISH\\", true},
        {DisplayKind::Menus, "C:\\BBS\\MENUS\\", "C:\\BBS\\MENUS\\SPANISH\\", false},
    };
    // Each kind is asked twice, first without a language and then with SPANISH, which adds one
    // more directory level to the same path.
    for (auto c : cases) {
        drawContext().languageDir.clear();
        ASSERT_TRUE(KindDirectory(c.kind, dir));
        EXPECT_EQ(dir, c.dflt);
        drawContext().languageDir = "SPANISH";
        ASSERT_TRUE(KindDirectory(c.kind, dir));
        EXPECT_EQ(dir, c.spanish);
        // The closing backslash is cut off before the check. For menus the call still succeeds and
        // gives the path, but the directory must not have been made.
        EXPECT_EQ(dos::DirExists(dir.substr(0, dir.size() - 1)), c.made) << dir;
    }
    // a file where the directory should be: the browser does not open
    home.WriteFile("BBS/HELP/SPANISH", "x");
    Messages shown;
    // The error message waits for a key, so one has to be queued before the call.
    kit::PushKeys(" ");
    EXPECT_FALSE(KindDirectory(DisplayKind::Help, dir));
    EXPECT_EQ(shown.rows.back(), "Unable to create the path C:\\BBS\\HELP\\SPANISH");
}

TEST_F(BrowserTest, TheDisplayCatalogue) {
    CatalogFile cat;
    ASSERT_EQ(cat.Open(), 0);
    Screens s;
    // Enter, Alt+A and Alt+R open the three variants of WELCOME. G moves to GOODBYE, where Enter
    // opens it and n declines the deletion. Home and C lead to CNFnnnnn, where Del does nothing
    // and Enter opens CNF0, as conference 0 is current.
    kit::PushKeys("<Enter><Alt+A><Alt+R>G<Enter><Del>n<Home>C<Del><Enter><Esc>");
    BrowseCatalog(cat, "Display");
    EXPECT_EQ(edited, (std::vector<std::string>{D("WELCOME.BBS"), D("WELCOME.SCR"), D("WELCOME.RIP"), D("GOODBYE.BBS"),
                                                D("CNF0.BBS")}));
    // the rows: marks, name, description; ALT* is marked when any ALT*.BBS exists
    const std::string welcome = "R\x0E*WELCOME.BBS    Shown to every caller right after the connection";
    // Rows count from 1 but the string's offsets from 0: the list's first item stands at row 5,
    // column 2, hence offset 1. Offset 0 is the frame.
    EXPECT_EQ(s.Row(0, 5).substr(1, welcome.size()), welcome);
    EXPECT_EQ(s.Row(0, 8).substr(1, 14), "  *ALT*.BBS   ");
    EXPECT_EQ(s.Row(0, 9).substr(1, 14), "   CNFnnnnn.BB");
    EXPECT_EQ(s.Row(0, 4).substr(32, 15), " Display files ");
    // the panel shows the highlighted entry's text under the separator
    EXPECT_EQ(s.Row(0, 16).substr(0, 3), "\xC3\xC4\xC4");
    EXPECT_EQ(s.Row(0, 17).substr(1, 54), "The first screen a caller sees, before the log-on asks");
    EXPECT_EQ(s.Row(0, 21).substr(1, 10), std::string(10, ' '));
    // Del asked about GOODBYE.BBS (one variant: a question) and did nothing on CNFnnnnn
    EXPECT_TRUE(s.Showed("Delete C:\\BBS\\DISPLAY\\GOODBYE.BBS?"));
}

TEST_F(BrowserTest, TheOtherCataloguesEditTheirNamesAsTheyStand) {
    CatalogFile cat;
    ASSERT_EQ(cat.Open(), 0);
    kit::PushKeys("<Enter><Esc>");
    BrowseCatalog(cat, "Help");
    kit::PushKeys("<Alt+A><Esc>");
    BrowseCatalog(cat, "Questionnaire");
    EXPECT_EQ(edited, (std::vector<std::string>{"C:\\BBS\\HELP\\HLPR.BBS", "C:\\BBS\\QUES\\QUES1.SCR"}));
    kit::PushKeys("<Esc>");
    BrowseCatalog(cat, "Nowhere");  // a missing section: nothing happens, no key is read
    // The Esc queued above is still there, which shows that the call returned before waiting for a
    // key.
    EXPECT_EQ(keyboard().Pending(), 1u);
    keyboard().Clear();
}

TEST_F(BrowserTest, DisplayFamilies) {
    // `keys` answers whatever the entry opens. In the number questions ^Y empties the field first,
    // so 5 gives GROUP5. HELLO items alternate between the plain name and the one with N in
    // columns of 12: Down goes to item 2, HELLO1N, and Right to item 14, HELLO7N. CONFLST* offers
    // N and S, since the sample's blank letter is left out.
    const struct {
        const char* entry;
        // An index into kVariantExt: 1 with NO* gives NO2400.SCR. Entries that open a list take
        // the variant from the key pressed there, so HELLO*N with 0 and Alt+R gives a .RIP.
        int variant;
        const char* keys;
        std::vector<std::string> files;
        int nodes = 250;
        int conference = 0;
    } cases[] = {
        {"WELCOME", 0, "", {"WELCOME.BBS"}},
        {"CNFnnnnn", 0, "", {"CNF12.BBS"}, 250, 12},
        {"GROUP*", 0, "<^Y>5<Enter>", {"GROUP5.BBS"}},
        {"GROUP*", 0, "<Esc>", {}},
        {"NO*", 1, "<^Y>2400<Enter>", {"NO2400.SCR"}},
        {"NODE*", 0, "<^Y>3<Enter>", {"NODE3.BBS"}},
        {"NO-*", 2, "", {"NO-0.RIP"}, 1},  // one node: no question
        {"U*", 0, "<Down*2><Enter>", {"U3.BBS"}},
        {"U*", 0, "Erin<Enter>", {"U6.BBS"}},  // typing searches the names
        {"ALT*", 0, "<Enter><Down*9><Alt+A><Esc>", {"ALT1.BBS", "ALT0.SCR"}},  // the line is skipped
        {"HELLO*", 0, "<Down><Enter><Right><Enter><Esc>", {"HELLO1N.BBS", "HELLO7N.BBS"}},
        {"HELLO*N", 0, "<Alt+R><Esc>", {"HELLO1.RIP"}},
        {"CONFLST*", 0, "<Enter><Down><Alt+R><Esc>", {"CONFLSTN.BBS", "CONFLSTS.RIP"}},
        {"UPLIST*", 0, "<Esc>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        edited.clear();
        drawContext().nodeCount = c.nodes;
        // Set directly instead of through SelectConference: the directory is passed in below, so
        // just the number matters, as in CNF12.
        drawContext().confNumber = c.conference;
        ASSERT_TRUE(kit::PushKeys(c.keys));
        EditDisplayEntry(c.entry, D(""), c.variant);
        std::vector<std::string> want;
        for (const std::string& f : c.files) want.push_back(D(f));
        EXPECT_EQ(edited, want);
        // Nothing may be left over: a list that closed too early would leave keys behind for the
        // next case.
        EXPECT_EQ(keyboard().Pending(), 0u);
    }
}

TEST_F(BrowserTest, AltAndHelloListsShowTheirMarks) {
    Screens s;
    kit::PushKeys("<Esc>");
    BrowseAltFiles(D(""));
    // ALT1 to ALT9 take rows 8 to 16, the line is row 17 and ALT0 row 18, so nine Downs from ALT1
    // reach ALT0 only because the line is skipped.
    EXPECT_EQ(s.Row(0, 8).substr(19, 32), "  ALT1.BBS    Display file only ");
    EXPECT_EQ(s.Row(0, 10).substr(19, 15), " *ALT3.BBS     ");
    EXPECT_EQ(s.Row(0, 17).substr(19, 46), std::string(46, '\xC4'));
    EXPECT_EQ(s.Row(0, 18).substr(19, 45), "  ALT0.BBS    Display file, and LOCK OUT user");
    kit::PushKeys("<Esc>");
    BrowseHelloFiles(D(""));
    // Picture 1, as the ALT list above used up picture 0 in the same recorder. HELLO7 is item 13,
    // the top of the second column.
    EXPECT_EQ(s.Row(1, 8).substr(24, 30), "  *HELLO1.BBS     HELLO7.BBS  ");
    EXPECT_EQ(s.Row(1, 9).substr(24, 15), "  *HELLO1N.BBS ");
}

TEST_F(BrowserTest, TheUserPicker) {
    // user 5's record deleted: its first byte is not 0
    dos::Handle h;
    ASSERT_EQ(dos::Open("C:\\BBS\\USERS\\ALLUSERS.DAT", dos::kReadWrite | dos::kDenyNone, h), 0);
    uint32_t done = 0;
    const uint8_t mark = 0xFF;
    // User n's record starts at n * 733, so this changes the first byte of user 5's, at 3665.
    ASSERT_EQ(dos::WriteAt(h, 5 * 733, &mark, 1, done), 0);
    dos::Close(h);
    // Gives user 2 the * mark checked below, and a file for Del to remove.
    home.WriteFile("BBS/DISPLAY/U2.BBS", "x\r\n");
    Screens s;
    int32_t n = 0;
    kit::PushKeys("<Esc>");
    EXPECT_FALSE(PickUserNumber(D(""), n));
    EXPECT_EQ(s.Row(0, 7).substr(24, 33), "1     Sam Sysop                  ");
    EXPECT_EQ(s.Row(0, 8).substr(24, 20), "2    *Alice Martin  ");
    // A deleted user keeps the row, so row and number stay in step: user 1 is on row 7 and user 5
    // on row 11.
    EXPECT_EQ(s.Row(0, 11).substr(24, 22), "5     (deleted record)");
    EXPECT_NE(s.Row(0, 6).find(" Select user number "), std::string::npos);
    kit::PushKeys("<Down><Del>y<Esc>");  // Del deletes the variants of U2
    // Still false although a file was deleted: the result tells whether a number was chosen, and
    // Esc chose none.
    EXPECT_FALSE(PickUserNumber(D(""), n));
    EXPECT_FALSE(home.Exists("BBS/DISPLAY/U2.BBS"));
}

TEST_F(BrowserTest, BulletinsByNumber) {
    // BULLX carries no number. BULL9999 is the upper limit: kBulletinItems is 10000, so the bits
    // run from 0 to 9999.
    for (const char* f : {"BULL0.BBS", "BULLX.BBS", "BULL9999.RIP", "BULL77.SCR"}) home.WriteFile(std::string("BBS/BULLETIN/") + f, "x");
    BulletinSets sets;
    ScanBulletins("C:\\BBS\\BULLETIN\\", sets);
    const struct { uint32_t bit; bool bbs, scr, rip; } cases[] = {
        {0, true, false, false}, {1, true, false, false}, {3, false, true, false}, {4, false, false, false},
        {77, false, true, false}, {9999, false, false, true},
    };
    for (auto c : cases) {
        EXPECT_EQ(sets.exists[0][c.bit], c.bbs) << c.bit;
        EXPECT_EQ(sets.exists[1][c.bit], c.scr) << c.bit;
        EXPECT_EQ(sets.exists[2][c.bit], c.rip) << c.bit;
    }
    EXPECT_EQ(BulletinName(1), "BULLETIN");
    // Items count from 1 and bits from 0, so item k belongs to bit k - 1: item 4 is BULL3, bit 3.
    EXPECT_EQ(BulletinName(4), "BULL3");

    Screens s;
    // Typing searches without regard to case. Enter and Alt+R then open BULL3.BBS and BULL3.RIP
    // although only the .SCR exists, as the mark on its row shows.
    kit::PushKeys("bull3<Enter><Alt+R><Esc>");
    BrowseBulletins();
    EXPECT_EQ(s.Row(0, 6).substr(5, 17), "  *BULLETIN.BBS  ");
    EXPECT_EQ(s.Row(0, 9).substr(5, 12), " \x0E BULL3.BBS");
    EXPECT_EQ(edited, (std::vector<std::string>{"C:\\BBS\\BULLETIN\\BULL3.BBS", "C:\\BBS\\BULLETIN\\BULL3.RIP"}));
}

TEST_F(BrowserTest, MenuLettersAndTheirProfiles) {
    // The letters arrive as A, B, B, A, B. Each is listed once, and its profiles keep their file
    // order: P1 and P4 for A; P2, P3 and P5 for B.
    WriteProfiles({{"P1", 'A', "", 0}, {"P2", 'B', "", 0}, {"P3", 'B', "", 0}, {"P4", 'A', "", 0}, {"P5", 'B', "", 0}});
    MenuLetters letters;
    std::string message;
    ASSERT_TRUE(ReadMenuLetters(false, letters, message));
    EXPECT_EQ(letters.letters, "AB");
    EXPECT_EQ(letters.profiles, (std::vector<std::vector<std::string>>{{"P1", "P4"}, {"P2", "P3", "P5"}}));
    Screens s;
    kit::PushKeys("<Down><Esc>");
    BrowseMenuLetterFiles("CONFLST");
    EXPECT_EQ(s.Row(0, 6).substr(9, 15), "   CONFLSTA.BBS");
    EXPECT_EQ(s.Row(0, 7).substr(9, 15), "   CONFLSTB.BBS");
    EXPECT_EQ(s.Row(0, 8).substr(9, 15), std::string(15, ' '));
    EXPECT_EQ(s.Row(0, 18).substr(9, 16), "P1          P4  ");
    // Down moved to letter B, and the lower window followed with that letter's profiles.
    EXPECT_EQ(s.Row(1, 18).substr(9, 28), "P2          P3          P5  ");
    EXPECT_NE(s.Row(0, 17).find(" Security profiles for highlighted Display file "), std::string::npos);

    // more names than the window holds: Ctrl+PgDn and Ctrl+PgUp page through them
    std::vector<Profile> many;
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < 30; ++i) names.push_back("Q" + std::to_string(i));
    // The pointers are taken only once `names` is complete. Growing it could move the strings and
    // leave Profile::name pointing at freed memory.
    for (const std::string& n : names) many.push_back({n.c_str(), 'C', "", 0});
    WriteProfiles(many);
    Screens p;
    kit::PushKeys("<CtrlPgDn><CtrlPgUp><Esc>");
    BrowseMenuLetterFiles("FILELST");
    // The window shows five names in each of rows 18 to 22, so a page holds 25. Q20 starts the
    // last row of page one, and page two has the single row Q25 to Q29.
    EXPECT_EQ(p.Row(0, 22).substr(9, 16), "Q20         Q21 ");
    EXPECT_NE(p.Row(0, 23).find(" Ctrl+PgDn for more "), std::string::npos);
    EXPECT_EQ(p.Row(0, 17).find(" Ctrl+PgUp for more "), std::string::npos);
    EXPECT_EQ(p.Row(1, 18).substr(9, 16), "Q25         Q26 ");
    EXPECT_EQ(p.Row(1, 19).substr(9, 16), std::string(16, ' '));
    EXPECT_NE(p.Row(1, 17).find(" Ctrl+PgUp for more "), std::string::npos);
    EXPECT_EQ(p.Row(1, 23).find(" Ctrl+PgDn for more "), std::string::npos);
    EXPECT_EQ(p.Row(2, 18).substr(9, 3), "Q0 ");

    // no letters at all, and no file
    WriteProfiles({{"P1", ' ', "", 0}});
    Messages shown;
    kit::PushKeys(" ");
    BrowseMenuLetterFiles("DOWNLST");
    EXPECT_EQ(shown.rows.back(), "No Menu letters defined in SECLEVEL.DAT.");
    dos::Delete("SECLEVEL.DAT");
    kit::PushKeys(" ");
    BrowseMenuLetterFiles("DOWNLST");
    EXPECT_EQ(shown.rows.back(), "SECLEVEL.DAT does not exist.");
}

TEST_F(BrowserTest, MenuFilesAreEveryMenuWithEveryLetter) {
    // The letters are given in reverse to show that the list sorts them and does not follow the
    // file.
    WriteProfiles({{"P1", 'B', "", 0}, {"P2", 'A', "", 0}});
    Screens s;
    // The menus run inside each letter. Item 4, counted from 0, with three menus is letter 4 / 3 =
    // 1 (B) and menu 4 % 3 = 1 (FILES): FILESB.
    kit::PushKeys("<Down*4><Enter><Esc>");
    BrowseMenuFiles();
    // three menus and the letters A and B: the first three items for A
    const char* const rows[] = {"MAINA", "FILESA", "MSGSA", "MAINB", "FILESB", "MSGSB"};
    for (int i = 0; i < 6; ++i) {
        std::string name = std::string(rows[i]) + ".BBS";
        // Pads or cuts to the ten columns compared: MAINA.BBS gets one blank, FILESA.BBS fits
        // exactly.
        name.resize(10, ' ');
        EXPECT_EQ(s.Row(0, 6 + i).substr(12, 10), name) << i;
    }
    EXPECT_EQ(edited, std::vector<std::string>{"C:\\BBS\\MENUS\\FILESB.BBS"});
    EXPECT_NE(s.Row(0, 17).find(" Security profiles for highlighted menu file "), std::string::npos);
    EXPECT_EQ(s.Row(4, 18).substr(9, 4), "P1  ");

    // a blank letter is the menu's own file; the sample's profiles have N, blank and S
    WriteProfiles({{"P1", ' ', "", 0}});
    Screens b;
    kit::PushKeys("<Esc>");
    BrowseMenuFiles();
    // Here the blank letter does count, unlike in the menu-letter lists, and gives the menu's name
    // with nothing added.
    EXPECT_EQ(b.Row(0, 6).substr(9, 11), "  *MAIN.BBS");

    // a language without TORVALE.MNU
    drawContext().languageDir = "SPANISH";
    Messages shown;
    kit::PushKeys(" ");
    BrowseMenuFiles();
    EXPECT_EQ(shown.rows.back(), "There is no Menu defined for the currently selected Language.");
}

TEST_F(BrowserTest, MenuFilesOfALanguageWhoseFolderPathEndsWithoutABackslash) {
    // LANG\SPANISH\TORVALE.MNU, with the languages' folder configured as C:\BBS\LANG
    home.WriteFile("BBS/LANG/SPANISH/TORVALE.MNU", home.ReadFile("BBS/LANG/TORVALE.MNU"));
    // The separator has to be supplied when the language is appended; plain joining would give
    // C:\BBS\LANGSPANISH, where no TORVALE.MNU is found.
    board().Config.LanguagePath = "C:\\BBS\\LANG";
    drawContext().languageDir = "SPANISH";
    WriteProfiles({{"P1", 'A', "", 0}});
    Screens s;
    kit::PushKeys("<Esc>");
    BrowseMenuFiles();
    EXPECT_TRUE(s.Showed(" Menu files "));
    EXPECT_FALSE(s.Showed("There is no Menu defined for the currently selected Language."));
}

TEST_F(BrowserTest, SecurityFilesByProfileName) {
    // Covers a shown file, a hidden one and a profile without a file, in an order that is not
    // sorted by name.
    WriteProfiles({{"NORMAL", ' ', "NORMAL", 0}, {"SYSOP", 'S', "SYSOP", 1}, {"AB", ' ', "", 0}, {"A", ' ', "NEWUSER", 0}});
    std::vector<SecurityEntry> entries;
    ASSERT_TRUE(ReadSecurityEntries(entries));
    ASSERT_EQ(entries.size(), 3u);  // SYSOP hides its file
    EXPECT_EQ(entries[0].profile, "A");
    EXPECT_EQ(entries[1].profile, "AB");
    EXPECT_EQ(entries[2].profile, "NORMAL");
    Screens s;
    // Enter opens NEWUSER for A. On AB, which has no file, Enter and Alt+A do nothing. Alt+R on
    // NORMAL opens the .RIP.
    kit::PushKeys("<Enter><Down><Enter><Alt+A><Down><Alt+R><Esc>");
    BrowseSecurityFiles();
    EXPECT_EQ(s.Row(0, 6).substr(26, 27), "A            *NEWUSER.BBS  ");
    EXPECT_EQ(s.Row(0, 7).substr(26, 17), "AB            n/a");
    EXPECT_EQ(s.Row(0, 8).substr(26, 24), "NORMAL       *NORMAL.BBS");
    // a profile without a security file edits nothing
    EXPECT_EQ(edited, (std::vector<std::string>{D("NEWUSER.BBS"), D("NORMAL.RIP")}));

    // every profile hides its file: an empty list, on which the keys of a file do nothing
    WriteProfiles({{"NORMAL", ' ', "NORMAL", 1}, {"SYSOP", 'S', "SYSOP", 1}});
    edited.clear();
    kit::PushKeys("<Enter><Alt+A><Alt+R><Del><Esc>");
    BrowseSecurityFiles();
    EXPECT_TRUE(edited.empty());
    // Del on the empty list must not fall back on the file of a hidden profile.
    EXPECT_TRUE(home.Exists("BBS/DISPLAY/NORMAL.BBS"));

    dos::Delete("SECLEVEL.DAT");
    Messages shown;
    kit::PushKeys(" ");
    BrowseSecurityFiles();
    EXPECT_EQ(shown.rows.back(), "SECLEVEL.DAT does not exist.  Press any key to continue.");
}

TEST_F(BrowserTest, AltCChangesTheConferenceAndTheListing) {
    // conference 1's display files in a directory of their own
    ConfDescRec rec{};
    // The record is read first so that changing DisplayPath keeps its other fields; it goes back
    // at 1 * ConfDescRecSize(), the place of conference 1.
    ASSERT_EQ(ReadConfDescRec(drawContext().confDesc, 1, rec), 0);
    rec.DisplayPath = "C:\\BBS\\PROG\\";
    uint32_t done = 0;
    ASSERT_EQ(dos::WriteAt(drawContext().confDesc, ConfDescRecSize(), &rec, sizeof rec, done), 0);
    ASSERT_EQ(dos::MkDir("C:\\BBS\\PROG"), 0);
    home.WriteFile("BBS/PROG/CNF1.BBS", "x");
    CatalogFile cat;
    ASSERT_EQ(cat.Open(), 0);
    Screens s;
    // Down in the picker goes from conference 0 to 1. Typing CNF then finds CNFnnnnn in the
    // relisted catalogue, and Enter must use both the new number and the new directory.
    kit::PushKeys("<Alt+C><Down><Enter>CNF<Enter><Esc>");
    BrowseCatalog(cat, "Display");
    EXPECT_EQ(drawContext().confNumber, 1);
    EXPECT_EQ(edited, std::vector<std::string>{"C:\\BBS\\PROG\\CNF1.BBS"});
    EXPECT_NE(kit::KitTest::Row(25).find("Conference: 1 - Programming"), std::string::npos);
    // the picker opened on the current conference (item 1 is conference 0)
    EXPECT_NE(s.Row(1, 7).find("    0 - Main Board"), std::string::npos);

    // A conference chosen in the list of a family (ALT*) moves the catalogue's listing too.
    edited.clear();
    SelectConference(0);
    // Three Downs reach ALT*. The conference changes inside its list, Esc returns to the
    // catalogue, and CNF must open from conference 1's directory there.
    kit::PushKeys("<Down*3><Enter><Alt+C><Down><Enter><Esc>CNF<Enter><Esc>");
    BrowseCatalog(cat, "Display");
    EXPECT_EQ(drawContext().confNumber, 1);
    EXPECT_EQ(edited, std::vector<std::string>{"C:\\BBS\\PROG\\CNF1.BBS"});
}

TEST_F(BrowserTest, ADeleteInTheUserPickerRefreshesTheCataloguesMarks) {
    home.WriteFile("BBS/DISPLAY/U3.BBS", "x");
    CatalogFile cat;
    ASSERT_EQ(cat.Open(), 0);
    Screens s;
    // U* is the ninth entry. In the picker two Downs lead to user 3, whose file is deleted, and
    // the two Esc close the picker and then the catalogue.
    kit::PushKeys("<Down*8><Enter><Down*2><Del>y<Esc><Esc>");
    BrowseCatalog(cat, "Display");
    EXPECT_FALSE(dos::FileExists(D("U3.BBS")));
    ASSERT_FALSE(s.shots.empty());
    EXPECT_EQ(s.Row(0, 13).substr(1, 9), "  *U*.BBS");
    // The last picture is the catalogue after the picker closed. U3 was the last file matching
    // U*.BBS, so the mark has to be gone.
    EXPECT_EQ(s.Row(s.shots.size() - 1, 13).substr(1, 9), "   U*.BBS");
}

// Every list is drawn in the dialogs' colours, its chosen item highlighted.
TEST_F(BrowserTest, TheListsAreDrawnInTheDialogsColours) {
    // One profile serves two lists: its letter gives the menu-letter list an item, its visible
    // file gives the security list one.
    WriteProfiles({{"NORMAL", 'A', "NORMAL", 0}});
    CatalogFile cat;
    ASSERT_EQ(cat.Open(), 0);
    const struct { const char* name; int x1, y1; std::function<void()> open; } cases[] = {
        {"display", 2, 5, [&] { BrowseCatalog(cat, "Display"); }},
        {"questionnaire", 2, 5, [&] { BrowseCatalog(cat, "Questionnaire"); }},
        {"bulletins", 6, 6, [] { BrowseBulletins(); }},
        {"menu letters", 10, 6, [] { BrowseMenuLetterFiles("CONFLST"); }},
        {"security files", 27, 6, [] { BrowseSecurityFiles(); }},
    };
    const kit::ColorSet& c = toolui::DrawDialogColors();
    for (const auto& k : cases) {
        uint8_t frame = 0, chosen = 0;
        // The colours must be read while the list is still on the screen, so the hook samples them
        // when a key is wanted. Returning false leaves the key to the script, whose Esc then
        // closes the list.
        kit::DefaultHooks().keyReader = [&](uint16_t&) {
            frame = screen().At(k.y1 - 1, k.x1 - 1).attr;  // the top left corner
            chosen = screen().At(k.y1, k.x1).attr;         // the first item, chosen on opening
            return false;
        };
        kit::PushKeys("<Esc>");
        k.open();
        // The hook refers to `frame` and `chosen`, which end with this pass of the loop, so it is
        // removed before they do.
        kit::DefaultHooks().keyReader = nullptr;
        EXPECT_EQ(frame, kit::ColorMono(c.Frame)) << k.name;
        EXPECT_EQ(chosen, kit::ColorMono(c.SelItem)) << k.name;
    }
}

}  // namespace

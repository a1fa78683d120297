/*
 * Runs the display files, the sysop keys, the status area and the shell prompt against a temporary
 * board home and checks what reaches the caller, the local screen and the node record. The fixture
 * builds a session with a scripted caller: a test puts his keys in caller.keys, calls the door
 * function and takes the output with caller.Take(), which also empties it for the next step. The
 * screen, keyboard and board setup are shared by the whole program, so tests set or clear the
 * parts they depend on.
 */
#include "door/displayfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/typedfile.h"
#include "door/doortest_support.h"
#include "door/macros.h"
#include "door/prompts.h"
#include "door/sessioncheck.h"
#include "door/sessionstart.h"
#include "door/statusline.h"
#include "door/sysopkeys.h"
#include "door/sessiontime.h"
#include "tools/mkhome/mkhome.h"

namespace tv::door {
namespace {

using testing::FakeCaller;

// RecordFatal is a free function with no object to write to, so its texts collect here; SetUp
// empties the list for each test.
std::vector<std::string> g_fatal;
void RecordFatal(std::string_view text, int) { g_fatal.emplace_back(text); }

// The order of the members matters: the clock must exist before useClock installs it, and the
// session before the caller, who hooks himself into its I/O table. They are destroyed in reverse,
// so the caller goes before the session he refers to.
class DisplayFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        board().Home = home.Dos("");
        OpenPromptFiles(false);
        InstallMacroValues();
        // Connects the line counter to the output; the paging test relies on lines being counted
        // to reach its pauses.
        t.s.afterLine = CountOutputLine;
        t.s.conference.DisplayPath = home.Dos("DISPLAY\\");
        t.s.user.UserName = "ALICE MARTIN";
        t.s.user.ScreenDisplay = 1;
        t.s.user.UserFlags = 0x0004;
        g_fatal.clear();
        // With the recorder in place a fatal report returns to its caller, so a test can look at
        // the state afterwards. TearDown puts the former handler back.
        saved = SetFatalReport(RecordFatal);
    }
    void TearDown() override {
        SetFatalReport(saved);
        ClosePromptFiles();
        board() = BoardSetup{};
    }
    std::string Display(const std::string& name) { return home.Dos("DISPLAY\\" + name); }

    mkhome::TempHome home;
    FakeClock clock;
    ScopedClock useClock{clock};
    testing::TestSession t;
    FakeCaller caller{t.s};
    FatalReportFn saved = nullptr;
};

TEST_F(DisplayFileTest, VariantsByCallerLanguageAndName) {
    // Each row gives the name asked for, the caller's ANSI answer, terminal type, colour setting
    // and language, and the file that must be chosen. The SPANISH row shows that the directory
    // outranks the form: its .BBS wins although the base directory has a .SCR. In the GERMAN row
    // nothing fits in the language's directory, so the search falls back to the base one.
    const struct { const char* name; bool ansi; uint8_t type; uint8_t colour; const char* lang; const char* file; } cases[] = {
        {"WELCOME", false, 0, 1, "", "WELCOME.BBS"},
        {"WELCOME", true, 0, 1, "", "WELCOME.SCR"},
        {"WELCOME", true, 4, 1, "", "WELCOME.RIP"},
        {"WELCOME", false, 4, 1, "", "WELCOME.RIP"},       // a RIP caller whatever the ANSI answer
        {"WELCOME", true, 4, 0, "", "WELCOME.BBS"},        // no colour: the plain form
        {"WELCOME", true, 0, 1, "SPANISH", "SPANISH\\WELCOME.BBS"},  // the language's directory first
        {"WELCOME.BBS", true, 0, 1, "", "WELCOME.SCR"},    // a name with its extension
        {"WELCOME.XYZ", false, 0, 1, "", "WELCOME.BBS"},
        {"NEWS", true, 4, 1, "GERMAN", "NEWS.BBS"},
        {"NOPE", true, 0, 1, "", "NOPE"},                  // none: the name stays
    };
    for (const auto& c : cases) {
        t.s.comm.ansiDetected = c.ansi;
        t.s.terminalType = c.type;
        t.s.user.ScreenDisplay = c.colour;
        t.s.language.Name = c.lang;
        std::string name = Display(c.name);
        SelectDisplayVariant(name);
        EXPECT_EQ(name, Display(c.file)) << c.name << " ansi " << c.ansi << " type " << int(c.type) << " " << c.lang;
    }
}

TEST_F(DisplayFileTest, ConditionalLinesByProfileAndTheLastLine) {
    // The expected texts have no line end after the last line because the files are shown with
    // noLineEndAfterLast set. The condition lines themselves must not appear, only the text meant
    // for the profile.
    const struct { const char* profile; std::string text; } cases[] = {
        {"SYSOP", "News of the board\r\nSysops: the backup runs tonight.\r\nEnd of the news."},
        {"NORMAL", "News of the board\r\nCallers: the board is down tonight for its backup.\r\nEnd of the news."},
    };
    for (const auto& c : cases) {
        t.s.user.SecProfile = c.profile;
        ASSERT_TRUE(ShowTextFile(Display("NEWS.BBS"), true));
        EXPECT_EQ(caller.Take(), c.text) << c.profile;
    }
    // while the node is signing on every line shows
    t.node.Status = kNodeSigningOn;
    ASSERT_TRUE(ShowTextFile(Display("NEWS.BBS"), false));
    EXPECT_NE(caller.Take().find("@IFSEC=SYSOP@\r\n"), std::string::npos);
    // A missing file and an empty name are refused before the nesting level is raised; the level
    // of 0 below shows that the successful calls gave theirs back as well.
    EXPECT_FALSE(ShowTextFile(Display("NONE.BBS"), false));
    EXPECT_FALSE(ShowTextFile("", false));
    EXPECT_EQ(t.s.fileLevel, 0);
    EXPECT_FALSE(t.s.TestFlags(kSessCodeActions));
}

TEST_F(DisplayFileTest, CodesActInTheFileAndTheNameShowsOnTheStatusLine) {
    t.s.comm.ansiDetected = true;
    std::string seen;
    // Copies the name at the moment the status line is called, since the session's shownFile is
    // put back to its former value before DisplayFile returns.
    t.s.services.statusLine = [&] { seen = t.s.shownFile; };
    home.WriteFile("BBS/DISPLAY/CODES.BBS", "@NOSTOP@Hello @FIRST@\r\n");
    ASSERT_TRUE(DisplayFile(Display("CODES")));
    // The name was given without an extension, so this is the chosen variant and not the name
    // asked for.
    EXPECT_EQ(seen, "CODES.BBS");
    EXPECT_EQ(caller.Take(), "Hello ALICE\r\n");
    EXPECT_TRUE(t.s.paging.stopAllowed) << "stopping allowed again after the file";
    EXPECT_EQ(t.s.shownFile, "");
}

TEST_F(DisplayFileTest, ASixthNestedFileIsFatal) {
    // a file whose code shows the file again, as a "<<" prompt inside a file would
    home.WriteFile("BBS/DISPLAY/NEST.BBS", "level @SUB1@\r\n");
    int depth = 0;
    // Stands in for the macro values: each acting expansion of SUB1 shows the file again from
    // inside the line being written. Calls without `actions` return empty text and open nothing,
    // so they do not add a level.
    t.s.codeValue = [&](int code, int, bool actions) -> std::string {
        if (code != int(DisplayCode::SUB1) || !actions) return {};
        depth = std::max(depth, t.s.fileLevel);
        ShowTextFile(Display("NEST.BBS"), false);
        return {};
    };
    ShowTextFile(Display("NEST.BBS"), false);
    // The first call runs at level 1 and each expansion goes one deeper, up to 5. The sixth call
    // is refused before it writes a line, so no expansion ever sees level 6.
    EXPECT_EQ(depth, 5);
    ASSERT_FALSE(g_fatal.empty());
    EXPECT_EQ(g_fatal.front(), kTooManyFiles);
    // Every level has unwound, the refused one included.
    EXPECT_EQ(t.s.fileLevel, 0);
}

TEST_F(DisplayFileTest, GoingBackAPage) {
    std::string text;
    for (int i = 1; i <= 6; ++i) text += "Line " + std::to_string(i) + "\r\n";
    home.WriteFile("BBS/DISPLAY/PAGES.BBS", text);
    t.s.user.PageLength = 3;
    // One key for each pause: C leaves page 1, P on page 2 goes back, and N on page 1 runs on to
    // the end. An empty `keys` afterwards shows that all three pauses came.
    caller.keys = "cpn";
    ASSERT_TRUE(DisplayFile(Display("PAGES")));
    const std::string got = caller.Take();
    EXPECT_TRUE(caller.keys.empty());
    // page 1, page 2, back to page 1 (cleared), then on without pauses
    const size_t first = got.find("Line 1"), second = got.find("Line 1", first + 1);
    ASSERT_NE(second, std::string::npos) << got;
    EXPECT_LT(got.find("Line 4"), second);
    EXPECT_NE(got.find("(P)revious", got.find("Line 4")), std::string::npos) << "P offered on page 2";
    EXPECT_EQ(got.find("(P)revious"), got.find("(P)revious", got.find("Line 4"))) << "not on page 1";
    // Going back clears the screen, which reaches the caller as a form feed before the page is
    // repeated.
    EXPECT_NE(got.rfind("\f", second), std::string::npos);
    EXPECT_NE(got.find("Line 6", second), std::string::npos);
}

TEST_F(DisplayFileTest, HelpFilesAndTheirAbsence) {
    t.s.conference.HelpPath = home.Dos("HELP\\");
    home.WriteFile("BBS/HELP/JOIN.BBS", "How to join a channel\r\n");
    SetSecondPromptFile("TVCHAT.PRM");
    // The prompt files are already open from SetUp; they are closed and opened again after the
    // second file has been named.
    ClosePromptFiles();
    OpenPromptFiles(false);
    ShowHelpFile("JOIN");
    std::string got = caller.Take();
    EXPECT_NE(got.find("How to join a channel"), std::string::npos);
    EXPECT_NE(got.find("Press [Enter] to return to the chat."), std::string::npos);
    // Only the missing topic waits for Enter; the key must be used up by that wait, as the last
    // check confirms.
    caller.keys = "\r";
    ShowHelpFile("NOHELP");
    got = caller.Take();
    EXPECT_NE(got.find("Sorry, no help is available on that topic."), std::string::npos);
    EXPECT_NE(got.find("Press [Enter] to continue:"), std::string::npos);
    EXPECT_TRUE(caller.keys.empty());
}

// --- Sysop keys and the status line --------------------------------------------------------------

TEST_F(DisplayFileTest, SysopKeysInEachCheckMode) {
    // Each row gives the check mode, what is typed at the local keyboard and whether the key may
    // act. Mode 0 lets it through without asking and mode 2 refuses it; mode 1 asks for the
    // password, where a wrong one, Esc or an empty keyboard counts as a refusal.
    const struct { uint8_t mode; std::string typed; bool done; } cases[] = {
        {0, "", true}, {2, "", false}, {1, "SAMPLEPW\r", true}, {1, "WRONG\r", false}, {1, "SAMPLEPW\x1b", false},
        {1, "", false},  // nothing can be typed: refused
    };
    screen().Clear();
    // Text under the place where the password window opens: it must be back afterwards, whatever
    // the answer was.
    screen().PutText(13, 30, "under the window", 0x07);
    for (const auto& c : cases) {
        board().Config.SysopCheckMode = c.mode;
        // Puts the flags back for each row, since an accepted key sets the printer log and would
        // spoil the next check.
        t.node.Flags = 0x0020;
        keyboard().Clear();
        keyboard().PushText(c.typed);
        EXPECT_EQ(SysopKeyDispatch(61), c.done ? kSysopGoOn : kSysopNothing) << int(c.mode) << c.typed;
        EXPECT_EQ(TestNodeFlags(kNodePrinterLog), c.done) << int(c.mode) << c.typed;
        EXPECT_EQ(screen().GetText(13, 30, 16), "under the window") << "the window is gone";
        EXPECT_EQ(screen().GetRow(13).find("SAMPLEPW"), std::string::npos);
    }
    // A row may end with typed keys unread; they must not reach the next test through the shared
    // keyboard.
    keyboard().Clear();
}

TEST_F(DisplayFileTest, SysopKeyActions) {
    board().Config.SysopCheckMode = 0;
    // 600 seconds are 10 minutes: F7 adds 5 and makes 15, then two presses of F8 take 10 and leave
    // 5.
    t.s.time.end = StampPlus(NowStampOf(), 600);
    EXPECT_EQ(SysopKeyDispatch(65), kSysopGoOn);  // F7
    EXPECT_EQ(MinutesLeft(), 15);
    SysopKeyDispatch(66);
    SysopKeyDispatch(66);
    EXPECT_EQ(MinutesLeft(), 5);
    // a caller without a time limit keeps none: F7 and F8 give him no end in 2079
    t.s.SetFlags(kSessNoTimeLimit);
    for (uint8_t key : {uint8_t(65), uint8_t(66)}) {
        t.s.time.end = Stamp{kNoDay, 0};
        SysopKeyDispatch(key);
        EXPECT_EQ(t.s.time.end.Day, kNoDay) << int(key);
        EXPECT_EQ(MinutesLeft(), 0) << int(key);
    }
    t.s.ClearFlags(kSessNoTimeLimit);

    // the next modes exclude each other
    SysopKeyDispatch(31);  // Alt-S
    EXPECT_TRUE(TestNodeFlags(kNodeSysopNext));
    SysopKeyDispatch(38);  // Alt-L
    EXPECT_TRUE(TestNodeFlags(kNodeLocalNext));
    EXPECT_FALSE(TestNodeFlags(kNodeSysopNext));
    SysopKeyDispatch(68);  // F10
    EXPECT_TRUE(TestNodeFlags(kNodeDownNext));
    EXPECT_FALSE(TestNodeFlags(kNodeLocalNext));
    // Alt-X and F10 work the same flag, so either key takes back what the other set.
    SysopKeyDispatch(45);  // Alt-X again: off
    EXPECT_FALSE(TestNodeFlags(kNodeDownNext));

    // F2, F4, F5; a key that is no sysop key
    for (uint8_t k : {uint8_t(60), uint8_t(62), uint8_t(63)}) SysopKeyDispatch(k);
    EXPECT_TRUE(TestNodeFlags(kNodeKeyboard | kNodeSysopPages | kNodeSystemBell));
    EXPECT_EQ(SysopKeyDispatch(72), kSysopNothing);

    // Alt-W: the local display off clears the screen; on draws it again
    screen().PutText(1, 1, "caller's copy", 0x07);
    SysopKeyDispatch(17);
    EXPECT_FALSE(t.s.local.displayOn);
    // The text put there just before must be gone, so the row reads as 13 spaces.
    EXPECT_EQ(screen().GetText(1, 1, 13), std::string(13, ' '));
    SysopKeyDispatch(17);
    EXPECT_TRUE(t.s.local.displayOn);

    // Alt-1 without ALT1.BBS ends the wait; Alt-0 locks the caller out; Alt-minus logs him off
    std::filesystem::remove(home.Root() + "/BBS/DISPLAY/ALT1.BBS");
    EXPECT_EQ(SysopKeyDispatch(120), kSysopEndWait);
    home.WriteFile("BBS/DISPLAY/ALT2.BBS", "Shown by the sysop\r\n");
    EXPECT_EQ(SysopKeyDispatch(121), kSysopGoOn);
    EXPECT_NE(caller.Take().find("Shown by the sysop"), std::string::npos);
    SysopKeyDispatch(129);
    EXPECT_TRUE(TestUserFlags(0x0008));
    // Logging off comes last because it drops the caller's carrier, and the steps before it need
    // him on line.
    SysopKeyDispatch(130);
    EXPECT_FALSE(caller.online);
    EXPECT_EQ(t.s.logOffReason, 4);
}

TEST_F(DisplayFileTest, StatusLineOfOneAndTwoRows) {
    screen().SetRows(25);
    t.node.Flags = 0x0020 | kNodeKeyboard | kNodeLocalNext;
    t.node.WindowState = 1;
    t.s.user.SecProfile = "NORMAL";
    // 61 minutes from now: a value of two digits in a field of five, which has to be padded up to
    // the speed at index 29.
    t.s.time.end = StampPlus(NowStampOf(), 61 * 60);
    DrawStatusArea();
    EXPECT_EQ(t.s.local.visibleRows, 24);
    const std::string row = screen().GetRow(25);
    // Offsets into the row string count from 0, while GetText and At count columns from 1: "Key"
    // at offset 48 is column 49 below.
    EXPECT_EQ(row.substr(0, 12), "ALICE MARTIN");
    EXPECT_EQ(row.substr(20, 3), "  1");
    EXPECT_EQ(row.substr(24, 5), "61   ") << "never run into the speed behind it";
    EXPECT_EQ(row.substr(29, 6), "Local ");
    EXPECT_EQ(row.substr(36, 6), "NORMAL");
    EXPECT_EQ(row.substr(48, 3), "Key");
    EXPECT_EQ(row.substr(68, 10), "Local Next");
    EXPECT_NE(screen().At(25, 49).attr, screen().At(25, 53).attr) << "Key set, Prn not";
    t.node.WindowState = 2;
    DrawStatusArea();
    EXPECT_EQ(t.s.local.visibleRows, 23);
    EXPECT_EQ(screen().GetText(24, 1, 4), "Name");
    EXPECT_EQ(screen().GetText(25, 1, 4), "Node");
    t.node.WindowState = 3;
    t.s.user.MemoDate = t.s.user.BirthDate = uint16_t(DayNumberOf(2024, 3, 1));
    DrawStatusArea();
    // State 3 is the large panel: of the 25 rows only 7 are left to the caller's screen, and the
    // panel's first label stands in row 9.
    EXPECT_EQ(t.s.local.visibleRows, 7);
    EXPECT_EQ(screen().GetText(9, 2, 4), "Name");
    // the dates of the panel's last rows: DOB, then the memo date
    const std::string date = DateToText(t.s.user.MemoDate);
    // Three letters and three spaces, or four letters and two, so both dates begin in column 70.
    EXPECT_EQ(screen().GetText(21, 64, 3 + 3 + date.size()), "DOB   " + date);
    EXPECT_EQ(screen().GetText(22, 64, 4 + 2 + date.size()), "Memo  " + date);
    EXPECT_EQ(screen().GetText(24, 49, 3), "Key");
    t.node.WindowState = 0;
    DrawStatusArea();
    EXPECT_EQ(t.s.local.visibleRows, 25);
    // another program (the node manager) gives the node two status rows: the session check
    // makes room for them
    t.node.WindowState = 2;
    // Nothing draws here directly: the node record was changed from outside, and the check has to
    // notice it and lay out the screen again.
    CheckSession();
    EXPECT_EQ(t.s.local.visibleRows, 23);
    EXPECT_EQ(screen().GetText(24, 1, 4), "Name");
    EXPECT_EQ(screen().GetText(25, 1, 4), "Node");
}

TEST_F(DisplayFileTest, WithTheLocalDisplayOffTheStatusAreaDrawsNothing) {
    screen().SetRows(25);
    // Every cell starts as a space with attribute 0x07, so a single character or colour written by
    // the status area shows up in the scan below.
    screen().Clear(0x07);
    t.node.Flags = kNodeKeyboard;  // the local display off (Alt-W)
    t.s.local.displayOn = false;
    for (uint8_t state : {2, 3}) {
        t.node.WindowState = state;  // Alt-U
        DrawStatusArea();
        for (int row = 1; row <= 25; ++row)
            for (int col = 1; col <= 80; ++col) {
                ASSERT_EQ(screen().At(row, col).attr, 0x07) << int(state) << ": row " << row << ", column " << col;
                ASSERT_EQ(screen().At(row, col).ch, ' ');
            }
    }
    SetNodeFlags(kNodeScreenWrites);
    // The loop left WindowState at 3, so switching the display on must draw the large panel, whose
    // "Name" is in row 9.
    SetLocalDisplay(true);
    EXPECT_EQ(screen().GetText(9, 2, 4), "Name") << "drawn once the display is on";
}

// Works on the real environment of the test process and needs no session. A call with true sets
// the prompt and keeps the old value, one with false puts it back. The second half starts without
// PROMPT, which must then be absent again and not merely empty; this also leaves the variable
// unset for later tests.
TEST(ShellPrompt, SetForTheShellAndPutBack) {
    setenv("PROMPT", "$P$G", 1);
    EXPECT_EQ(SetShellPrompt("Type EXIT to return to the door$_$P$G", true), 0);
    EXPECT_STREQ(std::getenv("PROMPT"), "Type EXIT to return to the door$_$P$G");
    EXPECT_EQ(SetShellPrompt({}, false), 0);
    EXPECT_STREQ(std::getenv("PROMPT"), "$P$G");
    unsetenv("PROMPT");
    SetShellPrompt("x", true);
    SetShellPrompt({}, false);
    EXPECT_EQ(std::getenv("PROMPT"), nullptr);
}

}  // namespace
}  // namespace tv::door

#include "draw/tvdraw.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "common/config.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/tmux.h"

using namespace tv;
using namespace tv::draw;
using tv::testing::ProgramPath;
using tv::testing::RunProgram;
using tv::testing::RunResult;

namespace {

TEST(DrawOptions, Switches) {
    const struct { std::vector<std::string> args; bool tall, usage, colour, mono, noMouse, direct; const char* file; } cases[] = {
        {{}, false, false, false, false, false, false, ""},
        {{"/5"}, true, false, false, false, false, false, ""},
        {{"-4", "/c", " m "}, true, false, true, true, false, false, ""},
        {{"-?"}, false, true, false, false, false, false, ""},
        {{"/help"}, false, true, false, false, false, false, ""},
        {{"/K", "/X", "junk"}, false, false, false, false, true, false, ""},
        {{"/d:display\\hello1.bbs"}, false, false, false, false, false, true, "DISPLAY\\HELLO1.BBS"},
        {{"D:" + std::string(70, 'a')}, false, false, false, false, false, true, nullptr},  // whole
    };
    for (const auto& c : cases) {
        const DrawOptions o = ParseDrawOptions(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(o.tall, c.tall) << what;
        EXPECT_EQ(o.usage, c.usage) << what;
        EXPECT_EQ(o.colour, c.colour) << what;
        EXPECT_EQ(o.mono, c.mono) << what;
        EXPECT_EQ(o.noMouse, c.noMouse) << what;
        EXPECT_EQ(o.direct, c.direct) << what;
        EXPECT_EQ(o.file, c.file ? std::string(c.file) : std::string(70, 'A')) << what;
    }
}

// tvDRAW run in a directory of the sample home, without a terminal.
RunResult Draw(const mkhome::TempHome& home, const std::vector<std::string>& args, const std::string& cwd = "") {
    std::vector<std::string> argv = {ProgramPath("tvDRAW")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, cwd.empty() ? home.HomeLinux() : cwd, {"TVDRIVES=C=" + home.Root()});
}

std::string Usage() {
    std::string u;
    for (const std::string& l : DrawUsageLines()) u += l + "\n";
    return u;
}

TEST(TvDrawProgram, StartUpFailuresAndTheUsage) {
    mkhome::TempHome home;
    RunResult r = Draw(home, {"-?"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Usage());

    // not in the home: the configuration is not found
    r = Draw(home, {}, home.Root());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, std::string(kNoConfigText) + "\n");
    // a configuration shorter than the older layout
    const std::string cfg = home.ReadFile("BBS/BOARDCFG.DAT");
    home.WriteFile("BBS/BOARDCFG.DAT", cfg.substr(0, 4548));
    r = Draw(home, {"/?"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, std::string(kNoConfigText) + "\n");
    // the older layout's 4549 bytes are enough
    home.WriteFile("BBS/BOARDCFG.DAT", cfg.substr(0, 4549));
    r = Draw(home, {"/?"});
    EXPECT_EQ(r.exitCode, 0);
    home.WriteFile("BBS/BOARDCFG.DAT", cfg);

    ASSERT_TRUE(std::filesystem::remove(home.Linux("BBS/TVDRAW.DAT")));
    r = Draw(home, {"/?"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, std::string(kNoCatalogText) + "\n");

    // a node information file without its master record (cut to nothing) is not found either
    home.WriteFile("BBS/NODEINFO.DAT", "");
    r = Draw(home, {"/?"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Could not find C:\\BBS\\NODEINFO.DAT\n");
    EXPECT_EQ(r.err, "");

    ASSERT_TRUE(std::filesystem::remove(home.Linux("BBS/NODEINFO.DAT")));
    r = Draw(home, {"/?"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Could not find C:\\BBS\\NODEINFO.DAT\n");
}

TEST(TvDrawProgram, AFileToEditThatDoesNotExist) {
    mkhome::TempHome home;
    RunResult r = Draw(home, {"/d:display\\nofile.bbs"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\nFile DISPLAY\\NOFILE.BBS does not exist.\n\n\n");
}

// A file named by a path longer than 64 characters is the file the path names: cut, it was
// "File C:\...\WELC does not exist.", or another file that the save would have written over.
TEST(TvDrawProgram, AFileToEditIsNamedByItsWholePath) {
    mkhome::TempHome home;
    const std::string folder = "DISPLAY\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\";
    home.WriteFile("BBS/DISPLAY/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/WELC.BBS", "@0E@Hello\r\n");
    const std::string missing = "C:\\BBS\\" + folder + "WELD.BBS";  // 68 characters
    RunResult r = Draw(home, {"/D:" + missing});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\nFile " + missing + " does not exist.\n\n\n");
    r = Draw(home, {"/D:C:\\BBS\\" + folder + "WELC.BBS"});
    EXPECT_EQ(r.out.find("does not exist"), std::string::npos) << r.out;
}

TEST(TvDrawProgram, TheModemTextOfBothLayouts) {
    mkhome::TempHome home;
    const BoardConfigRec saved = board().Config;
    std::string message;
    int code = 0;
    ASSERT_TRUE(LoadDrawConfig(message, code));
    EXPECT_EQ(board().Config.ModemName.str(), "Sample 28800 Modem");  // a current file: from its place
    EXPECT_EQ(board().Config.BbsName.str(), "The Sample Board");
    // an older file holds it 12 bytes earlier
    std::string cfg = home.ReadFile("BBS/BOARDCFG.DAT").substr(0, 4549);
    PString<30> modem;
    modem = "Older Modem";
    std::memcpy(cfg.data() + 2905, &modem, sizeof modem);
    home.WriteFile("BBS/BOARDCFG.DAT", cfg);
    ASSERT_TRUE(LoadDrawConfig(message, code));
    EXPECT_EQ(board().Config.ModemName.str(), "Older Modem");
    board().Config = saved;
}

// The program's exit status once it has ended (-1 when it does not end within ten seconds).
int ExitStatus(const tv::testing::TmuxSession& t) {
    int status = -1;
    for (int i = 0; i < 400; ++i) {
        if (t.Ended(status)) return status;
        usleep(25000);
    }
    return -1;
}

// The editor at a terminal: a file opened, text typed in a colour picked from the palette, saved.
TEST(TvDrawProgram, EditsAndSavesAtATerminal) {
    mkhome::TempHome home;
    tv::testing::TmuxSession t;
    ASSERT_TRUE(t.Start("TVDRIVES=C=" + home.Root() + " " + ProgramPath("tvDRAW") + " '/D:DISPLAY\\HELLO1.BBS'",
                        home.HomeLinux()));
    ASSERT_TRUE(t.WaitFor("File: DISPLAY\\HELLO1.BBS")) << t.Capture();
    EXPECT_NE(t.Capture().find("Good to see you again, @FIRST@."), std::string::npos);
    t.SendKeys({"C-PageDown"});  // the "-EOF-" row: typing appends a line
    t.SendKeys({"Hi "});
    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitFor(" Color palette ")) << t.Capture();
    t.SendKeys({"Down", "Enter"});  // 0Eh and one row down: 1Eh
    ASSERT_TRUE(t.WaitGone(" Color palette ")) << t.Capture();
    t.SendKeys({"there"});
    ASSERT_TRUE(t.WaitFor("2:9 ")) << t.Capture();
    t.SendKeys({"F10"});
    EXPECT_EQ(ExitStatus(t), 0) << t.Capture();
    EXPECT_EQ(home.ReadFile("BBS/DISPLAY/HELLO1.BBS"), "@0E@Good to see you again, @FIRST@.\r\nHi @1E@there@07@\r\n");
    EXPECT_EQ(home.ReadFile("BBS/DISPLAY/HELLO1.BAK"), "@0E@Good to see you again, @FIRST@.@07@\r\n");
}

// The keypad at a terminal: its application codes tell NumLock, so it types the quick-key set and
// the keypad panel shows the set.
TEST(TvDrawProgram, TheKeypadTypesTheQuickKeySet) {
    mkhome::TempHome home;
    tv::testing::TmuxSession t;
    ASSERT_TRUE(t.Start("TVDRIVES=C=" + home.Root() + " " + ProgramPath("tvDRAW") + " '/D:DISPLAY\\GOODBYE.BBS'",
                        home.HomeLinux()));
    ASSERT_TRUE(t.WaitFor("File: DISPLAY\\GOODBYE.BBS")) << t.Capture();
    t.SendKeys({"F6"});
    ASSERT_TRUE(t.WaitFor(" Quick key sets ")) << t.Capture();
    t.SendKeys({"Down", "Enter"});
    ASSERT_TRUE(t.WaitGone(" Quick key sets ")) << t.Capture();
    t.SendKeys({"KP7", "KP8", "KP9", "KP-"});
    ASSERT_TRUE(t.WaitFor("\u250C\u252C\u2510\u2500Thanks")) << t.Capture();  // DA C2 BF C4
    ASSERT_TRUE(t.WaitFor("\u251C \u253C \u2524 \u2502")) << t.Capture();      // the panel's middle row
    t.SendKeys({"F10"});
    EXPECT_EQ(ExitStatus(t), 0) << t.Capture();
    EXPECT_EQ(home.ReadFile("BBS/DISPLAY/GOODBYE.BBS"), "@0E@\xDA\xC2\xBF\xC4Thanks for calling @BBS@, @FIRST@!@07@\r\n");
}

// The main menu at a terminal: a browser, the editor from it, help, and the way out.
TEST(TvDrawProgram, TheMainMenuAtATerminal) {
    mkhome::TempHome home;
    tv::testing::TmuxSession t;
    ASSERT_TRUE(t.Start("TVDRIVES=C=" + home.Root() + " " + ProgramPath("tvDRAW"), home.HomeLinux()));
    ASSERT_TRUE(t.WaitFor("tvDRAW Main Menu")) << t.Capture();
    EXPECT_NE(t.Capture().find("Conference: 0 - Main Board    Language: DEFAULT"), std::string::npos);
    t.SendKeys({"F1"});
    ASSERT_TRUE(t.WaitFor("Choose what to edit")) << t.Capture();
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitGone("Choose what to edit")) << t.Capture();
    t.SendKeys({"s"});  // Security files
    ASSERT_TRUE(t.WaitFor("*NEWUSER.BBS")) << t.Capture();
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitFor("File: C:\\BBS\\DISPLAY\\NEWUSER.BBS")) << t.Capture();
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitFor("*NEWUSER.BBS")) << t.Capture();
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitGone("*NEWUSER.BBS")) << t.Capture();
    t.SendKeys({"e"});
    EXPECT_EQ(ExitStatus(t), 0) << t.Capture();
}

// An installation keeps TVDRAW.HLP beside the program; the home need not hold one.
TEST(TvDrawProgram, HelpComesFromBesideTheProgramWhenTheHomeHasNone) {
    mkhome::TempHome home;
    std::filesystem::remove(home.Linux("BBS/TVDRAW.HLP"));
    tv::testing::TmuxSession t;
    ASSERT_TRUE(t.Start("TVDRIVES=C=" + home.Root() + " " + ProgramPath("tvDRAW"), home.HomeLinux()));
    ASSERT_TRUE(t.WaitFor("tvDRAW Main Menu")) << t.Capture();
    t.SendKeys({"F1"});
    ASSERT_TRUE(t.WaitFor("Choose what to edit")) << t.Capture();
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitGone("Choose what to edit")) << t.Capture();
    t.SendKeys({"e"});
    EXPECT_EQ(ExitStatus(t), 0) << t.Capture();
}

}  // namespace

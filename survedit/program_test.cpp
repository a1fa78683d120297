// SurvEdit as a sysop starts it: from the BBS home, with switches and a script name, at a terminal.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "survedit/options.h"
#include "survedit/survedit.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/tmux.h"

namespace tv::survedit {
namespace {

using tv::testing::ProgramPath;
using tv::testing::RunResult;

// GoogleTest builds a new fixture object for each test, so each test has a home of its own and may
// delete or overwrite files there without putting them back for the next one.
class ProgramTest : public ::testing::Test {
protected:
    RunResult Run(const std::vector<std::string>& args) { return home.Run("SurvEdit", args); }
    // At a terminal, with QUES\QUES1.DAT loaded: true once its question list shows.
    bool StartWithTheSampleScript(tv::testing::TmuxSession& t) {
        // TVDRIVES maps drive C to the root of the temporary home. The single quotes keep the
        // backslash in the script name from being taken as a shell escape.
        return t.Start("TVDRIVES=C=" + home.Root() + " " + ProgramPath("SurvEdit") + " 'QUES\\QUES1.DAT'",
                       home.HomeLinux()) &&
               t.WaitFor(" Loaded: QUES\\QUES1.DAT ");
    }
    // Esc from the question list to the languages, Esc again: the program ends with exit code 0.
    void LeaveTheList(tv::testing::TmuxSession& t) {
        t.SendKeys({"Escape"});
        ASSERT_TRUE(t.WaitFor(" Languages ")) << t.Capture();
        // A terminal sends Esc as a byte that also begins the codes of other keys; the pause lets
        // the program read two separate Esc keys.
        usleep(300000);
        t.SendKeys({"Escape"});
        // The loop polls at most 400 times at 25 ms, about ten seconds. Since status starts at -1,
        // a program that never ends is not mistaken for one that ended with 0.
        int status = -1;
        for (int i = 0; i < 400 && !t.Ended(status); ++i) usleep(25000);
        EXPECT_EQ(status, 0) << t.Capture();
    }
    mkhome::TempHome home;
};

// Builds the expected text from the program's own table, so rewording the usage needs no change in
// the tests.
std::string Usage() {
    std::string s;
    for (std::string_view l : kSurvEditUsage) s += std::string(l) + "\n";
    return s;
}

TEST_F(ProgramTest, SwitchesAndScriptsOfTheCommandLine) {
    // Each row needs at least one argument, because args[0] labels a failure. The last two rows
    // show that a name without an extension is reported with .DAT added, and that with two scripts
    // the message names the one that failed: QUES1.DAT loads, QUES2 does not.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"/?"}, Usage()},
        {{"-x"}, Usage()},
        {{"/M", "/Q"}, Usage()},
        {{"NOPE"}, "Unable to load NOPE.DAT.\n" + Usage()},
        {{"/C", "QUES\\QUES1.DAT", "QUES\\QUES2"}, "Unable to load QUES\\QUES2.DAT.\n" + Usage()},
    };
    for (const auto& c : cases) {
        RunResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
    EXPECT_FALSE(home.Exists("BBS/SURVEDIT.LOG"));  // none of these is logged

    // Without a terminal the screens cannot run: a script that loads goes that far.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"/M", "-5", "ques\\ques1"}}) {
        RunResult r = Run(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find(kNoTerminalMessage), std::string::npos) << r.out << r.err;
    }
}

TEST_F(ProgramTest, MissingBbsFilesStopWithALogEntry) {
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"BOARDCFG.DAT", "Unable to load BOARDCFG.DAT."},
        {"SECLEVEL.DAT", "Unable to open SECLEVEL.DAT!  Run BOARDCFG to repair!"},
        {"CONFDESC.UX", "Unable to open CONFDESC.UX.  Run BOARDCFG to repair."},
        {"CONFDESC.DAT", "Unable to open CONFDESC.DAT!  Run BOARDCFG to repair!"},
        {"FILEAREA.DAT", "Unable to open FILEAREA.DAT!  Run BOARDCFG to repair!"},
    };
    for (const auto& c : cases) {
        const std::string rel = std::string("BBS/") + c.file;
        // The content is kept in memory and written back after the run, so just one file is
        // missing in each case and the message can be tied to it.
        const std::string saved = home.ReadFile(rel);
        ASSERT_EQ(unlink(home.Linux(rel).c_str()), 0) << c.file;
        RunResult r = Run({});
        EXPECT_EQ(r.exitCode, 1) << c.file;
        EXPECT_NE(r.err.find("PROGRAM HALTED"), std::string::npos) << c.file << r.err;
        // The halt notice is looked for on stderr, but the message naming the file is looked for
        // in the log.
        const std::string log = home.ReadFile("BBS/SURVEDIT.LOG");
        EXPECT_NE(log.find(std::string(">>> ") + c.message), std::string::npos) << c.file << "\n" << log;
        home.WriteFile(rel, saved);
        // Removing the log makes the next case read only what its own run wrote.
        unlink(home.Linux("BBS/SURVEDIT.LOG").c_str());
    }
}

TEST_F(ProgramTest, EditAQuestionAndSaveTheScriptAtATerminal) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    tv::testing::TmuxSession t;
    ASSERT_TRUE(StartWithTheSampleScript(t)) << t.Capture();
    EXPECT_NE(t.Capture().find("[F1] Help [ESC] Exit [INS] Insert [DEL] Delete"), std::string::npos);
    // Two steps down lead from question 1 to question 3, which the title of the editor then
    // confirms.
    for (int i = 0; i < 2; ++i) {
        t.SendKeys({"Down"});
        usleep(100000);
    }
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitFor(" Prompt: 3 ")) << t.Capture();
    // The text goes in before the existing prompt, so the editor must open with the cursor at the
    // start and in insert mode.
    t.SendKeys({"Dear "});
    ASSERT_TRUE(t.WaitFor("Dear What is your friend's name?")) << t.Capture();
    t.SendKeys({"F10"});
    ASSERT_TRUE(t.WaitGone(" Prompt: 3 ")) << t.Capture();
    // The number in front tells the row of the list from the prompt field of the editor, which
    // held the same text a moment before.
    ASSERT_TRUE(t.WaitFor("   3 Dear What is your friend's name?")) << t.Capture();

    t.SendKeys({"F2"});
    ASSERT_TRUE(t.WaitFor(" Select Questionnaire Conference ")) << t.Capture();
    t.SendKeys({"Down"});
    usleep(100000);
    t.SendKeys({"Enter"});
    ASSERT_TRUE(t.WaitFor(" Save Questionnaire ")) << t.Capture();
    EXPECT_NE(t.Capture().find("C:\\BBS\\QUES\\QUES1.DAT"), std::string::npos) << t.Capture();
    t.SendKeys({"Enter"});
    // After the save the title shows the full DOS path, no longer the relative name given at the
    // start, so this wait cannot be met by the old title.
    ASSERT_TRUE(t.WaitFor(" Loaded: C:\\BBS\\QUES\\QUES1.DAT ")) << t.Capture();
    EXPECT_NE(home.ReadFile("BBS/QUES/QUES1.DAT").find("PROMPT     \"Dear What is your friend's name?\"\r\n"),
              std::string::npos);

    LeaveTheList(t);  // nothing unsaved: the list closes, the languages follow
}

// An installation keeps SURVEDIT.HLP beside the program; the home need not hold one.
TEST_F(ProgramTest, HelpComesFromBesideTheProgramWhenTheHomeHasNone) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(unlink(home.Linux("BBS/SURVEDIT.HLP").c_str()), 0);
    tv::testing::TmuxSession t;
    ASSERT_TRUE(StartWithTheSampleScript(t)) << t.Capture();
    t.SendKeys({"F1"});
    ASSERT_TRUE(t.WaitFor("The list shows the 100 questions")) << t.Capture();
    t.SendKeys({"Escape"});
    // The help must be gone before LeaveTheList sends its first Esc, or that key could go to the
    // help and not to the list.
    ASSERT_TRUE(t.WaitGone("The list shows the 100 questions")) << t.Capture();
    LeaveTheList(t);
}

}  // namespace
}  // namespace tv::survedit

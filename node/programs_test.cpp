// tvNODE as a batch file or a sysop at a terminal runs it.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "node/test_support.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/tmux.h"

namespace tv::node {
namespace {

using tv::testing::ProgramPath;
using tv::testing::RunProgram;
using tv::testing::RunResult;

// Runs the built tvNODE as a separate process over a sample home made afresh for each test, so its
// work is judged by the exit code, the two output streams, the terminal and the files it leaves.
class ProgramTest : public ::testing::Test {
protected:
    // `args` holds the options alone; the program path goes in front as argv[0]. TVDRIVES maps C:
    // to this test's temporary root, so the process works on the same files that `home` reads
    // back.
    RunResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{ProgramPath("tvNODE")};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, home.HomeLinux(), {"TVDRIVES=C=" + home.Root()});
    }
    NodeInfoRec FileNode(int n) const { return testing::FileNodeOf(home, n); }
    testing::NodeHome home;
};

// Compared as a prefix, after an error line if there is one, so the option list further down can
// change without touching this constant.
const std::string kUsageHead = "\ntvNODE Version 4.0\nTorvale General Setup Utility\n\nUsage: tvNODE [#, #-#] [Options]\n";

TEST_F(ProgramTest, BatchActionsAndUsage) {
    RunResult r = Run({"3-5", "/r"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The range includes both ends: "3-5" is nodes 3, 4 and 5, and the pass prints one dot for
    // each.
    EXPECT_EQ(r.out, "\ntvNODE Version 4.0\nProcessing 3 nodes\n...\nFinished processing\n");
    for (int n = 3; n <= 5; ++n) EXPECT_EQ(FileNode(n).Status, kNodeMaintenance) << n;
    EXPECT_EQ(home.ReadFile("BBS/AUTONODE.DAT"), std::string(250, '\0'));  // made at the first start

    // Taken after the batch run above, so the comparison at the end covers the usage runs alone.
    const std::string nodes = home.ReadFile("BBS/NODEINFO.DAT");
    const struct {
        std::vector<std::string> args;
        std::string first;
    } usage[] = {
        {{"5-3", "/R"}, "5-3 is an invalid option.\n"},
        {{"251", "/R"}, "251 is an invalid option.\n"},
        {{"3", "/q"}, "/Q is an invalid option.\n"},
        {{"/?"}, ""},
        {{"-H", "3", "/R"}, ""},
    };
    // A rejected command line still ends with exit code 0, so only the text tells it from a
    // finished pass. The option is echoed in capitals: "/q" comes back as "/Q". An empty `first`
    // means that the usage text starts at once, even when "-H" stands beside a valid node and
    // action.
    for (const auto& u : usage) {
        RunResult r = Run(u.args);
        EXPECT_EQ(r.exitCode, 0) << u.first;
        EXPECT_EQ(r.out.substr(0, u.first.size() + kUsageHead.size()), u.first + kUsageHead);
        EXPECT_NE(r.out.find("  /? - Display this help screen\n"), std::string::npos);
    }
    EXPECT_TRUE(home.ReadFile("BBS/NODEINFO.DAT") == nodes);  // nothing was changed
}

// A reader of the batch lines that goes away (`tvNODE 3-5 /R | head -1`) must not stop the pass
// with some nodes changed and the others not.
TEST_F(ProgramTest, AConsoleReaderThatGoesAwayDoesNotStopTheBatchPass) {
    // Writing to a pipe whose reader is gone raises SIGPIPE, which by default ends the process.
    // tvNODE has to survive that and still finish all three nodes.
    const int code = tv::testing::RunWithoutConsoleReader({ProgramPath("tvNODE"), "3-5", "/R"}, home.HomeLinux(),
                                                          {"TVDRIVES=C=" + home.Root()});
    EXPECT_EQ(code, 0);
    for (int n = 3; n <= 5; ++n) EXPECT_EQ(FileNode(n).Status, kNodeMaintenance) << n;
}

TEST_F(ProgramTest, AllNodesOfASmallFile) {
    std::string data = home.ReadFile("BBS/NODEINFO.DAT");
    // Record 0 is the master record and node n is record n + 1, so 11 records leave nodes 0 to 9.
    home.WriteFile("BBS/NODEINFO.DAT", data.substr(0, 11 * kNodeInfoRecSize));
    RunResult r = Run({"/A", "/X"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The headline counts the 251 node numbers that /A stands for, 0 to 250; the dots count the
    // ten nodes the file holds.
    EXPECT_NE(r.out.find("Processing 251 nodes\n..........\nFinished"), std::string::npos) << r.out;
    for (int n = 0; n < 10; ++n) EXPECT_TRUE(int32_t(FileNode(n).Flags) & kNodeDropCaller) << n;
    // Nodes past the end must be passed over, not written, or the file would grow beyond its 11
    // records.
    EXPECT_EQ(home.ReadFile("BBS/NODEINFO.DAT").size(), 11u * kNodeInfoRecSize);
}

TEST_F(ProgramTest, StartUpFailuresEndWithExitCodeOne) {
    const std::string config = home.ReadFile("BBS/BOARDCFG.DAT");
    const std::string nodes = home.ReadFile("BBS/NODEINFO.DAT");
    std::string oldVersion = config;
    // One changed byte is enough for the version check to refuse the file; the length stays right,
    // so this is not the short-read case.
    oldVersion[1] = '3';
    // An empty `config` or `nodes` leaves that file out altogether. A missing NODEINFO.DAT is the
    // one case reported on standard output, so the halted box is not looked for there. Two
    // records, the master and node 0, count as corrupt, although the eleven of the test above are
    // accepted.
    const struct {
        std::string config, nodes;
        std::string message;
        bool onStdout;
    } cases[] = {
        {"", nodes, "Could not find BOARDCFG.DAT file", false},
        {oldVersion, nodes, "Error loading BOARDCFG.DAT, not a version 4 file", false},
        {config.substr(0, 100), nodes, "Error loading BOARDCFG.DAT, Error: 100", false},
        {config, "", "Could not find NODEINFO.DAT file", true},
        {config, nodes.substr(0, 2 * kNodeInfoRecSize), "Corrupt NODEINFO.DAT file", false},
    };
    for (const auto& c : cases) {
        // Both files go first, because an empty string writes nothing and the file of the case
        // before would otherwise still be there.
        std::filesystem::remove(home.Linux("BBS/BOARDCFG.DAT"));
        std::filesystem::remove(home.Linux("BBS/NODEINFO.DAT"));
        if (!c.config.empty()) home.WriteFile("BBS/BOARDCFG.DAT", c.config);
        if (!c.nodes.empty()) home.WriteFile("BBS/NODEINFO.DAT", c.nodes);
        RunResult r = Run({"1", "/R"});
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_NE((c.onStdout ? r.out : r.err).find(c.message), std::string::npos) << r.out << r.err;
        if (!c.onStdout) {
            EXPECT_NE(r.err.find("PROGRAM HALTED"), std::string::npos) << c.message;
        }
    }
}

// Without a terminal the program must give up with a message instead of waiting for keys that
// cannot come, and leave the nodes as they were.
TEST_F(ProgramTest, ScreensWithoutATerminalEndAtOnce) {
    const std::string nodes = home.ReadFile("BBS/NODEINFO.DAT");
    RunResult r = Run({"3"});  // node numbers without an action: the screens
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("tvNODE needs a terminal for its screens"), std::string::npos) << r.out << r.err;
    EXPECT_TRUE(home.ReadFile("BBS/NODEINFO.DAT") == nodes);
}

TEST_F(ProgramTest, ListShowsWhatAnotherProcessChangesAtATerminal) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    tv::testing::TmuxSession t;
    ASSERT_TRUE(t.Start("TVDRIVES=C=" + home.Root() + " " + ProgramPath("tvNODE"), home.HomeLinux()));
    ASSERT_TRUE(t.WaitFor(" Active Node List ")) << t.Capture();
    std::string screen = t.Capture();
    EXPECT_NE(screen.find("tvNODE Version 4.0"), std::string::npos);
    // The captured screen is UTF-8, so the bullet is looked for as its three bytes.
    EXPECT_NE(screen.find("(\xE2\x80\xA2)   1 Ann Marie Lee            Logged in"), std::string::npos) << screen;
    EXPECT_NE(screen.find("( )   4                          Down"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[ESC] Exit  [ENTER] Edit node  [2] Active nodes"), std::string::npos) << screen;

    // Another process takes node 4 down while the list shows it; F7 draws the list afresh.
    RunResult other = Run({"4", "/R"});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    t.SendKeys({"F7"});
    EXPECT_TRUE(t.WaitFor("( )   4                          Maintenance")) << t.Capture();

    t.SendKeys({"F3"});
    ASSERT_TRUE(t.WaitFor(" Monitoring Nodes 0-250 ")) << t.Capture();
    EXPECT_NE(t.Capture().find("!  4"), std::string::npos) << t.Capture();
    t.SendKeys({"Escape"});
    // The monitor has to be gone before the next Esc is sent, so that this Esc reaches the list
    // and ends the program.
    ASSERT_TRUE(t.WaitGone(" Monitoring Nodes ")) << t.Capture();
    EXPECT_NE(t.Capture().find(" Active Node List "), std::string::npos);
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitGone(" Active Node List ")) << t.Capture();  // the terminal's own screen is back
    int status = -1;
    // 400 polls of 25 ms give the program about ten seconds to end.
    for (int i = 0; i < 400 && !t.Ended(status); ++i) usleep(25000);
    EXPECT_EQ(status, 0);
}

// A closed window (SIGHUP) or a stop (SIGTERM) at the screens ends tvNODE as Esc does: what F10
// saved, autonode settings too, is in the files; an edit still open is dropped without asking.
TEST_F(ProgramTest, AnEndingSignalAtTheScreensKeepsWhatWasSaved) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    for (const int sig : {SIGHUP, SIGTERM}) {
        // The round for the first signal saves a setting for node 3, so the table is zeroed again
        // before the second.
        home.WriteFile("BBS/AUTONODE.DAT", std::string(250, '\0'));
        const std::string nodes = home.ReadFile("BBS/NODEINFO.DAT");
        tv::testing::TmuxSession t;
        // `exec` puts tvNODE in the shell's place under the same process id, so the number written
        // by `$$` is the one to signal. Without it the signal would reach the shell.
        ASSERT_TRUE(t.Start("echo $$ >tvnode.pid; TVDRIVES=C=" + home.Root() + " exec " + ProgramPath("tvNODE"),
                            home.HomeLinux()));
        ASSERT_TRUE(t.WaitFor(" Active Node List ")) << t.Capture();
        t.SendKeys({"Down", "Down", "Down", "Enter"});  // node 3: "Use autonode" on, F10
        ASSERT_TRUE(t.WaitFor("[F10] Save changes")) << t.Capture();
        t.SendKeys({"C-NPage", "Up", "Up", "Y", "F10"});
        // The list's key help coming back shows that the editor has closed; keys sent sooner could
        // still land in it.
        ASSERT_TRUE(t.WaitFor("[ENTER] Edit node")) << t.Capture();
        t.SendKeys({"Up", "Enter"});  // node 2: a caller name typed, not saved
        ASSERT_TRUE(t.WaitFor("[F10] Save changes")) << t.Capture();
        t.SendKeys({"C-y", "Nobody"});
        // The signal must find the edit open with its text typed, so the name has to be on the
        // screen first.
        ASSERT_TRUE(t.WaitFor("Nobody")) << t.Capture();
        ASSERT_EQ(kill(std::stoi(home.ReadFile("BBS/tvnode.pid")), sig), 0);
        int status = -1;
        // The files are read only after this wait, since the program may still be shutting down
        // when kill returns.
        for (int i = 0; i < 400 && !t.Ended(status); ++i) usleep(25000);
        // The table has one byte per node from node 1 on: node n is byte n - 1, so node 3 is byte
        // 2 and the other 249 stay zero.
        std::string table(250, '\0');
        table[2] = char(kAutoNodeUse);
        EXPECT_EQ(home.ReadFile("BBS/AUTONODE.DAT"), table) << sig;
        EXPECT_TRUE(home.ReadFile("BBS/NODEINFO.DAT").substr(2 * kNodeInfoRecSize, kNodeInfoRecSize) ==
                    nodes.substr(2 * kNodeInfoRecSize, kNodeInfoRecSize))
            << sig;
    }
}

// An installation keeps TVNODE.HLP beside the program; the home need not hold one.
TEST_F(ProgramTest, HelpComesFromBesideTheProgramWhenTheHomeHasNone) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    // With a help file in the home, the test could not tell which copy was shown.
    ASSERT_FALSE(home.Exists("BBS/TVNODE.HLP"));
    tv::testing::TmuxSession t;
    ASSERT_TRUE(t.Start("TVDRIVES=C=" + home.Root() + " " + ProgramPath("tvNODE"), home.HomeLinux()));
    ASSERT_TRUE(t.WaitFor(" Active Node List ")) << t.Capture();
    t.SendKeys({"F1"});
    EXPECT_TRUE(t.WaitFor("The list shows every node of NODEINFO.DAT")) << t.Capture();
    t.SendKeys({"Escape"});
    ASSERT_TRUE(t.WaitGone("The list shows every node")) << t.Capture();
    t.SendKeys({"Escape"});
    int status = -1;
    for (int i = 0; i < 400 && !t.Ended(status); ++i) usleep(25000);
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tv::node

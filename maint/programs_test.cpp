// The real programs, run as a batch file or a sysop at a terminal would run them.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/tmux.h"

namespace tv::maint {
namespace {

using tv::testing::ProgramPath;
using tv::testing::RunProgram;

// A program whose controlling terminal is a pseudo-terminal the test holds the other end of.
class PtyProgram {
public:
    PtyProgram(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        std::string slave = ptsname(master_);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            int s = open(slave.c_str(), O_RDWR);
            if (s < 0 || ioctl(s, TIOCSCTTY, 0) != 0) _exit(126);
            dup2(s, 0);
            dup2(s, 1);
            dup2(s, 2);
            if (s > 2) close(s);
            close(master_);
            tv::testing::ExecInChild(args, cwd, env);
        }
    }
    ~PtyProgram() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool Started() const { return pid_ > 0; }
    // Reads the terminal until `text` has appeared; false when the program ended first.
    bool WaitFor(const std::string& text) {
        while (output_.find(text) == std::string::npos) {
            pollfd p{master_, POLLIN, 0};
            // A generous bound only keeps a broken program from hanging the suite.
            if (poll(&p, 1, 60000) != 1) return false;
            char buf[256];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            output_.append(buf, size_t(n));
        }
        return true;
    }
    void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    void Signal(int sig) { kill(pid_, sig); }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool TerminalCanonical() const {
        termios t{};
        return tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
    }
    const std::string& Output() const { return output_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string output_;
};

TEST(TvWaitProgram, KeyAtTheTerminalEndsTheWaitWithOne) {
    tv::testing::TempDir dir;
    PtyProgram p({ProgramPath("tvWAIT"), "/S:120"}, dir.Root(), {"TVDRIVES=C=" + dir.Root()});
    ASSERT_TRUE(p.Started());
    ASSERT_TRUE(p.WaitFor("Press any key to exit with Return Code = 1")) << p.Output();
    ASSERT_TRUE(p.WaitFor("\b|")) << p.Output();  // the spinner turns on a terminal
    p.Type("x");
    EXPECT_EQ(p.Wait(), 1) << p.Output();
    EXPECT_TRUE(p.TerminalCanonical());  // the terminal got its mode back
}

// Starts `tvWAIT /S:120` from the interactive shell `shell` in a pane of `t` and stops it with
// Ctrl+Z. The shell keeps no history file: an interactive bash ended with its server would add
// the test's commands to the history in the home of whoever runs the tests.
void StopAWaitInAShell(tv::testing::TmuxSession& t, const tv::testing::TempDir& dir, const std::string& shell) {
    ASSERT_TRUE(t.Start("PS1='$ ' HISTFILE= TVDRIVES=C=" + dir.Root() + " " + shell, dir.Root()));
    ASSERT_TRUE(t.WaitFor("$")) << t.Capture();
    t.SendKeys({ProgramPath("tvWAIT") + " /S:120", "Enter"});
    ASSERT_TRUE(t.WaitFor("Press any key to exit with Return Code = 1")) << t.Capture();
    t.SendKeys({"C-z"});
    ASSERT_TRUE(t.WaitFor("Stopped")) << t.Capture();
}

// Ctrl+Z at the wait gives the shell its terminal as it was (a shell that does not put its own
// mode back would read nothing and end); `fg` gives the wait its keys again, one at a time.
TEST(TvWaitProgram, StoppedAndBroughtBackTheShellAndTheWaitEachHaveTheirKeys) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    tv::testing::TempDir dir;
    tv::testing::TmuxSession t;
    ASSERT_NO_FATAL_FAILURE(StopAWaitInAShell(t, dir, "sh -i"));
    t.SendKeys({"stty -a | tr ' ' '\\n' | grep -cx 'icanon\\|echo'", "Enter"});
    EXPECT_TRUE(t.WaitFor("\n2\n")) << t.Capture();
    t.SendKeys({"fg", "Enter"});
    ASSERT_TRUE(t.WaitFor("tvWAIT /S:120\n")) << t.Capture();
    usleep(300000);
    t.SendKeys({"x"});
    // the shell's prompt behind the wait's spinner
    bool prompt = false;
    for (int i = 0; i < 400 && !prompt; ++i, usleep(25000)) {
        const std::string screen = t.Capture();
        const size_t back = screen.find("$ fg\n");
        prompt = back != std::string::npos && screen.find('$', back + 5) != std::string::npos;
    }
    ASSERT_TRUE(prompt) << t.Capture();
    t.SendKeys({"echo rc=$?", "Enter"});
    EXPECT_TRUE(t.WaitFor("rc=1")) << t.Capture();
}

// Stopped with Ctrl+Z and ended by bash's `kill %1` (SIGTERM, then SIGCONT): the wait ends.
TEST(TvWaitProgram, StoppedAndThenEndedFromTheShellItEnds) {
    if (std::system("command -v bash tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash or tmux is not installed";
    tv::testing::TempDir dir;
    tv::testing::TmuxSession t;
    ASSERT_NO_FATAL_FAILURE(StopAWaitInAShell(t, dir, "bash --norc --noprofile -i"));
    t.SendKeys({"kill %1; sleep 1; jobs", "Enter"});
    EXPECT_TRUE(t.WaitFor("Terminated")) << t.Capture();
}

TEST(TvWaitProgram, RunTimeFailureIsReportedOnTheLastRow) {
    tv::testing::TempDir dir;
    PtyProgram p({ProgramPath("tvWAIT"), "/S:120"}, dir.Root(), {"TVDRIVES=C=" + dir.Root()});
    ASSERT_TRUE(p.Started());
    ASSERT_TRUE(p.WaitFor("Press any key to exit with Return Code = 1")) << p.Output();
    p.Signal(SIGSEGV);
    p.WaitFor("\x1b[0m");
    EXPECT_EQ(p.Wait(), 216) << p.Output();
    EXPECT_NE(p.Output().find("\x1b[999;1H\x1b[1;37;41m\r\nA critical error has occurred.  Terminating tvWAIT.\r\n"
                              "Error number 216 at "),
              std::string::npos)
        << p.Output();
    EXPECT_TRUE(p.TerminalCanonical());
}

TEST(TvWaitProgram, ReleaseWaitsForTheHolderOfTheConferenceFile) {
    mkhome::TempHome home;
    home.WriteFile("BBS/BOARDCFG.DAT", std::string(4561, '\0'));
    home.WriteFile("BBS/CONFDESC.DAT", std::string(64, '\0'));
    const std::vector<std::string> env = {"TVDRIVES=C=" + home.Root()};

    auto free = RunProgram({ProgramPath("tvWAIT"), "/R:0"}, home.HomeLinux(), env);
    EXPECT_EQ(free.exitCode, 0) << free.out << free.err;

    dos::Handle h = dos::kNoHandle;
    ASSERT_EQ(dos::Open(home.Dos("CONFDESC.DAT"), dos::kReadWrite | dos::kDenyNone, h), 0);
    auto held = RunProgram({ProgramPath("tvWAIT"), "/R:0"}, home.HomeLinux(), env);
    dos::Close(h);
    EXPECT_EQ(held.exitCode, 2) << held.out << held.err;
    EXPECT_NE(held.out.find("Waiting for 0 minutes until all nodes report MAINTENANCE mode.\n"), std::string::npos);
    EXPECT_EQ(held.out.find('\b'), std::string::npos);  // no spinner into a pipe
}

// A reader of its lines that went away (`tvWAIT /R:30 | head -1`) must not end the wait at once
// with the broken pipe's code: the batch file reads the wait's own.
TEST(TvWaitProgram, AConsoleReaderThatGoesAwayKeepsTheExitCodes) {
    mkhome::TempHome home;
    home.WriteFile("BBS/BOARDCFG.DAT", std::string(4561, '\0'));
    home.WriteFile("BBS/CONFDESC.DAT", std::string(64, '\0'));
    const std::vector<std::string> env = {"TVDRIVES=C=" + home.Root()};
    for (bool held : {false, true}) {
        dos::Handle h = dos::kNoHandle;
        if (held) {
            ASSERT_EQ(dos::Open(home.Dos("CONFDESC.DAT"), dos::kReadWrite | dos::kDenyNone, h), 0);
        }
        const int code = tv::testing::RunWithoutConsoleReader({ProgramPath("tvWAIT"), "/R:0"}, home.HomeLinux(), env);
        if (held) dos::Close(h);
        EXPECT_EQ(code, held ? 2 : 0) << held;
    }
}

TEST(RecMigrProgram, ConvertsTheSampleDropFiles) {
    mkhome::TempHome home;
    const std::string node = home.Linux("BBS/TVWORK/NODE1");
    auto r = RunProgram({ProgramPath("RECMIGR"), "ignored"}, node, {"TVDRIVES=C=" + home.Root()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string info = home.ReadFile("BBS/TVWORK/NODE1/USERINFO.DAT");
    EXPECT_EQ(info.substr(0, 29), "Ann Marie Lee\r\nSYSINFO line 2");
    EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 18);
}

// A reader of its lines that went away (`RECMIGR | head -1` in the door's batch file) must not end
// the run before the drop file is written: the door would start with the earlier caller's.
TEST(RecMigrProgram, AConsoleReaderThatGoesAwayDoesNotStopTheConversion) {
    mkhome::TempHome home;
    home.WriteFile("BBS/TVWORK/NODE1/USERINFO.DAT", "Earlier Caller\r\n");
    const int code = tv::testing::RunWithoutConsoleReader({ProgramPath("RECMIGR")}, home.Linux("BBS/TVWORK/NODE1"),
                                                          {"TVDRIVES=C=" + home.Root()});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(home.ReadFile("BBS/TVWORK/NODE1/USERINFO.DAT").substr(0, 15), "Ann Marie Lee\r\n");
}

}  // namespace
}  // namespace tv::maint

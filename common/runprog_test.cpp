/*
 * Starts real programs through both runners and judges a run by its result, the phases its hook
 * saw and the files found in a temporary directory. The child's relative names and the C: names of
 * the DOS calls both land in that directory, so a file there proves that a command ran, and its
 * absence that it did not. The later tests cover the environment and file helpers, then what the
 * child inherits: signal handling, and a terminal that is played by a pseudo-terminal.
 */
#include "common/runprog.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/terminal_emulator.h"

namespace tv {
namespace {

// Records the phase numbers in call order and drops the argument. The hook keeps a pointer to this
// object, so the object must stay in place for as long as the hook can be called.
struct Phases {
    std::vector<int> seen;
    RunHook Hook() {
        return [this](uint8_t phase, uint16_t) { seen.push_back(phase); };
    }
};

class RunProgramTest : public ::testing::Test {
protected:
    // Without COMSPEC a shell command goes to /bin/sh, whatever the environment of the test run
    // says; clearing it again afterwards keeps one test's setting from the next.
    void SetUp() override { unsetenv("COMSPEC"); }
    void TearDown() override { unsetenv("COMSPEC"); }
    testing::TempDir dir;
};

TEST_F(RunProgramTest, HookPhasesByKindOfRun) {
    // An empty command starts $COMSPEC with no arguments. /bin/true ends at once, where a real
    // interactive shell would wait for input.
    setenv("COMSPEC", "/bin/true", 1);
    const struct { std::string command; bool shell; int result; std::vector<int> phases; } cases[] = {
        {"/bin/true", false, 0, {0, 3}},
        {"true", false, 0, {0, 3}},                      // found on the path
        {"", false, 0, {0, 1, 2, 3}},                    // the interactive shell
        {"exit 3", true, 0, {0, 3}},                     // the child's own exit code is not the result
        {"no-such-program-here", false, 2, {0, 2, 3}},
        {"C:\\MISSING.EXE /x", false, 2, {0, 2, 3}},
    };
    for (const auto& c : cases) {
        // /bin/true would ignore "-c" and "exit 3" and return 0 anyway, so this row needs the
        // /bin/sh fallback. The end of the loop puts the variable back for the next row.
        if (c.shell) unsetenv("COMSPEC");
        Phases p;
        EXPECT_EQ(RunDosCommand(c.command, c.shell, p.Hook()), c.result) << c.command;
        EXPECT_EQ(p.seen, c.phases) << c.command;
        setenv("COMSPEC", "/bin/true", 1);
    }
}

// The two blanks between the names make no empty argument, because Split skips to the next
// non-blank before it takes a word.
TEST_F(RunProgramTest, ParametersWithoutAndWithTheShell) {
    // the parameter text from the blank on gives the program its arguments
    EXPECT_EQ(RunDosCommand("touch ONE  TWO", false, {}), 0);
    EXPECT_TRUE(dir.Exists("ONE"));
    EXPECT_TRUE(dir.Exists("TWO"));
    EXPECT_EQ(RunDosCommand("echo hello > OUT.TXT", true, {}), 0);
    EXPECT_EQ(dir.ReadFile("OUT.TXT"), "hello\n");
    // caller text goes into a shell command quoted: nothing in it is the shell's
    const std::string typed = "x'; touch HACKED; echo '";
    // A quote in the text becomes '\'' in the command: it closes the quoted word, adds a literal
    // quote and opens the word again. The semicolons therefore stay inside quotes and only one
    // echo runs.
    EXPECT_EQ(RunDosCommand("echo " + ShellQuote(typed) + " > SAID.TXT", true, {}), 0);
    EXPECT_EQ(dir.ReadFile("SAID.TXT"), typed + "\n");
    EXPECT_FALSE(dir.Exists("HACKED"));
}

TEST_F(RunProgramTest, ACommandTooLongForACommandLineIsNotRun) {
    // a caller's text of the right length would leave "touch '...' S" of the shell's command
    // (124 characters), and of the parameters without the shell (127) "... S": a file S made
    const std::string quoted = ShellQuote(std::string(114, 'x'));
    // The first command has 6 + 116 + 9 = 131 characters against the shell's 124; the parameters
    // of the second have 1 + 120 + 9 = 130 against 127.
    const struct { std::string command; bool shell; } cases[] = {
        {"touch " + quoted + " SAFE.TXT", true},
        {"touch " + std::string(120, 'y') + " SAFE.TXT", false},
    };
    for (const auto& c : cases) {
        Phases p;
        EXPECT_EQ(RunDosCommand(c.command, c.shell, p.Hook()), 10) << c.command;
        EXPECT_EQ(p.seen, (std::vector<int>{0, 2, 3})) << "a failed run";
        EXPECT_FALSE(dir.Exists("S")) << c.command;
        EXPECT_FALSE(dir.Exists("SAFE.TXT"));
    }
    // at the limit it runs
    EXPECT_EQ(RunDosCommand("touch " + std::string(109, 'z') + " SAFE.TXT", true, {}), 0);
    // 6 + 109 + 9 is exactly 124 characters, the longest command the shell form accepts.
    EXPECT_TRUE(dir.Exists("SAFE.TXT"));
}

// 500 bytes is above zero but below the 992 that RunDosCommand asks for. It returns before Run, so
// not even phase 0 reaches the hook.
TEST_F(RunProgramTest, TooLittleMemoryRunsNothing) {
    ScopedMemBudget budget(500);
    Phases p;
    EXPECT_EQ(RunDosCommand("touch RAN", false, p.Hook()), kRunTooLittleMemory);
    EXPECT_TRUE(p.seen.empty());
    EXPECT_FALSE(dir.Exists("RAN"));
}

TEST_F(RunProgramTest, TheSwapFileExistsOnlyWhileTheChildRuns) {
    bool existed = false;
    const RunHook hook = [&](uint8_t phase, uint16_t) {
        // Phase 0 comes after the store is set up and before the child starts, so the file must be
        // there already.
        if (phase == 0) existed = dir.Exists("SWAP.$$$");
    };
    EXPECT_EQ(RunSwapped("true", false, hook, "C:\\SWAP.$$$"), 0);
    EXPECT_TRUE(existed);
    EXPECT_FALSE(dir.Exists("SWAP.$$$"));
    EXPECT_FALSE(SwapStoreAllocated());
    // These three fail while the store is being set up, by drive letter, by empty name and by a
    // directory that does not exist, so neither hook nor child runs.
    EXPECT_EQ(RunSwapped("true", false, hook, "A:\\SWAP.$$$"), kRunNoSwapStore) << "never on a floppy";
    EXPECT_EQ(RunSwapped("true", false, hook, ""), kRunNoSwapStore);
    EXPECT_EQ(RunSwapped("true", false, hook, "C:\\NOWHERE\\SWAP.$$$"), kRunNoSwapStore);
}

TEST_F(RunProgramTest, EnvironmentFilesAndTextPositions) {
    setenv("TVTESTVAR", "value=with=signs", 1);
    EXPECT_EQ(GetEnvString("tvtestvar"), "value=with=signs");
    EXPECT_EQ(GetEnvString("TVTESTVAR="), "value=with=signs");
    // The search key is "TVTESTVA=", so a name that is only the beginning of a longer one does not
    // match.
    EXPECT_EQ(GetEnvString("TVTESTVA"), "");
    EXPECT_NE(GetEnvString("=").find("common_test"), std::string::npos);
    unsetenv("TVTESTVAR");

    dir.WriteFile("FILE.TXT", "one\r\ntwo\r\nthree\r\n");
    dos::MkDir("C:\\SUB");
    EXPECT_TRUE(FileFound("C:\\FILE.TXT"));
    EXPECT_FALSE(FileFound("C:\\SUB"));
    EXPECT_FALSE(FileFound("C:\\NONE.TXT"));
    EXPECT_FALSE(FileFound(""));

    dos::TextReader f;
    EXPECT_EQ(TextFilePos(f), -1);
    EXPECT_FALSE(SeekTextFile(f, 0));
    ASSERT_EQ(f.Open("C:\\FILE.TXT"), 0);
    std::string line;
    EXPECT_EQ(TextFilePos(f), 0);
    f.ReadLine(line);
    // Positions count bytes of the file, line ends included: "one" with CR and LF is 5, which is
    // also where the seek below finds "two".
    EXPECT_EQ(TextFilePos(f), 5);
    f.ReadLine(line);
    EXPECT_EQ(TextFilePos(f), 10);
    ASSERT_TRUE(SeekTextFile(f, 5));
    f.ReadLine(line);
    EXPECT_EQ(line, "two");
    ASSERT_TRUE(SeekTextFile(f, 0));
    f.ReadLine(line);
    EXPECT_EQ(line, "one");
}

// $PPID in the shell is this test process. Both signals would end it by default, so reaching the
// checks at all shows that they were ignored during the run.
TEST_F(RunProgramTest, TheInterruptKeysBelongToTheChild) {
    // Ctrl-C at the keyboard reaches the child's whole process group: this program stays, and the
    // child (here a grep, below the shell) has the keys' usual meaning, not an inherited "ignore"
    ASSERT_EQ(RunDosCommand("kill -INT $PPID; kill -QUIT $PPID; grep SigIgn /proc/self/status > IGN.TXT", true, {}), 0);
    const std::string line = dir.ReadFile("IGN.TXT");
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    const unsigned long long ignored = std::strtoull(line.c_str() + 7, nullptr, 16);
    // The mask is hexadecimal with signal n at bit n - 1, so SIGINT (2) is the value 2 and SIGQUIT
    // (3) the value 4. SIGPIPE and SIGXFSZ are not among the signals RunChild names itself; they
    // depend on AddSignalsIgnoredForOwnSake.
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ}) EXPECT_EQ(ignored & (1ull << (sig - 1)), 0u) << sig;
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN) << "as before the run";
}

TEST_F(RunProgramTest, AChildOnTheTerminalHasItAsTheProgramFoundIt) {
    int master = -1;
    struct winsize ws = {25, 80, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    // The forked process plays the program on the terminal side and leaves through _exit, so it
    // never returns into the test framework. Its exit code carries the run's result to the parent.
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        if (!StartTerminalScreen()) _exit(2);
        screen().Clear();
        screen().PutText(2, 5, "The door's screen", 0x1E);
        screen().Flush();
        // the child clears the terminal and writes on it; afterwards the screen is drawn again
        const int r = RunDosCommand("stty -a > STTY.TXT; printf '\\033[2J\\033[HTHE CHILD WAS HERE'", true, {});
        screen().PutText(3, 5, "back", 0x07);
        screen().Flush();
        while (!keyboard().KeyPressed()) usleep(5000);
        EndTerminalScreen();
        _exit(r);
    }
    tv::testing::TerminalEmulator term;
    // "back" is drawn only after the run, so once it shows, the restored screen can be checked.
    EXPECT_TRUE(term.Pump(master, [&] { return term.Shows("back"); })) << term.Row(0);
    EXPECT_TRUE(term.Shows("The door's screen")) << term.Row(1);
    EXPECT_FALSE(term.Shows("THE CHILD WAS HERE")) << term.Row(0);
    // The program waits for a key before it ends its screen; without this byte waitpid would
    // block.
    ASSERT_EQ(write(master, "x", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(master);
    // Blanks at both ends and in place of line feeds let a mode match as a whole word: " echo "
    // does not match "-echo", which is how stty shows a mode that is off.
    std::string modes = " " + dir.ReadFile("STTY.TXT") + " ";
    for (char& c : modes)
        if (c == '\n') c = ' ';
    for (const char* mode : {" icanon ", " echo ", " isig ", " icrnl "})
        EXPECT_NE(modes.find(mode), std::string::npos) << mode << " in " << modes;
}

}  // namespace
}  // namespace tv

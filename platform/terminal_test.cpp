#include "platform/terminal.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "platform/screen.h"
#include "tools/testing/terminal_emulator.h"

using namespace tv;

using tv::testing::TerminalEmulator;

namespace {

using tv::testing::OnTerminal;

// Everything the child wrote to the terminal until it ended; closes the terminal's side.
std::string AllItWrote(int master, pid_t pid, int& status) {
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) break;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    waitpid(pid, &status, 0);
    close(master);
    return out;
}

// Shows the screen again and again, as a program waiting for a key does, until q is typed.
void ShowUntilQ() {
    screen().ShowCursor(false);
    for (int i = 0; i < 2000; ++i) {
        screen().Flush();
        if (keyboard().KeyPressed() && keyboard().ReadKey() == 'q') break;
        usleep(5000);
    }
}

// Types q for a child in ShowUntilQ and checks that it ended well; closes the terminal's side.
void EndWithQ(int master, pid_t pid) {
    ASSERT_EQ(write(master, "q", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(master);
}

}  // namespace

TEST(TerminalScreen, DrawsCellsWithGlyphsAndColoursAndDeliversKeys) {
    int keyPipe[2];
    ASSERT_EQ(pipe(keyPipe), 0);
    int master = -1;
    pid_t pid = OnTerminal(master, [&] {
        screen().PutText(2, 5, "Hi \xC9\xCD\xBB", 0x1E);  // yellow on blue, a frame corner
        screen().ShowCursor(false);
        screen().Flush();
        uint16_t key = 0;
        for (int i = 0; i < 2000 && !key; ++i) {
            if (keyboard().KeyPressed()) key = keyboard().ReadKey();
            else usleep(5000);
        }
        if (write(keyPipe[1], &key, sizeof key) != sizeof key) _exit(3);
        ConsoleLine("held until the terminal is given back");
    });
    ASSERT_GE(pid, 0);
    close(keyPipe[1]);
    TerminalEmulator term;
    ASSERT_TRUE(term.Pump(master, [&] { return term.Row(1).find("Hi") != std::string::npos; })) << term.Row(1);
    EXPECT_EQ(term.Char(1, 4), uint32_t('H'));
    EXPECT_EQ(term.Char(1, 7), 0x2554u);  // CP437 C9h
    EXPECT_EQ(term.Char(1, 8), 0x2550u);
    EXPECT_EQ(term.Background(1, 4), 4);       // blue
    EXPECT_EQ(term.Foreground(1, 4) % 8, 3);   // brown made bright: yellow
    EXPECT_TRUE(term.Bold(1, 4));

    ASSERT_EQ(write(master, "\x1bOP", 3), 3);  // F1
    uint16_t key = 0;
    ASSERT_EQ(read(keyPipe[0], &key, sizeof key), ssize_t(sizeof key));
    EXPECT_EQ(key, 0x3B00);
    // The whole line: the pump stops at the piece that completes what it waits for, and a piece
    // can end in the middle of the line.
    EXPECT_TRUE(term.Pump(master, [&] { return term.Shows("held until the terminal is given back"); }));
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(master);
    close(keyPipe[0]);
}

// A terminal in a locale of one-byte characters sends its letters as those bytes: "é" and "ü" of
// ISO-8859-1 are E9h and FCh, which are no UTF-8. They arrive as CP437's "é" and "ü".
TEST(TerminalScreen, LettersTypedInALocaleOfOneByteCharactersArrive) {
    char dirTemplate[] = "/tmp/tv-locale-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::string make = "localedef -i en_US -f ISO-8859-1 " + dir + "/en_US.ISO-8859-1 >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no ISO-8859-1 locale can be made here";
    }
    int keyPipe[2];
    ASSERT_EQ(pipe(keyPipe), 0);
    setenv("LOCPATH", dir.c_str(), 1);
    int master = -1;
    pid_t pid = OnTerminal(master, [&] {
        uint16_t keys[2] = {0, 0};
        for (int i = 0, n = 0; i < 2000 && n < 2; ++i) {
            if (keyboard().KeyPressed()) keys[n++] = keyboard().ReadKey();
            else usleep(5000);
        }
        if (write(keyPipe[1], keys, sizeof keys) != sizeof keys) _exit(3);
    }, "xterm", "en_US.ISO-8859-1");
    unsetenv("LOCPATH");
    ASSERT_GE(pid, 0);
    close(keyPipe[1]);
    ASSERT_EQ(write(master, "\xe9\xfc", 2), 2);
    uint16_t keys[2] = {0, 0};
    ASSERT_EQ(read(keyPipe[0], keys, sizeof keys), ssize_t(sizeof keys));
    EXPECT_EQ(keys[0], 0x82);
    EXPECT_EQ(keys[1], 0x81);
    int status = 0;
    AllItWrote(master, pid, status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(keyPipe[0]);
    std::filesystem::remove_all(dir);
}

TEST(TerminalScreen, CtrlSAndCtrlQAreKeysNotFlowControl) {
    int keyPipe[2];
    ASSERT_EQ(pipe(keyPipe), 0);
    int master = -1;
    pid_t pid = OnTerminal(master, [&] {
        TerminalRawKeys(true);  // an editor's raw keys, then the usual ones again
        TerminalRawKeys(false);
        ConsoleLine("");
        if (write(1, "<ready>", 7) != 7) _exit(3);
        for (int got = 0, i = 0; got < 2 && i < 2000; ++i) {
            screen().Flush();
            if (!keyboard().KeyPressed()) {
                usleep(5000);
                continue;
            }
            uint16_t key = keyboard().ReadKey();
            if (write(keyPipe[1], &key, sizeof key) != sizeof key) _exit(3);
            ++got;
        }
    });
    ASSERT_GE(pid, 0);
    close(keyPipe[1]);
    TerminalEmulator term;
    ASSERT_TRUE(term.Pump(master, [&] { return term.Shows("<ready>"); }));
    ASSERT_EQ(write(master, "\x13\x11", 2), 2);
    uint16_t keys[2] = {0, 0};
    for (uint16_t& k : keys) {
        pollfd p{keyPipe[0], POLLIN, 0};
        if (poll(&p, 1, 3000) != 1) break;
        ASSERT_EQ(read(keyPipe[0], &k, sizeof k), ssize_t(sizeof k));
    }
    EXPECT_EQ(keys[0] & 0xFF, 0x13);
    EXPECT_EQ(keys[1] & 0xFF, 0x11);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    close(keyPipe[0]);
}

namespace {

// Marks two corners of the screen and shows it, then runs `wait` (until q is typed).
pid_t CornersOnTerminal(int& master, void (*wait)()) {
    return OnTerminal(master, [wait] {
        screen().PutText(1, 1, "top left", 0x07);
        screen().PutText(25, 60, "bottom right", 0x1E);
        wait();
    });
}

// Makes the terminal of a child of CornersOnTerminal `rows` x `cols` for a moment and then 25 x 80
// again; true when the child shows both corners afterwards.
bool CornersBackAfterShrinkingTo(int master, unsigned short rows, unsigned short cols) {
    TerminalEmulator term;
    if (!term.Pump(master, [&] { return term.Row(24).find("bottom right") != std::string::npos; })) return false;
    auto resize = [&](unsigned short r, unsigned short c) {
        struct winsize w = {r, c, 0, 0};
        if (ioctl(master, TIOCSWINSZ, &w) != 0) return false;
        term.Resize(r, c);
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        term.Pump(master, [&] { return std::chrono::steady_clock::now() > settled; });
        return true;
    };
    if (!resize(rows, cols) || !resize(25, 80)) return false;
    const bool back = term.Pump(master, [&] {
        return term.Row(24).find("bottom right") != std::string::npos && term.Row(0).find("top left") == 0;
    });
    if (!back) ADD_FAILURE() << term.Row(0) << "|" << term.Row(24);
    return back;
}

}  // namespace

// Also where the shell exported LINES and COLUMNS at another size: a resize is the terminal's.
TEST(TerminalScreen, DrawsEverythingAgainWhenTheTerminalGrowsBack) {
    const struct {
        const char* lines;
        const char* columns;
    } cases[] = {{nullptr, nullptr}, {"10", "40"}, {"50", "132"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines ? c.lines : "nothing exported");
        const std::string lines = std::getenv("LINES") ? std::getenv("LINES") : "";
        const std::string columns = std::getenv("COLUMNS") ? std::getenv("COLUMNS") : "";
        if (c.lines) {
            setenv("LINES", c.lines, 1);
            setenv("COLUMNS", c.columns, 1);
        } else {
            unsetenv("LINES");
            unsetenv("COLUMNS");
        }
        int master = -1;
        pid_t pid = CornersOnTerminal(master, ShowUntilQ);  // unchanged, again and again
        for (const auto& [name, was] : {std::pair{"LINES", lines}, std::pair{"COLUMNS", columns}})
            if (was.empty()) unsetenv(name);
            else setenv(name, was.c_str(), 1);
        ASSERT_GE(pid, 0);
        EXPECT_TRUE(CornersBackAfterShrinkingTo(master, 20, 70));
        EndWithQ(master, pid);
    }
}

// A terminal that tells no size of its own (a serial line, a pseudo-terminal never given one) has
// the size its user exported in LINES and COLUMNS: with them left aside it had the 24 rows its
// terminal type names, and the screen's last row was never shown.
TEST(TerminalScreen, ATerminalOfNoSizeHasTheSizeExportedForIt) {
    const std::string lines = std::getenv("LINES") ? std::getenv("LINES") : "";
    const std::string columns = std::getenv("COLUMNS") ? std::getenv("COLUMNS") : "";
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    int master = -1;
    const pid_t pid = OnTerminal(
        master,
        [] {
            screen().PutText(1, 1, "top left", 0x07);
            screen().PutText(25, 60, "bottom right", 0x1E);
            ShowUntilQ();
        },
        "xterm", "C.UTF-8", 0, 0);
    for (const auto& [name, was] : {std::pair{"LINES", lines}, std::pair{"COLUMNS", columns}})
        if (was.empty()) unsetenv(name);
        else setenv(name, was.c_str(), 1);
    ASSERT_GE(pid, 0);
    TerminalEmulator term;
    EXPECT_TRUE(term.Pump(master, [&] {
        return term.Row(24).find("bottom right") != std::string::npos && term.Row(0).find("top left") == 0;
    })) << term.Row(0) << "|" << term.Row(24);
    EndWithQ(master, pid);
}

// A program that only waits for a key (a door's sysop window, a local screen with nothing to
// update) draws nothing by itself: a terminal made smaller and then as large as before while it
// waits got its screen back all the same.
TEST(TerminalScreen, AScreenThatOnlyWaitsForAKeyIsDrawnAgainAfterTheTerminalWasResizedAndBack) {
    int master = -1;
    pid_t pid = CornersOnTerminal(master, [] {
        screen().ShowCursor(false);
        screen().Flush();
        for (int i = 0; i < 2000; ++i) {
            if (keyboard().KeyPressed() && keyboard().ReadKey() == 'q') break;
            usleep(5000);
        }
    });
    ASSERT_GE(pid, 0);
    EXPECT_TRUE(CornersBackAfterShrinkingTo(master, 12, 40));
    EndWithQ(master, pid);
}

TEST(TerminalScreen, WithoutColoursALightBackgroundIsShownInReverse) {
    int master = -1;
    pid_t pid = OnTerminal(master, [] {
        screen().PutText(1, 1, "bar", 0x70);
        screen().PutText(1, 5, "hot", 0x7F);
        screen().PutText(1, 9, "plain", 0x07);
        screen().PutText(1, 15, "blue", 0x1F);
        ShowUntilQ();
    }, "vt100");
    ASSERT_GE(pid, 0);
    TerminalEmulator term;
    ASSERT_TRUE(term.Pump(master, [&] { return term.Row(0).find("blue") != std::string::npos; })) << term.Row(0);
    EXPECT_TRUE(term.Reverse(0, 0));
    EXPECT_TRUE(term.Reverse(0, 4));
    EXPECT_TRUE(term.Bold(0, 4));
    EXPECT_FALSE(term.Reverse(0, 8));
    EXPECT_FALSE(term.Reverse(0, 14));
    EXPECT_TRUE(term.Bold(0, 14));
    EndWithQ(master, pid);
}

// A field in insert mode after a list that hid the cursor: the cursor must come back, also on the
// types whose "very visible" form does not show a hidden cursor (screen, tmux) or that have none.
TEST(TerminalScreen, TheInsertCursorShowsAgainAfterItWasHidden) {
    for (const char* type : {"screen", "tmux", "vt220"}) {
        int master = -1;
        pid_t pid = OnTerminal(master, [] {
            screen().SetCursorShape(CursorShape::Hidden);
            screen().Flush();
            screen().PutText(1, 1, "typing", 0x07);
            screen().SetCursorShape(CursorShape::Insert);
            screen().GotoXY(7, 1);
            for (int i = 0; i < 2000; ++i) {
                screen().Flush();
                if (keyboard().KeyPressed() && keyboard().ReadKey() == 'q') break;
                usleep(5000);
            }
        }, type);
        ASSERT_GE(pid, 0);
        TerminalEmulator term;
        ASSERT_TRUE(term.Pump(master, [&] { return term.Row(0).find("typing") != std::string::npos; })) << type;
        EXPECT_TRUE(term.Pump(master, [&] { return term.CursorVisible(); })) << type;
        EndWithQ(master, pid);
    }
}

TEST(TerminalScreen, FramesAndBlocksShowInALocaleWithoutThem) {
    int master = -1;
    pid_t pid = OnTerminal(master, [] {
        screen().PutText(1, 1, "\xC9\xCD\xBB\xB3\xDA\xC4\xB1\xDB\x18\xDF\x01 end", 0x17);
        screen().PutText(2, 1, "no\xFF" "break", 0x17);
        ShowUntilQ();
    }, "xterm", "C");
    ASSERT_GE(pid, 0);
    TerminalEmulator term;
    ASSERT_TRUE(term.Pump(master, [&] { return term.Row(0).find("end") != std::string::npos; })) << term.Row(0);
    // the terminal's own line-drawing set, single lines for double ones
    const uint32_t want[] = {0x250C, 0x2500, 0x2510, 0x2502, 0x250C, 0x2500, 0x2592};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(term.Char(0, c), want[c]) << c;
    EXPECT_NE(term.Char(0, 7), uint32_t(' '));  // a solid block, however the terminal draws it
    EXPECT_NE(term.Char(0, 8), uint32_t(' '));  // an arrow
    EXPECT_EQ(term.Char(0, 9), uint32_t(' '));  // a half block: a button's shadow
    EXPECT_EQ(term.Char(0, 10), uint32_t('?'));  // a face: none in the set
    EXPECT_EQ(term.Char(0, 12), uint32_t('e'));
    ASSERT_TRUE(term.Pump(master, [&] { return term.Row(1).find("break") != std::string::npos; })) << term.Row(1);
    EXPECT_EQ(term.Row(1).substr(0, 8), "no break");  // the no-break space: a blank, no question mark
    EndWithQ(master, pid);
}

// On a terminal of 50 rows the screen goes from 50 lines back to 25: the rows below are the
// terminal's own again and keep nothing of the tall screen (a second status line, say).
TEST(TerminalScreen, BackFromFiftyLinesTheRowsBelowAreBlank) {
    int master = -1;
    pid_t pid = OnTerminal(master, [] {
        if (!screen().SetTallMode(true)) _exit(4);
        screen().PutText(50, 1, "tall status", 0x1F);
        screen().Flush();
        screen().SetTallMode(false);
        screen().PutText(25, 1, "short status", 0x1F);
        ShowUntilQ();
    }, "xterm", "C.UTF-8", 50);
    ASSERT_GE(pid, 0);
    TerminalEmulator term(50, 80);
    ASSERT_TRUE(term.Pump(master, [&] { return term.Row(24).find("short status") != std::string::npos; }))
        << term.Row(24);
    EXPECT_EQ(term.Row(49).find("tall status"), std::string::npos) << term.Row(49);
    EndWithQ(master, pid);
}

// The 43/50-line screen goes by the rows the terminal has, not by LINES and COLUMNS exported at
// another size (a window made larger or smaller since, a session manager's first size).
TEST(TerminalScreen, TallModeGoesByTheTerminalsRowsNotByExportedLines) {
    const struct {
        unsigned short rows;
        const char* lines;
        bool tall;
    } cases[] = {{50, "25", true}, {25, "50", false}};
    for (const auto& c : cases) {
        setenv("LINES", c.lines, 1);
        setenv("COLUMNS", "132", 1);
        int master = -1;
        const bool tall = c.tall;
        pid_t pid = OnTerminal(master, [tall] {
            if (screen().SetTallMode(true) != tall) _exit(4);
        }, "xterm", "C.UTF-8", c.rows);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        ASSERT_GE(pid, 0);
        int status = 0;
        AllItWrote(master, pid, status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.rows << " rows, LINES=" << c.lines;
    }
}

TEST(TerminalScreen, AnEndingSignalTurnsTheMouseReportsOffAgain) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        int master = -1;
        pid_t pid = OnTerminal(master, [sig] {
            screen().MouseTracking(true);
            screen().Flush();
            raise(sig);
        });
        ASSERT_GE(pid, 0);
        int status = 0;
        std::string out = AllItWrote(master, pid, status);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
        size_t on = out.rfind("\x1b[?1002h");
        ASSERT_NE(on, std::string::npos) << sig;
        // the shell after it gets no mouse reports, and the keypad sends its usual codes again
        EXPECT_NE(out.find("\x1b[?1002l", on), std::string::npos) << sig;
        EXPECT_NE(out.find("\x1b>", on), std::string::npos) << sig;
    }
}

// Ended by a signal, the program leaves the shell its own screen back, in its own colours: not the
// program's last screen with the shell's lines written over it in the program's colours.
TEST(TerminalScreen, AnEndingSignalGivesTheShellItsScreenAndColoursBack) {
    for (const char* type : {"xterm", "vt100"}) {
        int master = -1;
        pid_t pid = OnTerminal(master, [] {
            screen().PutText(3, 1, "the program's screen", 0x1E);
            screen().PutText(25, 1, "bottom", 0x4F);
            screen().Flush();
            raise(SIGTERM);
        }, type);
        ASSERT_GE(pid, 0);
        TerminalEmulator term;
        term.Feed("shell line\r\n");
        int status = 0;
        term.Feed(AllItWrote(master, pid, status));
        EXPECT_TRUE(WIFSIGNALED(status)) << type;
        term.Feed("$ after");  // the shell writes on
        int row = 0, col = 0;
        term.Cursor(row, col);
        ASSERT_GE(col, 7) << type;
        EXPECT_EQ(term.Foreground(row, col - 1), -1) << type;  // the terminal's own colours
        EXPECT_EQ(term.Background(row, col - 1), -1) << type;
        EXPECT_FALSE(term.Bold(row, col - 1)) << type;
        if (std::string(type) == "xterm") {
            EXPECT_TRUE(term.Shows("shell line")) << type;  // its own screen again
            EXPECT_FALSE(term.Shows("the program's screen")) << type;
        } else {
            EXPECT_EQ(row, 24) << type;  // no screen of its own: the shell goes on at the bottom
        }
    }
}

// Ended by a signal, the program leaves the shell its cursor in its usual form: the Linux console
// hides the cursor and makes the insert cursor a block by a code of its own, which showing the
// cursor alone does not undo, and xterm's insert cursor blinks.
TEST(TerminalScreen, AnEndingSignalGivesTheCursorItsUsualFormBack) {
    const struct {
        const char* type;
        CursorShape shape;
        const char* made;   // what the program's cursor form was made with
        const char* usual;  // what gives the usual form back
    } cases[] = {
        {"linux", CursorShape::Hidden, "\x1b[?1c", "\x1b[?0c"},
        {"linux", CursorShape::Insert, "\x1b[?8c", "\x1b[?0c"},
        {"xterm", CursorShape::Insert, "\x1b[?12;25h", "\x1b[?12l"},
    };
    for (const auto& c : cases) {
        int master = -1;
        const CursorShape shape = c.shape;
        pid_t pid = OnTerminal(master, [shape] {
            screen().PutText(1, 1, "field", 0x07);
            screen().SetCursorShape(shape);
            screen().GotoXY(6, 1);
            screen().Flush();
            raise(SIGTERM);
        }, c.type);
        ASSERT_GE(pid, 0);
        int status = 0;
        std::string out = AllItWrote(master, pid, status);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.type;
        size_t made = out.rfind(c.made);
        ASSERT_NE(made, std::string::npos) << c.type << " " << int(shape);
        EXPECT_NE(out.find(c.usual, made), std::string::npos) << c.type << " " << int(shape);
    }
}

TEST(TerminalScreen, AStopTurnsTheMouseReportsAndTheKeypadOffUntilTheProgramGoesOn) {
    int master = -1;
    pid_t pid = OnTerminal(master, [] {
        screen().MouseTracking(true);
        screen().Flush();
        ConsoleLine("");
        if (write(1, "<stop>", 6) != 6) _exit(3);
        raise(SIGTSTP);  // the test's process group is orphaned: the stop itself is ignored
        if (write(1, "<went on>", 9) != 9) _exit(3);
    });
    ASSERT_GE(pid, 0);
    int status = 0;
    std::string out = AllItWrote(master, pid, status);
    size_t stop = out.find("<stop>"), on = out.find("<went on>");
    ASSERT_NE(stop, std::string::npos);
    ASSERT_NE(on, std::string::npos);
    std::string between = out.substr(stop, on - stop);
    size_t off = between.find("\x1b[?1002l");
    ASSERT_NE(off, std::string::npos);
    EXPECT_NE(between.find("\x1b[?1002h", off), std::string::npos);
    // the keypad too: the shell gets its usual codes, the program its application codes again
    size_t usual = between.find("\x1b>");
    ASSERT_NE(usual, std::string::npos);
    EXPECT_NE(between.find("\x1b=", usual), std::string::npos);
}

// A stop the program cannot see (kill -STOP): meanwhile the shell writes on the screen and puts
// the terminal into its own mode. Going on, the program draws its screen whole again and takes
// its keys one at a time again.
TEST(TerminalScreen, GoingOnAfterAStopFromOutsideDrawsTheScreenAndTakesTheKeysAgain) {
    int master = -1;
    pid_t pid = CornersOnTerminal(master, ShowUntilQ);
    ASSERT_GE(pid, 0);
    TerminalEmulator term;
    ASSERT_TRUE(term.Pump(master, [&] { return term.Row(24).find("bottom right") != std::string::npos; }));
    const auto drawn = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    term.Pump(master, [&] { return std::chrono::steady_clock::now() > drawn; });  // all it wrote
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    term.Feed("\x1b[H\x1b[2J[1]+  Stopped    program\r\n$ fg\r\n");
    struct termios shell {};
    ASSERT_EQ(tcgetattr(master, &shell), 0);
    shell.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(master, TCSANOW, &shell), 0);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    EXPECT_TRUE(term.Pump(master, [&] {
        return term.Row(0).find("top left") == 0 && term.Row(24).find("bottom right") != std::string::npos;
    })) << term.Row(0);
    struct termios now {};
    ASSERT_EQ(tcgetattr(master, &now), 0);
    EXPECT_FALSE(now.c_lflag & (ICANON | ECHO));
    EndWithQ(master, pid);
}

// The same stop, and meanwhile another full-screen program ran from the shell and gave the terminal
// back as it ends: the shell's own screen, the cursor shown. Going on, the program takes its own
// screen again (so that the shell's lines are there after it) and hides the cursor again.
TEST(TerminalScreen, GoingOnAfterAStopFromOutsideTakesItsOwnScreenAndCursorAgain) {
    int master = -1;
    pid_t pid = CornersOnTerminal(master, ShowUntilQ);
    ASSERT_GE(pid, 0);
    TerminalEmulator term;
    term.Feed("shell line\r\n");
    ASSERT_TRUE(term.Pump(master, [&] { return term.Row(24).find("bottom right") != std::string::npos; }));
    const auto drawn = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    term.Pump(master, [&] { return std::chrono::steady_clock::now() > drawn; });  // all it wrote
    ASSERT_FALSE(term.CursorVisible());
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    term.Feed("\x1b[?1049l\x1b[?25h$ less notes\r\n$ fg\r\n");  // what the other program and the shell left
    ASSERT_FALSE(term.Shows("top left"));
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    EXPECT_TRUE(term.Pump(master, [&] { return term.Row(0).find("top left") == 0 && !term.CursorVisible(); }))
        << term.Row(0) << " cursor shown: " << term.CursorVisible();
    ASSERT_EQ(write(master, "q", 1), 1);
    term.Pump(master, [] { return false; });  // to its end
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(master);
    EXPECT_TRUE(term.Shows("shell line"));
    EXPECT_TRUE(term.Shows("$ fg"));
    EXPECT_FALSE(term.Shows("top left"));
}

// A terminal that went away (its window closed) while the hang-up signal is ignored: the screen
// has no keys to wait for any more and ends as by the hang-up, instead of polling the dead
// terminal at full speed for good.
TEST(TerminalScreen, AScreenWhoseTerminalWentAwayEndsAsByTheHangUp) {
    int master = -1;
    pid_t pid = OnTerminal(master, [] {
        signal(SIGHUP, SIG_IGN);
        ConsoleLine("");
        if (write(1, "<ready>", 7) != 7) _exit(3);
        ShowUntilQ();
    });
    ASSERT_GE(pid, 0);
    TerminalEmulator term;
    ASSERT_TRUE(term.Pump(master, [&] { return term.Shows("<ready>"); }));
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
}

TEST(TerminalScreen, ATerminalTypeThatCannotShowTheScreenIsRefusedAndNamed) {
    for (const char* type : {"dumb", "no-such-terminal"}) {
        int master = -1;
        pid_t pid = OnTerminal(master, [] {}, type);
        ASSERT_GE(pid, 0);
        int status = 0;
        std::string out = AllItWrote(master, pid, status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << type;
        EXPECT_NE(out.find(std::string("\"") + type + "\""), std::string::npos) << type << ": " << out;
    }
}

// tvPACK opens its window anew for each pass of a list: a fatal stop after the second one ends the
// program with its code and gives the held lines out once, where it ran its exit chain for ever.
TEST(TerminalScreen, AStopAfterASecondScreenEndsTheProgram) {
    int master = -1;
    pid_t pid = OnTerminal(master, [] {
        EndTerminalScreen();
        if (!StartTerminalScreen()) _exit(2);
        ConsoleLine("the halted line");
        rt::Halt(7);
    });
    ASSERT_GE(pid, 0);
    std::string out;
    int status = 0;
    bool ended = false;
    // a busy machine is given a minute; the fault never ends
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !ended && std::chrono::steady_clock::now() < until;) {
        pollfd p{master, POLLIN, 0};
        char buf[4096];
        if (poll(&p, 1, 100) == 1) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) out.append(buf, size_t(n));
        }
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    for (char buf[4096];;) {  // what it wrote before it ended
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 1000) != 1) break;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    close(master);
    ASSERT_TRUE(ended) << "the stop did not end the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    const size_t line = out.find("the halted line");
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_EQ(out.find("the halted line", line + 1), std::string::npos) << out;
}

TEST(TerminalScreen, NoTerminalNoBackend) {
    // the test runner's output is not a terminal under ctest
    if (isatty(1)) GTEST_SKIP() << "run with a terminal";
    EXPECT_FALSE(StartTerminalScreen());
    EXPECT_FALSE(screen().HasTerminal());
}

#include "platform/terminal.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <vterm.h>

#include "platform/screen.h"

using namespace tv;

namespace {

// A terminal emulator on the master side of a pseudo-terminal: what the program draws is read
// back as cells.
class Emulator {
public:
    Emulator() : vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }

    // Feeds the terminal's output until `until` holds or the child has nothing more to say.
    bool Pump(int fd, const std::function<bool()>& until) {
        for (int i = 0; i < 500; ++i) {
            if (until()) return true;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return until();
            vterm_input_write(vt_, buf, size_t(n));
        }
        return until();
    }

    VTermScreenCell Cell(int row, int col) const {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        return c;
    }
    std::string Row(int row) const {
        std::string s(200, '\0');
        size_t n = vterm_screen_get_text(screen_, s.data(), s.size(), VTermRect{row, row + 1, 0, 80});
        s.resize(n);
        return s;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

}  // namespace

TEST(TerminalScreen, DrawsCellsWithGlyphsAndColoursAndDeliversKeys) {
    int keyPipe[2];
    ASSERT_EQ(pipe(keyPipe), 0);
    int master = -1;
    struct winsize ws = {25, 80, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        if (!StartTerminalScreen()) _exit(2);
        screen().Clear();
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
        EndTerminalScreen();
        _exit(0);
    }
    close(keyPipe[1]);
    Emulator term;
    ASSERT_TRUE(term.Pump(master, [&] { return term.Row(1).find("Hi") != std::string::npos; })) << term.Row(1);
    VTermScreenCell h = term.Cell(1, 4);
    EXPECT_EQ(h.chars[0], uint32_t('H'));
    EXPECT_EQ(term.Cell(1, 7).chars[0], 0x2554u);  // CP437 C9h
    EXPECT_EQ(term.Cell(1, 8).chars[0], 0x2550u);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&h.bg));
    EXPECT_EQ(h.bg.indexed.idx, 4);        // blue
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&h.fg));
    EXPECT_EQ(h.fg.indexed.idx % 8, 3);    // brown made bright: yellow
    EXPECT_TRUE(h.attrs.bold);

    ASSERT_EQ(write(master, "\x1bOP", 3), 3);  // F1
    uint16_t key = 0;
    ASSERT_EQ(read(keyPipe[0], &key, sizeof key), ssize_t(sizeof key));
    EXPECT_EQ(key, 0x3B00);
    term.Pump(master, [&] {
        for (int r = 0; r < 25; ++r)
            if (term.Row(r).find("held until") != std::string::npos) return true;
        return false;
    });
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    bool shown = false;
    for (int r = 0; r < 25; ++r) shown = shown || term.Row(r).find("held until the terminal is given back") != std::string::npos;
    EXPECT_TRUE(shown);
    close(master);
    close(keyPipe[0]);
}

TEST(TerminalScreen, NoTerminalNoBackend) {
    // the test runner's output is not a terminal under ctest
    if (isatty(1)) GTEST_SKIP() << "run with a terminal";
    EXPECT_FALSE(StartTerminalScreen());
    EXPECT_FALSE(screen().HasTerminal());
}

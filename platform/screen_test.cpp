#include "platform/screen.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tv {
namespace {

TEST(Screen, PutCellsCutsAtTheEdges) {
    const std::vector<Cell> cells = {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}};
    const struct { int row, col; const char* row1; } cases[] = {
        {1, 1, "abcd    "},
        {1, 78, "     abc"},  // columns 78 to 80: three cells, shown from column 73
        {1, -1, "cd      "},  // starts left of the screen
        {0, 1, "        "},   // off the screen
        {26, 1, "        "},
    };
    for (const auto& c : cases) {
        Screen s;
        s.PutCells(c.row, c.col, cells.data(), int(cells.size()));
        const std::string shown = c.col == 78 ? s.GetText(1, 73, 8) : s.GetText(1, 1, 8);
        EXPECT_EQ(shown, c.row1) << c.row << "," << c.col;
    }
    Screen s;
    s.PutCells(2, 79, cells.data(), 4);
    EXPECT_EQ(s.GetText(2, 79, 2), "ab");
    EXPECT_EQ(s.At(2, 80), (Cell{'b', 2}));
    EXPECT_EQ(s.GetText(3, 1, 2), "  ");  // nothing spills into the next row
}

// A console line on a terminal as the caller's reader of it gets it. The terminal is held raw as a
// COM line set to "stdio" holds it, or is left in the mode a shell gives it.
TEST(Screen, AConsoleLineEndsAsItsTerminalNeeds) {
    const struct { bool raw; const char* expected; } cases[] = {
        {true, "Unable to open communication port. Status = 8906\r\n"},
        {false, "Unable to open communication port. Status = 8906\r\n"},  // the terminal adds the CR: one
    };
    for (const auto& c : cases) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        t.c_oflag |= OPOST | ONLCR;
        if (c.raw) cfmakeraw(&t);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
        std::fflush(stderr);
        const int savedErr = dup(2);
        ASSERT_GE(savedErr, 0);
        dup2(slave, 2);
        ConsoleLine("Unable to open communication port. Status = 8906");
        std::fflush(stderr);
        dup2(savedErr, 2);
        close(savedErr);
        std::string got;
        char buf[256];
        while (got.find('\n') == std::string::npos) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1) break;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        EXPECT_EQ(got, c.expected) << (c.raw ? "raw" : "cooked");
        close(slave);
        close(master);
    }
}

}  // namespace
}  // namespace tv

#include "platform/terminal.h"

#define NCURSES_WIDECHAR 1
#include <ncurses.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/runtime.h"
#include "platform/screen.h"

namespace tv {

namespace {

bool g_running = false;
SCREEN* g_term = nullptr;
rt::ExitProcFn g_savedExit = nullptr;

// PC colour numbers (black, blue, green, cyan, red, magenta, brown, white) in curses' order.
const short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short PairOf(uint8_t attr) { return short(((attr >> 4) & 7) * 8 + (attr & 7) + 1); }

class CursesBackend : public ScreenBackend {
public:
    void Show(const Screen& s) override {
        if (!g_running) return;
        size_t n = size_t(s.Rows() * s.Cols());
        if (shown_.size() != n) {
            shown_.assign(n, Cell{0, 0});
            clearok(stdscr, TRUE);
        }
        int maxRows = getmaxy(stdscr), maxCols = getmaxx(stdscr);
        for (int r = 1; r <= s.Rows() && r <= maxRows; ++r)
            for (int c = 1; c <= s.Cols() && c <= maxCols; ++c) {
                const Cell& cell = s.At(r, c);
                Cell& old = shown_[size_t((r - 1) * s.Cols() + (c - 1))];
                if (cell == old) continue;
                old = cell;
                wchar_t wc[2] = {wchar_t(Cp437ToUnicode(cell.ch)), 0};
                attr_t a = (cell.attr & 0x08) ? A_BOLD : A_NORMAL;
                if (cell.attr & 0x80) a |= A_BLINK;
                cchar_t cc;
                setcchar(&cc, wc, a, PairOf(cell.attr), nullptr);
                mvadd_wch(r - 1, c - 1, &cc);
            }
        if (s.CursorVisible()) {
            curs_set(1);
            move(s.WhereY() - 1, s.WhereX() - 1);
        } else {
            curs_set(0);
        }
        refresh();
    }

private:
    std::vector<Cell> shown_;
};

// Terminal keys as BIOS key words: scan code in the high byte, character in the low byte.
uint16_t BiosKey(int key) {
    static const std::map<int, uint16_t> kSpecial = {
        {KEY_UP, 0x4800},    {KEY_DOWN, 0x5000}, {KEY_LEFT, 0x4B00},  {KEY_RIGHT, 0x4D00},
        {KEY_HOME, 0x4700},  {KEY_END, 0x4F00},  {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100},
        {KEY_IC, 0x5200},    {KEY_DC, 0x5300},   {KEY_BTAB, 0x0F00},  {KEY_ENTER, 0x1C0D},
        {KEY_BACKSPACE, 0x0E08},
    };
    if (key >= KEY_F(1) && key <= KEY_F(10)) return uint16_t((0x3B + key - KEY_F(1)) << 8);
    auto it = kSpecial.find(key);
    return it == kSpecial.end() ? 0 : it->second;
}

uint16_t BiosChar(wint_t ch) {
    switch (ch) {
    case 13: case 10: return 0x1C0D;
    case 27: return 0x011B;
    case 8: case 127: return 0x0E08;
    case 9: return 0x0F09;
    }
    if (ch < 128) return uint16_t(ch);
    for (int b = 128; b < 256; ++b)
        if (Cp437ToUnicode(uint8_t(b)) == char32_t(ch)) return uint16_t(b);
    return 0;
}

class CursesKeys : public Keyboard::Source {
public:
    bool Poll(uint16_t& key) override {
        if (!g_running) return false;
        wint_t ch;
        int kind = get_wch(&ch);
        if (kind == ERR) return false;
        key = kind == KEY_CODE_YES ? BiosKey(int(ch)) : BiosChar(ch);
        return key != 0;
    }
};

void EndAtExit() { EndTerminalScreen(); }

void TerminalExitProc() {
    rt::runtime().ExitProc = g_savedExit;
    EndTerminalScreen();
}

}  // namespace

bool StartTerminalScreen() {
    if (g_running) return true;
    if (!isatty(1) || !isatty(0)) return false;
    std::setlocale(LC_ALL, "");
    g_term = newterm(nullptr, stdout, stdin);
    if (!g_term) return false;
    set_term(g_term);
    g_running = true;
    cbreak();
    noecho();
    nodelay(stdscr, TRUE);
    keypad(stdscr, TRUE);
    if (has_colors()) {
        start_color();
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg) init_pair(short(bg * 8 + fg + 1), kCursesColour[fg], kCursesColour[bg]);
    }
    screen().SetRows(std::clamp(getmaxy(stdscr), 25, 25));
    screen().SetBackend(std::make_unique<CursesBackend>());
    keyboard().SetSource(std::make_unique<CursesKeys>());
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(EndAtExit);
    }
    g_savedExit = rt::runtime().ExitProc;
    rt::runtime().ExitProc = TerminalExitProc;
    screen().Flush();
    return true;
}

void EndTerminalScreen() {
    if (!g_running) return;
    g_running = false;
    curs_set(1);
    endwin();
    delscreen(g_term);
    g_term = nullptr;
    screen().SetBackend(nullptr);
    keyboard().SetSource(nullptr);
    FlushHeldConsoleLines();
}

}  // namespace tv

#include "platform/terminal.h"

#define NCURSES_WIDECHAR 1
#include <ncurses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <clocale>
#include <cwchar>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/sigcleanup.h"
#include "platform/termkeys.h"

namespace tv {

namespace {

bool g_running = false;
bool g_suspended = false;
bool g_colour = true;
SCREEN* g_term = nullptr;
rt::ExitProcFn g_savedExit = nullptr;
class CursesBackend;
CursesBackend* g_backend = nullptr;
// What a signal that ends the program must put back: the terminal's mode from before the screen
// started, and the mouse reports when they are on.
struct termios g_shellMode;
volatile sig_atomic_t g_shellModeSaved = 0;
volatile sig_atomic_t g_trackingOn = 0;
// What such a signal writes to give the shell its screen back as curses' end does: the cursor to
// the bottom row, the usual colours, the cursor in its usual form (not hidden by the Linux
// console's own code, not left blinking after the insert cursor), the shell's own screen where the
// terminal keeps one apart. Made from the terminal's description beforehand (the handler may not
// look it up).
char g_giveBack[256];
volatile sig_atomic_t g_giveBackReady = 0;
void PrepareGiveBack();
// Set when the terminal was resized: what it showed may be lost even when it has its old size
// again by the next drawing, so every cell is drawn anew then.
volatile sig_atomic_t g_resized = 0;
bool g_redrawAll = false;  // the terminal shows what another writer put on it
// The terminal's mode while the screen runs, for going on after a stop the program could not see
// (kill -STOP); set while a Ctrl+Z stop is curses' business.
struct termios g_progMode;
volatile sig_atomic_t g_progModeSaved = 0;
volatile sig_atomic_t g_inStop = 0;
// What going on after such a stop writes to take the screen of its own again (another program run
// meanwhile may have given the terminal's back to the shell), made with the give-back; and a mark
// that the cursor's form is not known then, so the next drawing sets it whatever curses believes.
char g_takeAgain[128];
volatile sig_atomic_t g_takeAgainReady = 0;
volatile sig_atomic_t g_cursorUnknown = 0;

// PC colour numbers (black, blue, green, cyan, red, magenta, brown, white) in curses' order.
const short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void WriteControl(const char* seq) {
    std::fputs(seq, stdout);
    std::fflush(stdout);
}

short PairOf(uint8_t attr) { return short(((attr >> 4) & 7) * 8 + (attr & 7) + 1); }

// On a terminal without colours a cell whose background is at least as light as its text is shown
// in reverse, as a monochrome display shows black on white: the selection bars stay visible.
bool LightBackground(uint8_t attr) {
    const int bg = (attr >> 4) & 7, fg = attr & 7;
    return bg != 0 && bg >= fg;
}

// How curses draws each CP437 character: as its Unicode character where the locale can write it,
// else (a C or Latin-1 locale) lines and blocks from the terminal's line-drawing set, the no-break
// space as a blank and the rest as a question mark.
struct Glyph {
    wchar_t wc[2] = {' ', 0};
    attr_t attrs = A_NORMAL;
};
Glyph g_glyph[256];

// The line-drawing character (curses' letter for it) that stands in for CP437 bytes B0h-DFh, a
// double line by a single one; a half block (the push buttons' shadows) is left blank.
const char kLineStandIn[49] = "haaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl0    ";

char StandIn(uint8_t ch) {
    if (ch >= 0xB0 && ch <= 0xDF) return kLineStandIn[ch - 0xB0];
    switch (ch) {
    case 0x18: case 0x1E: return '-';  // up arrow, up triangle
    case 0x19: case 0x1F: return '.';  // down
    case 0x1A: case 0x10: return '+';  // right
    case 0x1B: case 0x11: return ',';  // left
    case 0x04: return '`';             // diamond
    case 0x07: case 0xF9: case 0xFA: case 0xFE: return '~';  // bullets
    case 0x9C: return '}';  // pound sign
    case 0xE3: return '{';  // pi
    case 0xF1: return 'g';  // plus-minus
    case 0xF2: return 'z';  // greater or equal
    case 0xF3: return 'y';  // less or equal
    case 0xF8: return 'f';  // degree
    case 0xFF: return ' ';  // the no-break space: a blank
    }
    return 0;
}

// After curses has started (its line-drawing set is known then).
void PrepareGlyphs() {
    for (int b = 0; b < 256; ++b) {
        Glyph& g = g_glyph[b];
        const char32_t u = Cp437ToUnicode(uint8_t(b));
        char mb[MB_LEN_MAX];
        std::mbstate_t state{};
        g = Glyph{};
        if (u < 0x80 || std::wcrtomb(mb, wchar_t(u), &state) != size_t(-1)) {
            g.wc[0] = wchar_t(u);
            continue;
        }
        const char acs = StandIn(uint8_t(b));
        g.wc[0] = acs == ' ' ? L' ' : L'?';
        if (acs == ' ' || acs == 0) continue;
        short pair = 0;
        wchar_t wc[CCHARW_MAX + 1] = {};
        if (getcchar(NCURSES_WACS(acs), wc, &g.attrs, &pair, nullptr) == OK && wc[0]) g.wc[0] = wc[0];
        g.attrs &= A_ALTCHARSET;
    }
}

// The window takes the terminal's size as soon as it changes, not only at curses' next update, and
// the size the terminal has, not the LINES and COLUMNS a shell exported at some earlier size.
void FollowTerminalSize() {
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row == getmaxy(stdscr) && ws.ws_col == getmaxx(stdscr)) return;
    resizeterm(ws.ws_row, ws.ws_col);
    PrepareGiveBack();
}

class CursesBackend : public ScreenBackend {
public:
    void Show(const Screen& s) override {
        if (!g_running || g_suspended) return;
        const bool resized = g_resized || g_redrawAll;
        g_resized = 0;
        g_redrawAll = false;
        FollowTerminalSize();
        size_t n = size_t(s.Rows() * s.Cols());
        int maxRows = getmaxy(stdscr), maxCols = getmaxx(stdscr);
        // A terminal that was made smaller lost the cells beyond its edge: all are drawn anew. A
        // screen with fewer lines than before (50 back to 25) leaves the rows below it blank.
        if (resized || shown_.size() != n || maxRows != shownRows_ || maxCols != shownCols_) {
            shown_.assign(n, Cell{0, 0});
            shownRows_ = maxRows;
            shownCols_ = maxCols;
            erase();
            clearok(stdscr, TRUE);
        }
        for (int r = 1; r <= s.Rows() && r <= maxRows; ++r)
            for (int c = 1; c <= s.Cols() && c <= maxCols; ++c) {
                const Cell& cell = s.At(r, c);
                Cell& old = shown_[size_t((r - 1) * s.Cols() + (c - 1))];
                if (cell == old) continue;
                old = cell;
                const Glyph& g = g_glyph[cell.ch];
                attr_t a = (cell.attr & 0x08) ? A_BOLD : A_NORMAL;
                if (cell.attr & 0x80) a |= A_BLINK;
                if (!g_colour && LightBackground(cell.attr)) a |= A_REVERSE;
                cchar_t cc;
                setcchar(&cc, g.wc, a | g.attrs, g_colour ? PairOf(cell.attr) : 0, nullptr);
                mvadd_wch(r - 1, c - 1, &cc);
            }
        if (g_cursorUnknown) {
            g_cursorUnknown = 0;
            curs_set(s.CursorVisible() ? 0 : 1);  // curses sends only what differs from its belief
        }
        if (s.CursorVisible()) {
            ShowCursorIn(s.Shape());
            move(s.WhereY() - 1, s.WhereX() - 1);
        } else {
            curs_set(0);
        }
        refresh();
    }
    void Bell() override {
        if (g_running) beep();
    }
    void MouseTracking(bool on) override {
        if (!g_running || on == tracking_) return;
        tracking_ = on;
        g_trackingOn = on;
        WriteControl(on ? kTrackingOn : kTrackingOff);
    }
    // Mouse reports off while another program has the terminal, on again afterwards, when every
    // cell is drawn anew.
    void Pause(bool paused) {
        if (tracking_) WriteControl(paused ? kTrackingOff : kTrackingOn);
        g_trackingOn = tracking_ && !paused;
        if (!paused) shown_.clear();
    }
    ~CursesBackend() override {
        if (tracking_) WriteControl(kTrackingOff);
        g_trackingOn = 0;
    }
    static constexpr const char* TrackingOff() { return kTrackingOff; }
    static constexpr const char* TrackingOn() { return kTrackingOn; }

private:
    // The insert cursor is the terminal's "very visible" one. Some types (screen, tmux) make a
    // hidden cursor very visible without showing it: from hidden it is shown normally first.
    static void ShowCursorIn(CursorShape shape) {
        if (shape != CursorShape::Insert) {
            curs_set(1);
            return;
        }
        const int before = curs_set(2);
        if (before == ERR) {
            curs_set(1);
        } else if (before == 0) {
            curs_set(1);
            curs_set(2);
        }
    }
    // button-event tracking: presses, releases and motion while a button is held, SGR form
    static constexpr const char* kTrackingOn = "\x1b[?1002h\x1b[?1006h";
    static constexpr const char* kTrackingOff = "\x1b[?1006l\x1b[?1002l";
    std::vector<Cell> shown_;
    int shownRows_ = 0, shownCols_ = 0;  // the terminal's size when `shown_` was drawn
    bool tracking_ = false;
};

// The terminal's bytes, read straight from standard input and decoded by TermInputDecoder. In a
// locale of one-byte characters the terminal sends its letters as those bytes; in plain ASCII (the
// C locale) a terminal mostly sends UTF-8 all the same.
class TermKeys : public Keyboard::Source {
public:
    TermKeys() {
        if (MB_CUR_MAX != 1) return;
        std::array<char32_t, 128> high{};
        bool any = false;
        for (int b = 0x80; b < 0x100; ++b) {
            const wint_t wc = std::btowc(b);
            if (wc == WEOF) continue;
            high[size_t(b - 0x80)] = char32_t(wc);
            any = true;
        }
        if (any) decoder_.UseOneByteCharset(high);
    }
    bool Poll(uint16_t& key) override {
        InputEvent e;
        while (PollEvent(e))
            if (!e.isMouse) {
                key = e.key;
                return true;
            }
        return false;
    }
    bool PollEvent(InputEvent& e) override {
        if (!g_running) return false;
        // a screen that only waits for a key is drawn again after a resize all the same
        if (g_resized && !g_suspended) screen().Flush();
        ReadAvailable(0);
        if (decoder_.Next(e, false)) return true;
        if (!decoder_.HasPartial()) return false;
        // the rest of a sequence follows at once; a lone Esc is the Esc key
        ReadAvailable(30);
        return decoder_.Next(e, false) || decoder_.Next(e, !ReadAvailable(0));
    }
    void Wait(int ms) override {
        if (!g_running) return;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        poll(&p, 1, ms);
    }

private:
    // Reads what the terminal has sent, waiting up to `ms` for the first byte; true when any came.
    bool ReadAvailable(int ms) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, ms) != 1 || !(p.revents & POLLIN)) return false;
        char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        // Ready yet nothing to read: the terminal went away (its window closed). Without keys the
        // screen can only end, as by the hang-up, which may be ignored.
        if (n == 0) EndAsBySignal(SIGHUP);
        if (n <= 0) return false;
        decoder_.Feed(std::string_view(buf, size_t(n)));
        return true;
    }
    TermInputDecoder decoder_;
};

void NoteProgramMode() {
    g_progModeSaved = 0;
    if (tcgetattr(STDIN_FILENO, &g_progMode) == 0) g_progModeSaved = 1;
}

// Ctrl+S and Ctrl+Q are keys of the screens (the line editor's moves and prefix); the terminal's
// flow control would take them and freeze the output at Ctrl+S instead. Curses keeps what it is
// told here for its own changes of mode and for going on after a stop.
void KeysNotFlowControl() {
    struct termios mode;
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    mode.c_iflag &= ~tcflag_t(IXON);
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    def_prog_mode();
    NoteProgramMode();
}

void EndAtExit() { EndTerminalScreen(); }

// Appends the terminal's capability `name` (with `row` and `col` for the cursor address) without
// its padding ("$<5>"), which only curses understands.
void AppendCapability(std::string& out, const char* name, int row = -1, int col = -1) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (!value || value == reinterpret_cast<const char*>(-1)) return;
    if (row >= 0) value = tiparm(value, row, col);
    for (const char* p = value; p && *p; ++p) {
        if (p[0] == '$' && p[1] == '<' && std::strchr(p, '>')) {
            p = std::strchr(p, '>');
            continue;
        }
        out += *p;
    }
}

void PrepareGiveBack() {
    g_giveBackReady = 0;
    std::string seq;
    AppendCapability(seq, "cup", getmaxy(stdscr) - 1, 0);
    AppendCapability(seq, "sgr0");
    AppendCapability(seq, "cnorm");
    AppendCapability(seq, "rmcup");
    if (seq.size() >= sizeof g_giveBack) return;
    std::memcpy(g_giveBack, seq.c_str(), seq.size() + 1);
    g_giveBackReady = 1;
    g_takeAgainReady = 0;
    std::string again;
    AppendCapability(again, "smcup");
    if (again.size() >= sizeof g_takeAgain) return;
    std::memcpy(g_takeAgain, again.c_str(), again.size() + 1);
    g_takeAgainReady = 1;
}

void WriteRaw(const char* seq) {
    size_t n = 0;
    while (seq[n]) ++n;
    while (n > 0) {
        ssize_t done = ::write(STDOUT_FILENO, seq, n);
        if (done <= 0) return;
        seq += done;
        n -= size_t(done);
    }
}

// Run by the handler of a signal that ends the program: only async-signal-safe calls. Inside a
// Ctrl+Z stop (ended by the shell's `kill`) the stop has given the terminal back already and the
// shell writes on it; in the background the shell has it in its own mode, and setting one would
// only stop the program again.
void GiveTerminalBackOnSignal() {
    if (g_inStop) return;
    if (g_trackingOn) WriteRaw(CursesBackend::TrackingOff());
    g_trackingOn = 0;
    if (!g_shellModeSaved) return;
    if (g_giveBackReady && !g_suspended) WriteRaw(g_giveBack);  // a suspended screen gave it back
    WriteRaw("\x1b>\x1b[?25h");  // the keypad's usual codes, the cursor shown
    if (tcgetpgrp(STDIN_FILENO) == getpgrp()) tcsetattr(STDIN_FILENO, TCSANOW, &g_shellMode);
}

void TerminalExitProc() {
    rt::runtime().ExitProc = g_savedExit;
    EndTerminalScreen();
}

// A resize is noted for the next drawing, then curses' own handler runs.
struct sigaction g_cursesResize;

void OnResize(int sig) {
    g_resized = 1;
    if (g_cursesResize.sa_handler != SIG_DFL && g_cursesResize.sa_handler != SIG_IGN) g_cursesResize.sa_handler(sig);
}

// Ctrl+Z: the shell gets the terminal without mouse reports and with the keypad's usual codes, the
// program gets both back when it goes on. The stop itself is curses' (it gives the terminal's mode
// back and draws anew after it).
struct sigaction g_cursesStop;

void OnStop(int sig) {
    const bool tracking = g_trackingOn;
    if (tracking) WriteRaw(CursesBackend::TrackingOff());
    const bool keypad = g_running && !g_suspended;
    if (keypad) WriteRaw("\x1b>");
    g_inStop = 1;
    if (g_cursesStop.sa_handler != SIG_DFL && g_cursesStop.sa_handler != SIG_IGN) {
        g_cursesStop.sa_handler(sig);
    } else {
        StopAsByDefault(SIGTSTP, OnStop);
    }
    g_inStop = 0;
    if (keypad) WriteRaw("\x1b=");
    if (tracking) WriteRaw(CursesBackend::TrackingOn());
}

// Going on after any stop: the shell may have written on the screen, so every cell is drawn anew.
// After a stop the program could not see, the shell also had the terminal in its own mode and
// may have turned the keypad's codes off, and a program run from it meanwhile may have left the
// shell's own screen and cursor: in the foreground the screen's mode, screen and cursor come back.
void OnContinue() {
    g_resized = 1;
    if (g_running && !g_suspended && !g_inStop && g_progModeSaved && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_progMode);
        if (g_takeAgainReady) WriteRaw(g_takeAgain);
        g_cursorUnknown = 1;
        WriteRaw("\x1b=");
        if (g_trackingOn) WriteRaw(CursesBackend::TrackingOn());
    }
}

}  // namespace

bool StartTerminalScreen() {
    if (g_running) return true;
    if (!isatty(1) || !isatty(0)) return false;
    std::setlocale(LC_ALL, "");
    // Before curses starts: the handler for the ending signals is then ours, which puts the
    // terminal back as a normal end does.
    if (tcgetattr(STDIN_FILENO, &g_shellMode) == 0) g_shellModeSaved = 1;
    AtEndingSignal(GiveTerminalBackOnSignal);
    // The size is the terminal's, at the start and after every change; LINES and COLUMNS that a
    // shell exported at some size are no size (curses read them again at each resize, and drew
    // the window made larger at the exported size). A terminal that tells no size of its own (a
    // serial line) has the size its user exported for it, as curses takes it by default.
    struct winsize ws {};
    const bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
    use_env(!sized);
    use_tioctl(sized);
    g_term = newterm(nullptr, stdout, stdin);
    // A type curses does not know, or one that cannot place the cursor (dumb), would show the
    // screens as a scroll of torn lines.
    const char* place = g_term ? tigetstr(const_cast<char*>("cup")) : nullptr;
    if (!place || place == reinterpret_cast<const char*>(-1)) {
        if (g_term) {
            endwin();
            delscreen(g_term);
            g_term = nullptr;
        }
        g_shellModeSaved = 0;
        const char* type = std::getenv("TERM");
        ConsoleLine(std::string("The terminal type \"") + (type ? type : "") +
                    "\" cannot show the screens; set TERM to the terminal's own type");
        return false;
    }
    static bool stopHandled = false;
    struct sigaction stop {};
    if (!stopHandled && sigaction(SIGTSTP, nullptr, &stop) == 0 && stop.sa_handler != SIG_IGN &&
        !(stop.sa_flags & SA_SIGINFO)) {
        stopHandled = true;
        g_cursesStop = stop;
        struct sigaction ours {};
        ours.sa_handler = OnStop;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = SA_RESTART;
        sigaction(SIGTSTP, &ours, nullptr);
    }
    static bool resizeHandled = false;
    struct sigaction resize {};
    if (!resizeHandled && sigaction(SIGWINCH, nullptr, &resize) == 0 && !(resize.sa_flags & SA_SIGINFO)) {
        resizeHandled = true;
        g_cursesResize = resize;
        struct sigaction ours {};
        ours.sa_handler = OnResize;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = resize.sa_flags & SA_RESTART;
        sigaction(SIGWINCH, &ours, nullptr);
    }
    AtContinue(OnContinue);
    set_term(g_term);
    PrepareGiveBack();
    g_running = true;
    cbreak();
    noecho();
    nonl();
    KeysNotFlowControl();
    // keys are read from standard input by TermKeys; the keypad sends its application codes
    WriteControl("\x1b=");
    PrepareGlyphs();
    g_colour = has_colors();
    if (g_colour) {
        start_color();
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg) init_pair(short(bg * 8 + fg + 1), kCursesColour[fg], kCursesColour[bg]);
    }
    FollowTerminalSize();
    screen().SetDeviceRows(getmaxy(stdscr));
    screen().SetRows(25);
    auto backend = std::make_unique<CursesBackend>();
    g_backend = backend.get();
    screen().SetBackend(std::move(backend));
    keyboard().SetSource(std::make_unique<TermKeys>());
    // Once for every screen of the run: the exit procedure stays in the chain when the screen
    // ends, and put there again by a second screen (tvPACK opens its window for each pass) it
    // named itself as the one before it, so that a stop after it ran it for ever.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(EndAtExit);
        g_savedExit = rt::runtime().ExitProc;
        rt::runtime().ExitProc = TerminalExitProc;
    }
    screen().Flush();
    return true;
}

bool TerminalInForeground() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && tcgetpgrp(STDOUT_FILENO) == getpgrp();
}

bool TerminalShowsColour() { return !g_running || g_colour; }

void TerminalRawKeys(bool on) {
    if (!g_running) return;
    if (on) {
        raw();
        NoteProgramMode();
    } else {
        noraw();
        cbreak();
        KeysNotFlowControl();
    }
}

void SuspendTerminalScreen() {
    if (!g_running || g_suspended) return;
    g_suspended = true;
    g_backend->Pause(true);
    WriteControl("\x1b>");
    curs_set(1);
    endwin();
}

void ResumeTerminalScreen() {
    if (!g_running || !g_suspended) return;
    g_suspended = false;
    reset_prog_mode();
    WriteControl("\x1b=");
    g_backend->Pause(false);
    screen().Flush();
}

void RedrawTerminalScreen() {
    if (g_running) g_redrawAll = true;
}

void EndTerminalScreen() {
    if (!g_running) return;
    if (g_suspended) ResumeTerminalScreen();
    screen().MouseTracking(false);
    WriteControl("\x1b>");
    g_running = false;
    g_shellModeSaved = 0;
    g_progModeSaved = 0;
    curs_set(1);
    endwin();
    delscreen(g_term);
    g_term = nullptr;
    screen().SetBackend(nullptr);
    g_backend = nullptr;
    screen().SetDeviceRows(25);
    keyboard().SetSource(nullptr);
    FlushHeldConsoleLines();
}

}  // namespace tv

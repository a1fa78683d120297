/*
 * Turns the bytes a program writes to a pseudo-terminal into a grid of cells that tests can query,
 * using libvterm. StartOnPty runs a program and OnTerminal a function; both hand back the master
 * descriptor, which Pump reads and passes to Feed. The query methods look at the screen as it
 * stands after the last byte fed. Replies the terminal makes collect inside libvterm until
 * TakeReplies fetches them; Pump does not send them to the program.
 */
#include "tools/testing/terminal_emulator.h"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include <vterm.h>

#include "platform/screen.h"
#include "platform/terminal.h"
#include "tools/testing/temp_dir.h"

namespace tv::testing {

namespace {
// The terminal's properties that the tests look at: whether the cursor is shown.
int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
    return 1;
}
// libvterm keeps the pointer to this table and does not copy it, so the table has to outlive the
// emulators using it.
const VTermScreenCallbacks kScreenCallbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = SetTermProp;
    return c;
}();
}  // namespace

TerminalEmulator::TerminalEmulator(int rows, int cols) : vt_(vterm_new(rows, cols)), rows_(rows), cols_(cols) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // The callback writes through this pointer to cursorVisible_, so the object must stay at its
    // address. Registering before the reset lets the callback see properties the reset reports.
    vterm_screen_set_callbacks(screen_, &kScreenCallbacks, &cursorVisible_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

TerminalEmulator::~TerminalEmulator() { vterm_free(vt_); }

void TerminalEmulator::Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void TerminalEmulator::Resize(int rows, int cols) {
    vterm_set_size(vt_, rows, cols);
    rows_ = rows;
    cols_ = cols;
}

std::string TerminalEmulator::TakeReplies() {
    std::string out(vterm_output_get_buffer_current(vt_), '\0');
    out.resize(vterm_output_read(vt_, out.data(), out.size()));
    return out;
}

// Unfed bytes go first, and `until` is tested only after a piece of them. If 200 bytes are held
// and it becomes true after the second piece, 128 are dropped and 72 wait for the next call. Only
// polls without data count as idle, 500 of 20 ms or about ten seconds in all, and data does not
// set the count back. A failed read means the program's side has closed, so `until` gets a last
// test.
bool TerminalEmulator::Pump(int fd, const std::function<bool()>& until) {
    // Feeds what is held in pieces of 64 bytes; true as soon as `until` holds, the rest kept.
    auto feedHeld = [&] {
        size_t at = 0;
        bool held = false;
        while (at < unfed_.size() && !held) {
            size_t n = std::min<size_t>(64, unfed_.size() - at);
            Feed(std::string_view(unfed_).substr(at, n));
            at += n;
            held = until();
        }
        unfed_.erase(0, at);
        return held;
    };
    if (feedHeld()) return true;
    for (int idle = 0; idle < 500;) {
        if (until()) return true;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) {
            ++idle;
            continue;
        }
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return until();
        unfed_.append(buf, size_t(n));
        if (feedHeld()) return true;
    }
    return until();
}

std::string TerminalEmulator::Row(int row) const {
    std::string s(size_t(cols_) * 4, '\0');
    size_t n = vterm_screen_get_text(screen_, s.data(), s.size(), VTermRect{row, row + 1, 0, cols_});
    s.resize(n);
    return s;
}

namespace {
VTermScreenCell CellAt(VTermScreen* screen, int row, int col) {
    VTermScreenCell c;
    vterm_screen_get_cell(screen, VTermPos{row, col}, &c);
    return c;
}
// An RGB colour also gives -1, so callers cannot tell it from the default colour.
int IndexOf(const VTermColor& c) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
}
}  // namespace

uint32_t TerminalEmulator::Char(int row, int col) const { return CellAt(screen_, row, col).chars[0]; }
int TerminalEmulator::Background(int row, int col) const { return IndexOf(CellAt(screen_, row, col).bg); }
int TerminalEmulator::Foreground(int row, int col) const { return IndexOf(CellAt(screen_, row, col).fg); }
bool TerminalEmulator::Bold(int row, int col) const { return CellAt(screen_, row, col).attrs.bold; }
bool TerminalEmulator::Blink(int row, int col) const { return CellAt(screen_, row, col).attrs.blink; }
bool TerminalEmulator::Reverse(int row, int col) const { return CellAt(screen_, row, col).attrs.reverse; }

// The & 7 folds the bright palette entries 8 to 15 onto the basic eight. Bold red (1) on blue (4)
// becomes foreground 4 and background 1, giving 0x1C. In reverse video the swap comes before the
// bright bit is added, so the same cell gives 0x49.
uint8_t TerminalEmulator::PcAttribute(int row, int col) const {
    static const uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const VTermScreenCell c = CellAt(screen_, row, col);
    int fg = IndexOf(c.fg), bg = IndexOf(c.bg);
    fg = fg < 0 ? 7 : kAnsiToPc[fg & 7];
    bg = bg < 0 ? 0 : kAnsiToPc[bg & 7];
    if (c.attrs.reverse) std::swap(fg, bg);
    return uint8_t((c.attrs.blink ? 0x80 : 0) | bg << 4 | (c.attrs.bold ? 0x08 : 0) | fg);
}

void TerminalEmulator::Cursor(int& row, int& col) const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    row = pos.row;
    col = pos.col;
}

bool TerminalEmulator::Shows(std::string_view text) const {
    for (int r = 0; r < rows_; ++r)
        if (Row(r).find(text) != std::string::npos) return true;
    return false;
}

pid_t StartOnPty(const std::vector<std::string>& args, const std::string& cwd,
                 const std::vector<std::string>& env, int& master) {
    struct winsize ws = {25, 80, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid != 0) return pid;
    // These are set before ExecInChild adds env, so an entry there for TERM or LC_ALL replaces
    // them.
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);  // whatever locale the tests run in
    ExecInChild(args, cwd, env);
}

// The child is a fork without exec, so body can use the test's objects, but its changes to them
// stay in the child. _exit keeps the child from returning into the test's own code.
pid_t OnTerminal(int& master, const std::function<void()>& body, const char* term, const char* locale,
                 unsigned short rows, unsigned short cols) {
    struct winsize ws = {rows, cols, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid != 0) return pid;
    setenv("TERM", term, 1);
    setenv("LC_ALL", locale, 1);
    if (!StartTerminalScreen()) _exit(2);
    screen().Clear();
    body();
    EndTerminalScreen();
    _exit(0);
}

}  // namespace tv::testing

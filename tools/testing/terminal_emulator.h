// A terminal emulator for tests: a program runs on a pseudo-terminal and what it draws is read
// back as the cells a real terminal would show.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace tv::testing {

class TerminalEmulator {
public:
    explicit TerminalEmulator(int rows = 25, int cols = 80);
    ~TerminalEmulator();
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    // Feeds what the terminal's program writes on `fd` in small pieces, testing `until` after each
    // piece, so that a screen shown only for a moment is still seen; false when the program ended
    // (or about ten seconds passed) without `until` holding. What was read but not yet fed when
    // `until` held is fed first at the next call.
    bool Pump(int fd, const std::function<bool()>& until);
    void Feed(std::string_view bytes);
    // The window made another size, as a user drags it; what no longer fits is lost.
    void Resize(int rows, int cols);
    // What the terminal answered to the bytes fed so far (a cursor-position report to ESC[6n, ...),
    // taken out.
    std::string TakeReplies();

    std::string Row(int row) const;           // 0-based, as UTF-8
    uint32_t Char(int row, int col) const;    // the code point in a cell
    int Background(int row, int col) const;   // palette index, -1 for the default colour
    int Foreground(int row, int col) const;
    bool Bold(int row, int col) const;
    bool Blink(int row, int col) const;
    bool Reverse(int row, int col) const;
    void Cursor(int& row, int& col) const;    // 0-based
    bool CursorVisible() const { return cursorVisible_; }
    // The cell's colours as a PC text attribute: the ANSI colours turned into PC colour numbers,
    // the default colours as light grey on black, reverse video exchanging the two, bold as the
    // bright bit and blink as the blink bit.
    uint8_t PcAttribute(int row, int col) const;
    bool Shows(std::string_view text) const;  // on any row

private:
    VTerm* vt_;
    VTermScreen* screen_;
    int rows_, cols_;
    std::string unfed_;  // read from the program, not yet fed
    bool cursorVisible_ = true;
};

// Starts a program on a new pseudo-terminal of 25 x 80 with TERM=xterm in the C.UTF-8 locale
// (`env` may name others); `master` is the terminal's side. Returns the child's pid, or -1.
pid_t StartOnPty(const std::vector<std::string>& args, const std::string& cwd,
                 const std::vector<std::string>& env, int& master);

// Runs `body` in a child process on a new `rows` x `cols` pseudo-terminal of the type `term`, in the
// locale `locale` (whatever the test runs in), with the terminal screen started and cleared; the
// child gives the terminal back and ends with exit code 0 after it (2 when the screen cannot be
// started). The parent gets the child's pid and the terminal's side.
pid_t OnTerminal(int& master, const std::function<void()>& body, const char* term = "xterm",
                 const char* locale = "C.UTF-8", unsigned short rows = 25, unsigned short cols = 80);

}  // namespace tv::testing

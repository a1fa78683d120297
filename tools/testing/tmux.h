// A program run in a detached tmux session of its own (80 x 25 unless asked otherwise), for the
// end-to-end tests of full-screen programs: keys go in with send-keys, the screen comes back with
// capture-pane. Each session has a tmux server of its own, removed at the end.
#pragma once

#include <string>
#include <vector>

namespace tv::testing {

class TmuxSession {
public:
    TmuxSession();
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Starts `command` (a shell command line) in `cwd`; the pane stays when it ends.
    bool Start(const std::string& command, const std::string& cwd, int cols = 80, int rows = 25);
    // The pane's text, one line per row.
    std::string Capture() const;
    // Polls the pane until it shows `text` (up to about ten seconds); false when it never did.
    bool WaitFor(const std::string& text) const;
    // Polls until the pane no longer shows `text`.
    bool WaitGone(const std::string& text) const;
    // tmux key names ("Down", "Enter", "Escape", "F1") or text.
    void SendKeys(const std::vector<std::string>& keys) const;
    // Bytes as they are (mouse reports, escape sequences).
    void SendBytes(const std::string& bytes) const;
    // A left click at a 1-based column and row, as a terminal with SGR mouse reports sends it.
    void Click(int col, int row) const;
    // True once the program has ended; its exit status in `status`.
    bool Ended(int& status) const;

private:
    std::string Tmux(const std::string& args) const;
    std::string socket_;
    bool started_ = false;
};

// Places in a captured screen: the row (1-based) on which `text` shows first, 0 when it does not;
// the column (1-based, counted in characters, not UTF-8 bytes) where it starts on that row.
int CapturedRowOf(const std::string& screen, const std::string& text);
int CapturedColOf(const std::string& screen, int row, const std::string& text);

}  // namespace tv::testing

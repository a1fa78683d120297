/*
 * Drives a full-screen program by running tmux command lines through the shell. The methods build
 * arguments for Tmux, which passes them to Run and returns what tmux printed; the session itself,
 * named t, lives in the tmux server. Start must come first, and waiting is done by polling
 * Capture. The two free functions find text in a capture as 1-based positions, the same counting
 * Click uses.
 */
#include "tools/testing/tmux.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tv::testing {

namespace {

// Nothing is special to the shell inside single quotes except the quote itself, which is closed,
// escaped and reopened: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::string Run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

}  // namespace

TmuxSession::TmuxSession() {
    static std::atomic<int> serial{0};
    socket_ = "tvtest" + std::to_string(getpid()) + "_" + std::to_string(serial++);
}

TmuxSession::~TmuxSession() {
    if (!started_) return;
    Tmux("kill-server");
    // The server leaves its socket behind when it is killed (or when its program ended it): it
    // goes too, from where tmux keeps it.
    const char* dir = std::getenv("TMUX_TMPDIR");
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/tmux-" + std::to_string(getuid()) + "/" + socket_;
    unlink(path.c_str());
}

// tmux and the program in it in a UTF-8 locale, whatever locale the tests run in.
std::string TmuxSession::Tmux(const std::string& args) const {
    // Errors are discarded and no exit status is passed on, so callers judge success by the text
    // returned.
    return Run("LC_ALL=C.UTF-8 tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

bool TmuxSession::Start(const std::string& command, const std::string& cwd, int cols, int rows) {
    // Set before tmux is run, so the destructor also cleans up after a failed start.
    started_ = true;
    // The escaped semicolon reaches tmux as its command separator. Setting remain-on-exit in the
    // same call leaves a short-lived program little chance to end and take the session with it
    // first.
    Tmux("-f /dev/null new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " -c " +
         Quote(cwd) + " " + Quote(command) + " \\; set-option -t t remain-on-exit on");
    return Tmux("list-sessions").find("t:") != std::string::npos;
}

std::string TmuxSession::Capture() const { return Tmux("capture-pane -p -t t"); }

bool TmuxSession::WaitFor(const std::string& text) const {
    for (int i = 0; i < 400; ++i) {
        if (Capture().find(text) != std::string::npos) return true;
        usleep(25000);
    }
    return false;
}

// An empty capture counts as gone, which includes a tmux that no longer answers.
bool TmuxSession::WaitGone(const std::string& text) const {
    for (int i = 0; i < 400; ++i) {
        if (Capture().find(text) == std::string::npos) return true;
        usleep(25000);
    }
    return false;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) const {
    std::string args;
    for (const auto& k : keys) args += " " + Quote(k);
    Tmux("send-keys -t t" + args);
}

void TmuxSession::SendBytes(const std::string& bytes) const {
    std::string hex;
    char buf[4];
    // unsigned char keeps high bytes at two digits: 0xE9 gives e9, where a negative char would be
    // widened to ffffffe9.
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, " %02x", c);
        hex += buf;
    }
    Tmux("send-keys -t t -H" + hex);
}

void TmuxSession::Click(int col, int row) const {
    std::string at = std::to_string(col) + ";" + std::to_string(row);
    SendBytes("\x1b[<0;" + at + "M\x1b[<0;" + at + "m");
}

// The reply is the dead flag, a space and the exit status: "1 3" sets status to 3. While the
// program runs, status is left alone.
bool TmuxSession::Ended(int& status) const {
    std::string s = Tmux("display-message -p -t t '#{pane_dead} #{pane_dead_status}'");
    if (s.empty() || s[0] != '1') return false;
    status = std::atoi(s.c_str() + 2);
    return true;
}

int CapturedRowOf(const std::string& screen, const std::string& text) {
    int row = 1;
    for (size_t start = 0; start < screen.size(); ++row) {
        size_t end = screen.find('\n', start);
        if (end == std::string::npos) end = screen.size();
        if (screen.substr(start, end - start).find(text) != std::string::npos) return row;
        start = end + 1;
    }
    return 0;
}

int CapturedColOf(const std::string& screen, int row, const std::string& text) {
    size_t start = 0;
    for (int r = 1; r < row && start != std::string::npos; ++r) {
        start = screen.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return 0;
    size_t end = screen.find('\n', start), at = screen.find(text, start);
    // The search is not bounded by the row, so a match beyond its line end is rejected here.
    if (at == std::string::npos || (end != std::string::npos && at > end)) return 0;
    int col = 1;
    for (size_t i = start; i < at; ++i)
        if ((uint8_t(screen[i]) & 0xC0) != 0x80) ++col;
    return col;
}

}  // namespace tv::testing

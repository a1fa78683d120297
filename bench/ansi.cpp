// The door's output interpreter against libvterm: 10 MB of display text (lines of text with
// colour codes, SGR sequences, cursor moves and the odd clear screen) written line by line onto
// the 50-row virtual screen (with its scroll-back and the local screen drawn as the door does), and
// the same bytes in the same pieces into a libvterm screen of 50 x 80, in one run. Prints the
// median of five runs of each and the throughput ratio (goal >= 1.0).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <vterm.h>

#include "bench/run_program.h"
#include "door/localscreen.h"
#include "door/outputbuffer.h"
#include "door/session.h"

namespace {

constexpr size_t kBytes = 10u << 20;
constexpr int kRuns = 5;

std::vector<std::string> DisplayText() {
    std::mt19937 rng(4000);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    static const char* words[] = {"the", "sysop", "message", "conference", "file", "caller", "node", "chat", "board",
                                  "download", "upload", "new", "mail", "bulletin", "door", "time", "left"};
    const char* hex = "0123456789ABCDEF";
    std::vector<std::string> lines;
    size_t total = 0;
    while (total < kBytes) {
        std::string line;
        switch (pick(20)) {
        case 0: line = "\x1b[2J\x1b[H"; break;
        case 1: line = "\x1b[" + std::to_string(1 + pick(24)) + ";" + std::to_string(1 + pick(60)) + "H"; break;
        default: break;
        }
        while (line.size() < 40 + size_t(pick(30))) {
            switch (pick(8)) {
            case 0: line += std::string{'@', hex[pick(8)], hex[pick(16)], '@'}; break;
            case 1: line += "\x1b[" + std::to_string(pick(2)) + ";3" + std::to_string(pick(8)) + "m"; break;
            case 2: line += "\x1b[" + std::to_string(1 + pick(3)) + "C"; break;
            default: line += words[pick(17)]; line += ' '; break;
            }
        }
        line += "\r\n";
        total += line.size();
        lines.push_back(std::move(line));
    }
    return lines;
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Ours(const std::vector<std::string>& lines, size_t& sent) {
    tv::door::DoorSession s;
    tv::door::ScopedSession use(s);
    s.local.scrollBack = tv::door::TScrollBack::Create(8192u * 1024);  // the sample home's 8192 KB
    sent = 0;
    s.outputHook = [&](std::string_view b) { sent += b.size(); };
    tv::door::SetVisibleRows(24);
    auto t0 = std::chrono::steady_clock::now();
    for (const std::string& l : lines) tv::door::FlushDisplayDevice(l);
    auto t1 = std::chrono::steady_clock::now();
    return Ms(t0, t1);
}

double Libvterm(const std::vector<std::string>& lines) {
    VTerm* vt = vterm_new(50, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    auto t0 = std::chrono::steady_clock::now();
    for (const std::string& l : lines) vterm_input_write(vt, l.data(), l.size());
    auto t1 = std::chrono::steady_clock::now();
    vterm_free(vt);
    return Ms(t0, t1);
}

using tv::bench::Median;

}  // namespace

int main() {
    const std::vector<std::string> lines = DisplayText();
    size_t bytes = 0;
    for (const auto& l : lines) bytes += l.size();
    std::vector<double> ours, theirs;
    size_t sent = 0;
    for (int run = 0; run < kRuns; ++run) {
        ours.push_back(Ours(lines, sent));
        theirs.push_back(Libvterm(lines));
    }
    const double o = Median(ours), t = Median(theirs);
    const double mb = double(bytes) / (1 << 20);
    std::printf("%.1f MB of display text in %zu lines (%zu bytes to the caller): interpreter %.0f ms (%.0f MB/s), "
                "libvterm %.0f ms (%.0f MB/s), throughput ratio %.2f (goal >= 1.0)\n",
                mb, lines.size(), sent, o, mb / o * 1000, t, mb / t * 1000, t / o);
    return 0;
}

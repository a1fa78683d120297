// Loading and saving a 4.5 MB display file in the display-file editor (ReadIntoDocument, then
// SaveDocument), against sed -E 's/@[0-9A-F]{2}@//g' over the same file, in one run: the median of
// five runs of each. Prints both times and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/run_program.h"
#include "draw/loader.h"
#include "draw/saver.h"
#include "tools/testing/temp_dir.h"

namespace {

// Display text as sysops draw it: lines of up to 79 characters, a colour code every few
// characters, box characters and blanks, now and then an ANSI colour sequence.
std::string MakeDisplayFile(size_t bytes) {
    std::mt19937 rng(4500);
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes + 200);
    while (out.size() < bytes) {
        int cells = int(rng() % 80);
        for (int c = 0; c < cells;) {
            if (rng() % 20 == 0) {
                out += "\x1b[1;3" + std::to_string(rng() % 8) + "m";
            } else {
                out += '@';
                out += hex[rng() % 8];
                out += hex[rng() % 16];
                out += '@';
            }
            for (int n = 1 + int(rng() % 10); n > 0 && c < cells; --n, ++c) {
                uint32_t k = rng() % 10;
                out += k < 6 ? char('A' + rng() % 26) : k < 8 ? ' ' : char(0xB0 + rng() % 48);
            }
        }
        out += "\r\n";
    }
    return out;
}

using tv::bench::Median;

}  // namespace

int main() {
    tv::testing::TempDir dir;
    const std::string text = MakeDisplayFile(4500 * 1024);
    dir.WriteFile("BIG.BBS", text);

    std::vector<double> ours, theirs;
    int lines = 0;
    size_t saved = 0;
    for (int run = 0; run < 5; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        {
            tv::draw::EditDocument ed;
            if (!tv::draw::ReadIntoDocument(ed, "C:\\BIG.BBS", false) ||
                !tv::draw::SaveDocument(ed.lines, "C:\\SAVED.BBS")) {
                std::fprintf(stderr, "load or save failed\n");
                return 1;
            }
            lines = ed.lines.Count();
        }
        auto t1 = std::chrono::steady_clock::now();
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        saved = dir.ReadFile("SAVED.BBS").size();
        theirs.push_back(tv::bench::RunMs(
            {"sh", "-c", "sed -E 's/@[0-9A-F]{2}@//g' BIG.BBS > STRIPPED.TXT"}, dir.Root(), {}));
    }
    const double a = Median(ours), b = Median(theirs);
    std::printf("display file of %zu bytes, %d lines (saved %zu bytes): load and save %.0f ms, sed %.0f ms, "
                "ratio %.2f (goal <= 2.0)\n",
                text.size(), lines, saved, a, b, a / b);
    return 0;
}

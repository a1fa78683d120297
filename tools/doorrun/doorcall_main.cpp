// doorcall <door program> [args...]: calls a door program as a caller would: the program gets a
// pseudo-terminal on COM1, the caller's terminal answers its queries, presses Enter once the
// screen asks for it, and prints what the caller's screen showed at the end of the call.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/doorrun/doorcall.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: doorcall <door program> [args...]\n");
        return 2;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    const tv::testing::DoorCall c = tv::testing::CallDoor(args, {}, "Press [Enter]", "\r");
    if (!c.error.empty()) std::fprintf(stderr, "doorcall: %s\n", c.error.c_str());
    int last = 0;
    for (int r = 0; r < int(c.rows.size()); ++r)
        if (c.rows[size_t(r)].find_first_not_of(' ') != std::string::npos) last = r;
    std::printf("+%s+\n", std::string(80, '-').c_str());
    for (int r = 0; r <= last; ++r) {
        const std::string& row = c.rows[size_t(r)];
        int width = 0;
        for (unsigned char ch : row) width += (ch & 0xC0) != 0x80;
        std::printf("|%s%s|\n", row.c_str(), std::string(size_t(width < 80 ? 80 - width : 0), ' ').c_str());
    }
    std::printf("+%s+\n", std::string(80, '-').c_str());
    std::printf("[door exit code %d]\n", c.exitCode);
    return c.exitCode == 0 && c.sawText ? 0 : 1;
}

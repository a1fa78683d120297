// ptycaller: a scripted caller on a pseudo-terminal (or any serial device node) for demos.
//   ptycaller <device> <step>...
// Steps: "expect:<text>" waits (10 seconds at most) until <text> has arrived; "send:<text>" sends
// <text>, in which \r, \n and \xHH stand for those bytes; "pause:<ms>" waits. Everything that
// arrived is printed at the end, line ends as they came (CR LF and LF CR as one line end). The
// exit code is 1 when an expected text did not come.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            if (c == 'r') out += '\r';
            else if (c == 'n') out += '\n';
            else if (c == 'x' && i + 2 < s.size()) {
                out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else out += c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Reads what arrives within `ms`; false when the line went away.
bool Gather(int fd, std::string& got, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, size_t(n));
    return true;
}

void Print(const std::string& got) {
    std::string text;
    for (size_t i = 0; i < got.size(); ++i) {
        char c = got[i];
        if ((c == '\r' && i + 1 < got.size() && got[i + 1] == '\n') || (c == '\n' && i + 1 < got.size() && got[i + 1] == '\r')) {
            text += '\n';
            ++i;
        } else if (c == '\r' || c == '\n') {
            text += '\n';
        } else {
            text += c;
        }
    }
    std::printf("%s", text.c_str());
    if (!text.empty() && text.back() != '\n') std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ptycaller <device> <expect:text|send:text|pause:ms>...\n");
        return 2;
    }
    int fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 2;
    }
    termios t;
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    std::string got;
    size_t seen = 0;  // what earlier expectations already matched
    int code = 0;
    for (int i = 2; i < argc && code == 0; ++i) {
        std::string step = argv[i];
        if (step.rfind("send:", 0) == 0) {
            std::string bytes = Unescape(step.substr(5));
            if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) code = 1;
        } else if (step.rfind("expect:", 0) == 0) {
            std::string want = Unescape(step.substr(7));
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            size_t at;
            while ((at = got.find(want, seen)) == std::string::npos && std::chrono::steady_clock::now() < until)
                if (!Gather(fd, got, 50)) break;
            if (at == std::string::npos) {
                std::fprintf(stderr, "ptycaller: \"%s\" did not come\n", step.substr(7).c_str());
                code = 1;
            } else {
                seen = at + want.size();
            }
        } else if (step.rfind("pause:", 0) == 0) {
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(step.c_str() + 6));
            while (std::chrono::steady_clock::now() < until)
                if (!Gather(fd, got, 10)) break;
        } else {
            std::fprintf(stderr, "ptycaller: unknown step \"%s\"\n", step.c_str());
            code = 2;
        }
    }
    // What is still on its way comes along before the caller hangs up.
    for (;;) {
        size_t before = got.size();
        if (!Gather(fd, got, 100) || got.size() == before) break;
    }
    close(fd);
    Print(got);
    return code;
}

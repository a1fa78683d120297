#include "tools/doorrun/doorcall.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tools/testing/terminal_emulator.h"

namespace tv::testing {

namespace {

int64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

constexpr int64_t kGiveUpMs = 20000;
constexpr std::string_view kAnnounce = "waiting for a caller on ";

}  // namespace

DoorCall CallDoor(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string_view waitFor,
                  std::string_view keys) {
    DoorCall call;
    int err[2];
    if (pipe(err) != 0) {
        call.error = "no pipe";
        return call;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        setenv("TVCOM1", "pty", 1);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(err[1]);
    const int64_t start = NowMs();

    // the pseudo-terminal's name from the program's announcement
    std::string stderrText, path;
    while (path.empty() && NowMs() - start < kGiveUpMs) {
        pollfd p{err[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[512];
        const ssize_t n = read(err[0], buf, sizeof buf);
        if (n <= 0) break;
        stderrText.append(buf, size_t(n));
        const size_t at = stderrText.find(kAnnounce);
        const size_t end = at == std::string::npos ? at : stderrText.find('\n', at);
        if (end != std::string::npos) path = stderrText.substr(at + kAnnounce.size(), end - at - kAnnounce.size());
    }
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        call.error = "no pseudo-terminal announced: " + stderrText;
        kill(pid, SIGKILL);
    } else {
        termios t;
        if (tcgetattr(fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        TerminalEmulator vt(25, 80);
        bool typed = false;
        while (NowMs() - start < kGiveUpMs) {
            pollfd p[2] = {{fd, POLLIN, 0}, {err[0], POLLIN, 0}};
            poll(p, 2, 50);
            if (p[1].revents & POLLIN) {
                char buf[512];
                if (read(err[0], buf, sizeof buf) <= 0) p[1].fd = -1;
            }
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[4096];
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) break;  // the door hung up
                call.received.append(buf, size_t(n));
                vt.Feed(std::string_view(buf, size_t(n)));
                const std::string replies = vt.TakeReplies();
                if (!replies.empty() && write(fd, replies.data(), replies.size()) < 0) break;
            }
            if (!typed && vt.Shows(waitFor)) {
                call.sawText = true;
                typed = true;
                if (!keys.empty() && write(fd, keys.data(), keys.size()) < 0) break;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                call.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
        }
        for (int r = 0; r < 25; ++r) call.rows.push_back(vt.Row(r));
        close(fd);
    }
    if (call.exitCode < 0) {
        int status = 0;
        for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) != pid; ++i) usleep(50000);
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            call.error += " (killed)";
        }
        call.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(err[0]);
    return call;
}

}  // namespace tv::testing

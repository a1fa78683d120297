/*
 * Starts a door program, finds its line from what it prints on standard error, and plays the
 * caller on it. The constructor forks, then reads a pipe until the announcement, the program's end
 * or the time limit. Ended and Kill pass the wait status to Reaped, which keeps the exit code so
 * that a process already reaped is not waited for again. Pump feeds what arrives to the terminal
 * and writes its replies back.
 */
#include "tools/testing/door_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "tools/testing/temp_dir.h"

namespace tv::testing {

namespace {
constexpr const char* kAnnounce = "waiting for a caller on ";
}  // namespace

int64_t SteadyMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

DoorLine::DoorLine(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env,
                   const std::string& outFile, int64_t giveUpMs) {
    int err[2];
    if (pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        const int in = open("/dev/null", O_RDONLY), out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        setenv("TVCOM1", "pty", 1);
        ExecInChild(args, cwd, env);
    }
    // While this copy of the write end stayed open, the pipe would never report the program's end.
    close(err[1]);
    if (pid_ < 0) {
        close(err[0]);
        return;
    }
    err_ = err[0];
    // Stderr reads until nothing is left; a blocking pipe would hold it there.
    fcntl(err_, F_SETFL, fcntl(err_, F_GETFL) | O_NONBLOCK);
    std::string path;
    for (const int64_t start = SteadyMs(); path.empty() && SteadyMs() - start < giveUpMs;) {
        pollfd p{err_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const size_t before = stderr_.size();
        Stderr();
        if (stderr_.size() == before) break;  // the program ended
        // The announcement may arrive in pieces, so the path counts only once its newline is
        // there.
        const size_t at = stderr_.find(kAnnounce), end = at == std::string::npos ? at : stderr_.find('\n', at);
        if (end != std::string::npos) path = stderr_.substr(at + std::string(kAnnounce).size(), end - at - std::string(kAnnounce).size());
    }
    if (path.empty()) return;
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios t;
    if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
    }
}

DoorLine::~DoorLine() {
    // Kill comes before err_ is closed, since Reaped reads the last of the pipe.
    Kill();
    HangUp();
    if (err_ >= 0) close(err_);
}

const std::string& DoorLine::Stderr() {
    char buf[512];
    for (ssize_t n; err_ >= 0 && (n = read(err_, buf, sizeof buf)) > 0;) stderr_.append(buf, size_t(n));
    return stderr_;
}

int DoorLine::Reaped(int status) {
    // A program ended by signal 9 gives 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    Stderr();
    return exitCode_;
}

int DoorLine::Ended() {
    if (exitCode_ >= 0 || pid_ <= 0) return exitCode_;
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == pid_ ? Reaped(status) : -1;
}

int DoorLine::Kill() {
    if (pid_ <= 0 || Ended() >= 0) return exitCode_;
    kill(pid_, SIGKILL);
    int status = 0;
    return waitpid(pid_, &status, 0) == pid_ ? Reaped(status) : -1;
}

void DoorLine::HangUp() {
    if (fd_ >= 0) close(fd_);
    // Marks the line as closed, so a second call does nothing and Pump returns false.
    fd_ = -1;
}

bool DoorCaller::Pump(int waitMs) {
    // Only the first poll waits; later rounds take what is already there.
    for (int wait = waitMs; Fd() >= 0; wait = 0) {
        pollfd p{Fd(), POLLIN, 0};
        if (poll(&p, 1, wait) != 1) return true;
        char buf[4096];
        const ssize_t n = read(Fd(), buf, sizeof buf);
        if (n <= 0) return false;  // the door hung up
        received_.append(buf, size_t(n));
        vt_.Feed(std::string_view(buf, size_t(n)));
        const std::string replies = vt_.TakeReplies();
        if (!replies.empty() && write(Fd(), replies.data(), replies.size()) < 0) return false;
    }
    return false;
}

}  // namespace tv::testing

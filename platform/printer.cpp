/*
 * Runs an external command as a child process and feeds it text through a pipe. Open creates the
 * pipe and the child, Write sends bytes into the write end, and Close ends the input and collects
 * the exit status. A failed write is remembered in failed_, which blocks later writes and makes
 * Close return false until another Open succeeds.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/country.h"
#include "platform/runtime.h"

extern char** environ;

namespace tv::printer {

bool IsPrinterDevice(std::string_view name) {
    // Just one colon is dropped: "lpt1:" matches, "lpt1::" does not.
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    std::string upper;
    for (char c : name) upper += char(tv::dos::AsciiUpper(uint8_t(c)));
    return upper == "PRN" || upper == "LPT1" || upper == "LPT2" || upper == "LPT3";
}

std::vector<std::string>& PrintCommand() {
    static std::vector<std::string> command{"lp"};
    return command;
}

PrintJob::~PrintJob() {
    // Closing here also reaps the child, so the destructor can block until the command ends.
    if (fd_ >= 0 || pid_ > 0) Close();
}

bool PrintJob::Open() {
    const std::vector<std::string>& command = PrintCommand();
    if (command.empty() || pid_ > 0) return false;
    int pipeFds[2];
    // Close-on-exec keeps the child from inheriting the write end; holding it, the command would
    // never see the end of its own input. The copy that dup2 makes on descriptor 0 stays open
    // across the exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The command gets the usual meaning of a broken pipe and of a file-size limit back, which
    // this program may ignore for its own sake.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t usual;
    sigemptyset(&usual);
    rt::AddSignalsIgnoredForOwnSake(usual);
    posix_spawnattr_setsigdefault(&attr, &usual);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's read end gone, a write after the command exits fails with EPIPE instead of
    // filling a pipe nobody reads.
    close(pipeFds[0]);
    if (rc != 0) {
        close(pipeFds[1]);
        return false;
    }
    pid_ = pid;
    fd_ = pipeFds[1];
    failed_ = false;
    return true;
}

bool PrintJob::Write(std::string_view text) {
    if (fd_ < 0 || failed_) return false;
    // A command that stopped reading must not end the program with SIGPIPE: the write fails.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    // One write may take only part of the text, so the loop drops what was accepted and sends the
    // rest; an interrupted call is simply repeated.
    while (!text.empty()) {
        ssize_t n = write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        text.remove_prefix(size_t(n));
    }
    sigaction(SIGPIPE, &old, nullptr);
    return !failed_;
}

bool PrintJob::Close() {
    if (fd_ >= 0) {
        // This must precede waitpid: a command that reads to the end of its input would otherwise
        // wait for more while the parent waits for it.
        close(fd_);
        fd_ = -1;
    }
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r;
    do r = waitpid(pid_, &status, 0);
    while (r < 0 && errno == EINTR);
    pid_ = -1;
    return r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !failed_;
}

}  // namespace tv::printer

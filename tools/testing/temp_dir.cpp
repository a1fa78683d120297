/*
 * Gives a test a scratch directory that stands in for drive C:, and runs programs or functions in
 * forked children whose outcome comes back as an exit code. RunProgram and RunUnderLimit share
 * RunWith, which feeds standard input and collects both output streams; ExecInChild then starts
 * the program. RunStoppedAt runs a function instead and counts its file-changing DOS calls in
 * memory shared with the child. TempDir changes the current directory, which belongs to the whole
 * process, so relative paths elsewhere follow it.
 */
#include "tools/testing/temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/dosfs.h"

extern char** environ;

namespace tv::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tvtest.XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer; tmpl
    // then holds the real name.
    char* made = mkdtemp(tmpl.data());
    if (!made) std::abort();
    root_ = made;
    oldCwd_ = fs::current_path().string();
    dos::SetDrives("C=" + root_);
    fs::current_path(root_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The process leaves the directory before it is deleted. The error_code forms report a
    // filesystem failure without throwing out of the destructor.
    fs::current_path(oldCwd_, ec);
    fs::remove_all(root_, ec);
    dos::ReloadDrives();
}

std::string TempDir::Linux(std::string_view rel) const { return root_ + "/" + std::string(rel); }

void TempDir::WriteFile(std::string_view rel, std::string_view data) const {
    fs::path p = Linux(rel);
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(data.data(), std::streamsize(data.size()));
}

std::string TempDir::ReadFile(std::string_view rel) const {
    std::ifstream f(Linux(rel), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool TempDir::Exists(std::string_view rel) const { return fs::exists(Linux(rel)); }

std::string ProgramPath(std::string_view name) {
    const char* dir = std::getenv("TV_BIN_DIR");
    return std::string(dir ? dir : "bin") + "/" + std::string(name);
}

// The directory changes first, so a relative args[0] is looked up from cwd. putenv keeps the
// pointers it is given, so the strings in env must live until execv. execv returns only on
// failure, and _exit then leaves without flushing stdio buffers copied from the parent.
void ExecInChild(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

namespace {

RunResult RunWith(const std::function<void()>& inChild, const std::vector<std::string>& args,
                  const std::string& cwd, const std::vector<std::string>& env, std::string_view stdinText) {
    RunResult r;
    int outPipe[2], errPipe[2], inPipe[2];
    if (pipe(outPipe) || pipe(errPipe) || pipe(inPipe)) return r;
    pid_t pid = fork();
    if (pid == 0) {
        if (inChild) inChild();
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The child must not keep its own copy of inPipe[1], or its standard input would never
        // reach end of file.
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]}) close(fd);
        ExecInChild(args, cwd, env);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    // Input is written on its own thread: a child that fills its output pipe before reading all
    // its input would otherwise block against a parent still writing. Closing the pipe gives the
    // child end of file, at once when stdinText is empty.
    std::thread writer([&] {
        size_t off = 0;
        while (off < stdinText.size()) {
            ssize_t n = write(inPipe[1], stdinText.data() + off, stdinText.size() - off);
            if (n <= 0) break;
            off += size_t(n);
        }
        close(inPipe[1]);
    });
    auto drain = [](int fd, std::string& into) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) into.append(buf, size_t(n));
        close(fd);
    };
    // Both output pipes are drained at the same time, since a child blocked on a full error pipe
    // would never finish its standard output.
    std::thread errReader([&] { drain(errPipe[0], r.err); });
    drain(outPipe[0], r.out);
    errReader.join();
    writer.join();
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& args, const std::string& cwd,
                     const std::vector<std::string>& env, std::string_view stdinText) {
    return RunWith(nullptr, args, cwd, env, stdinText);
}

RunResult RunUnderLimit(int resource, uint64_t value, const std::vector<std::string>& args,
                        const std::string& cwd, const std::vector<std::string>& env, std::string_view stdinText) {
    return RunWith(
        [resource, value] {
            for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
            const rlimit rl{rlim_t(value), rlim_t(value)};
            if (setrlimit(resource, &rl) != 0) _exit(125);
        },
        args, cwd, env, stdinText);
}

int RunStoppedAt(int stopAt, const std::function<int()>& body, int* moments) {
    int* count = static_cast<int*>(mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (count == MAP_FAILED) return -1;
    *count = 0;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dos::SetFaultHook([count, stopAt](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
            // With stopAt 3, the third such call raises the count to 3 and ends the child, and
            // moments receives 3. With 0 no call matches, so the run yields the full count.
            if (op == dos::Op::Write || op == dos::Op::Rename || op == dos::Op::Delete || op == dos::Op::Create)
                if (++*count == stopAt) _exit(99);
            return 0;
        });
        _exit(body());
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    if (moments) *moments = *count;
    munmap(count, sizeof(int));
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunWithoutConsoleReader(const std::vector<std::string>& args, const std::string& cwd,
                            const std::vector<std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    close(fds[0]);  // nobody reads
    pid_t pid = fork();
    if (pid == 0) {
        // An ignored SIGPIPE would stay ignored through exec. At its default action, a write to
        // the readerless pipe kills the program, which is returned as 128 + 13 = 141.
        signal(SIGPIPE, SIG_DFL);
        int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(fds[1], 1) < 0 || dup2(fds[1], 2) < 0) _exit(126);
        ExecInChild(args, cwd, env);
    }
    close(fds[1]);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tv::testing

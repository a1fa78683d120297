#include "common/runprog.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/country.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "platform/terminal.h"

extern char** environ;

namespace tv {

namespace {

constexpr size_t kMaxProgram = 127, kMaxParams = 127;
constexpr size_t kMinFree = 62 * 16;  // less than this to give back is too little
constexpr size_t kMaxSwapName = 79;
constexpr int32_t kShellReserveParas = 240;

struct SwapState {
    bool fileAllocated = false;
    std::string fileName;
};
SwapState& swapState() {
    static SwapState s;
    return s;
}

struct Child {
    std::string program;
    std::vector<std::string> args;
    // The program or its parameters are longer than a command line holds. Such a command is not
    // run: cut, it would do something else (a caller's text in it would choose where the cut falls
    // and so what is left of the rest).
    bool tooLong = false;
};

// What a start answers for a command line that is too long: the DOS error of "arg list too long".
constexpr int kCommandTooLong = 10;

std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

Child Split(std::string_view command, bool useShell) {
    Child c;
    if (command.empty()) useShell = true;
    if (!useShell) {
        const size_t blank = command.find(' ');
        c.program = std::string(command.substr(0, blank));
        const std::string params = blank == std::string_view::npos ? std::string() : std::string(command.substr(blank));
        c.tooLong = c.program.size() > kMaxProgram || params.size() > kMaxParams;
        c.args.push_back(c.program);
        for (size_t at = 0; at < params.size();) {
            const size_t start = params.find_first_not_of(' ', at);
            if (start == std::string::npos) break;
            const size_t end = params.find(' ', start);
            c.args.push_back(params.substr(start, end == std::string::npos ? std::string::npos : end - start));
            at = end == std::string::npos ? params.size() : end;
        }
    } else {
        c.program = GetEnvString("COMSPEC");
        if (c.program.empty()) c.program = "/bin/sh";
        c.args.push_back(c.program);
        if (!command.empty()) {
            c.args.push_back("-c");
            c.args.push_back(std::string(command));
        }
        // the command follows "/C " in the parameters
        c.tooLong = c.program.size() > kMaxProgram || (!command.empty() && command.size() > kMaxParams - 3);
    }
    // a DOS path names a file through the drive table
    if (c.program.find('/') == std::string::npos && c.program.find_first_of("\\:") != std::string::npos) {
        std::string linux;
        if (dos::ToLinuxPath(c.program, linux) == 0) c.program = linux;
    }
    return c;
}

uint16_t DosErrorOf(int err) {
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: return 4;
    case EACCES:
    case EPERM: return 5;
    case ENOMEM: return 8;
    case E2BIG: return 10;
    case ENOEXEC: return 11;
    default: return 31;  // general failure
    }
}

// While the child runs it has the terminal as the program found it, and the keys that interrupt a
// program (Ctrl-C, the quit key) are the child's: this program ignores them meanwhile, the child gets
// their usual meaning (and that of a broken pipe) back.
class ChildOnTerminal {
public:
    ChildOnTerminal() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &int_);
        sigaction(SIGQUIT, &ignore, &quit_);
        SuspendTerminalScreen();
    }
    ~ChildOnTerminal() {
        ResumeTerminalScreen();
        sigaction(SIGINT, &int_, nullptr);
        sigaction(SIGQUIT, &quit_, nullptr);
    }
    ChildOnTerminal(const ChildOnTerminal&) = delete;
    ChildOnTerminal& operator=(const ChildOnTerminal&) = delete;

private:
    struct sigaction int_ {}, quit_ {};
};

// Starts the child and waits for it: 0, or the DOS error of the start.
int RunChild(const Child& c) {
    std::vector<char*> argv;
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t usual;
    sigemptyset(&usual);
    for (int sig : {SIGINT, SIGQUIT}) sigaddset(&usual, sig);
    rt::AddSignalsIgnoredForOwnSake(usual);
    posix_spawnattr_setsigdefault(&attr, &usual);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    ChildOnTerminal terminal;
    pid_t pid = 0;
    const int e = posix_spawnp(&pid, c.program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (e != 0) return DosErrorOf(e);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

uint16_t ShellKB(size_t freeBytes) {
    const int64_t paras = int64_t(freeBytes / 16) - 1 - kShellReserveParas;
    return uint16_t(std::clamp<int64_t>(paras / 64, 0, 0xFFFF));
}

void Call(const RunHook& hook, uint8_t phase, uint16_t arg = 0) {
    if (hook) hook(phase, arg);
}

int Run(std::string_view command, bool useShell, const RunHook& hook) {
    const Child c = Split(command, useShell);
    Call(hook, 0);
    if (command.empty()) Call(hook, 1, ShellKB(MemAvail()));
    const int result = c.tooLong ? kCommandTooLong : RunChild(c);
    if (command.empty() || result != 0) Call(hook, 2);
    Call(hook, 3);
    return result;
}

bool IsFloppy(const std::string& name) {
    const char drive = name.size() >= 2 && name[1] == ':' ? char(tv::dos::AsciiUpper(uint8_t(name[0]))) : 0;
    return drive == 'A' || drive == 'B';
}

bool InitSwapStore(std::string_view name) {
    SwapState& s = swapState();
    if (s.fileAllocated || name.empty()) return false;
    const std::string file = Cut(name, kMaxSwapName);
    if (IsFloppy(file)) return false;
    dos::Handle h = dos::kNoHandle;
    if (dos::Create(file, dos::kAttrHidden | dos::kAttrSystem, h) != 0) return false;
    dos::Close(h);
    s.fileAllocated = true;
    s.fileName = file;
    return true;
}

}  // namespace

int RunDosCommand(std::string_view command, bool useShell, const RunHook& hook) {
    const size_t freeBytes = MemAvail();
    if (freeBytes > 0 && freeBytes < kMinFree) return kRunTooLittleMemory;
    return Run(command, useShell, hook);
}

int RunSwapped(std::string_view command, bool useShell, const RunHook& hook, std::string_view swapFileName) {
    if (!InitSwapStore(swapFileName)) return kRunNoSwapStore;
    const int result = Run(command, useShell, hook);
    ReleaseSwapStore();
    return result;
}

void ReleaseSwapStore() {
    SwapState& s = swapState();
    if (!s.fileAllocated) return;
    dos::Delete(s.fileName);
    s.fileAllocated = false;
    s.fileName.clear();
}

bool SwapStoreAllocated() { return swapState().fileAllocated; }

std::string ShellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string GetEnvString(std::string_view name) {
    std::string key;
    for (char c : name) key += char(tv::dos::AsciiUpper(uint8_t(c)));
    if (key.empty() || key.back() != '=') key += '=';
    if (key == "=" || key == "==") {
        char path[4096];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, size_t(n)) : std::string();
    }
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        if (entry.size() >= key.size() && entry.substr(0, key.size()) == key) return std::string(entry.substr(key.size()));
    }
    return {};
}

bool FileFound(std::string_view name) {
    if (name.empty()) return false;
    uint8_t attr = 0;
    if (dos::GetAttr(name, attr) != 0) return false;
    return !(attr & (dos::kAttrDirectory | dos::kAttrVolume));
}

bool SeekTextFile(dos::TextReader& f, uint32_t pos) { return f.IsOpen() && f.Seek(pos); }

int32_t TextFilePos(const dos::TextReader& f) {
    const int64_t p = f.Position();
    return p < 0 ? -1 : int32_t(p);
}

}  // namespace tv

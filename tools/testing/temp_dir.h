// A fresh directory for a test, mapped as drive C: through the DOS layer's drive table, and made
// the current directory for the test's life. Removed again at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Root() const { return root_; }   // Linux path of drive C:
    std::string Linux(std::string_view rel) const;      // root + "/" + rel
    // Writes a file (Linux-relative path under the root, folders made as needed).
    void WriteFile(std::string_view rel, std::string_view data) const;
    std::string ReadFile(std::string_view rel) const;   // empty when missing
    bool Exists(std::string_view rel) const;

private:
    std::string root_;
    std::string oldCwd_;
};

// Runs `args` (argv[0] is a path) with the given working directory and extra environment
// ("NAME=value"), capturing standard output and standard error. Returns the exit code, or
// 128 + signal.
struct RunResult {
    int exitCode = -1;
    std::string out, err;
};
RunResult RunProgram(const std::vector<std::string>& args, const std::string& cwd,
                     const std::vector<std::string>& env = {}, std::string_view stdinText = {});

// Runs `args` as RunProgram does, with the resource limit `resource` (RLIMIT_FSIZE, RLIMIT_NOFILE,
// RLIMIT_AS, ...) set to `value` and every signal at its default action, as a sysop's shell with
// `ulimit` would start it.
RunResult RunUnderLimit(int resource, uint64_t value, const std::vector<std::string>& args,
                        const std::string& cwd, const std::vector<std::string>& env = {},
                        std::string_view stdinText = {});

// Runs `args` as RunProgram does, with no input and with standard output and standard error a pipe
// whose reader has gone away (a batch file's `| head -1` once head has ended), the broken-pipe
// signal at its default action. Returns the exit code, or 128 + signal.
int RunWithoutConsoleReader(const std::vector<std::string>& args, const std::string& cwd,
                            const std::vector<std::string>& env = {});

// In a child after fork: changes to `cwd` unless it is empty (exit code 126 when it cannot), adds
// the environment entries ("NAME=value", kept by the caller) and runs args[0]; exit code 127 when it
// cannot.
[[noreturn]] void ExecInChild(const std::vector<std::string>& args, const std::string& cwd,
                              const std::vector<std::string>& env);

// Runs `body` in a forked child whose DOS calls that change files (Create, Write, Rename, Delete)
// are counted; at the `stopAt`-th (from 1; 0 = never) the child ends at once with exit code 99,
// as a power cut or a kill would end it. Returns the child's exit code (-1 when a signal ended
// it); `moments`, when given, is set to the number of such calls the child reached.
int RunStoppedAt(int stopAt, const std::function<int()>& body, int* moments = nullptr);

// Path of a built program: $TV_BIN_DIR/<name>.
std::string ProgramPath(std::string_view name);

}  // namespace tv::testing

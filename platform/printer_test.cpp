/*
 * Runs print jobs with ordinary command-line tools in place of the real print command, so nothing
 * is printed. Each tool stands for one outcome: a full read, a failed start, a bad exit code or an
 * early exit. Results are judged by what Open, Write and Close return and by files the tools leave
 * in a temporary directory.
 */
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/testing/temp_dir.h"

namespace tv::printer {
namespace {

// The print command for one test.
struct ScopedCommand {
    // The old command is copied in the initializer, before the body overwrites it, and the
    // destructor puts it back even when an ASSERT leaves the test early.
    explicit ScopedCommand(std::vector<std::string> c) : saved(PrintCommand()) { PrintCommand() = std::move(c); }
    ~ScopedCommand() { PrintCommand() = saved; }
    std::vector<std::string> saved;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Printer, DeviceNames) {
    const struct {
        const char* name;
        bool device;
    } cases[] = {
        {"PRN", true},  {"prn", true},   {"LPT1", true},  {"lpt3:", true},     {"PRN:", true},
        {"LPT4", false}, {"LPT", false}, {"PRN.TXT", false}, {"C:\\PRN", false}, {"", false},
        {"LIST.TXT", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPrinterDevice(c.name), c.device) << c.name;
}

TEST(Printer, TheJobsTextReachesTheCommandsInput) {
    testing::TempDir dir;
    const std::string out = dir.Linux("printed.txt");
    ScopedCommand use({"tee", out});  // tee's own copy on its output is discarded
    PrintJob job;
    ASSERT_TRUE(job.Open());
    EXPECT_TRUE(job.Write("  1. First line\r\n"));
    // This is more than a Linux pipe holds by default (64 KiB), so the write completes only
    // because tee keeps reading.
    EXPECT_TRUE(job.Write(std::string(100000, 'x')));
    EXPECT_TRUE(job.Close());
    EXPECT_EQ(Slurp(out), "  1. First line\r\n" + std::string(100000, 'x'));
}

TEST(Printer, FailuresOfTheCommandAreReported) {
    {
        ScopedCommand use({"no-such-print-command-here"});
        PrintJob job;
        EXPECT_FALSE(job.Open());
        EXPECT_FALSE(job.Write("text"));
        EXPECT_FALSE(job.Close());
    }
    {
        ScopedCommand use({"false"});  // reads nothing, ends with 1
        PrintJob job;
        ASSERT_TRUE(job.Open());
        // The result is left unchecked because it depends on timing: the few bytes may enter the
        // pipe before the command exits, or fail after it. Close must be false either way, since
        // the exit code is 1.
        job.Write("short");
        EXPECT_FALSE(job.Close());
    }
    {
        ScopedCommand use({"true"});  // ends at once: a long text meets a closed pipe, not SIGPIPE
        PrintJob job;
        ASSERT_TRUE(job.Open());
        bool all = true;
        // Up to 4 MiB is offered, far beyond the pipe's default capacity, so a write must fail
        // however late the command exits.
        for (int i = 0; i < 64 && all; ++i) all = job.Write(std::string(65536, 'y'));
        EXPECT_FALSE(all);
        EXPECT_FALSE(job.Close());
    }
}

TEST(Printer, TheCommandHasTheUsualSignals) {
    // The program ignores a broken pipe and the file-size limit for its own sake; the print
    // command did not ask for that.
    struct sigaction ignore {}, oldPipe {}, oldSize {};
    // Ignored signals stay ignored across an exec, so the child would inherit both if Open did not
    // reset them.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigaction(SIGXFSZ, &ignore, &oldSize);
    testing::TempDir dir;
    const std::string out = dir.Linux("status.txt");
    // The argument after the script becomes $0, which carries the output path without quoting it
    // into the script.
    ScopedCommand use({"sh", "-c", "grep SigIgn /proc/$$/status > \"$0\"", out});
    PrintJob job;
    const bool opened = job.Open();
    const bool closed = opened && job.Close();
    // Restored before the assertions, since a failed ASSERT returns at once.
    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGXFSZ, &oldSize, nullptr);
    ASSERT_TRUE(closed);
    const std::string line = Slurp(out);
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    const unsigned long long ignored = std::strtoull(line.c_str() + 7, nullptr, 16);
    // Signal n is bit n - 1 of the mask: SIGPIPE, 13, is bit 12, or 0x1000.
    for (int sig : {SIGPIPE, SIGXFSZ}) EXPECT_EQ(ignored >> (sig - 1) & 1, 0u) << "signal " << sig;
}

}  // namespace
}  // namespace tv::printer

/*
 * Checks what the ending signals leave behind, by letting child processes die of them. The body of
 * each EXPECT_EXIT runs in a child, so the slots, steps and handlers it sets up vanish with it;
 * the parent judges by the exit status and by which files still exist.
 */
#include "platform/sigcleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/testing/temp_dir.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

const char* markPath = nullptr;
// A step takes no argument, so the path comes from `markPath`, set before the signal is raised. It
// runs inside the handler, hence plain open and close instead of a stream.
void MarkStep() {
    int fd = ::open(markPath, O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) ::close(fd);
}

TEST(SigCleanupDeathTest, AnEndingSignalRemovesTheFilesAndRunsTheSteps) {
    testing::TempDir dir;
    std::string doomed = dir.Linux("SWAP.$$$"), kept = dir.Linux("KEPT.$$$"), mark = dir.Linux("MARK");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        dir.WriteFile("SWAP.$$$", "x");
        dir.WriteFile("KEPT.$$$", "x");
        // A mark left by the previous signal's round would let the check below pass without the
        // step having run.
        std::filesystem::remove(mark);
        EXPECT_EXIT(
            {
                markPath = mark.c_str();
                AtEndingSignal(MarkStep);
                ASSERT_GE(RemoveOnSignal(doomed), 0);
                ForgetOnSignal(RemoveOnSignal(kept));
                raise(sig);
            },
            ::testing::KilledBySignal(sig), "");
        EXPECT_FALSE(fs::exists(doomed)) << sig;
        EXPECT_TRUE(fs::exists(kept)) << sig;
        EXPECT_TRUE(fs::exists(mark)) << sig;
    }
}

TEST(SigCleanupDeathTest, AnIgnoredSignalStaysIgnored) {
    testing::TempDir dir;
    std::string doomed = dir.Linux("SWAP.$$$");
    dir.WriteFile("SWAP.$$$", "x");
    // SIGHUP is ignored before the first registration, because the handlers are installed then and
    // only where the disposition is still the default. Exit code 7 shows that raise returned.
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            RemoveOnSignal(doomed);
            raise(SIGHUP);
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_TRUE(fs::exists(doomed));
}

TEST(SigCleanupDeathTest, ADeferredSignalIsNotedAndEndsTheProgramWhenDeferringStops) {
    testing::TempDir dir;
    std::string doomed = dir.Linux("SWAP.$$$"), mark = dir.Linux("MARK"), after = dir.Linux("AFTER");
    dir.WriteFile("SWAP.$$$", "x");
    // Code 7 means a wrong state while deferring, code 8 that the program outlived its end; only
    // death by SIGTERM passes.
    EXPECT_EXIT(
        {
            markPath = mark.c_str();
            AtEndingSignal(MarkStep);
            RemoveOnSignal(doomed);
            DeferEndingSignals(true);
            raise(SIGTERM);
            raise(SIGHUP);  // the first one noted is the one that ends the program
            if (EndingSignal() != SIGTERM || fs::exists(mark) || !fs::exists(doomed)) std::_Exit(7);
            std::ofstream(after) << "x";  // the program still runs: it closes its files here
            DeferEndingSignals(false);
            std::_Exit(8);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(fs::exists(after));
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_FALSE(fs::exists(doomed));
}

}  // namespace
}  // namespace tv

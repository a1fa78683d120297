/*
 * Checks the lock retries, the typed files and the small routines against files in a temporary
 * directory. Another node is played by other_, a second handle on the same file, whose range locks
 * conflict with those of the handle under test. The fake clock calls back into the test at its
 * sleeps, so a lock can be freed or the screen read in the middle of a retry loop. Fatal reports
 * go to a hook that records them and returns, so the failing operation comes back with false and
 * the test can go on.
 */
#include "common/typedfile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "isam/engine.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/screen.h"
#include "tools/testing/temp_dir.h"

namespace tv {
namespace {

struct FatalCall {
    std::string text;
    int code;
};
std::vector<FatalCall> g_fatal;
// FatalReportFn is a plain function pointer and cannot carry a test's state, so the reports
// collect in a global that SetUp empties.
void RecordFatal(std::string_view text, int code) { g_fatal.push_back({std::string(text), code}); }

// A fake clock that lets a test act at each sleep (release a lock, read the screen).
class ActingClock : public FakeClock {
public:
    std::function<void(int sleep, int64_t ms)> onSleep;
    std::vector<int64_t> waits;
    void SleepMs(int64_t ms) override {
        FakeClock::SleepMs(ms);
        waits.push_back(ms);
        // The wait is stored before the call, so `sleep` counts from 1 and starts again when a
        // test clears waits.
        if (onSleep) onSleep(int(waits.size()), ms);
    }
};

class TypedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        isam::IsamUnitInit();
        ASSERT_GT(isam::BTInitIsam(isam::kNetShare, isam::kBufferHeapLimited), 0);
        g_fatal.clear();
        SetFatalReport(RecordFatal);
        screen().Clear();
        dir_.WriteFile("DATA.DAT", std::string(400, 'x'));
        ASSERT_EQ(dos::Open("C:\\DATA.DAT", kFileModeShared, other_), 0);
    }
    void TearDown() override {
        if (other_ != dos::kNoHandle) dos::Close(other_);
        // The default hook ends the process, so it comes back only after the test body has run.
        SetFatalReport(nullptr);
        isam::IsamUnitInit();
    }
    testing::TempDir dir_;
    ActingClock clock_;
    // Declared after clock_, which it is built from, so that it is destroyed first.
    ScopedClock use_{clock_};
    dos::Handle other_ = dos::kNoHandle;  // another node's handle
};

TEST_F(TypedFileTest, RegionRetryGivesUpAfterFiftyShortWaits) {
    ASSERT_EQ(dos::Lock(other_, 0, 1), 0);
    dos::Handle h;
    ASSERT_EQ(dos::Open("C:\\DATA.DAT", kFileModeShared, h), 0);
    EXPECT_FALSE(LockRegionRetry(h, "C:\\DATA.DAT", 0, 1));
    // 50 waits of 5 to 13 ticks each.
    int64_t tickMs = kMsPerDay / kTicksPerDay;
    ASSERT_GE(clock_.waits.size(), 50u);
    EXPECT_GE(clock_.SleptMs(), 50 * 5 * tickMs);
    // The longest wait is 5 + 8 = 13 ticks, as RetryRandom(9) gives at most 8. The bound of 14
    // leaves room for the fraction that the division above drops.
    EXPECT_LE(clock_.SleptMs(), 50 * 14 * tickMs);
    EXPECT_EQ(screen().GetText(1, 67, 13), "Lock retry:50");
    EXPECT_EQ(screen().GetText(1, 1, 16), "File:C:\\DATA.DAT");
    EXPECT_EQ(screen().At(1, 67).attr, kRetryAttr);
    EXPECT_EQ(screen().At(1, 1).attr, kRetryAttr);

    dos::Unlock(other_, 0, 1);
    EXPECT_TRUE(LockRegionRetry(h, "C:\\DATA.DAT", 0, 1));
    EXPECT_TRUE(UnlockRegion(h, 0, 1));
    dos::Close(h);
}

TEST_F(TypedFileTest, BlockingPolicyCountsFromZeroAndStopsAfterFifty) {
    // The record's own lock, and a plain read of a record another node holds locked: either way the
    // stop names the failed lock, not what the engine was told last (a key not found, here).
    for (bool lockIt : {true, false}) {
        SCOPED_TRACE(lockIt ? "locked read" : "plain read");
        g_fatal.clear();
        clock_.waits.clear();
        std::vector<std::string> shown;
        clock_.onSleep = [&](int, int64_t) { shown.push_back(screen().GetText(1, 65, 16)); };
        screen().PutText(1, 65, "12:00:00 OK     ", 0x4E);
        std::vector<Cell> before = screen().Save(1, 65, 1, 16);

        ASSERT_EQ(dos::Lock(other_, 100, 100), 0);  // record 1 of 100 bytes
        TypedFile f;
        ASSERT_TRUE(OpenTypedFile(f, "C:\\DATA.DAT", 100));
        // Plants an unrelated engine error. The plain read's conflict is a DOS code that does not
        // touch it, so a stop that reported the engine's number would show 10200 here.
        isam::IsamSetError(10200);
        char buf[100];
        ReadTypedRec(f, 1, buf, lockIt);
        // The locked read ends when LockRegionWait gives up and never reaches the transfer. The
        // plain read gets the lock violation back from its own retries, and Reported makes that a
        // second fatal call.
        ASSERT_EQ(g_fatal.size(), lockIt ? 1u : 2u);  // a plain read then fails with its DOS code
        EXPECT_EQ(g_fatal[0].text, "Unable to lock file C:\\DATA.DAT");
        EXPECT_EQ(g_fatal[0].code, 10335);
        // There are 51 tries but 50 sleeps: the count is drawn before it is raised, so the sleeps
        // show 0 to 49, and the try that finds it at 50 stops.
        ASSERT_EQ(shown.size(), 50u);
        EXPECT_EQ(shown[0], "Lock retry #0   ");
        EXPECT_EQ(shown[1], "Lock retry #1   ");
        EXPECT_EQ(shown[49], "Lock retry #49  ");
        for (int64_t w : clock_.waits) {
            EXPECT_GE(w, 500);
            EXPECT_LE(w, 999);
        }
        // The cells are saved at the first retry alone. Saving them at a later one would bring
        // back a retry text instead of the clock.
        EXPECT_EQ(screen().Save(1, 65, 1, 16), before);  // restored after the stop
        CloseTypedFile(f);
        ASSERT_EQ(dos::Unlock(other_, 100, 100), 0);
    }
}

TEST_F(TypedFileTest, LockWonAfterRetriesRestoresCellsAndKeepsRecordLocked) {
    screen().PutText(1, 60, "status line text here", 0x1F);
    std::vector<Cell> before = screen().Save(1, 65, 1, 16);
    ASSERT_EQ(dos::Lock(other_, 100, 100), 0);
    clock_.onSleep = [&](int n, int64_t) {
        // Freed during the third sleep, so the fourth try wins and no fourth wait is made.
        if (n == 3) dos::Unlock(other_, 100, 100);
    };
    TypedFile f;
    ASSERT_TRUE(OpenTypedFile(f, "C:\\DATA.DAT", 100));
    char buf[100] = {};
    ASSERT_TRUE(ReadTypedRec(f, 1, buf, true));
    EXPECT_EQ(clock_.waits.size(), 3u);
    EXPECT_EQ(screen().Save(1, 65, 1, 16), before);
    EXPECT_EQ(typedFiles().retryCount, 0);
    // The record stays locked until it is written back.
    EXPECT_EQ(dos::Lock(other_, 100, 1), dos::kLockViolation);
    buf[0] = 'Q';
    ASSERT_TRUE(WriteTypedRec(f, 1, buf));
    EXPECT_EQ(dos::Lock(other_, 100, 1), 0);
    dos::Unlock(other_, 100, 1);
    CloseTypedFile(f);
    EXPECT_EQ(dir_.ReadFile("DATA.DAT")[100], 'Q');
    EXPECT_TRUE(g_fatal.empty());
}

TEST_F(TypedFileTest, OpenRetriesWhileAnotherNodeDeniesTheFile) {
    dos::Handle excl;
    dir_.WriteFile("EXCL.DAT", std::string(10, 'e'));
    // Deny-all makes the second open fail with a sharing error, which the open retries as it does
    // a lock conflict.
    ASSERT_EQ(dos::Open("C:\\EXCL.DAT", dos::kReadWrite | dos::kDenyAll, excl), 0);
    clock_.onSleep = [&](int n, int64_t) {
        if (n == 2) dos::Close(excl);
    };
    TypedFile f;
    ASSERT_TRUE(OpenTypedFile(f, "C:\\EXCL.DAT", 5));
    EXPECT_EQ(clock_.waits.size(), 2u);
    EXPECT_EQ(f.RecordCount(), 2u);
    EXPECT_EQ(FileRecName(f), "C:\\EXCL.DAT");
    EXPECT_TRUE(CloseTypedFile(f));
    EXPECT_TRUE(g_fatal.empty());
}

TEST_F(TypedFileTest, OtherFailuresAreFatalWithTextNameAndCode) {
    TypedFile f;
    EXPECT_FALSE(OpenTypedFile(f, "C:\\MISSING.DAT", 10));
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0].text, "Error opening file C:\\MISSING.DAT");
    // Code 2, file not found, is no lock conflict, so it is reported at once without a wait.
    EXPECT_EQ(g_fatal[0].code, 2);
    EXPECT_TRUE(clock_.waits.empty());

    ASSERT_TRUE(OpenTypedFile(f, "C:\\DATA.DAT", 100));
    char buf[100];
    // Record 4 starts at 4 * 100 = 400, which is the file's length, so no byte is read and the
    // code is 100.
    EXPECT_FALSE(ReadTypedRec(f, 4, buf, false));  // past the end: a short read
    ASSERT_EQ(g_fatal.size(), 2u);
    EXPECT_EQ(g_fatal[1].text, "Error reading file C:\\DATA.DAT");
    EXPECT_EQ(g_fatal[1].code, 100);
    // A failed read with lock leaves no lock behind: no write will come to release it.
    EXPECT_FALSE(ReadTypedRec(f, 4, buf, true));
    EXPECT_EQ(dos::Lock(other_, 400, 100), 0);
    dos::Unlock(other_, 400, 100);
    // Drops the report of the locked read, so that the write's failure below is found at index 2.
    g_fatal.pop_back();

    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
        // The write takes 10 of 100 bytes and still returns 0, so the failure shows only in the
        // count that WriteAll compares.
        if (op == dos::Op::Write) count = 10;  // a full disk
        return 0;
    });
    EXPECT_FALSE(WriteTypedRec(f, 1, buf));
    dos::SetFaultHook(nullptr);
    ASSERT_EQ(g_fatal.size(), 3u);
    EXPECT_EQ(g_fatal[2].text, "Error writing file C:\\DATA.DAT");
    // A record read with its lock and then failed in the write gives its lock back all the same.
    ASSERT_TRUE(ReadTypedRec(f, 2, buf, true));
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write) count = 10;
        return 0;
    });
    EXPECT_FALSE(WriteTypedRec(f, 2, buf));
    dos::SetFaultHook(nullptr);
    EXPECT_EQ(g_fatal.size(), 4u);
    // Record 2 covers bytes 200 to 299. The other handle can lock them because WriteTypedRec
    // unlocks before it reports the failed write.
    EXPECT_EQ(dos::Lock(other_, 200, 100), 0);
    dos::Unlock(other_, 200, 100);
    CloseTypedFile(f);
}

TEST_F(TypedFileTest, RecFileReadsRecordsAtPositions) {
    dir_.WriteFile("REC.DAT", "aaaabbbbcccc");
    TRecFile r;
    ASSERT_TRUE(r.Init("C:\\REC.DAT", kFileModeReadOnly, 4));
    // The fifth byte stays 0 and ends the string after a 4-byte record.
    char buf[5] = {};
    ASSERT_TRUE(r.ReadRecAt(2, buf));
    EXPECT_STREQ(buf, "cccc");
    ASSERT_TRUE(r.ReadRecAt(1, buf));
    EXPECT_STREQ(buf, "bbbb");
    // Record 3 would start at 3 * 4 = 12, the end of the file.
    EXPECT_FALSE(r.ReadRecAt(3, buf));
    EXPECT_EQ(g_fatal.size(), 1u);
    EXPECT_TRUE(r.Done());
}

TEST(TypedFileHelpers, StringsAndFiles) {
    EXPECT_EQ(CharPos('b', "abc"), 2);
    EXPECT_EQ(CharPos('z', "abc"), 0);
    const struct { int n; const char* s; int pos; } words[] = {
        {1, "  one two", 3}, {2, "  one two", 7}, {3, "  one two", 0}, {2, "a,b;;c", 3}, {3, "a,b;;c", 6},
    };
    // In "a,b;;c" the two semicolons enclose no word, so word 3 is the c at position 6.
    for (auto w : words) EXPECT_EQ(WordStartPos(w.n, w.s, " ,;"), w.pos) << w.s << " " << w.n;
    // The minus sign is skipped like a letter, so the result is not negative.
    EXPECT_EQ(DigitsValue("a1b2-3"), 123);
    EXPECT_EQ(DigitsValue(""), 0);

    testing::TempDir dir;
    dir.WriteFile("SIZE.TXT", "12345");
    EXPECT_EQ(FileSizeByName("C:\\SIZE.TXT"), 5);
    EXPECT_EQ(FileSizeByName("C:\\NONE.TXT"), 0);
    EXPECT_TRUE(DirExists("C:\\"));
    EXPECT_FALSE(DirExists("C:\\SIZE.TXT"));
    EraseFileQuiet("C:\\SIZE.TXT");
    // The second call finds no file, and its error is dropped.
    EraseFileQuiet("C:\\SIZE.TXT");
    EXPECT_FALSE(dir.Exists("SIZE.TXT"));
    EXPECT_TRUE(IoFailed(2));
    EXPECT_EQ(LastIoError(), 2);
    ClearIoError();
    EXPECT_FALSE(IoFailed(0));
}

}  // namespace
}  // namespace tv

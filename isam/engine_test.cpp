/*
 * Tests the engine's status handling, its one-time start, its mapping of DOS failures, the region
 * locks and the entry step against files in a test directory. Most tests share the EngineTest
 * fixture, whose Start brings the engine up with a chosen network driver; after that a call is
 * made and its bool result is checked together with the engine status read through Error(). The
 * status lives in the one engine object, so cases that must not see an earlier failure clear it
 * first. Time comes from a fake clock and disk failures from a fault hook, which makes waits and
 * faults exact.
 */
#include "isam/engine.h"

#include <gtest/gtest.h>

#include "isam/test_support.h"
#include "platform/clock.h"
#include "platform/memory.h"

namespace tv::isam {
namespace {

using testing::EngineTest;

TEST(IsamErrorKind, ClassifiesByNumber) {
    // The rows sit on class borders, because neighbouring numbers can differ: 9900 is worth
    // retrying but 9901 is not, 10000 is class 4 while 10001 to 10009 are save-mode failures, and
    // 10299 still counts as not found where 10300 does not.
    const struct { int16_t error; int kind; } cases[] = {
        {0, 0},     {9903, 1},  {10200, 1}, {10250, 1}, {10299, 1}, {10410, 1}, {9900, 2},  {10065, 2},
        {10110, 2}, {10306, 2}, {10330, 2}, {10332, 2}, {10335, 2}, {10355, 2}, {10397, 2}, {10399, 2},
        {10001, 3}, {10004, 3}, {10009, 3}, {10000, 4}, {10010, 4}, {10020, 4}, {10140, 4}, {10398, 4},
        {9901, 4},  {10300, 4},
    };
    for (auto c : cases) {
        // The error goes through the engine status so that the overload without an argument is
        // tested; the row with 0 clears the status instead of setting a failure.
        IsamSetError(c.error);
        EXPECT_EQ(IsamErrorKind(), c.kind) << c.error;
    }
    IsamClearError();
    EXPECT_EQ(IsamErrorKind(), 0);
    EXPECT_TRUE(engine().IsamSucceeded);
}

TEST(IsamErrorMessage, TextsOfTheTable) {
    // Numbers from 9500 to 9899 carry the DOS code as their distance from 9500, so 9505 gives 5
    // and 9899 gives 399. At 9900 the engine's own texts begin, and gaps such as 9906 give an
    // empty string.
    const struct { int16_t n; const char* text; } cases[] = {
        {9505, "DOS error code <5>"},
        {9500, "DOS error code <0>"},
        {9899, "DOS error code <399>"},
        {9900, "Invalid path name"},
        {9903, "File not found"},
        {9908, "Invalid access code"},
        {10000, "Page buffer is smaller than MaxHeight"},
        {10001, "Serious I/O error occurred while in save mode"},
        {10009, "Serious I/O error occurred while in save mode"},
        {10020, "Record length less than 22 or more than 2147483647 bytes"},
        {10040, "Insufficient memory"},
        {10125, "Key too long"},
        {10135, "Record 0 must not be accessed"},
        {10170, "Consistency of Fileblock endangered"},
        {10245, "No smaller key found"},
        {10306, "Too many Fileblock accesses"},
        {10323, "Close of Fileblock not possible because of a non-removeable lock"},
        {10341, "Fileblock unlock attempt failed"},
        {10356, "Insufficient memory to allocate Fileblock"},
        {10399, "A lock prevents the operation"},
        {10398, "Fileblock must be locked"},
        {10465, "Data and save file exist simultaneously"},
        {10999, ""},
        {0, ""},
        {9906, ""},
    };
    for (auto c : cases) EXPECT_EQ(IsamErrorMessage(c.n), c.text) << c.n;
}

using BTInitIsamTest = EngineTest;

TEST_F(BTInitIsamTest, StartsOnceWithEightBuffers) {
    // The heap value limits the pool to 8 buffers and fewer than 8 is a failure, so 8 is the only
    // count a successful start can return here.
    EXPECT_EQ(BTInitIsam(kNetShare, kBufferHeapLimited), 8);
    EXPECT_TRUE(engine().initialised);
    EXPECT_EQ(engine().stationCount, 250);
    EXPECT_EQ(BTInitIsam(kNetShare, kBufferHeapLimited), 0);
    EXPECT_EQ(Error(), 10450);
}

TEST_F(BTInitIsamTest, RefusesUnknownNetworkType) {
    EXPECT_EQ(BTInitIsam(7, kBufferHeapLimited), 0);
    EXPECT_EQ(Error(), 10310);
    // The flag must stay false after a refusal, since a set flag would make the next start answer
    // 10450.
    EXPECT_FALSE(engine().initialised);
}

TEST_F(BTInitIsamTest, TooLittleMemoryLeavesTheEngineUninitialised) {
    {
        // The budget of 13730 bytes applies only inside this block; the checks after it run with
        // the limit lifted and still find the engine stopped.
        ScopedMemBudget budget(5 * 2746);
        EXPECT_EQ(BTInitIsam(kNetSingleUser, kBufferHeapLimited), 0);
        EXPECT_EQ(Error(), 10000);
    }
    EXPECT_FALSE(engine().initialised);
    // Every later call fails with 10455; the region lock answers true.
    EXPECT_TRUE(IsamLockRegion(0, 1, 0, 0, 0));
    EXPECT_EQ(Error(), 10455);
}

TEST(IsamWait, CutsToOneHourAndReturnsAtOnceForZero) {
    // The clock is declared before the scope that installs it, so it is destroyed after the scope
    // has ended.
    FakeClock fake;
    ScopedClock scope(fake);
    IsamWait(0);
    IsamWait(-5);
    EXPECT_EQ(fake.SleptMs(), 0);
    IsamWait(5000000);
    // SleptMs is a running total: 5000000 ms is cut to 3600000, and the later wait of 64 brings it
    // to 3600064.
    EXPECT_EQ(fake.SleptMs(), 3600000);
    IsamWait(64);
    EXPECT_EQ(fake.SleptMs(), 3600064);
}

TEST(ExtendHandles, CutsTheCountTo254) {
    // This test has no fixture, so it runs the module start itself to begin with a clean engine.
    IsamUnitInit();
    ExtendHandles(300);
    EXPECT_EQ(LastHandleRequest(), 254);
    EXPECT_TRUE(engine().IsamSucceeded);
    EXPECT_TRUE(RaiseHandleLimit());
    EXPECT_EQ(LastHandleRequest(), 255);
}

// The DOS calls map their failures to engine numbers on real files.
using DosMappingTest = EngineTest;

TEST_F(DosMappingTest, MapsFailuresOfRealFiles) {
    Start();
    dir.WriteFile("SHORT.DAT", "abc");
    dos::Handle h = dos::kNoHandle;

    EXPECT_FALSE(IsamOpen("C:\\MISSING.DAT", dos::kReadWrite, h));
    EXPECT_EQ(Error(), 9903);
    EXPECT_EQ(engine().firstDosError, 2);
    // The kept AX value joins the DOS open function 3Dh with the access mode 02h, read and write.
    EXPECT_EQ(engine().firstDosFunction, 0x3D02);

    // The engine keeps the first DOS error since the last clear, so each case clears before it
    // provokes its own failure.
    IsamClearError();
    EXPECT_FALSE(IsamOpen("C:\\NODIR\\X.DAT", dos::kReadWrite, h));
    EXPECT_EQ(Error(), 9900);
    IsamClearError();
    EXPECT_FALSE(IsamCreate("C:\\NODIR\\X.DAT", h));
    EXPECT_EQ(Error(), 9900);
    IsamClearError();
    EXPECT_FALSE(IsamDelete("C:\\MISSING.DAT"));
    EXPECT_EQ(Error(), 9903);
    IsamClearError();
    // IsamClose takes the handle by reference to reset it, so the invalid number needs a variable.
    dos::Handle bad = 999;
    EXPECT_FALSE(IsamClose(bad));
    EXPECT_EQ(Error(), 9904);

    IsamClearError();
    ASSERT_TRUE(IsamOpen("C:\\SHORT.DAT", dos::kReadWrite | dos::kDenyNone, h));
    char buf[10];
    // The file holds 3 bytes. An exact read of 10 must fail, while IsamReadSome below accepts the
    // short read and reports 3.
    EXPECT_FALSE(IsamReadAt(h, 0, buf, 10));
    EXPECT_EQ(Error(), 10070);
    uint32_t done = 0;
    IsamClearError();
    EXPECT_TRUE(IsamReadSome(h, 0, buf, 10, done));
    EXPECT_EQ(done, 3u);
    EXPECT_TRUE(IsamClose(h));
}

TEST_F(DosMappingTest, FullDiskIsAShortWriteAnd10075) {
    Start();
    dos::Handle h = dos::kNoHandle;
    ASSERT_TRUE(IsamCreate("C:\\FULL.DAT", h));
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
        // The hook cuts the count but returns 0, so DOS reports success; only comparing 4 written
        // bytes with the 100 requested reveals the full disk.
        if (op == dos::Op::Write && count > 4) count = 4;
        return 0;
    });
    char data[100] = {};
    EXPECT_FALSE(IsamWriteAt(h, 0, data, sizeof data));
    EXPECT_EQ(Error(), 10075);
    dos::SetFaultHook({});
    IsamClose(h);
}

TEST_F(DosMappingTest, AWriteToADeviceThatFailsGives10140) {
    Start();
    dos::Handle h = dos::kNoHandle;
    ASSERT_TRUE(IsamCreate("C:\\FAULT.DAT", h));
    // Here the call itself fails with a DOS code, which maps to 10140 rather than the 10075 of a
    // short write, and the raw code stays in firstDosError.
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
        return op == dos::Op::Write ? dos::kWriteFault : 0;
    });
    char data[8] = {};
    EXPECT_FALSE(IsamWriteAt(h, 0, data, sizeof data));
    EXPECT_EQ(Error(), 10140);
    EXPECT_EQ(engine().firstDosError, dos::kWriteFault);
    dos::SetFaultHook({});
    IsamClose(h);
}

TEST_F(DosMappingTest, ReadOfARangeAnotherHandleLockedIs10140) {
    Start(kNetShare);
    dir.WriteFile("LOCKED.DAT", std::string(64, 'x'));
    dos::Handle a = dos::kNoHandle, b = dos::kNoHandle;
    ASSERT_TRUE(IsamOpen("C:\\LOCKED.DAT", dos::kReadWrite | dos::kDenyNone, a));
    ASSERT_TRUE(IsamOpen("C:\\LOCKED.DAT", dos::kReadWrite | dos::kDenyNone, b));
    ASSERT_TRUE(IsamLockRegion(0, 4, a, 0, 0));
    char buf[8];
    // Bytes 0 to 7 overlap the range 0 to 3 locked through the other handle, and a partial overlap
    // is enough to refuse the whole read.
    EXPECT_FALSE(IsamReadAt(b, 0, buf, 8));
    EXPECT_EQ(Error(), 10140);
    EXPECT_TRUE(IsamUnlockRegion(0, 4, a));
    IsamClose(a);
    IsamClose(b);
}

// --- Region locks of any open file ---------------------------------------------------------

class RegionLockTest : public EngineTest {
protected:
    // Opens one file twice, with deny-none so that both opens can coexist. It calls dos::Open
    // directly, which returns 0 on success, and must be void because ASSERT_EQ returns without a
    // value.
    void Open2() {
        dir.WriteFile("NODEINFO.DAT", std::string(512, '\0'));
        ASSERT_EQ(dos::Open("C:\\NODEINFO.DAT", dos::kReadWrite | dos::kDenyNone, a), 0);
        ASSERT_EQ(dos::Open("C:\\NODEINFO.DAT", dos::kReadWrite | dos::kDenyNone, b), 0);
    }
    // Closes the handles even when an assertion ends a test early; the kNoHandle checks cover a
    // test that never opened them.
    ~RegionLockTest() override {
        if (a != dos::kNoHandle) dos::Close(a);
        if (b != dos::kNoHandle) dos::Close(b);
    }
    dos::Handle a = dos::kNoHandle, b = dos::kNoHandle;
};

TEST_F(RegionLockTest, SingleUserDriverGrantsEveryLock) {
    Start(kNetSingleUser);
    Open2();
    EXPECT_TRUE(IsamLockRegion(0, 10, a, 768, 64));
    // The same range is granted to a second handle, which the SHARE and NetWare drivers refuse.
    EXPECT_TRUE(IsamLockRegion(0, 10, b, 768, 64));
    EXPECT_TRUE(IsamUnlockRegion(0, 10, b));
    EXPECT_TRUE(engine().IsamSucceeded);
}

TEST_F(RegionLockTest, ShareRetriesUntilTheTimeOut) {
    FakeClock fake;
    ScopedClock scope(fake);
    Start(kNetShare);
    Open2();
    ASSERT_TRUE(IsamLockRegion(100, 20, a, 0, 0));
    // Handle a holds bytes 100 to 119, so each request for byte 110 fails after using up its
    // time-out. With 768 and 64 that is 768 / 64 = 12 attempts; with 100 and 64 a second attempt
    // still fits after one wait.
    const struct { uint16_t timeOut, delay; int sleeps; } cases[] = {
        {768, 64, 11},  // 12 attempts, 11 waits between them
        {0, 64, 0},     // one attempt
        {100, 64, 1},   // two attempts
        {768, 0, 0},    // no retry delay: one attempt instead of a loop without end
    };
    for (auto c : cases) {
        int before = fake.Sleeps();
        EXPECT_FALSE(IsamLockRegion(110, 1, b, c.timeOut, c.delay));
        // Losing a lock to the time-out is an answer, not an error, so the status must stay
        // successful.
        EXPECT_TRUE(engine().IsamSucceeded);
        EXPECT_EQ(fake.Sleeps() - before, c.sleeps) << c.timeOut << "/" << c.delay;
    }
    EXPECT_EQ(fake.SleptMs(), 11 * 64 + 64);
    EXPECT_TRUE(IsamLockRegion(120, 5, b, 0, 0));  // beside the locked range
    EXPECT_TRUE(IsamUnlockRegion(100, 20, a));
    EXPECT_TRUE(IsamLockRegion(110, 1, b, 768, 64));
    EXPECT_TRUE(IsamUnlockRegion(110, 1, b));
    EXPECT_FALSE(IsamUnlockRegion(110, 1, b));  // nothing left to unlock
}

TEST_F(RegionLockTest, NetWareDriverLocksOnTheSameRanges) {
    FakeClock fake;
    ScopedClock scope(fake);
    Start(kNetNetWare);
    Open2();
    ASSERT_TRUE(IsamLockRegion(0, 1, a, 768, 64));
    EXPECT_FALSE(IsamLockRegion(0, 1, b, 768, 64));
    // Only a lower bound of 704 ms is checked, one retry delay less than the time-out, which
    // leaves the exact number of waits open.
    EXPECT_GE(fake.SleptMs(), 768 - 64);
    EXPECT_FALSE(IsamLockRegion(0, 1, b, 0, 64));
    EXPECT_TRUE(IsamUnlockRegion(0, 1, a));
    EXPECT_TRUE(IsamLockRegion(0, 1, b, 0, 64));
}

}  // namespace
}  // namespace tv::isam

namespace tv::isam {
namespace {

using EntryStepTest = testing::EngineTest;

// The entry step tests its requirements in order and stops at the first failure.
TEST_F(EntryStepTest, RefusesInOrder) {
    // A fileblock that was never opened. Before the start even this gives 10455, which shows that
    // the engine check comes ahead of the fileblock check.
    Fileblock bogus;
    EXPECT_FALSE(EnterIsamCall(&bogus, 0));
    EXPECT_EQ(Error(), 10455);
    Start(kNetShare);
    EXPECT_FALSE(EnterIsamCall(nullptr, 0));
    EXPECT_EQ(Error(), 10445);
    EXPECT_FALSE(EnterIsamCall(&bogus, 0));  // no signature
    EXPECT_EQ(Error(), 10445);

    // Two keys make 1 and 2 the valid key numbers, so the cases below use 0 and 3 as the values
    // just outside.
    KeyDescrSet keys = Keys({{5, 0}, {5, 1}});
    CreateFileBlock("C:\\E", 30, 2, keys);
    Fileblock* ro = nullptr;
    Fileblock* net = nullptr;
    OpenFileBlock(ro, "C:\\E", true, false, false, false);
    OpenFileBlock(net, "C:\\E", false, false, false, true);
    ASSERT_TRUE(ro && net);
    // Rows that break two requirements show the order: key number 0 is invalid as well, yet the
    // read-only fileblock gives 10065 and the unlocked network one 10398. The last row passes
    // without a fileblock lock because kReqLock is not asked for.
    const struct { Fileblock* fb; unsigned req; int keyNr; int16_t error; } cases[] = {
        {ro, kReqWrite | kReqKeyNr, 0, 10065},
        {ro, kReqKeyNr, 0, 10164},
        {ro, kReqKeyNr, 3, 10164},
        {ro, kReqKeyNr, 2, 0},
        {net, kReqLock | kReqKeyNr, 0, 10398},
        {net, kReqWrite | kReqKeyNr, 1, 0},
    };
    for (auto c : cases) {
        bool ok = EnterIsamCall(c.fb, c.req, c.keyNr);
        EXPECT_EQ(ok, c.error == 0);
        EXPECT_EQ(Error(), c.error) << c.req << " " << c.keyNr;
        // The exit step runs after refused entries too. The fourth row expects status 0 right
        // after a row that left 10164, with no explicit clear between them.
        LeaveIsamCall(c.fb);
    }
    CloseFileBlock(ro);
    CloseFileBlock(net);
}

}  // namespace
}  // namespace tv::isam

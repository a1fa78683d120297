/*
 * Checks the node log on a temporary drive with a hook that makes chosen file operations fail, and
 * the tick wait on a fake clock. The hook and the board record are global, so the fixture resets
 * both after each log test.
 */
#include "door/nodelog.h"

#include <gtest/gtest.h>

#include <string>

#include "common/config.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

namespace tv::door {
namespace {

class NodeLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        board().Config = BoardConfigRec{};
        board().Config.NodeNumber = 7;
        board().Home = "C:\\BBS\\";
        ASSERT_EQ(dos::MkDir("C:\\BBS"), 0);
    }
    void TearDown() override {
        dos::SetFaultHook({});
        board() = BoardSetup{};
    }
    testing::TempDir dir;
};

TEST_F(NodeLogTest, AppendsNodeLinesCreatingTheLogWhenMissing) {
    LogNodeError("Modem did not hangup. Delay set to: 300");
    board().Config.NodeNumber = 12;
    LogNodeError("Didn't receive OK from modem after 5 attempts");
    EXPECT_EQ(dir.ReadFile("BBS/ERROR.LOG"),
              "Node 7: Modem did not hangup. Delay set to: 300\r\nNode 12: Didn't receive OK from modem after 5 attempts\r\n");
}

TEST_F(NodeLogTest, NothingOnANearlyFullDisk) {
    // The limit itself is refused: 1024 free bytes write nothing, 1025 do.
    const struct { uint32_t free; bool written; } cases[] = {{0, false}, {1024, false}, {1025, true}, {1 << 20, true}};
    for (auto c : cases) {
        // Each case must start without a log, or the file of an earlier one would count as
        // written.
        dos::Delete("C:\\BBS\\ERROR.LOG");
        dos::SetFaultHook([&](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
            if (op == dos::Op::DiskFree) count = std::min(count, c.free);
            return 0;
        });
        LogNodeError("text");
        EXPECT_EQ(dir.Exists("BBS/ERROR.LOG"), c.written) << c.free;
    }
}

TEST_F(NodeLogTest, SilentWhenTheLogCannotBeWritten) {
    const dos::Op failing[] = {dos::Op::DiskFree, dos::Op::Open, dos::Op::Create, dos::Op::Write};
    for (dos::Op f : failing) {
        // Each round fails one kind of operation with error 5 and lets the others through.
        dos::SetFaultHook([&](dos::Op op, const std::string&, uint32_t&) -> uint16_t { return op == f ? 5 : 0; });
        LogNodeError("text");
    }
    dos::SetFaultHook({});
    EXPECT_EQ(dir.ReadFile("BBS/ERROR.LOG"), "");
    // Nothing is compared here; the call only has to return.
    board().Home = "Q:\\NOWHERE\\";  // an unmapped drive
    LogNodeError("text");
}

TEST(WaitMs, WaitsWholeTicksAcrossMidnight) {
    // 550 ms is 10 ticks and 1100 ms is 20. The last start lies 100 ms before midnight, so the
    // tick count wraps early in the wait.
    const struct { int64_t start; uint32_t ms; uint32_t ticks; } cases[] = {
        {LocalMsOf(2024, 3, 1, 12, 0, 0), 550, 10},
        {LocalMsOf(2024, 3, 1, 12, 0, 0), 54, 0},          // less than one tick: no wait
        {LocalMsOf(2024, 3, 1, 23, 59, 59, 900), 1100, 20},  // across midnight
    };
    for (auto c : cases) {
        FakeClock fake(c.start);
        ScopedClock use(fake);
        const uint32_t before = clock().Ticks();
        WaitMs(c.ms);
        EXPECT_EQ((clock().Ticks() + kTicksPerDay - before) % kTicksPerDay, c.ticks) << c.ms;
        if (c.ticks == 0) {
            EXPECT_EQ(fake.SleptMs(), 0);
        }
    }
}

}  // namespace
}  // namespace tv::door

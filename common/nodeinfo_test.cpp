#include "common/nodeinfo.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/config.h"
#include "isam/engine.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/testing/lock_wait.h"
#include "tools/testing/temp_dir.h"

namespace tv {
namespace {

std::string g_fatalText;
void RecordFatal(std::string_view text, int) { g_fatalText = text; }

class NodeInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        isam::IsamUnitInit();
        ASSERT_GT(isam::BTInitIsam(isam::kNetShare, isam::kBufferHeapLimited), 0);
        board().Config = BoardConfigRec{};
        board().Config.NodeInfoPath = "C:\\";
        SetFatalReport(RecordFatal);
        g_fatalText.clear();
    }
    void TearDown() override {
        CloseNodeInfo();
        SetFatalReport(nullptr);
        isam::IsamUnitInit();
    }
    std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

    testing::TempDir dir_;
    FakeClock clock_{LocalMsOf(2024, 3, 1, 13, 14, 15)};
    ScopedClock use_{clock_};
};

TEST_F(NodeInfoTest, MissingFileIsCreatedWithMasterAndFreshNodes) {
    EXPECT_EQ(OpenNodeInfo(), 252);
    CloseNodeInfo();

    Stamp now;
    now.Day = uint16_t(DayNumberOf(2024, 3, 1));
    now.Seconds = 13 * 3600 + 14 * 60 + 15;
    NodeInfoMasterRec master{};
    master.Version = "4.00";
    master.Created = now;
    NodeInfoRec node{};
    node.LastCaller = "Initialized";
    node.LastLogOff = now;
    node.Flags = 0x20;
    node.WindowState = 2;
    std::string expected = Bytes(&master, sizeof master);
    for (int i = 0; i < 251; ++i) expected += Bytes(&node, sizeof node);
    std::string file = dir_.ReadFile("NODEINFO.DAT");
    ASSERT_EQ(file.size(), 252u * 241);
    EXPECT_TRUE(file == expected);
    EXPECT_EQ(uint8_t(file[0]), 4);
    EXPECT_EQ(file.substr(1, 4), "4.00");
    EXPECT_TRUE(g_fatalText.empty());
}

TEST_F(NodeInfoTest, FileMadeByAnotherNodeFirstIsOpenedNotMadeAgain) {
    // Another node's first start makes the file between our test for it and our create.
    NodeInfoMasterRec master{};
    master.Version = "4.00";
    master.TotalCalls = 99;
    const std::string theirs = Bytes(&master, sizeof master) + std::string(251 * 241, '\0');
    dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        if (op != dos::Op::Create || path.find("NODEINFO.DAT") == std::string::npos) return 0;
        dir_.WriteFile("NODEINFO.DAT", theirs);
        return dos::kFileExists;
    });
    EXPECT_EQ(OpenNodeInfo(), 252);
    dos::SetFaultHook(nullptr);
    ASSERT_TRUE(ReadNodeInfoMaster(false));
    EXPECT_EQ(nodeInfo().master.TotalCalls, 99);
    CloseNodeInfo();
    EXPECT_TRUE(dir_.ReadFile("NODEINFO.DAT") == theirs);
    EXPECT_TRUE(g_fatalText.empty());
}

TEST_F(NodeInfoTest, AFileWhoseMasterRecordCouldNotBeWrittenIsMadeAgainNextTime) {
    // The disk is full when the first start writes the master record.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && path.find("NODEINFO.DAT") != std::string::npos) count = 0;
        return 0;
    });
    EXPECT_EQ(OpenNodeInfo(), 0);
    dos::SetFaultHook(nullptr);
    EXPECT_EQ(g_fatalText, "Error adding master record");
    CloseNodeInfo();
    EXPECT_FALSE(dir_.Exists("NODEINFO.DAT"));  // no empty file for the next start to stop at

    g_fatalText.clear();
    EXPECT_EQ(OpenNodeInfo(), 252);
    EXPECT_TRUE(g_fatalText.empty()) << g_fatalText;
    CloseNodeInfo();
    EXPECT_EQ(dir_.ReadFile("NODEINFO.DAT").size(), 252u * 241);
}

// The first start stopped at any moment of making the file (the power goes, the node is killed):
// the next start finds none and makes it, or finds it with its master record and completes it.
TEST_F(NodeInfoTest, AFileMadeWhenAStopComesIsMadeOrCompletedNextTime) {
    int moments = 0;
    ASSERT_EQ(tv::testing::RunStoppedAt(0, [] { return OpenNodeInfo() == 252 ? 0 : 1; }, &moments), 0);
    ASSERT_GE(moments, 3);
    const std::string whole = dir_.ReadFile("NODEINFO.DAT");
    for (int stop = 1; stop <= moments; ++stop) {
        std::filesystem::remove(dir_.Linux("NODEINFO.DAT"));
        ASSERT_EQ(tv::testing::RunStoppedAt(stop, [] { return OpenNodeInfo() == 252 ? 0 : 1; }), 99) << stop;
        g_fatalText.clear();
        OpenNodeInfo();  // a short file is completed (and the count of that start is 0)
        EXPECT_TRUE(nodeInfo().file.IsOpen()) << stop;
        EXPECT_TRUE(g_fatalText.empty()) << stop << ": " << g_fatalText;
        CloseNodeInfo();
        EXPECT_TRUE(dir_.ReadFile("NODEINFO.DAT") == whole) << stop;
    }
}

TEST_F(NodeInfoTest, ShortFileIsReinitialisedKeepingTheMaster) {
    NodeInfoMasterRec master{};
    master.Version = "4.00";
    master.TotalCalls = 4711;
    master.HighUserNumber = 57;
    std::string file = Bytes(&master, sizeof master) + std::string(99 * 241, '\xEE');
    dir_.WriteFile("NODEINFO.DAT", file);
    EXPECT_EQ(OpenNodeInfo(), 0);
    ASSERT_TRUE(ReadNodeInfoMaster(false));
    EXPECT_EQ(nodeInfo().master.TotalCalls, 4711);
    NodeInfoRec last{};
    ASSERT_TRUE(ReadNodeRec(250, last, false));  // node 250 is record 251, the last
    EXPECT_EQ(last.LastCaller.str(), "Initialized");
    EXPECT_EQ(last.Flags, kNodeScreenWrites);
    CloseNodeInfo();
    std::string now = dir_.ReadFile("NODEINFO.DAT");
    ASSERT_EQ(now.size(), 252u * 241);
    EXPECT_TRUE(now.substr(0, 241) == file.substr(0, 241));
    EXPECT_EQ(now.find('\xEE'), std::string::npos);
}

TEST_F(NodeInfoTest, ManagerAndPackerNeedAnExistingSoundFile) {
    int nodes = -1;
    EXPECT_EQ(OpenNodeInfoForManager(nodes), NodeInfoOpen::Missing);
    EXPECT_EQ(OpenNodeInfoExisting(), NodeInfoOpen::Missing);
    const struct { int records; NodeInfoOpen result; int nodes; } cases[] = {
        {2, NodeInfoOpen::Corrupt, 0},  {3, NodeInfoOpen::Ok, 2},       {252, NodeInfoOpen::Ok, 251},
        {253, NodeInfoOpen::Corrupt, 0}, {260, NodeInfoOpen::Corrupt, 0},  // 259 nodes, not 3
    };
    for (auto c : cases) {
        dir_.WriteFile("NODEINFO.DAT", std::string(size_t(c.records) * 241, '\0'));
        EXPECT_EQ(OpenNodeInfoForManager(nodes), c.result) << c.records;
        EXPECT_EQ(nodes, c.nodes) << c.records;
        CloseNodeInfo();
    }
    EXPECT_EQ(OpenNodeInfoExisting(), NodeInfoOpen::Ok);
    CloseNodeInfo();
    EXPECT_EQ(OpenNodeInfoReadOnly("C:\\", nodes), NodeInfoOpen::Ok);
    EXPECT_EQ(nodes, 258);
    CloseNodeInfo();
    EXPECT_EQ(OpenNodeInfoReadOnly("C:\\NONE\\", nodes), NodeInfoOpen::Missing);
    // an empty file has no master record: refused, no negative count, nothing left open
    dir_.WriteFile("EMPTY/NODEINFO.DAT", "");
    EXPECT_EQ(OpenNodeInfoReadOnly("C:\\EMPTY\\", nodes), NodeInfoOpen::Corrupt);
    EXPECT_EQ(nodes, 0);
    dir_.WriteFile("EMPTY/NODEINFO.DAT", std::string(241, '\0'));
    EXPECT_EQ(OpenNodeInfoReadOnly("C:\\EMPTY\\", nodes), NodeInfoOpen::Ok);
    EXPECT_EQ(nodes, 0);
    CloseNodeInfo();
    dos::Handle h;
    EXPECT_EQ(dos::Open("C:\\EMPTY\\NODEINFO.DAT", dos::kReadWrite | dos::kDenyAll, h), 0);  // nothing holds it
    dos::Close(h);
}

TEST_F(NodeInfoTest, OwnRecordFollowsTheConfiguredNode) {
    board().Config.NodeNumber = 7;
    ASSERT_EQ(OpenNodeInfo(), 252);
    ASSERT_TRUE(ReadOwnNodeRec(true));
    nodeInfo().own.CallerName = "Ann Marie Lee";
    nodeInfo().own.Status = kNodeLoggedIn;
    ASSERT_TRUE(WriteOwnNodeRec());
    NodeInfoRec rec{};
    ASSERT_TRUE(ReadNodeRec(7, rec, false));
    EXPECT_EQ(rec.CallerName.str(), "Ann Marie Lee");
    // A node number outside 0 to 250 reaches neither the master record nor past the last record.
    for (int node : {-1, 251, 255}) {
        EXPECT_FALSE(WriteNodeRec(node, rec)) << node;
        EXPECT_FALSE(ReadNodeRec(node, rec, true)) << node;
    }
    board().Config.NodeNumber = 251;
    EXPECT_FALSE(WriteOwnNodeRec());
    CloseNodeInfo();
    std::string file = dir_.ReadFile("NODEINFO.DAT");
    EXPECT_EQ(file.size(), 252u * 241);
    EXPECT_EQ(file.substr(1, 4), "4.00");
    EXPECT_EQ(file.substr(8 * 241 + 15, 13), "Ann Marie Lee");
    EXPECT_TRUE(g_fatalText.empty());
}

// A clock that gives another node's lock back at the first wait.
class ReleasingClock : public FakeClock {
public:
    using FakeClock::FakeClock;
    dos::Handle holder = dos::kNoHandle;
    int sleeps = 0;
    void SleepMs(int64_t ms) override {
        FakeClock::SleepMs(ms);
        if (++sleeps == 1) dos::Unlock(holder, 0, kNodeInfoRecSize);
    }
};

// The display-file editor reads the master record while a node may hold it locked for a moment
// (changing the totals or its active mark): it waits for it as for any shared record.
TEST_F(NodeInfoTest, ReadOnlyOpeningWaitsForANodeHoldingTheMasterRecord) {
    ASSERT_EQ(OpenNodeInfo(), 252);
    nodeInfo().master.TotalCalls = 1234;
    ASSERT_TRUE(ReadNodeInfoMaster(true));
    nodeInfo().master.TotalCalls = 1234;
    ASSERT_TRUE(WriteNodeInfoMaster());
    CloseNodeInfo();
    ReleasingClock releasing(LocalMsOf(2024, 3, 1, 13, 14, 15));
    ScopedClock use(releasing);
    ASSERT_EQ(dos::Open("C:\\NODEINFO.DAT", kFileModeShared, releasing.holder), 0);
    ASSERT_EQ(dos::Lock(releasing.holder, 0, kNodeInfoRecSize), 0);
    int nodes = -1;
    EXPECT_EQ(OpenNodeInfoReadOnly("C:\\", nodes), NodeInfoOpen::Ok);
    EXPECT_EQ(nodes, 250);
    EXPECT_EQ(nodeInfo().master.TotalCalls, 1234);
    EXPECT_EQ(releasing.sleeps, 1);
    EXPECT_TRUE(g_fatalText.empty());
    CloseNodeInfo();
    dos::Close(releasing.holder);
}

TEST(NowStampTest, StampAtMidnightHasTheDateOfItsTime) {
    // The date is read at 23:59:59.999, the time at midnight (the clock moves on one millisecond
    // at every reading): the stamp is the new day at 0.
    SteppingClock ticking(LocalMsOf(2024, 3, 1, 23, 59, 59, 999), 1);
    ScopedClock use(ticking);
    Stamp s;
    NowStamp(s);
    EXPECT_EQ(s.Day, uint16_t(DayNumberOf(2024, 3, 2)));
    EXPECT_EQ(s.Seconds, 0);
}

TEST_F(NodeInfoTest, TwoProcessesAddingUnderTheRecordLockLoseNothing) {
    ASSERT_EQ(OpenNodeInfo(), 252);
    CloseNodeInfo();  // each process opens its own handle
    pid_t pids[2];
    for (pid_t& pid : pids) {
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            testing::LockWaitClock waits(dir_.Root());
            SetClock(&waits);
            bool ok = OpenNodeInfo() == 252;
            for (int i = 0; ok && i < 1000; ++i) {
                ok = ReadNodeInfoMaster(true);
                nodeInfo().master.TotalCalls = nodeInfo().master.TotalCalls + 1;
                ok = ok && WriteNodeInfoMaster() && g_fatalText.empty();
            }
            CloseNodeInfo();
            if (!ok) std::fprintf(stderr, "%s\n", g_fatalText.c_str());  // why, for the failure
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(OpenNodeInfo(), 252);
    ASSERT_TRUE(ReadNodeInfoMaster(false));
    EXPECT_EQ(nodeInfo().master.TotalCalls, 2000);
}

}  // namespace
}  // namespace tv

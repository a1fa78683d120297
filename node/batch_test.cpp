/*
 * Runs the batch pass at two levels: a table drives the change of one record in memory, and the
 * file tests run whole passes over NODEINFO.DAT and read the records back. A file test opens the
 * typed files, parses arguments into node options, catches the pass's lines in a string stream,
 * then compares lines, records and fatal texts. For the lock cases a forked child holds one
 * record, so that the retries and the giving up happen for real.
 */
#include "node/batch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "node/test_support.h"

namespace tv::node {
namespace {

using testing::FatalTexts;
using testing::NodeTest;

// The bits can be read off the rows: maintenance next is 8000h, drop caller 0100h, down next
// 0080h, so waking 81A0h leaves 0020h. With wake and maintenance together, 80A0h first loses 8000h
// and 0080h, then gets 8000h back: 8020h.
TEST(NodeActions, ChangeStatusAndFlagsByTheNodesState) {
    const struct {
        uint8_t status;
        int32_t flags;
        uint8_t actions;
        uint8_t newStatus;
        int32_t newFlags;
    } cases[] = {
        // maintenance: down at once unless a caller or an event is on the node
        {kNodeDown, 0x0020, kActMaintenance, kNodeMaintenance, 0x8020},
        {kNodeUp, 0x0020, kActMaintenance, kNodeMaintenance, 0x8020},
        {kNodeSigningOn, 0x0020, kActMaintenance, kNodeSigningOn, 0x8020},
        {kNodeLoggedIn, 0x0020, kActMaintenance, kNodeLoggedIn, 0x8020},
        {kNodeEvent, 0x0020, kActMaintenance, kNodeEvent, 0x8020},
        {kNodeMaintenance, 0x8020, kActMaintenance, kNodeMaintenance, 0x8020},
        {kNodeFax, 0x0020, kActMaintenance, kNodeMaintenance, 0x8020},
        // wake: the three flags go, a node in maintenance is down
        {kNodeMaintenance, 0x81A0, kActWake, kNodeDown, 0x0020},
        {kNodeUp, 0x81A0, kActWake, kNodeUp, 0x0020},
        {kNodeLoggedIn, 0x8120, kActWake, kNodeLoggedIn, 0x0020},
        {kNodeDown, 0x0020, kActWake, kNodeDown, 0x0020},
        // DOS next, remove caller
        {kNodeDown, 0x0020, kActDosNext, kNodeDown, 0x00A0},
        {kNodeLoggedIn, 0x0020, kActRemoveCaller, kNodeLoggedIn, 0x0120},
        // together: wake first, so maintenance wins; other bits stay
        {kNodeMaintenance, 0x80A0, kActWake | kActMaintenance, kNodeMaintenance, 0x8020},
        {kNodeLoggedIn, 0x0020, kActMaintenance | kActDosNext | kActRemoveCaller, kNodeLoggedIn, 0x81A0},
        {kNodeUp, 0x0420, kActWake | kActDosNext, kNodeUp, 0x04A0},
        {kNodeUp, int32_t(0xFFFF0000), kActWake, kNodeUp, int32_t(0xFFFF0000)},
    };
    for (const auto& c : cases) {
        NodeInfoRec rec{};
        rec.Status = c.status;
        rec.Flags = c.flags;
        // Shows up any change outside status and flags.
        rec.CallerName = "Kept";
        ApplyNodeActions(rec, c.actions);
        EXPECT_EQ(rec.Status, c.newStatus) << int(c.status) << " " << int(c.actions);
        EXPECT_EQ(int32_t(rec.Flags), c.newFlags) << int(c.status) << " " << int(c.actions);
        EXPECT_EQ(rec.CallerName.str(), "Kept");
    }
}

class BatchTest : public NodeTest {};

TEST_F(BatchTest, RangeChangesOnlyItsNodes) {
    SetNode(3, kNodeLoggedIn, 0x20, "Ann Marie Lee");
    SetNode(4, kNodeUp, 0x20);
    SetNode(5, kNodeDown, 0x20);
    const std::string before = home.ReadFile("BBS/NODEINFO.DAT");
    Open();
    std::ostringstream out;
    // /R turns flags 0020h into 8020h on all three nodes, but only nodes 4 and 5 change status,
    // since node 3 has a caller. One dot is printed for each record written.
    ASSERT_TRUE(RunBatchPass(ParseNodeArgs({"3-5", "/R"}), manager().nodeCount, out));
    EXPECT_EQ(out.str(), "\ntvNODE Version 4.0\nProcessing 3 nodes\n...\nFinished processing\n");
    EXPECT_EQ(FileNode(3).Status, kNodeLoggedIn);  // the caller stays; the node goes down after him
    EXPECT_EQ(int32_t(FileNode(3).Flags), 0x8020);
    EXPECT_EQ(FileNode(4).Status, kNodeMaintenance);
    EXPECT_EQ(FileNode(5).Status, kNodeMaintenance);
    const std::string after = home.ReadFile("BBS/NODEINFO.DAT");
    ASSERT_EQ(after.size(), before.size());
    // One record comes before node 0's, so node n starts at (n + 1) * kNodeInfoRecSize: node 3 at
    // 4 records, and node 5 ends at 7.
    const size_t first = 4 * kNodeInfoRecSize, last = 7 * kNodeInfoRecSize;  // records of nodes 3..5
    EXPECT_TRUE(after.substr(0, first) == before.substr(0, first));
    EXPECT_TRUE(after.substr(last) == before.substr(last));
    EXPECT_TRUE(FatalTexts().empty());
}

TEST_F(BatchTest, AllNodesStopAtTheNodeCount) {
    Open(11);  // nodes 0 to 9
    std::ostringstream out;
    // /A selects nodes 0 to 250, which the heading counts as 251; the loop still ends at the node
    // count, so ten dots follow.
    ASSERT_TRUE(RunBatchPass(ParseNodeArgs({"/A", "/X"}), manager().nodeCount, out));
    EXPECT_EQ(out.str(), "\ntvNODE Version 4.0\nProcessing 251 nodes\n..........\nFinished processing\n");
    for (int n = 0; n < 10; ++n) EXPECT_TRUE(int32_t(FileNode(n).Flags) & kNodeDropCaller) << n;
    EXPECT_EQ(home.ReadFile("BBS/NODEINFO.DAT").size(), 11u * kNodeInfoRecSize);  // never grown
}

TEST_F(BatchTest, WakeAfterMaintenanceRoundTrip) {
    Open();
    std::ostringstream out;
    ASSERT_TRUE(RunBatchPass(ParseNodeArgs({"0-3", "/R"}), manager().nodeCount, out));
    EXPECT_EQ(FileNode(1).Status, kNodeLoggedIn);  // the sample's caller on node 1
    EXPECT_EQ(FileNode(2).Status, kNodeMaintenance);
    ASSERT_TRUE(RunBatchPass(ParseNodeArgs({"0-3", "/W"}), manager().nodeCount, out));
    for (int n : {0, 2, 3}) EXPECT_EQ(FileNode(n).Status, kNodeDown) << n;
    // 8180h is the three bits that wake clears. Node 1 loses them too, though its status stays.
    for (int n = 0; n <= 3; ++n) EXPECT_EQ(int32_t(FileNode(n).Flags) & 0x8180, 0) << n;
    EXPECT_EQ(FileNode(1).Status, kNodeLoggedIn);
}

// Another process that holds the lock of one NODEINFO.DAT record until it is told to let go.
class OtherProcessLock {
public:
    // The child tries the lock and reports one byte, L or E. The parent's read blocks until then,
    // so the outcome is known before the constructor returns. If a pipe cannot be made, nothing is
    // forked and Locked() stays false.
    OtherProcessLock(const std::string& path, int node) {
        if (pipe(up_) != 0 || pipe(down_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            int fd = ::open(path.c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = off_t(node + 1) * kNodeInfoRecSize;
            fl.l_len = kNodeInfoRecSize;
            // F_OFD_SETLK does not wait, so a lock held elsewhere gives E at once. A lock that is
            // won lasts until the child's exit closes fd.
            char c = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) ? 'L' : 'E';
            if (write(up_[1], &c, 1) != 1) _exit(2);
            (void)!read(down_[0], &c, 1);  // until told, or the test ends
            _exit(0);
        }
        char c = 0;
        locked_ = read(up_[0], &c, 1) == 1 && c == 'L';
    }
    ~OtherProcessLock() { Release(); }
    bool Locked() const { return locked_; }
    // Waits for the child to end, not just for the byte to be sent, so the lock is gone on return.
    // With pid_ at -1 the destructor's later call does nothing.
    void Release() {
        if (pid_ <= 0) return;
        (void)!write(down_[1], "U", 1);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        for (int fd : {up_[0], up_[1], down_[0], down_[1]}) close(fd);
    }

private:
    int up_[2] = {-1, -1}, down_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool locked_ = false;
};

TEST_F(BatchTest, LockedRecordIsWaitedForThenChanged) {
    Open();
    OtherProcessLock other(home.HomeLinux() + "/NODEINFO.DAT", 4);
    ASSERT_TRUE(other.Locked());
    std::vector<std::string> shown;
    // Called at each wait for the lock, while the pass is running. Letting go in the third wait
    // makes the next try succeed, so three texts are kept, numbered 0 to 2.
    clock.onSleep = [&](int n, int64_t ms) {
        shown.push_back(screen().GetText(1, 65, 16));
        EXPECT_GE(ms, 500);
        EXPECT_LE(ms, 999);
        if (n == 3) other.Release();
    };
    std::ostringstream out;
    ASSERT_TRUE(RunBatchPass(ParseNodeArgs({"3-5", "/D"}), manager().nodeCount, out));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Lock retry #0   ");
    EXPECT_EQ(shown[2], "Lock retry #2   ");
    EXPECT_EQ(screen().GetText(1, 65, 16), std::string(16, ' '));  // the counter's cells come back
    for (int n = 3; n <= 5; ++n) EXPECT_TRUE(int32_t(FileNode(n).Flags) & kNodeDownNext) << n;
    EXPECT_TRUE(FatalTexts().empty());
}

TEST_F(BatchTest, RecordLockedForGoodIsNeverWritten) {
    Open();
    OtherProcessLock other(home.HomeLinux() + "/NODEINFO.DAT", 4);
    ASSERT_TRUE(other.Locked());
    std::ostringstream out;
    EXPECT_FALSE(RunBatchPass(ParseNodeArgs({"3-5", "/R"}), manager().nodeCount, out));
    // The child keeps the lock to the end of the test, so the pass gives up after 50 waits; node
    // 3, already written, is not undone.
    EXPECT_EQ(clock.sleeps, 50);
    ASSERT_EQ(FatalTexts().size(), 1u);
    EXPECT_EQ(FatalTexts()[0], "Unable to lock file C:\\BBS\\NODEINFO.DAT");
    EXPECT_EQ(FileNode(3).Status, kNodeMaintenance);  // done before the locked one
    EXPECT_EQ(FileNode(4).Status, kNodeDown);
    EXPECT_EQ(int32_t(FileNode(4).Flags), 0x20);
    EXPECT_EQ(FileNode(5).Status, kNodeDown);  // never reached
    EXPECT_EQ(out.str().find("Finished"), std::string::npos);
}

}  // namespace
}  // namespace tv::node

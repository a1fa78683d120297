/*
 * Runs the session's start and end on a temporary sample home, with the fatal reporter replaced by
 * a recorder and program halts turned into exceptions. The tests cover how a node number is
 * settled, which files are opened and in what order, what a second opening leaves alone, and the
 * user count written to NODEINFO.DAT. Since the recorder returns to its caller, a recorded failure
 * also shows whether the code under test stops by itself.
 */
#include "door/sessionstart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/nodeinfo.h"
#include "common/users.h"
#include "common/typedfile.h"
#include "door/doortest_support.h"
#include "isam/engine.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::door {
namespace {

std::vector<std::string> g_fatal;
void RecordFatal(std::string_view text, int) { g_fatal.emplace_back(text); }

class SessionStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        board().Home = home.Dos("");
        g_fatal.clear();
        // The previous reporter is kept and put back in TearDown, so the recorder does not reach
        // into other tests.
        saved = SetFatalReport(RecordFatal);
        isam::IsamUnitInit();
    }
    void TearDown() override {
        // The session files are closed before the engine is reset, because the users database runs
        // on it.
        CloseSessionFiles(true);
        CloseNodeInfo();
        isam::IsamUnitInit();
        SetFatalReport(saved);
        board() = BoardSetup{};
    }
    mkhome::TempHome home;
    FatalReportFn saved = nullptr;
    testing::TestSession t;
    testing::ScopedHaltHook halt;
};

TEST_F(SessionStartTest, NodeNumbersAndTheirMessages) {
    // A result of 0 or more is the node number expected afterwards, -1 means the program halted
    // with code 0, and -2 means a fatal report. A given number of 0 makes the id service refuse.
    const struct { uint8_t node; bool autoIds; uint8_t given; int result; const char* text; } cases[] = {
        {0, true, 7, 7, nullptr},      // a number from the service
        {0, false, 0, 0, nullptr},     // a local node
        {5, false, 0, 5, nullptr},
        {251, false, 0, -1, "Invalid node number. Node number out of range."},
        {0, true, 0, -2, "Error getting node id number"},
        {9, true, 0, -2, "Node #9 is an autonode id"},
    };
    for (const auto& c : cases) {
        // Resets the engine for each case, so a running engine at the end was started by that case
        // and not by an earlier one.
        isam::IsamUnitInit();
        g_fatal.clear();
        board().Config.NodeNumber = c.node;
        board().Config.OptionFlags = c.autoIds ? 0x8000 : 0;
        t.s.services.autoNodeId = [&](uint8_t& n) {
            if (c.given == 0) return false;
            n = c.given;
            return true;
        };
        t.s.services.reservedNodeId = [](uint8_t n) { return n == 9; };
        // Stays at -2 unless InitNodeId returns without a fatal report or halts, so a reported
        // failure needs no branch of its own.
        int got = -2;
        try {
            InitNodeId();
            if (g_fatal.empty()) got = board().Config.NodeNumber;
        } catch (const testing::Halted& h) {
            EXPECT_EQ(h.code, 0);
            got = -1;
        }
        EXPECT_EQ(got, c.result) << int(c.node);
        if (c.result == -2) {
            EXPECT_EQ(g_fatal, std::vector<std::string>{c.text});
        }
        if (c.result == -1) {
            std::string row;
            // StopWith ends its text with a new line, so the message stands in the row before the
            // cursor's.
            for (const Cell& cell : t.s.local.cells[t.s.local.row - 1]) row += char(cell.ch);
            EXPECT_EQ(row.substr(0, std::string(c.text).size()), c.text);
        }
        if (c.result >= 0) {
            EXPECT_TRUE(isam::engine().initialised);
        }
    }
}

TEST_F(SessionStartTest, SessionFilesOnTheSampleHome) {
    board().Config.NodeNumber = 1;
    ASSERT_FALSE(home.Exists("BBS/FILELOCK.DAT"));
    OpenNodeInfo();
    t.s.master = nullptr;
    // A zero is written to the file first, so the count read back later must come from
    // OpenSessionFiles.
    nodeInfo().master.TotalUsers = 0;
    WriteNodeInfoMaster();
    t.s.user.SecProfile = "NORMAL";
    OpenLocalConsole();
    InitNodeId();
    OpenSessionFiles(false, false);
    EXPECT_TRUE(g_fatal.empty()) << g_fatal.front();
    EXPECT_EQ(home.ReadFile("BBS/FILELOCK.DAT"), std::string(26, '\0'));
    EXPECT_EQ(t.s.profile.Name.str(), "NORMAL");
    EXPECT_EQ(t.s.conference.Name.str(), "Main Board");
    EXPECT_EQ(t.s.prompts.state, PromptFiles::kPlain);
    EXPECT_NE(t.s.files.msgBase, dos::kNoHandle);
    // Reads the master record from the file again, which checks that the count was written and not
    // merely changed in memory.
    ASSERT_TRUE(ReadNodeInfoMaster(false));
    EXPECT_GT(int32_t(nodeInfo().master.TotalUsers), 0);
    const isam::KeyInfoRec& data = t.s.files.users->Fileblock()->Data();
    EXPECT_EQ(int32_t(nodeInfo().master.TotalUsers), data.Count - data.FreeCount);

    // a second open does nothing; an existing FILELOCK.DAT is left as it is
    home.WriteFile("BBS/FILELOCK.DAT", "keep");
    OpenSessionFiles(false, false);
    EXPECT_EQ(home.ReadFile("BBS/FILELOCK.DAT"), "keep");
    EXPECT_EQ(CloseSessionFiles(true), 0);
    EXPECT_EQ(t.s.prompts.state, PromptFiles::kClosed);
    // The first opening is over, so the active conference is no longer looked up in the index; the
    // second argument makes record 0 load instead.
    t.s.activeConference = 1;  // later opens load conference 0 when asked
    OpenSessionFiles(false, true);
    EXPECT_EQ(home.ReadFile("BBS/FILELOCK.DAT"), "keep");
    EXPECT_EQ(t.s.conference.Name.str(), "Main Board");
    EXPECT_TRUE(g_fatal.empty());
}

// NODEINFO.DAT's user count is of the users there are: a deleted user's record stays in the data
// file, free for the next new user, and is not counted.
TEST_F(SessionStartTest, TheUserCountLeavesOutDeletedUsers) {
    board().Config.NodeNumber = 1;
    OpenNodeInfo();
    t.s.master = nullptr;
    t.s.user.SecProfile = "NORMAL";
    OpenLocalConsole();
    InitNodeId();
    int32_t users = 0;
    {
        // Adding and deleting a user leaves a free record in the data file. KeyCount counts by
        // user name and so gives the expected number by another way than Count less FreeCount:
        // with three users and no free record at first, there are four records, one of them free.
        // The database is closed again before the session opens its own.
        TUsersDatabase db;
        ASSERT_TRUE(db.Init());
        UsersRec gone{};
        gone.UserName = std::string_view("Gone Away");
        int32_t ref = 0;
        ASSERT_TRUE(db.AddUser(ref, gone));
        db.DeleteRecord(ref, &gone);
        users = db.KeyCount(kUserKeyName);
        db.Done();
    }
    ASSERT_GT(users, 0);
    OpenSessionFiles(false, false);
    ASSERT_TRUE(g_fatal.empty()) << g_fatal.front();
    ASSERT_TRUE(ReadNodeInfoMaster(false));
    EXPECT_EQ(int32_t(nodeInfo().master.TotalUsers), users);
}

TEST_F(SessionStartTest, FilesOpenInTheirOrderAndAMissingOneIsFatal) {
    InitNodeId();
    std::vector<std::string> opened;
    // The hook only watches: it returns 0, so each operation goes ahead. Creates are noted as well
    // as opens because FILELOCK.DAT is made here, and repeats in a row are noted once.
    dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        if (op == dos::Op::Open || op == dos::Op::Create) {
            const std::string name = path.substr(path.find_last_of('/') + 1);
            if (opened.empty() || opened.back() != name) opened.push_back(name);
        }
        return 0;
    });
    OpenSessionFiles(false, false);
    // Removed at once, since the hook refers to the local list.
    dos::SetFaultHook({});
    std::vector<std::string> order;
    // Keeps the eight names of interest at their first appearance, so other files and later
    // reopenings do not disturb the comparison.
    for (const std::string& n : opened)
        if (n == "FILELOCK.DAT" || n == "SECLEVEL.DAT" || n == "LANGDESC.DAT" || n == "TORVALE.PRM" ||
            n == "CONFDESC.DAT" || n == "CONFDESC.UX" || n == "MSG0.DAT" || n == "ALLUSERS.DAT")
            if (std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
    EXPECT_EQ(order, (std::vector<std::string>{"FILELOCK.DAT", "SECLEVEL.DAT", "LANGDESC.DAT", "TORVALE.PRM",
                                               "CONFDESC.DAT", "CONFDESC.UX", "MSG0.DAT", "ALLUSERS.DAT"}));
    // Without this closing, the next OpenSessionFiles would return at once and never notice the
    // deleted file.
    CloseSessionFiles(true);

    dos::Delete(home.Dos("SECLEVEL.DAT"));
    OpenSessionFiles(false, false);
    // Exactly one message shows that the opening stopped at the first failure instead of going on
    // to the other files.
    EXPECT_EQ(g_fatal, std::vector<std::string>{"Error opening SECLEVEL.DAT"});
}

TEST_F(SessionStartTest, TheConsoleStartsClearedWithItsHooks) {
    board().Config.ScrollbackSize = 0;  // no scroll-back, no failure
    OpenLocalConsole();
    EXPECT_FALSE(t.s.local.scrollBack);
    EXPECT_TRUE(g_fatal.empty());
    EXPECT_EQ(t.s.local.attr, 0x0E);
    // The cursor is back in the top row after the clear, although a line was written before it.
    EXPECT_EQ(t.s.local.row, 0);
    EXPECT_TRUE(t.s.afterLine);
    EXPECT_TRUE(t.s.codeValue);
    EXPECT_TRUE(t.s.services.sysopKey);
    board().Config.ScrollbackSize = 64;
    OpenLocalConsole();
    EXPECT_TRUE(t.s.local.scrollBack);
}

}  // namespace
}  // namespace tv::door

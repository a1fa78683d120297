/*
 * Checks the row text on its own and then the running list, driven by queued keys, clicks and
 * timed steps. NodeListTest::Run stands in for the node editor with a function that notes the
 * chosen nodes, so Enter opens nothing. Each test sets up records, opens the manager, queues input
 * that will end the list and calls Run. Results are read from screen shots, from timed callbacks
 * or from the master record in the file. Hooks on the file layer watch reads and writes as they
 * happen or make them fail.
 */
#include "node/nodelist.h"

#include "node/names.h"
#include "node/test_support.h"
#include "platform/dosfs.h"

namespace tv::node {
namespace {

using kit::KeyF;
using testing::ExitCodeOf;
using testing::NodeTest;
using testing::ScreenShots;
using testing::TimedInput;

// The cases cover the column edges: a name of exactly 25 characters touches the status, and status
// 9 leaves its 15 columns blank. Node 2 is Up, so its stored name "Someone" gives way to the
// waiting text. Autonode byte 3 has both bits and 0xFC neither; node 0 shows no autonode text even
// with 3.
TEST(NodeListRows, CallerStatusAndAutonode) {
    const struct {
        int node;
        uint8_t status;
        const char* caller;
        bool active;
        uint8_t autonode;
        std::string row;
    } cases[] = {
        {0, kNodeDown, "", false, 0, " ( )   0 " + std::string(25, ' ') + "Down           "},
        {0, kNodeUp, "", true, 3, " (\x07)   0 * Waiting For Calls *    Up             "},  // node 0: no autonode
        {1, kNodeLoggedIn, "Ann Marie Lee", true, 3,
         " (\x07)   1 Ann Marie Lee            Logged in      Autonode Set - In Use"},
        {2, kNodeUp, "Someone", false, kAutoNodeInUse,
         " ( )   2 * Waiting For Calls *    Up             " + std::string(12, ' ') + " - In Use"},
        {17, kNodeMaintenance, "Gone Caller", false, kAutoNodeUse,
         " ( )  17 " + std::string(25, ' ') + "Maintenance    Autonode Set"},
        {250, 9, "", false, 0xFC, " ( ) 250 " + std::string(25, ' ') + std::string(15, ' ') + std::string(12, ' ')},
        {3, kNodeLoggedIn, "A Name Of Exactly 25 Char", false, 0,
         " ( )   3 A Name Of Exactly 25 CharLogged in      " + std::string(12, ' ')},
    };
    for (const auto& c : cases) {
        NodeInfoRec rec{};
        rec.Status = c.status;
        rec.CallerName = c.caller;
        EXPECT_EQ(NodeListRow(c.node, rec, c.active, c.autonode), c.row) << c.node;
    }
    EXPECT_EQ(NodeListKeyHelp(2), "[ESC] Exit  [ENTER] Edit node  [2] Active nodes ");
}

class NodeListTest : public NodeTest {
protected:
    // Runs the list; Enter's nodes are collected.
    void Run() {
        RunNodeList([this](int node) { edited.push_back(node); });
    }
    // The nodes Enter was pressed on, in that order.
    std::vector<int> edited;
};

TEST_F(NodeListTest, ShowsEveryExistingNodeWithHeadingsAndKeyHelp) {
    Open(11);
    ScreenShots shots;
    kit::PushKeys("<Esc>");
    Run();
    // An ASSERT, because the next line reads the first shot and must not run without one.
    ASSERT_EQ(shots.shots.size(), 1u);
    // A screen row takes 81 characters in a shot, 80 columns and a line end. Offset 7 * 81 + 4 is
    // therefore row 8, column 5, where the headings begin.
    const std::string& s = shots.shots[0];
    EXPECT_NE(s.find(" Active Node List "), std::string::npos);
    EXPECT_NE(s.find(kNodeListHeadings), std::string::npos);
    EXPECT_NE(s.find(" (\x07)   1 Ann Marie Lee "), std::string::npos);
    EXPECT_NE(s.find(" (\x07)   2 * Waiting For Calls * "), std::string::npos);
    EXPECT_NE(s.find(" ( )   9 "), std::string::npos);
    EXPECT_EQ(s.find(" ( )  10 "), std::string::npos);  // 11 records: nodes 0 to 9
    EXPECT_NE(s.find("[ESC] Exit  [ENTER] Edit node  [2] Active nodes "), std::string::npos);
    EXPECT_NE(s.find(" F3 View All "), std::string::npos);
    EXPECT_NE(s.find(" F5 Adjust Nodes "), std::string::npos);
    EXPECT_NE(s.find(" F10 Done "), std::string::npos);
    // 10 rows and the two heading rows between the frame rows 7 and 20
    EXPECT_EQ(s.substr(7 * 81 + 4, 4), " Act");
    EXPECT_NE(shots.shots[0].find(std::string(71, '-')), std::string::npos);
}

TEST_F(NodeListTest, EnterEditsTheChosenNodeAndF10Leaves) {
    Open();
    // The list starts on node 0, so two steps down reach node 2, and End goes to node 250 in the
    // full file. F10 must still work after two edits, which shows that Enter does not leave the
    // list.
    kit::PushKeys("<Down*2><Enter><End><Enter><F10>");
    Run();
    EXPECT_EQ(edited, (std::vector<int>{2, 250}));
}

TEST_F(NodeListTest, RedrawsThreeSecondsAfterOpeningThenEveryFifteen) {
    Open(11);
    // The searched rows have an empty mark: SetNode changes the node's record, not its mark in the
    // master record.
    auto shows = [] { return kit::KitTest::Shows(" ( )   4 * Waiting For Calls * "); };
    auto shows5 = [] { return kit::KitTest::Shows(" ( )   5 * Waiting For Calls * "); };
    // Each redraw comes at the first look for input after its time (the idle loop looks every
    // 100 ms), and the next 15 seconds count from there.
    TimedInput::Install({
        {1000, 0, [&] { SetNode(4, kNodeUp, 0x20); }},
        {2700, 0, [&] { EXPECT_FALSE(shows()); }},
        {3600, 0, [&] { EXPECT_TRUE(shows()); SetNode(5, kNodeUp, 0x20); }},
        {17500, 0, [&] { EXPECT_FALSE(shows5()); }},
        {18900, 0, [&] { EXPECT_TRUE(shows5()); SetNode(5, kNodeDown, 0x20); }},
        {32500, 0, [&] { EXPECT_TRUE(shows5()); }},
        {34200, kit::kKeyEsc, [&] { EXPECT_FALSE(shows5()); }},
    });
    Run();
}

TEST_F(NodeListTest, F7RedrawsAtOnceWithTheNodesAsTheyAreNow) {
    Open(11);
    // Everything happens within 0.3 seconds, long before the first timed refresh at 3 seconds, so
    // the new row can come from the F7 key alone.
    TimedInput::Install({
        {100, 0, [&] { SetNode(6, kNodeLoggedIn, 0x20, "Carol King"); }},
        {200, KeyF(7), nullptr},
        {300, kit::kKeyEsc, [&] { EXPECT_TRUE(kit::KitTest::Shows("   6 Carol King ")); }},
    });
    Run();
}

TEST_F(NodeListTest, AdjustMarksUpNodesAndUnmarksDownOnes) {
    SetNode(2, kNodeDown, 0x20);  // marked in the sample, now down
    SetNode(3, kNodeUp, 0x20);    // up, not marked
    SetNode(4, kNodeMaintenance, 0x8020);
    Open(11);
    bool sawWindow = false;
    // The hook is used here to look on: it returns 0, so the reads go ahead, and notes whether the
    // message window was up during one of them.
    dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        if (op == dos::Op::Read && path.find("NODEINFO.DAT") != std::string::npos &&
            kit::KitTest::Shows(" Adjusting all active and down nodes... "))
            sawWindow = true;
        return 0;
    });
    ScreenShots shots;
    kit::PushKeys("<F5><Esc>");
    Run();
    EXPECT_TRUE(sawWindow);
    NodeInfoMasterRec m = FileMaster();
    // Bits 1 and 3, 0x02 + 0x08. Node 1 keeps its mark, node 2 loses it, node 3 gains it and node
    // 4, in maintenance, stays without.
    EXPECT_EQ(m.ActiveNodes[0], 0x0A);  // nodes 1 and 3
    // The count is still 2, since one mark went and one came.
    EXPECT_TRUE(shots.Saw("[2] Active nodes"));
    EXPECT_TRUE(shots.Saw(" (\x07)   3 * Waiting For Calls * "));
    EXPECT_TRUE(shots.Saw(" ( )   2 "));
}

// The marks are changed under the master record's lock: a node that marks itself meanwhile would
// otherwise lose its mark to the record written back.
TEST_F(NodeListTest, AdjustHoldsTheMasterRecordsLockWhileItWrites) {
    SetNode(2, kNodeDown, 0x20);
    SetNode(3, kNodeUp, 0x20);
    Open(11);
    // A second handle on the same file plays the part of another node that wants the master
    // record.
    dos::Handle other = dos::kNoHandle;
    ASSERT_EQ(dos::Open("NODEINFO.DAT", dos::kReadWrite | dos::kDenyNone, other), 0);
    int writes = 0, lockedAgainstOthers = 0;
    // Tries the lock in the middle of each write. If it succeeds, the record was free; it is then
    // released at once so that the adjusting itself is not held up.
    dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        if (op == dos::Op::Write && path.find("NODEINFO.DAT") != std::string::npos) {
            ++writes;
            if (dos::Lock(other, 0, kNodeInfoRecSize) == 0) dos::Unlock(other, 0, kNodeInfoRecSize);
            else ++lockedAgainstOthers;
        }
        return 0;
    });
    kit::PushKeys("<F5><Esc>");
    Run();
    // The hook uses the second handle and local counters, so it is removed before the handle is
    // closed.
    dos::SetFaultHook(nullptr);
    dos::Close(other);
    // Without a single write the comparison below would hold as 0 == 0 and prove nothing.
    EXPECT_GT(writes, 0);
    EXPECT_EQ(lockedAgainstOthers, writes);
    EXPECT_EQ(FileMaster().ActiveNodes[0], 0x0A);  // nodes 1 and 3
}

TEST_F(NodeListTest, HotSpotsActLikeTheirKeys) {
    Open(11);
    ScreenShots shots;
    // The bottom frame lies on row 20 for ten nodes; " F3 View All " begins 2 columns after its corner.
    kit::PushClick(8, 20);
    kit::PushKeys("x");  // leaves the monitor
    // Falls on the Done label and ends the list.
    kit::PushClick(70, 20);
    Run();
    EXPECT_TRUE(shots.Saw(" Monitoring Nodes 0-9 "));
    // All the input was used: one click opened the monitor, 'x' left it and the other click closed
    // the list.
    EXPECT_EQ(keyboard().Pending(), 0u);
}

TEST_F(NodeListTest, RecordThatCannotBeReadEndsWithTheErrorReport) {
    Open(11);
    // Set after Open, so that the file opens normally and the reads made by the list are the ones
    // that fail.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        return op == dos::Op::Read && path.find("NODEINFO.DAT") != std::string::npos ? dos::kReadFault : 0;
    });
    ScreenShots shots;
    kit::PushKeys("<Enter>");
    // The report ends the program, so Run does not return normally; the exit code is 0 even after
    // this error.
    EXPECT_EQ(ExitCodeOf([&] { Run(); }), 0);
    EXPECT_TRUE(shots.Saw(" BOARDCFG Error Report "));
    EXPECT_TRUE(shots.Saw(" Error reading NODEINFO.DAT file. "));
}

}  // namespace
}  // namespace tv::node

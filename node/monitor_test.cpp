/*
 * Checks the monitor from its two plain functions up to whole runs of RunMonitor. The symbol and
 * cell functions are checked from tables; the runs set node records with SetNode, open the
 * manager, queue keys, clicks or timed steps and then call RunMonitor. That call comes back when a
 * key or click has ended the monitor, and its window is gone by then. What the screen shows
 * meanwhile is therefore read inside the timed callbacks, and the expectations after the call work
 * on those copies.
 */
#include "node/monitor.h"

#include "node/names.h"
#include "node/test_support.h"

namespace tv::node {
namespace {

using kit::KeyF;
using testing::NodeTest;
using testing::ScreenShots;
using testing::TimedInput;

// The flag matters just for statuses without a symbol of their own: Up keeps '+' with and without
// it, while Down turns from '-' to '!'. Down with 0x7FFF has the low 15 bits set and still gives
// '-', so no other flag may bring up the '!'. Status 9 lies beyond the named ones and is treated
// like Down.
TEST(MonitorSymbols, ByStatusAndMaintenanceFlag) {
    const struct {
        uint8_t status;
        int32_t flags;
        char ch;
        uint8_t attr;
    } cases[] = {
        {kNodeUp, 0, '+', 0x3F},          {kNodeUp, kNodeMaintNext, '+', 0x3F},
        {kNodeSigningOn, 0, '*', 0x2F},   {kNodeLoggedIn, kNodeMaintNext, '*', 0x2F},
        {kNodeEvent, kNodeMaintNext, '=', 0x7F},
        {kNodeMaintenance, kNodeMaintNext, '!', 0x4F}, {kNodeDown, kNodeMaintNext, '!', 0x4F},
        {kNodeFax, kNodeMaintNext, '!', 0x4F}, {kNodeMaintenance, 0, '-', 0x1F},
        {kNodeDown, 0x7FFF, '-', 0x1F},   {9, 0, '-', 0x1F},
    };
    for (const auto& c : cases) {
        NodeInfoRec rec{};
        rec.Status = c.status;
        rec.Flags = c.flags;
        MonitorSymbol s = MonitorSymbolOf(rec);
        EXPECT_EQ(s.ch, c.ch) << int(c.status) << " " << c.flags;
        EXPECT_EQ(s.attr, c.attr) << int(c.status) << " " << c.flags;
    }
    // With the window top at 4 the first symbol is at column 4, row 5, and a new column starts 5
    // cells on after 17 nodes. Node 250 is 14 * 17 + 12, which gives column 4 + 14 * 5 = 74 and
    // row 5 + 12 = 17.
    const struct {
        int node, col, row;
    } cells[] = {{0, 4, 5}, {16, 4, 21}, {17, 9, 5}, {250, 74, 17}};
    for (const auto& c : cells) {
        int col = 0, row = 0;
        MonitorCell(c.node, 4, col, row);
        EXPECT_EQ(col, c.col) << c.node;
        EXPECT_EQ(row, c.row) << c.node;
    }
}

class MonitorTest : public NodeTest {
protected:
    // Reads the symbol and the three columns of the number after it, such as "+  2". The window
    // top of 4 must agree with where RunMonitor puts its window on the test screen.
    static std::string Cell(int node) {
        int col, row;
        MonitorCell(node, 4, col, row);
        return screen().GetText(row, col, 4);
    }
    static uint8_t CellAttr(int node) {
        int col, row;
        MonitorCell(node, 4, col, row);
        return screen().At(row, col).attr;
    }
};

TEST_F(MonitorTest, EveryNodeAsItsSymbolWithTheLegend) {
    SetNode(3, kNodeMaintenance, 0x8020);
    SetNode(4, kNodeDown, 0x8020);
    SetNode(5, kNodeUp, 0x8020);
    SetNode(6, kNodeEvent, 0x20);
    Open(11);
    std::string cells[10];
    uint8_t attrs[10] = {};
    std::string window;
    // The snapshot is taken in the step that also delivers Esc, while the window is still up.
    TimedInput::Install({{100, kit::kKeyEsc, [&] {
        for (int n = 0; n < 10; ++n) cells[n] = Cell(n), attrs[n] = CellAttr(n);
        for (int r = 4; r <= 22; ++r) window += kit::KitTest::Row(r) + "\n";
    }}});
    RunMonitor(manager().nodeCount);
    // Nodes 3 to 6 come from the records set above and the others from the sample file. Node 5 has
    // the same flags as 3 and 4 but is Up, so it stays '+'.
    const std::string want[10] = {"-  0", "*  1", "+  2", "!  3", "!  4", "+  5", "=  6", "-  7", "-  8", "-  9"};
    const uint8_t wantAttr[10] = {0x1F, 0x2F, 0x3F, 0x4F, 0x4F, 0x3F, 0x7F, 0x1F, 0x1F, 0x1F};
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(cells[n], want[n]) << n;
        EXPECT_EQ(attrs[n], wantAttr[n]) << n;
    }
    EXPECT_NE(window.find(" Monitoring Nodes 0-9 "), std::string::npos);
    EXPECT_NE(window.find(" - Down\xB3 + Up\xB3 * Online\xB3 = Event\xB3 ! Maint"), std::string::npos);
    EXPECT_NE(window.find("- 10"), std::string::npos);   // positions without a node
    EXPECT_NE(window.find("-250"), std::string::npos);
    EXPECT_EQ(kit::KitTest::Row(12), std::string(80, ' '));  // the window is gone
}

TEST_F(MonitorTest, RedrawsEveryFifteenSecondsUntilAKey) {
    Open(11);
    std::string keyHelp;
    // The change at 1 second must stay unseen at 14.5 and be there at 15.6, which places the
    // redraw between the two. The key help is copied there too, as it belongs to the running
    // monitor.
    TimedInput::Install({
        {1000, 0, [&] { SetNode(7, kNodeUp, 0x20); }},
        {14500, 0, [&] { EXPECT_EQ(Cell(7), "-  7"); }},
        {15600, 0, [&] { EXPECT_EQ(Cell(7), "+  7"); keyHelp = kit::KitTest::Row(25); }},
        {15700, 'x', nullptr},
        {15800, 'y', nullptr},
    });
    RunMonitor(manager().nodeCount);
    EXPECT_NE(keyHelp.find("[ESC] Normal view   [2] Active nodes "), std::string::npos);
    // The key that ended the monitor is gone; the next one is still there for the list.
    EXPECT_EQ(keyboard().ReadKey(), 'y');
}

TEST_F(MonitorTest, AMouseButtonLeavesAsAKeyDoes) {
    Open(11);
    for (int button : {0, 1, 2}) {
        // The click is queued before the 'y'. Had it not ended the monitor, the 'y' would have
        // been consumed as the ending key and could not be read afterwards.
        kit::PushClick(40, 10, button);
        kit::PushKeys("y");
        RunMonitor(manager().nodeCount);
        EXPECT_EQ(keyboard().ReadKey(), 'y') << button;  // the click ended it, the key waits
    }
}

TEST_F(MonitorTest, F1ShowsItsHelpAndTheMonitorGoesOn) {
    Open(11);
    std::vector<int> topics;
    kit::DefaultHooks().help = [&](int t) { topics.push_back(t); };
    // Two F1 keys show that the monitor still takes input after the first help call; Esc then ends
    // it.
    kit::PushKeys("<F1><F1><Esc>");
    RunMonitor(manager().nodeCount);
    EXPECT_EQ(topics, (std::vector<int>{kHelpMonitor, kHelpMonitor}));
}

}  // namespace
}  // namespace tv::node

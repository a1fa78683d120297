#include "node/editor.h"

#include "node/autonode.h"
#include "node/names.h"
#include "node/test_support.h"

namespace tv::node {
namespace {

using testing::ExitCodeOf;
using testing::FatalTexts;
using testing::NodeTest;
using testing::ScreenShots;

TEST(NodeEditMerge, SysopsChangesOverWhatTheNodeWroteMeanwhile) {
    NodeInfoRec seen{};
    seen.CallerName = "Ann Marie Lee";
    seen.ActivityText = "Reading mail";
    seen.Status = kNodeLoggedIn;
    seen.Flags = kNodeScreenWrites | kNodeKeyboard;
    seen.TotalCalls = 10;
    NodeInfoRec edited = seen;
    edited.Status = kNodeMaintenance;          // changed by the sysop
    edited.Flags = kNodeScreenWrites | kNodeMaintNext;  // keyboard off, maintenance next on
    edited.CallerName = "Ann Lee";
    NodeInfoRec fresh = seen;
    fresh.ActivityText = "In a door";          // the node wrote these meanwhile
    fresh.TotalCalls = 11;
    fresh.Flags = kNodeScreenWrites | kNodeKeyboard | kNodePagingSysop;
    fresh.Reserved191[0] = 0x5A;               // bytes the editor never shows
    MergeNodeEdits(seen, edited, fresh);
    EXPECT_EQ(fresh.Status, kNodeMaintenance);
    EXPECT_EQ(fresh.CallerName.str(), "Ann Lee");
    EXPECT_EQ(fresh.ActivityText.str(), "In a door");
    EXPECT_EQ(fresh.TotalCalls, 11);
    EXPECT_EQ(int32_t(fresh.Flags), kNodeScreenWrites | kNodeMaintNext | kNodePagingSysop);
    EXPECT_EQ(fresh.Reserved191[0], 0x5A);
}

class EditorTest : public NodeTest {
protected:
    void SetUp() override {
        NodeTest::SetUp();
        Open();
    }
    std::string before() const { return home.ReadFile("BBS/NODEINFO.DAT"); }
};

TEST_F(EditorTest, FormShowsTheRecordWithItsFlags) {
    NodeInfoRec r = FileNode(1);
    r.Flags = kNodeScreenWrites | kNodeOnlineLocal | kNodeMaintNext;
    r.WindowState = 7;  // beyond the list
    PutNode(1, r);
    *manager().autonodes.Of(1) = kAutoNodeUse;
    ScreenShots shots;
    kit::PushKeys("<Esc>");
    EXPECT_FALSE(EditNode(1));
    ASSERT_FALSE(shots.shots.empty());
    const std::string& s = shots.shots[0];
    auto row = [&](int r) { return s.substr(size_t(r - 1) * 81, 80); };
    // the window: interior rows 5 to 20, columns 3 to 77
    EXPECT_NE(row(4).find(" Edit Node: 1 "), std::string::npos);
    EXPECT_EQ(row(11).substr(17, 21), "03/01/2024 09:30:00  ");  // time called
    EXPECT_EQ(row(5).substr(3, 16), " Current Caller ");
    EXPECT_EQ(row(5).substr(42, 15), " Node Specific ");
    EXPECT_EQ(row(6).substr(3, 12), "Callers name");
    EXPECT_EQ(row(6).substr(17, 13), "Ann Marie Lee");
    EXPECT_EQ(row(6).substr(42, 11), "Node status");
    EXPECT_EQ(row(6).substr(55, 9), "Logged in");
    EXPECT_EQ(row(7).substr(55, 11), "Single Line");
    EXPECT_EQ(row(9).substr(17, 6), " 28800");
    EXPECT_EQ(row(10).substr(17, 16), "Entering message");
    EXPECT_NE(row(14).find(" Flags "), std::string::npos);
    EXPECT_EQ(row(16).substr(3, 14), "Online locally");
    EXPECT_EQ(row(16)[25], 'Y');
    EXPECT_EQ(row(15)[25], 'N');  // paging sysop
    EXPECT_EQ(row(18)[50], 'Y');  // screen writes
    EXPECT_EQ(row(20).substr(3, 12), "Use autonode");
    EXPECT_EQ(row(20)[25], 'Y');
    EXPECT_EQ(row(20)[50], 'N');
    EXPECT_EQ(row(20).substr(53, 16), "Maintenance next");
    EXPECT_EQ(row(20)[75], 'Y');
    EXPECT_NE(row(21).find(" F2 Pick "), std::string::npos);
    EXPECT_NE(row(21).find(" F10 Done "), std::string::npos);
    EXPECT_NE(row(25).find("[ESC] Exit  [F10] Save changes"), std::string::npos);
}

TEST_F(EditorTest, EscWithoutChangesClosesWithoutAsking) {
    const std::string file = before();
    ScreenShots shots;
    kit::PushKeys("<Tab*3><Esc>");
    EXPECT_FALSE(EditNode(1));
    EXPECT_FALSE(shots.Saw("discard"));
    EXPECT_TRUE(before() == file);
    EXPECT_EQ(keyboard().Pending(), 0u);
}

TEST_F(EditorTest, PassingThroughEveryFieldChangesNothing) {
    for (int node : {0, 1, 7}) {  // a fresh record (its stamps are day 0), the caller's, another
        const std::string file = before();
        ScreenShots shots;
        kit::PushKeys("<Tab*40><Esc>");
        EXPECT_FALSE(EditNode(node));
        EXPECT_FALSE(shots.Saw("discard")) << node;
        kit::PushKeys("<Tab*40><F10>");
        EXPECT_TRUE(EditNode(node));
        EXPECT_TRUE(before() == file) << node;
        EXPECT_EQ(keyboard().Pending(), 0u);
    }
}

TEST_F(EditorTest, EscAfterAChangeAsksAndNoGoesBackToTheForm) {
    const std::string file = before();
    ScreenShots shots;
    // a new caller name and "Use autonode" on; Esc, No; Esc, Yes
    kit::PushKeys("<^Y>Nobody<CtrlPgDn><Up*2>Y<Esc>n<Esc>y");
    EXPECT_FALSE(EditNode(3));
    EXPECT_TRUE(shots.Saw(" Do you want to discard your changes? "));
    EXPECT_TRUE(before() == file);
    EXPECT_EQ(manager().autonodes.ValueOf(3), 0);  // the table is as it was
    EXPECT_EQ(keyboard().Pending(), 0u);
}

TEST_F(EditorTest, F10SavesTheRecordAndKeepsAutonodeChangesForTheEnd) {
    kit::PushKeys("<CtrlPgDn><Up*2>Y<F10>");
    EXPECT_TRUE(EditNode(3));
    EXPECT_EQ(manager().autonodes.ValueOf(3), kAutoNodeUse);
    EXPECT_EQ(home.ReadFile("BBS/AUTONODE.DAT"), std::string(250, '\0'));  // written when the program ends
    ASSERT_TRUE(CloseAutoNodes(manager().autonodes));
    std::string table(250, '\0');
    table[2] = kAutoNodeUse;
    EXPECT_EQ(home.ReadFile("BBS/AUTONODE.DAT"), table);
}

TEST_F(EditorTest, F10KeepsWhatTheNodeWroteWhileTheFormWasOpen) {
    bool changedByNode = false;
    kit::DefaultHooks().keyReader = [&](uint16_t&) {
        if (!changedByNode) {
            NodeInfoRec r = FileNode(1);
            r.ActivityText = "In a door";
            r.Flags = int32_t(r.Flags) | kNodePagingSysop;
            PutNode(1, r);
            changedByNode = true;
        }
        return false;
    };
    // "Maintenance next" on, F10
    kit::PushKeys("<CtrlPgDn>Y<F10>");
    EXPECT_TRUE(EditNode(1));
    NodeInfoRec r = FileNode(1);
    EXPECT_EQ(r.ActivityText.str(), "In a door");
    EXPECT_TRUE(int32_t(r.Flags) & kNodePagingSysop);
    EXPECT_TRUE(int32_t(r.Flags) & kNodeMaintNext);
    EXPECT_EQ(r.CallerName.str(), "Ann Marie Lee");
    EXPECT_TRUE(FatalTexts().empty());
}

// A node record holds a day as a word: a date after 06/05/2079, or one before 1900, is refused
// like a date the calendar does not know, never saved as "no date".
TEST_F(EditorTest, ADateTheRecordCannotHoldIsRefused) {
    const struct { const char* typed; int32_t day; } cases[] = {
        {"06052079", DayNumberOf(2079, 6, 5)},  // the last day a record holds
        {"06062079", -1},
        {"12312090", -1},
        {"12311899", -1},
    };
    for (const auto& c : cases) {
        NodeInfoRec r = FileNode(1);
        r.TimeCalled.Day = uint16_t(DayNumberOf(2024, 3, 1));
        PutNode(1, r);
        ScreenShots shots;
        // "Time called": the date typed over the stored one, then F10; a refusal is shown until
        // a key, and Esc then leaves without saving
        kit::PushKeys(std::string("<Tab*5>") + c.typed + "<F10>" + (c.day < 0 ? "<Enter><Esc>" : ""));
        EXPECT_EQ(EditNode(1), c.day >= 0) << c.typed;
        EXPECT_EQ(shots.Saw("Invalid date"), c.day < 0) << c.typed;
        EXPECT_EQ(int32_t(FileNode(1).TimeCalled.Day), c.day >= 0 ? c.day : DayNumberOf(2024, 3, 1)) << c.typed;
        EXPECT_EQ(keyboard().Pending(), 0u) << c.typed;
    }
}

// Every field the form edits reaches its own place in the record, and nothing else changes.
TEST_F(EditorTest, EachFieldTypedIsSavedIntoItsPlaceAlone) {
    const int32_t day = DayNumberOf(2023, 1, 2);
    const struct {
        const char* keys;  // from the first field
        std::function<void(NodeInfoRec&)> expect;
    } cases[] = {
        {"<^Y>Bob Smith", [](NodeInfoRec& r) { r.CallerName = "Bob Smith"; }},
        {"<Tab><^Y>Elsewhere", [](NodeInfoRec& r) { r.CallerLocation = "Elsewhere"; }},
        {"<Tab*2><^Y>SYSOP", [](NodeInfoRec& r) { r.Security = "SYSOP"; }},
        {"<Tab*3><^Y>9600", [](NodeInfoRec& r) { r.ConnectSpeed = 9600; }},
        {"<Tab*4>+", [](NodeInfoRec& r) { r.Activity = uint8_t(r.Activity + 1); }},
        {"<Tab*5>01022023", [&](NodeInfoRec& r) { r.TimeCalled.Day = uint16_t(day); }},
        {"<Tab*6>101112", [](NodeInfoRec& r) { r.TimeCalled.Seconds = 10 * 3600 + 11 * 60 + 12; }},
        {"<Tab*7><^Y>Chatting", [](NodeInfoRec& r) { r.ActivityText = "Chatting"; }},
        {"<Tab*8>01022023", [&](NodeInfoRec& r) { r.LogOffTime.Day = uint16_t(day); }},
        {"<Tab*9>121314", [](NodeInfoRec& r) { r.LogOffTime.Seconds = 12 * 3600 + 13 * 60 + 14; }},
        {"<Tab*12><^Y>Zed Zed", [](NodeInfoRec& r) { r.LastCaller = "Zed Zed"; }},
        {"<Tab*13>01022023", [&](NodeInfoRec& r) { r.LastLogOff.Day = uint16_t(day); }},
        {"<Tab*14>131415", [](NodeInfoRec& r) { r.LastLogOff.Seconds = 13 * 3600 + 14 * 60 + 15; }},
        {"<Tab*15><^Y>77", [](NodeInfoRec& r) { r.TotalCalls = 77; }},
        {"<Tab*16><^Y>2400", [](NodeInfoRec& r) { r.LowestSpeed = 2400; }},
        {"<Tab*17><^Y>5", [](NodeInfoRec& r) { r.QuoteIndex = 5; }},
        {"<Tab*18><^Y>12", [](NodeInfoRec& r) { r.NodePages = 12; }},
    };
    const std::string file = before();
    for (const auto& c : cases) {
        home.WriteFile("BBS/NODEINFO.DAT", file);
        NodeInfoRec expected = FileNode(1);
        c.expect(expected);
        kit::PushKeys(std::string(c.keys) + "<F10>");
        EXPECT_TRUE(EditNode(1)) << c.keys;
        const NodeInfoRec saved = FileNode(1);
        EXPECT_EQ(std::memcmp(&saved, &expected, sizeof saved), 0) << c.keys;
        EXPECT_EQ(keyboard().Pending(), 0u) << c.keys;
    }
}

// A change of the autonode table alone is a change too: Esc asks before it goes.
TEST_F(EditorTest, EscAfterOnlyAnAutonodeChangeAsks) {
    ScreenShots shots;
    kit::PushKeys("<CtrlPgDn><Up*2>Y<Tab><Esc>n<Esc>y");  // "Use autonode" on, and on to the next field
    EXPECT_FALSE(EditNode(3));
    EXPECT_TRUE(shots.Saw(" Do you want to discard your changes? "));
    EXPECT_EQ(manager().autonodes.ValueOf(3), 0);
    EXPECT_EQ(keyboard().Pending(), 0u);
}

// From the read of the record to its write the record stays locked: another node that changes
// it meanwhile would have its change written over.
TEST_F(EditorTest, SaveHoldsTheRecordsLockFromTheReadToTheWrite) {
    dos::Handle other = dos::kNoHandle;
    ASSERT_EQ(dos::Open("NODEINFO.DAT", dos::kReadWrite | dos::kDenyNone, other), 0);
    std::vector<uint16_t> tried;
    dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        if (op == dos::Op::Write && path.find("NODEINFO.DAT") != std::string::npos) {
            const uint16_t e = dos::Lock(other, 4 * kNodeInfoRecSize, kNodeInfoRecSize);  // node 3's record
            if (e == 0) dos::Unlock(other, 4 * kNodeInfoRecSize, kNodeInfoRecSize);
            tried.push_back(e);
        }
        return 0;
    });
    kit::PushKeys("<CtrlPgDn>Y<F10>");
    EXPECT_TRUE(EditNode(3));
    dos::SetFaultHook(nullptr);
    ASSERT_EQ(tried.size(), 1u);
    EXPECT_NE(tried[0], 0);
    EXPECT_TRUE(int32_t(FileNode(3).Flags) & kNodeMaintNext);
    dos::Close(other);
}

TEST_F(EditorTest, F2PicksAChoiceFromItsList) {
    ScreenShots shots;
    // node status: F2, the list starts on "Logged in"; two down is "Maintenance"
    kit::PushKeys("<Tab*10><F2><Down*2><Enter><F10>");
    EXPECT_TRUE(EditNode(1));
    EXPECT_TRUE(shots.Saw(" Node Status "));
    EXPECT_EQ(FileNode(1).Status, kNodeMaintenance);
    // F2 on a field that is no choice does nothing
    kit::PushKeys("<F2><Esc>");
    EXPECT_FALSE(EditNode(1));
    EXPECT_EQ(keyboard().Pending(), 0u);
}

TEST_F(EditorTest, ChoiceBeyondItsListStaysUnlessChanged) {
    NodeInfoRec r = FileNode(5);
    r.Status = kNodeFax;  // shown as "Down"
    r.WindowState = 9;    // shown as "Single Line"
    PutNode(5, r);
    kit::PushKeys("<Tab*10><Tab><F10>");
    EXPECT_TRUE(EditNode(5));
    EXPECT_EQ(FileNode(5).Status, kNodeFax);
    EXPECT_EQ(FileNode(5).WindowState, 9);
    kit::PushKeys("<Tab*11>+<F10>");  // the next after "Single Line"
    EXPECT_TRUE(EditNode(5));
    EXPECT_EQ(FileNode(5).WindowState, 2);
}

TEST_F(EditorTest, NodeZerosAutonodeFieldsCannotBeChanged) {
    kit::PushKeys("<CtrlPgDn><Up>Y<Up>Y<F10>");  // from "Maintenance next" up: the autonode fields are skipped
    EXPECT_TRUE(EditNode(0));
    EXPECT_TRUE(manager().autonodes.table == AutoNodeTable{});
    // Up twice from the last field lands on "Event next" and "EGA/VGA display mode"
    EXPECT_TRUE(int32_t(FileNode(0).Flags) & kNodeEventNext);
}

TEST_F(EditorTest, SaveWaitsForTheLockOfTheRecord) {
    dos::Handle other = dos::kNoHandle;
    ASSERT_EQ(dos::Open("NODEINFO.DAT", dos::kReadWrite | dos::kDenyNone, other), 0);
    ASSERT_EQ(dos::Lock(other, 4 * kNodeInfoRecSize, kNodeInfoRecSize), 0);  // node 3's record
    clock.onSleep = [&](int n, int64_t) {
        if (n == 2) dos::Unlock(other, 4 * kNodeInfoRecSize, kNodeInfoRecSize);
    };
    kit::PushKeys("<CtrlPgDn>Y<F10>");
    EXPECT_TRUE(EditNode(3));
    EXPECT_GE(clock.sleeps, 2);
    EXPECT_TRUE(int32_t(FileNode(3).Flags) & kNodeMaintNext);
    dos::Close(other);
}

}  // namespace
}  // namespace tv::node

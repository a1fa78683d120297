/*
 * Runs the whole program in-process on a scripted key queue, then checks its exit code, captured
 * output, screen shots and files on disk. The keys have to be pushed before Run, because RunTvNode
 * returns only once the screens have been left.
 */
#include "node/tvnode.h"

#include "node/test_support.h"
#include "platform/kit/fastwrite.h"

namespace tv::node {
namespace {

using testing::NodeTest;
using testing::ScreenShots;

class TvNodeTest : public NodeTest {
protected:
    void SetUp() override {
        NodeTest::SetUp();
        isam::IsamUnitInit();
    }
    int Run(const std::vector<std::string>& args) {
        ::testing::internal::CaptureStdout();
        int code = RunTvNode(args);
        out = ::testing::internal::GetCapturedStdout();
        return code;
    }
    std::string out;
};

TEST_F(TvNodeTest, BatchPassThenTheScreensWithS) {
    ScreenShots shots;
    kit::PushKeys("<Esc>");
    // Node 3 with an action makes the batch pass run first; "/s" then opens the screens, where the
    // queued Esc ends the list.
    EXPECT_EQ(Run({"3", "/r", "/s"}), 0);
    EXPECT_NE(out.find("Processing 1 nodes\n.\nFinished processing\n"), std::string::npos) << out;
    EXPECT_TRUE(shots.Saw(" ( )   3                          Maintenance"));
    EXPECT_EQ(FileNode(3).Status, kNodeMaintenance);
    EXPECT_EQ(home.ReadFile("BBS/AUTONODE.DAT"), std::string(250, '\0'));
    EXPECT_EQ(screen().Rows(), 25);
}

TEST_F(TvNodeTest, NodeNumbersWithoutAnActionOpenTheScreens) {
    const std::string nodes = home.ReadFile("BBS/NODEINFO.DAT");
    ScreenShots shots;
    kit::PushKeys("<F10>");
    // Node numbers alone leave no action set, so the batch pass is skipped: nothing is printed and
    // NODEINFO.DAT stays byte for byte the same.
    EXPECT_EQ(Run({"3-5"}), 0);
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_TRUE(shots.Saw(" Active Node List "));
    EXPECT_TRUE(home.ReadFile("BBS/NODEINFO.DAT") == nodes);
}

TEST_F(TvNodeTest, DisplaySwitchesAndTheScreenComesBack) {
    screen().SetDeviceRows(50);
    // Text from before the start, which must survive the change to 50 lines and back.
    screen().PutText(10, 10, "shell text", 0x07);
    ScreenShots shots;
    kit::PushKeys("<Esc>");
    EXPECT_EQ(Run({"/M", "/5", "/K"}), 0);
    ASSERT_FALSE(shots.shots.empty());
    EXPECT_EQ(std::count(shots.shots[0].begin(), shots.shots[0].end(), '\n'), 50);  // 50 lines while it ran
    EXPECT_TRUE(kit::MonoDisplay());
    EXPECT_FALSE(kit::MouseEnabled());
    EXPECT_EQ(screen().Rows(), 25);
    EXPECT_EQ(screen().GetText(10, 10, 10), "shell text");
}

TEST_F(TvNodeTest, AutonodeChangesAreWrittenAtTheEnd) {
    // Edit node 2: "Use autonode" on, F10; leave the list.
    kit::PushKeys("<Down*2><Enter><CtrlPgDn><Up*2>Y<F10><Esc>");
    EXPECT_EQ(Run({}), 0);
    std::string table(250, '\0');
    // Node 2 is the byte at index 1; every other byte stays zero.
    table[1] = 0x01;
    EXPECT_EQ(home.ReadFile("BBS/AUTONODE.DAT"), table);
}

}  // namespace
}  // namespace tv::node

/*
 * Checks the help text by itself and then through the screens that open it. The first test parses
 * the compiled text directly; the others drive the node list with scripted keys and search the
 * captured screens.
 */
#include "node/helptext.h"

#include "node/editor.h"
#include "node/names.h"
#include "node/nodelist.h"
#include "node/test_support.h"
#include "node/tvnode.h"
#include "platform/kit/helpview.h"

namespace tv::node {
namespace {

using testing::NodeTest;
using testing::ScreenShots;

TEST(NodeHelpText, HoldsEveryScreensTopicWithinTheWindow) {
    kit::HelpFile help;
    help.Parse(NodeHelpText());
    // These three topics and the count below go together: a new topic in the text needs its number
    // added here and the count raised.
    for (int topic : {kHelpList, kHelpEditor, kHelpMonitor}) {
        const kit::HelpFile::Topic* t = help.Find(topic);
        ASSERT_NE(t, nullptr) << topic;
        EXPECT_GT(t->lines.size(), 5u) << topic;
        // the window is 71 columns inside and the text stands one column in from each side
        for (const std::string& line : t->lines) EXPECT_LE(line.size(), 69u) << line;
    }
    EXPECT_EQ(help.Topics().size(), 3u);
}

class HelpTest : public NodeTest {
protected:
    void SetUp() override {
        NodeTest::SetUp();
        Open(11);
        // RunMonitor calls the help hook only when one is set, so without this line F1 there would
        // show nothing.
        kit::DefaultHooks().help = NodeHelp;
    }
};

TEST_F(HelpTest, F1ShowsTheTopicOfTheScreenInFront) {
    // The viewer reads a file from the sample home, so the compiled text is written there first.
    home.WriteFile("BBS/TVNODE.HLP", std::string(NodeHelpText()));
    ScreenShots shots;
    // the list's help, then the monitor's, then the editor's
    kit::PushKeys("<F1><Esc><F3><F1><Esc><Esc><Enter><F1><Esc><Esc><Esc>");
    RunNodeList([](int node) { EditNode(node); });
    EXPECT_TRUE(shots.Saw("The list shows every node of NODEINFO.DAT"));
    EXPECT_TRUE(shots.Saw(" Press F1 for topic index "));
    EXPECT_TRUE(shots.Saw("Every node is shown as a symbol and its number"));
    EXPECT_TRUE(shots.Saw("The editor shows one node's record."));
    // An empty queue shows that the screens took the whole script, with no key left over from a
    // screen that closed early.
    EXPECT_EQ(keyboard().Pending(), 0u);
}

TEST_F(HelpTest, MissingHelpFileIsReportedAndTheScreenGoesOn) {
    ScreenShots shots;
    // Enter closes the message and Esc then leaves the list, which shows that the list survived
    // the failure.
    kit::PushKeys("<F1><Enter><Esc>");
    RunNodeList([](int) {});
    EXPECT_TRUE(shots.Saw(" Could not find help file tvNODE.HLP. "));
    EXPECT_EQ(keyboard().Pending(), 0u);
}

}  // namespace
}  // namespace tv::node

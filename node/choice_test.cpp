/*
 * Drives the pick list with pushed keys and checks the value it leaves and the frame it draws. The
 * keys are pushed before the call, because PickChoice returns only when the list has ended; the
 * first screen shot shows the list as it opened.
 */
#include "node/choice.h"

#include "node/names.h"
#include "node/test_support.h"

namespace tv::node {
namespace {

using testing::ExitCodeOf;
using testing::NodeTest;
using testing::ScreenShots;

class ChoiceTest : public NodeTest {};

std::string Status(int i) { return kStatusNames[i]; }

TEST_F(ChoiceTest, ListStartsOnTheValueAndAChoiceSetsIt) {
    const struct {
        uint8_t value;
        const char* keys;
        bool chosen;
        uint8_t after;
    } cases[] = {
        {3, "<Enter>", true, 3}, {3, "<Down*2><Enter>", true, 5}, {0, "<Up><Enter>", true, 0},
        {4, "<Down><Esc>", false, 4}, {2, "<RButton>", false, 2}, {9, "<Enter>", true, 0},  // beyond the list: the first
    };
    // Down twice from 3 gives 5, and Up on the first name stays there. A 9 with six names starts
    // on the first, so Enter sets 0. Esc keeps the 4 even after a move.
    for (const auto& c : cases) {
        uint8_t v = c.value;
        ScreenShots shots;
        ASSERT_TRUE(kit::PushKeys(c.keys));
        EXPECT_EQ(PickChoice(v, 6, 50, 20, " Node Status ", Status), c.chosen) << c.keys;
        EXPECT_EQ(v, c.after) << c.keys;
        ASSERT_FALSE(shots.shots.empty());
        // Six names: the frame from row 9 to row 16, columns 50 to 71.
        const std::string& s = shots.shots[0];
        // A shot takes 81 characters a row, 80 of them cells, so row 9 starts at 648; index 49 in
        // a row is column 50.
        auto row = [&](int r) { return s.substr(size_t(r - 1) * 81, 80); };
        EXPECT_NE(row(9).find(" Node Status "), std::string::npos) << row(9);
        EXPECT_EQ(row(9)[49], '\xDA');
        EXPECT_EQ(row(9)[70], '\xBF');
        EXPECT_EQ(row(10).substr(50, 5), " Down");
        EXPECT_EQ(row(15).substr(50, 12), " Maintenance");
        EXPECT_EQ(row(16)[49], '\xC0');
    }
}

TEST_F(ChoiceTest, LongListKeepsClearOfTheScreensEdges) {
    uint8_t v = 0;
    ScreenShots shots;
    kit::PushKeys("<End><Enter>");
    EXPECT_TRUE(PickChoice(v, 40, 50, 20, " Many ", [](int i) { return "Item " + std::to_string(i); }));
    EXPECT_EQ(v, 39);
    const std::string& s = shots.shots[0];
    EXPECT_NE(s.substr(4 * 81, 80).find(" Many "), std::string::npos);  // top frame on row 5
    EXPECT_EQ(s.substr(19 * 81, 80)[49], '\xC0');                       // bottom frame on row 20
}

TEST_F(ChoiceTest, ListThatCannotBeMadeIsLoggedAndStops) {
    uint8_t v = 0;
    clock.Set(LocalMsOf(2024, 3, 7, 9, 5, 30));
    // From column 70 with width 20 the frame would end at column 91.
    EXPECT_EQ(ExitCodeOf([&] { PickChoice(v, 6, 70, 20, " Node Status ", Status); }), 1);  // beyond column 80
    EXPECT_EQ(home.ReadFile("BBS/BOARDCFG.LOG"), "03/07 09:05 - Cannot allocate picklist\r\n");
    EXPECT_NE(kit.Row(13).find("Cannot allocate picklist"), std::string::npos);
}

}  // namespace
}  // namespace tv::node

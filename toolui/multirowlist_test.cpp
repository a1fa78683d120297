#include "toolui/multirowlist.h"

#include <gtest/gtest.h>

#include "platform/kit/script.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;

namespace {

std::string RowText(uint32_t item, int sub, bool current) {
    return "I" + std::to_string(item) + "R" + std::to_string(sub) + (current ? "*" : "");
}

// What the list shows on its interior rows: the text and whether it is in the highlight colour.
std::vector<std::string> Shown(const TMultiRowPickList& l) {
    std::vector<std::string> out;
    for (int r = l.Y1(); r <= l.Y2(); ++r) {
        std::string t = screen().GetText(r, l.X1(), 6);
        t.erase(t.find_last_not_of(' ') + 1);
        bool high = screen().At(r, l.X1()).attr == ColorMono(l.Colors().SelItem);
        out.push_back(t + (high ? " H" : ""));
    }
    return out;
}

}  // namespace

TEST(MultiRowPickList, HeightBecomesAWholeNumberOfItems) {
    KitTest kit;
    const struct { int y1, y2, rows; uint16_t options; int status, height; } cases[] = {
        {5, 14, 3, wStandard, kErrNone, 12},    // room below: up to the next multiple
        {14, 23, 3, wStandard, kErrNone, 9},    // 12 would put the frame below row 25
        {14, 23, 3, 0, kErrNone, 12},           // no frame: row 25 may be used
        {5, 13, 3, wStandard, kErrNone, 9},     // already a multiple
        {24, 25, 3, 0, kErrInit, 0},            // not one item fits
        {5, 6, 4, wStandard, kErrNone, 4},
    };
    for (const auto& c : cases) {
        TMultiRowPickList l;
        EXPECT_EQ(l.Init(10, c.y1, 40, c.y2, DefaultColors(), c.options, 5, c.rows, RowText), c.status) << c.y1;
        if (c.status == kErrNone) {
            EXPECT_EQ(l.Height(), c.height) << c.y1 << "-" << c.y2;
            EXPECT_EQ(l.ItemCount(), 5u * uint32_t(c.rows));
        }
    }
    TMultiRowPickList big;
    EXPECT_EQ(big.Init(10, 5, 40, 14, DefaultColors(), wStandard, 40000, 2, RowText), kErrInit);  // 80,000 rows
}

TEST(MultiRowPickList, HighlightsAndScrollsWholeItems) {
    KitTest kit;
    TMultiRowPickList l;
    ASSERT_EQ(l.Init(10, 5, 40, 10, DefaultColors(), wStandard, 4, 3, RowText), kErrNone);
    std::vector<std::vector<std::string>> seen;
    l.Processor().hooks.keyReader = [&](uint16_t&) {
        seen.push_back(Shown(l));
        return false;
    };
    PushKeys("<Down><Down><Up><End><Enter>");
    EXPECT_EQ(l.Process(), ccSelect);
    EXPECT_EQ(l.CurrentItem(), 4u);
    using V = std::vector<std::string>;
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], (V{"I1R1* H", "I1R2* H", "I1R3* H", "I2R1", "I2R2", "I2R3"}));
    EXPECT_EQ(seen[1], (V{"I1R1", "I1R2", "I1R3", "I2R1* H", "I2R2* H", "I2R3* H"}));
    EXPECT_EQ(seen[2], (V{"I2R1", "I2R2", "I2R3", "I3R1* H", "I3R2* H", "I3R3* H"}));  // item 3 whole
    EXPECT_EQ(seen[3], (V{"I2R1* H", "I2R2* H", "I2R3* H", "I3R1", "I3R2", "I3R3"}));
    EXPECT_EQ(seen[4], (V{"I3R1", "I3R2", "I3R3", "I4R1* H", "I4R2* H", "I4R3* H"}));
    l.Done();
}

TEST(MultiRowPickList, AClickOnAnyRowTakesTheItem) {
    KitTest kit;
    TMultiRowPickList l;
    ASSERT_EQ(l.Init(10, 5, 40, 10, DefaultColors(), wStandard, 4, 3, RowText), kErrNone);
    PushClick(12, 10);  // the third row of item 2: highlights it
    PushClick(12, 9);   // its second row: the highlighted item is chosen
    EXPECT_EQ(l.Process(), ccSelect);
    EXPECT_EQ(l.CurrentItem(), 2u);
    EXPECT_EQ(l.Choice(), 4u);
    PushClick(12, 7);   // item 1's last row
    PushKeys("<Esc>");
    EXPECT_EQ(l.Process(), ccQuit);
    EXPECT_EQ(l.CurrentItem(), 1u);
    l.Done();
}

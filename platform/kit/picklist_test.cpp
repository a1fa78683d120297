/*
 * Drives pick lists and a menu with scripted keys and clicks, then checks the choice, the top item
 * and the characters and attributes left on the screen. Each test constructs its KitTest before
 * the window, so the command sets and the keyboard are reset first and the window is destroyed
 * before the fixture. Input has to be queued before Process is called, and each script finishes
 * with something that ends the modal loop, because Process goes on reading until then.
 */
#include "platform/kit/picklist.h"

#include <gtest/gtest.h>

#include "platform/kit/menu.h"
#include "platform/kit/script.h"

using namespace tv;
using namespace tv::kit;

namespace {
std::string Numbered(uint32_t i) { return "Item " + std::to_string(i); }
}  // namespace

TEST(PickList, MovesSkipUnchoosableRowsAndEndOnCommands) {
    KitTest kit;
    PickList p;
    ASSERT_EQ(p.Init(10, 5, 30, 9, DefaultColors(), wStandard | wScrollBar, 20, 12, Numbered), kErrNone);
    p.SetSelectable(1, false);  // a heading
    p.SetSelectable(4, false);
    p.SetChoice(1);
    EXPECT_EQ(p.Choice(), 2u);
    // The steps share one list, each starting where the last one stopped. Five rows are visible,
    // so the highest top item is 12 - 5 + 1 = 8; a page up from there gives item 7 with top 3,
    // while three single steps up reach item 9, still visible, and leave the top at 8.
    const struct { const char* keys; uint32_t choice, top; } steps[] = {
        {"<Down>", 3, 1}, {"<Down>", 5, 1}, {"<Up>", 3, 1}, {"<Home>", 2, 1}, {"<End>", 12, 8},
        {"<PgUp>", 7, 3}, {"<PgDn>", 12, 8}, {"<Up*3>", 9, 8}, {"<CtrlPgUp>", 2, 1},
    };
    for (auto s : steps) {
        // F2 is bound to 202, a program command, so Process returns without choosing or quitting.
        PushKeys(std::string(s.keys) + "<F2>");
        KeyTable own;
        own.Bind({KeyF(2)}, 202);
        p.Processor().SetOwnTable(&own);
        EXPECT_EQ(p.Process(), 202);
        EXPECT_EQ(p.Choice(), s.choice) << s.keys;
        EXPECT_EQ(p.TopItem(), s.top) << s.keys;
        // The table dies with this pass of the loop, so the processor has to drop its address
        // first.
        p.Processor().SetOwnTable(nullptr);
    }
    // The string counts from 0 and the screen from 1: index 9 is column 10, the first inside the
    // frame.
    EXPECT_EQ(KitTest::Row(5).substr(9, 10), "Item 1    ");
    EXPECT_EQ(screen().At(6, 10).attr, DefaultColors().SelItem.color);  // the highlight on item 2
    PushKeys("<Enter>");
    EXPECT_EQ(p.Process(), ccSelect);
    PushKeys("<RButton>");
    EXPECT_EQ(p.Process(), ccQuit);
    p.Erase();
}

TEST(PickList, TypingSearchesByPrefixIgnoringCase) {
    KitTest kit;
    // Items are numbered from 1, so entry 0 is only a filler.
    const char* names[] = {"", "Alder", "Birch", "Beech", "Boxwood", "alpine", "Cedar"};
    PickList p;
    ASSERT_EQ(p.Init(10, 5, 30, 8, DefaultColors(), wStandard, 20, 6, [&](uint32_t i) { return std::string("  ") + names[i]; }), kErrNone);
    // A character that matches nothing leaves the highlight alone ("boxq" stays on 4). The search
    // runs on from the highlight: after a move down to 2, "a" finds item 5 and not item 1.
    const struct { const char* keys; uint32_t choice; } steps[] = {
        {"b", 2}, {"bo", 4}, {"box", 4}, {"boxq", 4}, {"al", 1}, {"<Down>a", 5}, {"c", 6}, {"zz", 1},
    };
    for (auto s : steps) {
        p.SetChoice(1);
        PushKeys(std::string(s.keys) + "<Esc>");
        p.Process();
        EXPECT_EQ(p.Choice(), s.choice) << s.keys;
    }
}

TEST(PickList, TwoColumnsFillDownFirst) {
    KitTest kit;
    PickList p;
    // Four rows in two columns of 20 show eight items, so item 5 heads the second column.
    ASSERT_EQ(p.Init(2, 2, 41, 5, DefaultColors(), wStandard, 20, 10, Numbered, 2), kErrNone);
    p.Draw();
    EXPECT_EQ(KitTest::Row(2).substr(1, 40), "Item 1              Item 5              ");
    EXPECT_EQ(KitTest::Row(5).substr(1, 40), "Item 4              Item 8              ");
    PushKeys("<Right><Down><Esc>");
    p.Process();
    EXPECT_EQ(p.Choice(), 6u);
    // The end puts item 10 in the last place with top 3; a column to the left is four items back,
    // 10 - 4 = 6.
    PushKeys("<End><Left><Esc>");
    p.Process();
    EXPECT_EQ(p.Choice(), 6u);
    EXPECT_EQ(p.TopItem(), 3u);
    EXPECT_EQ(p.ItemAt(22, 2), 7u);
}

TEST(PickList, SixtyFiveThousandItemsAndTheInitError) {
    KitTest kit;
    PickList p;
    EXPECT_EQ(p.Init(10, 5, 30, 4, DefaultColors(), wStandard, 20, 10, Numbered), kErrInit);  // no row for an item
    EXPECT_EQ(p.Init(10, 5, 30, 20, DefaultColors(), wStandard, 20, kMaxPickItems + 1, Numbered), kErrInit);
    int asked = 0;
    ASSERT_EQ(p.Init(10, 5, 30, 20, DefaultColors(), wStandard, 20, kMaxPickItems, [&](uint32_t i) {
        ++asked;
        return Numbered(i);
    }), kErrNone);
    PushKeys("<End><PgUp><Esc>");
    p.Process();
    // Rows 5 to 20 make a page of 16, so a page up from 65530 lands on 65514.
    EXPECT_EQ(p.Choice(), kMaxPickItems - 16);
    EXPECT_EQ(KitTest::Row(20), std::string(8, ' ') + "\xB3" + "Item 65514           " + "\xB3" + std::string(49, ' '));
    EXPECT_LT(asked, 200);  // only what is shown is asked for
}

TEST(PickList, MouseHighlightsThenChoosesAndTheScrollBarPages) {
    KitTest kit;
    PickList p;
    ASSERT_EQ(p.Init(10, 5, 30, 9, DefaultColors(), wStandard | wScrollBar, 20, 30, Numbered), kErrNone);
    PushClick(12, 7);          // highlights item 3
    PushClick(31, 8);          // on the bar below the slider: a page down (items 6 to 10, 8 highlighted)
    PushClick(31, 5);          // the bar's up arrow: item 7
    PushClick(12, 5);          // the top row: item 6
    PushKeys("<Esc>");
    EXPECT_EQ(p.Process(), ccQuit);
    EXPECT_EQ(p.TopItem(), 6u);
    EXPECT_EQ(p.Choice(), 6u);
    // This also scrolls item 1 back to the top, so row 7 shows item 3 again.
    p.SetChoice(1);
    PushClick(12, 7);
    PushClick(12, 7);          // a second click on the highlighted item chooses it
    EXPECT_EQ(p.Process(), ccSelect);
    EXPECT_EQ(p.Choice(), 3u);
}

TEST(Menu, DisabledItemsAreDimmedAndSkippedAndHotKeysChoose) {
    KitTest kit;
    Menu m;
    m.SetHeader("Main Menu", ColorPair{0x1F, 0x0F});
    m.AddItem("Select Language", 1);
    m.AddSeparator();
    m.AddItem("Load Prompts", 2);
    m.AddItem("Edit Prompts", 3, false);
    m.AddItem("Save Prompts", 4, false);
    m.AddSeparator();
    m.AddItem("Exit", 9);
    // With 0 as the bottom row the menu works out its own height: one header row and seven entries
    // from row 7 end at row 14.
    ASSERT_EQ(m.Init(30, 7, 53, 0, DefaultColors()), kErrNone);
    EXPECT_EQ(m.Y2(), 14);
    PushKeys("<Down><Down><Enter>");
    EXPECT_EQ(m.Process(), ccSelect);
    EXPECT_EQ(m.Selection(), 9);  // Load, then past the disabled items and the line to Exit
    EXPECT_EQ(screen().At(11, 32).attr, DefaultColors().Disabled.color);
    EXPECT_EQ(KitTest::Row(7).substr(29, 24), "       Main Menu        ");
    PushKeys("l");
    EXPECT_EQ(m.Process(), ccSelect);
    EXPECT_EQ(m.Selection(), 2);
    PushKeys("e");                 // Exit, not the disabled Edit
    EXPECT_EQ(m.Process(), ccSelect);
    EXPECT_EQ(m.Selection(), 9);
    m.Enable(3, true);
    m.SetSelection(3);
    PushKeys("<Enter>");
    EXPECT_EQ(m.Process(), ccSelect);
    EXPECT_EQ(m.Selection(), 3);
    // The highlight is on item 3, yet a single click on Exit chooses it, where a pick list would
    // need a second click.
    PushClick(35, 14);
    EXPECT_EQ(m.Process(), ccSelect);
    EXPECT_EQ(m.Selection(), 9);
}

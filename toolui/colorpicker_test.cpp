#include "toolui/colorpicker.h"

#include <gtest/gtest.h>

#include "platform/kit/script.h"

using namespace tv;
using namespace tv::kit;
using namespace tv::toolui;

namespace {
constexpr int kX = 15, kY = 3;

struct Outcome {
    uint16_t cmd;
    uint8_t attr;
};

Outcome Pick(uint8_t start, std::string_view keys) {
    TColorPicker p;
    EXPECT_EQ(p.Init(kX, kY, start, DefaultColors(), " Palette "), kErrNone);
    PushKeys(keys);
    uint16_t cmd = p.Process();
    Outcome o{cmd, p.Attribute()};
    p.Done();
    return o;
}
}  // namespace

TEST(ColorPicker, KeysMoveWrapJumpAndToggleBlink) {
    KitTest kit;
    const struct { uint8_t start; const char* keys; uint16_t cmd; uint8_t attr; } cases[] = {
        {0x07, "<Right><Enter>", ccSelect, 0x08},
        {0x07, "<Left><F10>", ccSelect, 0x06},
        {0x07, "<Up><Enter>", ccSelect, 0x77},        // row 1 up wraps to row 8
        {0x07, "<Down><Enter>", ccSelect, 0x17},
        {0x0F, "<Right><Enter>", ccSelect, 0x00},     // foreground 15 wraps to 0 of the same row
        {0x1F, "<Right><Enter>", ccSelect, 0x10},
        {0x00, "<Left><Enter>", ccSelect, 0x0F},
        {0x70, "<Down><Enter>", ccSelect, 0x00},
        {0x4A, "<End><Up><Down><Enter>", ccSelect, 0x70},
        {0x4A, "<Home><Enter>", ccSelect, 0x00},
        {0x4A, "<End><Enter>", ccSelect, 0x70},
        {0x4A, "<PgUp><Enter>", ccSelect, 0x0F},
        {0x4A, "<PgDn><Enter>", ccSelect, 0x7F},
        {0x1E, "<Alt+B><Enter>", ccSelect, 0x9E},
        {0x1E, "bB<Enter>", ccSelect, 0x1E},          // twice leaves it as it was
        {0x1E, "b<Right><Enter>", ccSelect, 0x9F},    // blink stays with the moves
        {0x9E, "b<Enter>", ccSelect, 0x1E},
        {0x9E, "<Enter>", ccSelect, 0x9E},
        {0x9E, "<Esc>", ccQuit, 0x9E},
        {0x9E, "<Right><Down>b<Esc>", ccQuit, 0x9E},
        {0x1E, "<Right><RButton>", ccQuit, 0x1E},
    };
    for (auto c : cases) {
        Outcome o = Pick(c.start, c.keys);
        EXPECT_EQ(o.cmd, c.cmd) << c.keys;
        EXPECT_EQ(o.attr, c.attr) << std::hex << int(c.start) << " " << c.keys;
    }
}

TEST(ColorPicker, DrawsTheGridLabelSampleAndCursor) {
    KitTest kit;
    TColorPicker p;
    ASSERT_EQ(p.Init(kX, kY, 0x9E, DefaultColors(), " Palette "), kErrNone);
    EXPECT_EQ(p.CursorColumn(), 15);  // foreground 14
    EXPECT_EQ(p.CursorRow(), 2);      // background 1
    EXPECT_TRUE(p.Blinking());
    bool looked = false;
    p.Processor().hooks.keyReader = [&](uint16_t&) {
        if (looked) return false;
        looked = true;
        for (int b : {0, 3, 7})
            for (int f : {0, 9, 15}) {
                EXPECT_EQ(screen().GetText(p.CellRow(b), p.CellColumn(f), 3), "\x20\x04\x20");
                EXPECT_EQ(screen().At(p.CellRow(b), p.CellColumn(f) + 1).attr, 16 * b + f);
            }
        EXPECT_EQ(p.CellRow(7), kY + 15);
        EXPECT_EQ(p.CellColumn(15) + 2, kX + 48);
        EXPECT_EQ(screen().GetText(kY + 18, kX + 1, 11), " TextColor ");
        EXPECT_EQ(screen().At(kY + 18, kX + 1).attr, 0x9E);
        EXPECT_EQ(screen().GetText(kY + 18, kX + 44, 5), "Blink");
        EXPECT_EQ(screen().At(kY + 18, kX + 44).attr, 30);
        EXPECT_EQ(screen().At(kY + 18, kX + 45).attr, 19);
        EXPECT_TRUE(KitTest::Row(kY).find(" Palette ") != std::string::npos);
        EXPECT_EQ(uint8_t(screen().At(kY, kX).ch), 0xDA);           // the window's corner
        EXPECT_EQ(uint8_t(screen().At(kY + 18, kX + 49).ch), 0xD9);
        // the cursor: a frame around the cell of background 1, foreground 14
        EXPECT_EQ(uint8_t(screen().At(p.CellRow(1) - 1, p.CellColumn(14) - 1).ch), 0xDA);
        EXPECT_EQ(uint8_t(screen().At(p.CellRow(1) + 1, p.CellColumn(14) + 3).ch), 0xD9);
        EXPECT_EQ(uint8_t(screen().At(p.CellRow(1), p.CellColumn(14) + 1).ch), 4);
        return false;
    };
    PushKeys("<Down><Enter>");
    EXPECT_EQ(p.Process(), ccSelect);
    EXPECT_TRUE(looked);
    EXPECT_EQ(p.Attribute(), 0xAE);
    // the cursor went along and the cells it covered came back
    EXPECT_EQ(uint8_t(screen().At(p.CellRow(2) - 1, p.CellColumn(14) - 1).ch), 0xDA);
    EXPECT_EQ(screen().GetText(p.CellRow(1) - 1, p.CellColumn(14) - 1, 5), std::string(5, ' '));
    EXPECT_EQ(screen().GetText(p.CellRow(1), p.CellColumn(14) - 1, 5), "\x20\x20\x04\x20\x20");
    p.Done();
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(KitTest::Row(r), std::string(80, ' ')) << r;
}

TEST(ColorPicker, MouseChoosesDragsAndAcceptsADoubleClick) {
    KitTest kit;
    TColorPicker p;
    auto start = [&](uint8_t attr) { ASSERT_EQ(p.Init(kX, kY, attr, DefaultColors(), " Palette "), kErrNone); };
    auto cellCol = [&](int fg) { return p.CellColumn(fg) + 1; };

    // two clicks on one cell: accepted; Enter is left
    start(0x07);
    PushClick(cellCol(3), p.CellRow(2));
    PushClick(cellCol(3), p.CellRow(2));
    PushKeys("<Enter>");
    EXPECT_EQ(p.Process(), ccSelect);
    EXPECT_EQ(p.Attribute(), 0x23);
    EXPECT_EQ(keyboard().Pending(), 1u);
    keyboard().Clear();

    // one click on each of two cells: no double click; Enter accepts the second
    PushClick(cellCol(3), p.CellRow(2));
    PushClick(cellCol(4), p.CellRow(2));
    PushKeys("<Enter>");
    EXPECT_EQ(p.Process(), ccSelect);
    EXPECT_EQ(p.Attribute(), 0x24);
    EXPECT_EQ(keyboard().Pending(), 0u);

    // the same cell twice, a second apart: no double click either
    start(0x07);
    bool waited = false;
    p.Processor().hooks.keyReader = [&](uint16_t&) {
        if (!waited && keyboard().Pending() == 3) {
            kit.clock.Advance(1000);
            waited = true;
        }
        return false;
    };
    PushClick(cellCol(5), p.CellRow(6));
    PushClick(cellCol(5), p.CellRow(6));
    PushKeys("<Enter>");
    EXPECT_EQ(p.Process(), ccSelect);
    EXPECT_TRUE(waited);
    EXPECT_EQ(keyboard().Pending(), 0u);
    EXPECT_EQ(p.Attribute(), 0x65);
    p.Processor().hooks.keyReader = nullptr;

    // dragging: the cell follows the pointer; between two rows the current row holds, beyond the
    // grid the cell stays
    start(0x07);
    PushPress(cellCol(1), p.CellRow(3));
    PushMove(cellCol(9), p.CellRow(3) + 1);   // between rows 4 and 5: stays on row 4
    PushMove(cellCol(9), kY + 17);            // below the grid
    PushRelease(kX + 60, kY + 17);
    PushKeys("<Enter>");
    EXPECT_EQ(p.Process(), ccSelect);
    EXPECT_EQ(p.Attribute(), 0x39);
    // pressing between two rows away from the cursor takes the row below
    start(0x07);
    PushClick(p.CellColumn(2), p.CellRow(3) + 1);
    PushKeys("<Enter>");
    p.Process();
    EXPECT_EQ(p.Attribute(), 0x42);

    // the Blink label toggles where it is drawn; the frame and the sample row do nothing
    start(0x1E);
    PushClick(p.BlinkColumn() + 3, p.BlinkRow());
    PushClick(kX, p.CellRow(2));
    PushClick(kX + 5, kY + 18);
    PushKeys("<Enter>");
    EXPECT_EQ(p.Process(), ccSelect);
    EXPECT_EQ(p.Attribute(), 0x9E);
    p.Done();
}

TEST(ColorPicker, KindsInitAndTheConvenience) {
    KitTest kit;
    TColorPicker p;
    EXPECT_EQ(p.Init(40, kY, 0x07, DefaultColors(), ""), kErrInit);  // beyond column 80
    EXPECT_EQ(p.Init(kX, 10, 0x07, DefaultColors(), ""), kErrInit);  // beyond row 25

    int topic = 0;
    DefaultHooks().help = [&](int t) { topic = t; };
    TColorPicker prompt(ColorPickerKind::Prompt);
    ASSERT_EQ(prompt.Init(kX, kY, 0x07, DefaultColors(), " Palette "), kErrNone);
    prompt.SetHelpTopic(12);
    PushKeys("<F1><Enter>");
    PushPress(1, 1);
    prompt.Process();
    EXPECT_EQ(topic, 12);
    prompt.Done();
    EXPECT_EQ(keyboard().Pending(), 1u);  // the prompt editor's keeps the mouse events
    keyboard().Clear();

    TColorPicker editor(ColorPickerKind::Editor);
    ASSERT_EQ(editor.Init(kX, kY, 0x07, DefaultColors(), " Color palette "), kErrNone);
    PushKeys("<Enter>");
    PushPress(1, 1);
    editor.Process();
    editor.Done();
    EXPECT_EQ(keyboard().Pending(), 0u);

    uint8_t attr = 0x1E;
    PushKeys("<Left><Enter>");
    EXPECT_TRUE(ChooseColor(kX, kY, " Palette ", attr, DefaultColors()));
    EXPECT_EQ(attr, 0x1D);
    PushKeys("<Left><Esc>");
    EXPECT_FALSE(ChooseColor(kX, kY, " Palette ", attr, DefaultColors()));
    EXPECT_EQ(attr, 0x1D);
}

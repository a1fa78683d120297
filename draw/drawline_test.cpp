/*
 * Checks TDrawLine from outside: how cells are set, inserted, deleted and copied, how spare
 * capacity grows, and what a failed allocation does. Lines are built from plain strings by LineOf
 * and read back as strings by Chars, so a case can be written as text before and text after. The
 * KitTest object in each test comes first, and the low-memory test also takes over the kit's key
 * reader to see what was on the screen while a message waited.
 */
#include "draw/drawline.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/kit/cmdproc.h"
#include "platform/kit/script.h"
#include "platform/memory.h"

using namespace tv;
using namespace tv::draw;

namespace {

// A line from characters, all in one attribute.
std::unique_ptr<TDrawLine> LineOf(const std::string& text, uint8_t attr = 0x07) {
    // For an empty text the vector's data may be null, so MakeCells gets a count of 0 and must
    // still return a line; the case that starts from "" depends on it.
    std::vector<DrawCell> cells;
    for (char c : text) cells.push_back(MakeCell(uint8_t(c), attr));
    return TDrawLine::MakeCells(cells.data(), int(cells.size()));
}

std::string Chars(const TDrawLine& l) {
    // Stops at Count(), so spare cells beyond the end don't show up in the result.
    std::string s;
    for (int i = 0; i < l.Count(); ++i) s += char(l.CharAt(i));
    return s;
}

}  // namespace

TEST(DrawLine, CellOperations) {
    kit::KitTest kit;
    const struct {
        const char* what;
        std::string start;
        std::function<bool(TDrawLine&)> op;
        std::string chars;
        uint8_t attr3;  // attribute of cell 3 afterwards
    } cases[] = {
        {"set inside", "abcde", [](TDrawLine& l) { return l.SetCell(3, MakeCell('X', 0x1E)); }, "abcXe", 0x1E},
        {"set past the end fills blanks", "ab", [](TDrawLine& l) { return l.SetCell(5, MakeCell('X', 0x1E)); }, "ab   X", 0x07},
        {"insert moves right", "abcde", [](TDrawLine& l) { return l.InsertCell(1, MakeCell('X', 0x1E)); }, "aXbcde", 0x07},
        {"insert past the end", "ab", [](TDrawLine& l) { return l.InsertCell(4, MakeCell('X', 0x1E)); }, "ab  X", 0x07},
        {"delete", "abcde", [](TDrawLine& l) { l.DeleteCell(1); return true; }, "acde", 0x07},
        {"delete past the end", "abc", [](TDrawLine& l) { l.DeleteCell(3); return true; }, "abc", 0x07},
        {"attribute keeps the character", "abcde", [](TDrawLine& l) { return l.SetAttr(3, 0x4F); }, "abcde", 0x4F},
        {"attribute past the end is a blank", "ab", [](TDrawLine& l) { return l.SetAttr(3, 0x4F); }, "ab  ", 0x4F},
        {"put appends", "ab", [](TDrawLine& l) { return l.PutCells(*LineOf("xyz", 0x1E), 2); }, "abxyz", 0x1E},
        {"put past the end", "ab", [](TDrawLine& l) { return l.PutCells(*LineOf("xyz", 0x1E), 4); }, "ab  xyz", 0x07},
        {"put over keeps the longer count", "abcdef", [](TDrawLine& l) { return l.PutCells(*LineOf("x"), 1); }, "axcdef", 0x07},
        {"insert at its limit does nothing", std::string(254, 'a'),
         [](TDrawLine& l) { return l.InsertCell(0, MakeCell('X', 0x1E)); }, std::string(254, 'a'), 0x07},
        {"insert below the limit", std::string(253, 'a'),
         [](TDrawLine& l) { return l.InsertCell(0, MakeCell('X', 0x1E)); }, "X" + std::string(253, 'a'), 0x07},
        {"set the last cell a line holds", "", [](TDrawLine& l) { return l.SetCell(254, MakeCell('X', 7)); },
         std::string(254, ' ') + "X", 0x07},
        {"put is cut at 255", std::string(250, 'a'), [](TDrawLine& l) { return l.PutCells(*LineOf("0123456789"), 250); },
         std::string(250, 'a') + "01234", 0x07},
    };
    // Every operation must return true, including the insert into 254 cells that changes nothing:
    // true means there was no failure, not that a cell was stored.
    for (const auto& c : cases) {
        auto l = LineOf(c.start);
        ASSERT_TRUE(l);
        EXPECT_TRUE(c.op(*l)) << c.what;
        EXPECT_EQ(Chars(*l), c.chars) << c.what;
        EXPECT_EQ(l->AttrAt(3), c.attr3) << c.what;
        EXPECT_LE(l->Count(), l->Capacity()) << c.what;
    }
    auto l = LineOf("ab");
    EXPECT_FALSE(l->SetCell(255, kBlankCell));  // past what a line can hold
    EXPECT_EQ(l->CharAt(2), 0);                  // past the end
    EXPECT_EQ(l->AttrAt(2), 7);
}

TEST(DrawLine, SpareCellsAndSlices) {
    kit::KitTest kit;
    auto empty = TDrawLine::Make();
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_EQ(empty->Capacity(), 10);
    auto l = LineOf("abcdefghij");
    EXPECT_EQ(l->Capacity(), 20);
    // Indexes 10 to 18 use up spare cells: ten cells were made with room for 20.
    for (int i = 10; i < 19; ++i) l->SetCell(i, kBlankCell);
    EXPECT_EQ(l->Capacity(), 20);  // typing into the spare cells does not reallocate
    // Index 20 needs a 21st cell, one more than the 20 there is room for, so the line grows, here
    // to 30.
    l->SetCell(20, kBlankCell);
    EXPECT_EQ(l->Capacity(), 30);

    // Start and length. The slice {8, 5} of ten cells is cut to cells 8 and 9, and a start at or
    // past the end gives an empty line, not a null one.
    const struct { int p, n; std::string chars; } slices[] = {{2, 3, "cde"}, {8, 5, "ij"}, {10, 2, ""}, {40, 2, ""}, {0, 0, ""}};
    auto src = LineOf("abcdefghij");
    for (const auto& s : slices) {
        auto part = TDrawLine::MakeSlice(*src, s.p, s.n);
        ASSERT_TRUE(part);
        EXPECT_EQ(Chars(*part), s.chars) << s.p;
        EXPECT_EQ(part->Capacity(), part->Count() + 10) << s.p;
    }
}

TEST(DrawLine, LowMemoryIsReportedAndFailsTheOneOperation) {
    kit::KitTest kit;
    auto l = LineOf("abc");
    std::vector<std::string> shown;
    // Returning false lets the key come from the queue, so the hook only records the row.
    kit::DefaultHooks().keyReader = [&](uint16_t&) {
        shown.push_back(kit::KitTest::Row(13));
        return false;
    };
    {
        ScopedMemBudget budget(kit::kLowMemoryPool - 1);  // below the safety pool
        kit::PushKeys("xyz");
        EXPECT_FALSE(l->SetCell(40, kBlankCell));  // needs more cells
        EXPECT_TRUE(l->SetCell(5, kBlankCell));    // fits in the spare cells: no growth
        EXPECT_FALSE(TDrawLine::Make());
        EXPECT_FALSE(TDrawLine::MakeSlice(*l, 0, 2));
    }
    // SetCell(40), Make and MakeSlice each showed the message and took one of the three pushed
    // keys.
    EXPECT_EQ(keyboard().Pending(), 0u);
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& row : shown) EXPECT_NE(row.find("Insufficient memory for this operation"), std::string::npos);
    // The failed SetCell(40) added no cells; the three blanks come from SetCell(5) filling indexes
    // 3 to 5.
    EXPECT_EQ(Chars(*l), "abc   ");
}

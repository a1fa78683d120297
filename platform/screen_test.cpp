#include "platform/screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv {
namespace {

TEST(Screen, PutCellsCutsAtTheEdges) {
    const std::vector<Cell> cells = {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}};
    const struct { int row, col; const char* row1; } cases[] = {
        {1, 1, "abcd    "},
        {1, 78, "     abc"},  // columns 78 to 80: three cells, shown from column 73
        {1, -1, "cd      "},  // starts left of the screen
        {0, 1, "        "},   // off the screen
        {26, 1, "        "},
    };
    for (const auto& c : cases) {
        Screen s;
        s.PutCells(c.row, c.col, cells.data(), int(cells.size()));
        const std::string shown = c.col == 78 ? s.GetText(1, 73, 8) : s.GetText(1, 1, 8);
        EXPECT_EQ(shown, c.row1) << c.row << "," << c.col;
    }
    Screen s;
    s.PutCells(2, 79, cells.data(), 4);
    EXPECT_EQ(s.GetText(2, 79, 2), "ab");
    EXPECT_EQ(s.At(2, 80), (Cell{'b', 2}));
    EXPECT_EQ(s.GetText(3, 1, 2), "  ");  // nothing spills into the next row
}

}  // namespace
}  // namespace tv

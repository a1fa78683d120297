#include "draw/boxchars.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/testing/temp_dir.h"

using namespace tv;
using namespace tv::draw;

namespace {

// What each code-page-437 character draws, from Python's code page table and the Unicode names
// of the box characters: a line "byte left right up down doubleH doubleV" per byte, 0 or 1 each.
const char* const kOracle = R"(
import unicodedata
for b in range(256):
    n = unicodedata.name(bytes([b]).decode('cp437'), '')
    L = R = U = D = dh = dv = False
    if n.startswith('BOX DRAWINGS '):
        glob = None
        for part in n[13:].split(' AND '):
            t = part.split()
            weight = None
            if t[0] in ('LIGHT', 'DOUBLE', 'HEAVY'):
                weight = glob = t[0]
                t = t[1:]
            if len(t) > 1:
                weight = t[1]
            weight = weight or glob
            d = {'UP': 'U', 'DOWN': 'D', 'LEFT': 'L', 'RIGHT': 'R', 'VERTICAL': 'UD', 'HORIZONTAL': 'LR'}[t[0]]
            L |= 'L' in d; R |= 'R' in d; U |= 'U' in d; D |= 'D' in d
            if weight == 'DOUBLE':
                dh |= 'L' in d or 'R' in d
                dv |= 'U' in d or 'D' in d
    print(b, *[int(x) for x in (L, R, U, D, dh, dv)])
)";

struct Glyph {
    bool left, right, up, down, doubleH, doubleV;
};

std::vector<Glyph> Oracle() {
    auto r = tv::testing::RunProgram({"/usr/bin/env", "python3", "-c", kOracle}, ".");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Glyph> g(256);
    std::istringstream in(r.out);
    int b, l, ri, u, d, h, v;
    while (in >> b >> l >> ri >> u >> d >> h >> v) g[size_t(b)] = Glyph{l != 0, ri != 0, u != 0, d != 0, h != 0, v != 0};
    return g;
}

TEST(BoxChars, TheCharacterClassesAreWhatTheGlyphsDraw) {
    const std::vector<Glyph> g = Oracle();
    for (int b = 0; b < 256; ++b) {
        const uint8_t ch = uint8_t(b);
        SCOPED_TRACE(b);
        // a neighbour to the left connects when it has a line to the right, and so on
        EXPECT_EQ(HasLineRight(ch), g[size_t(b)].right);
        EXPECT_EQ(HasLineLeft(ch), g[size_t(b)].left);
        EXPECT_EQ(HasLineDown(ch), g[size_t(b)].down);
        EXPECT_EQ(HasLineUp(ch), g[size_t(b)].up);
        EXPECT_EQ(HasDoubleH(ch), g[size_t(b)].doubleH);
        EXPECT_EQ(HasDoubleV(ch), g[size_t(b)].doubleV);
    }
}

TEST(BoxChars, EveryJunctionDrawsItsConnectionsInTheirWeights) {
    const std::vector<Glyph> g = Oracle();
    for (int i = 1; i < 64; ++i) {
        SCOPED_TRACE(i);
        const uint8_t ch = BoxJunctionChars[size_t(i)];
        if ((i & 15) == 0) {
            EXPECT_EQ(ch, ' ');  // only a weight, no direction
            continue;
        }
        const Glyph& x = g[ch];
        // each connection asked for is drawn (a single one as a whole line through the cell)
        EXPECT_TRUE(x.left || !(i & kConnLeft));
        EXPECT_TRUE(x.right || !(i & kConnRight));
        EXPECT_TRUE(x.up || !(i & kConnUp));
        EXPECT_TRUE(x.down || !(i & kConnDown));
        EXPECT_TRUE(!(x.left || x.right) || x.doubleH == ((i & kConnDoubleH) != 0));
        EXPECT_TRUE(!(x.up || x.down) || x.doubleV == ((i & kConnDoubleV) != 0));
    }
}

TEST(BoxChars, QuickKeysByScanCode) {
    const struct { int set; uint8_t scan; uint8_t ch; } cases[] = {
        {1, 0x47, '7'}, {1, 0x4A, '-'}, {1, 0x4E, '+'}, {1, 0x51, '3'}, {1, 0x52, ' '}, {2, 0x47, 0xDA},
        {5, 0x4C, 0xCE}, {9, 0x51, 0xF6}, {1, 0x53, 0}, {0, 0x47, 0}, {10, 0x47, 0},
    };
    for (auto c : cases) EXPECT_EQ(QuickKeyChar(c.set, c.scan), c.ch) << c.set << " " << int(c.scan);
    EXPECT_EQ(PadScanOfChar('7'), 0x47);
    EXPECT_EQ(PadScanOfChar('+'), 0x4E);
    EXPECT_EQ(PadScanOfChar('0'), 0x52);
    EXPECT_EQ(PadScanOfChar('x'), 0);
}

}  // namespace

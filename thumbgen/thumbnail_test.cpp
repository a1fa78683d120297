#include "thumbgen/thumbnail.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "thumbgen/font8x8.h"
#include "thumbgen/gif_test_util.h"
#include "tools/testing/temp_dir.h"

namespace tv::thumb {
namespace {

using namespace testgif;

// A GIF whose global table is the sheet palette, so that colour i maps to palette index i.
std::string PaletteGif(int w, int h, bool interlace, const std::vector<uint8_t>& px) {
    Palette pal;
    BuildPalette(pal);
    std::string f("GIF89a", 6);
    auto le = [&](int v) { f.push_back(char(v & 0xFF)); f.push_back(char(v >> 8)); };
    le(w);
    le(h);
    f += "\xF7";
    f.append(2, '\0');
    for (auto& e : pal) f.append(reinterpret_cast<const char*>(e), 3);
    f.push_back(',');
    le(0);
    le(0);
    le(w);
    le(h);
    f.push_back(interlace ? '\x40' : '\0');
    f.push_back('\x08');
    // one root per code, with a clear before each so the code size stays 9 bits
    std::vector<std::pair<unsigned, unsigned>> codes;
    std::vector<int> order;
    if (interlace) {
        order = InterlaceOrder(h);
    } else {
        for (int y = 0; y < h; ++y) order.push_back(y);
    }
    for (int y : order)
        for (int x = 0; x < w; ++x) {
            codes.push_back({256, 9});
            codes.push_back({px[size_t(y) * w + x], 9});
        }
    codes.push_back({257, 9});
    f += SubBlocks(PackCodes(codes));
    f.push_back(';');
    return f;
}

// Runs one image through a cell of a sheet and returns the saved sheet's pixels.
struct Sheet {
    std::vector<uint8_t> pixels;
    int cellW = 0, cellH = 0;
    bool refused = false;
};

Sheet RunCell(tv::testing::TempDir& dir, int sw, int sh, int cx, int cy, int cw, int ch, const std::string& gif) {
    std::ostringstream msgs;
    TImageStore store;
    EXPECT_TRUE(store.Init(sw, sh, msgs));
    auto* cell = new ThumbCell;
    auto* dec = new TGifDecoder;
    cell->Reset(&store, cx, cy, cw, ch);
    cell->Attach(*dec);
    Sheet s;
    s.refused = !dec->Feed(reinterpret_cast<const uint8_t*>(gif.data()), gif.size());
    s.cellW = cell->width;
    s.cellH = cell->height;
    delete dec;
    delete cell;
    Palette pal;
    BuildPalette(pal);
    EXPECT_TRUE(store.SaveAsGif("SHEET.GIF", pal));
    store.Done();
    s.pixels = DecodeOurs(dir.ReadFile("SHEET.GIF")).pixels;
    return s;
}

TEST(Thumbnail, PaletteCoversTheColourCube) {
    Palette pal;
    BuildPalette(pal);
    EXPECT_EQ(std::vector<uint8_t>(pal[0], pal[0] + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(pal[255], pal[255] + 4), (std::vector<uint8_t>{255, 255, 255, 0}));
    EXPECT_EQ(std::vector<uint8_t>(pal[3 * 32 + 5 * 4 + 1], pal[3 * 32 + 5 * 4 + 1] + 3),
              (std::vector<uint8_t>{109, 182, 85}));
}

TEST(Thumbnail, FitsTheCell) {
    tv::testing::TempDir dir;
    const struct { int w, h, cellW, cellH; } cases[] = {
        {320, 200, 213, 160},  // relatively wider than the cell: squeezed to its width
        {100, 50, 100, 50},    // never enlarged in height, aspect kept
        {50, 400, 20, 160},
        {1000, 100, 213, 100},
        {213, 160, 213, 160},
    };
    for (auto c : cases) {
        std::vector<uint8_t> px(size_t(c.w) * c.h, 1);
        Sheet s = RunCell(dir, 640, 480, 0, 0, 213, 160, PaletteGif(c.w, c.h, false, px));
        EXPECT_FALSE(s.refused);
        EXPECT_EQ(s.cellW, c.cellW) << c.w << "x" << c.h;
        EXPECT_EQ(s.cellH, c.cellH) << c.w << "x" << c.h;
    }
    // a logical screen of height 0 is refused
    std::string zero = PaletteGif(4, 4, false, std::vector<uint8_t>(16, 1));
    zero[8] = zero[9] = 0;
    EXPECT_TRUE(RunCell(dir, 64, 64, 0, 0, 32, 32, zero).refused);
}

// Nearest-neighbour sampling; with an interlaced image the first pass to reach a sheet row fills it.
TEST(Thumbnail, SamplesRowsAndColumns) {
    tv::testing::TempDir dir;
    const int w = 24, h = 24, sw = 20, sh = 12;
    std::vector<uint8_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = uint8_t(y * 8 + x % 8);
    for (bool interlace : {false, true}) {
        // cell 6 x 8 at (3, 2): image rows 3t..3t+2 fall on cell row t, columns 4i
        Sheet s = RunCell(dir, sw, sh, 3, 2, 6, 8, PaletteGif(w, h, interlace, px));
        ASSERT_EQ(s.pixels.size(), size_t(sw * sh));
        ASSERT_EQ(s.cellW, 6);
        std::vector<int> order = interlace ? InterlaceOrder(h) : std::vector<int>{};
        if (!interlace)
            for (int y = 0; y < h; ++y) order.push_back(y);
        for (int t = 0; t < 8; ++t) {
            int src = -1;  // the first delivered image row that falls on sheet row t
            for (int r : order)
                if (r * 8 / h == t) { src = r; break; }
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(s.pixels[size_t(2 + t) * sw + 3 + i], px[size_t(src) * w + i * w / 6])
                    << interlace << " t " << t << " i " << i;
        }
        // nothing outside the cell
        int lit = 0;
        for (uint8_t v : s.pixels) lit += v != 0;
        int inCell = 0;
        for (int t = 0; t < 8; ++t)
            for (int i = 0; i < 6; ++i) inCell += s.pixels[size_t(2 + t) * sw + 3 + i] != 0;
        EXPECT_EQ(lit, inCell);
    }
}

TEST(Thumbnail, FontHasTheLabelCharacters) {
    // a glyph as one number, row 0 in the top byte
    auto glyph = [](int c) {
        uint64_t g = 0;
        for (int k = 0; k < 8; ++k) g = g << 8 | kFont8x8[c][k];
        return g;
    };
    std::set<uint64_t> seen;
    for (char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-$!~")) {
        EXPECT_NE(glyph(c), 0u) << c;
        EXPECT_TRUE(seen.insert(glyph(c)).second) << c;
    }
    EXPECT_EQ(glyph(' '), 0u);
    EXPECT_EQ(glyph(0xDB), ~uint64_t(0));          // full block
    EXPECT_EQ(glyph(0xDC), 0x00000000FFFFFFFFu);   // lower half block
}

// Labels are clipped at the top, the bottom and the right of the sheet.
TEST(Thumbnail, LabelsAreClipped) {
    tv::testing::TempDir dir;
    const struct { int x, y; } cases[] = {{0, -5}, {3, 7}, {14, 2}, {0, -8}, {0, 10}};
    for (auto c : cases) {
        std::ostringstream msgs;
        TImageStore store;
        ASSERT_TRUE(store.Init(20, 10, msgs));
        ASSERT_TRUE(store.DrawLabel(c.x, c.y, "\xDB\xDB"));
        Palette pal;
        BuildPalette(pal);
        ASSERT_TRUE(store.SaveAsGif("L.GIF", pal));
        store.Done();
        auto px = DecodeOurs(dir.ReadFile("L.GIF")).pixels;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                bool in = x >= c.x && x < c.x + 16 && y >= c.y && y < c.y + 8;
                EXPECT_EQ(px[size_t(y) * 20 + x], in ? 255 : 0) << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
}

// Without memory for the rows the sheet lives in THUMBGEN.$$$, with the same result.
TEST(Thumbnail, FileStoreGivesTheSameSheet) {
    tv::testing::TempDir dir;
    std::string sheets[2];
    for (int pass = 0; pass < 2; ++pass) {
        std::ostringstream msgs;
        TImageStore store;
        {
            std::optional<ScopedMemBudget> budget;
            if (pass == 1) budget.emplace(100 * 1024);
            ASSERT_TRUE(store.Init(640, 480, msgs));
        }
        EXPECT_EQ(store.InMemory(), pass == 0);
        EXPECT_EQ(dir.Exists("THUMBGEN.$$$"), pass == 1);
        std::vector<uint8_t> px(size_t(300) * 200);
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7 / 300);
        auto* cell = new ThumbCell;
        auto* dec = new TGifDecoder;
        cell->Reset(&store, 213, 160, 213, 160);
        cell->Attach(*dec);
        std::string gif = PaletteGif(300, 200, true, px);
        EXPECT_TRUE(dec->Feed(reinterpret_cast<const uint8_t*>(gif.data()), gif.size()));
        EXPECT_TRUE(store.DrawLabel(213, 160 + cell->height - 8, "PIC.GIF"));
        delete dec;
        delete cell;
        Palette pal;
        BuildPalette(pal);
        ASSERT_TRUE(store.SaveAsGif("SHEET.GIF", pal));
        store.Done();
        EXPECT_FALSE(dir.Exists("THUMBGEN.$$$"));
        EXPECT_EQ(msgs.str(), "");
        sheets[pass] = dir.ReadFile("SHEET.GIF");
    }
    EXPECT_GT(sheets[0].size(), 1000u);
    EXPECT_EQ(sheets[0], sheets[1]);
}

// A signal that ends the program while the sheet is written (the sysop's Ctrl+C, a closed window)
// leaves no part of the sheet for the BBS to send, nor the temporary file.
TEST(Thumbnail, AnEndingSignalWhileTheSheetIsWrittenLeavesNoPartOfIt) {
    tv::testing::TempDir dir;
    for (const bool inFile : {false, true})
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
            EXPECT_EXIT(
                {
                    std::ostringstream msgs;
                    TImageStore store;
                    {
                        std::optional<ScopedMemBudget> budget;
                        if (inFile) budget.emplace(100 * 1024);
                        if (!store.Init(640, 480, msgs)) std::exit(2);
                    }
                    dos::SetFaultHook([sig](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
                        if (op == dos::Op::Write && path.find("SHEET.$$G") != std::string::npos) raise(sig);
                        return 0;
                    });
                    Palette pal;
                    BuildPalette(pal);
                    store.SaveAsGif("SHEET.GIF", pal);
                    std::exit(3);
                },
                ::testing::KilledBySignal(sig), "");
            EXPECT_FALSE(dir.Exists("SHEET.GIF")) << inFile << " " << sig;
            EXPECT_FALSE(dir.Exists("SHEET.$$G")) << inFile << " " << sig;
            EXPECT_FALSE(dir.Exists("THUMBGEN.$$$")) << inFile << " " << sig;
        }
}

// A sheet that fails (the disk takes part of it, the image file cannot be read back) leaves the
// earlier sheet of that name as it was, for the BBS to go on sending, and no side file.
TEST(Thumbnail, AFailedSheetLeavesTheEarlierOne) {
    tv::testing::TempDir dir;
    const struct {
        const char* what;
        bool inFile;
        dos::Op op;
        const char* path;
    } cases[] = {
        {"a full disk", false, dos::Op::Write, "SHEET.$$G"},
        {"a full disk, the image in a file", true, dos::Op::Write, "SHEET.$$G"},
        {"the image file unread", true, dos::Op::Read, "THUMBGEN.$$$"},
    };
    for (const auto& c : cases) {
        dir.WriteFile("SHEET.GIF", "the earlier sheet");
        std::ostringstream msgs;
        TImageStore store;
        {
            std::optional<ScopedMemBudget> budget;
            if (c.inFile) budget.emplace(100 * 1024);
            ASSERT_TRUE(store.Init(640, 480, msgs)) << c.what;
        }
        ASSERT_EQ(store.InMemory(), !c.inFile) << c.what;
        dos::SetFaultHook([&c](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
            if (op == c.op && path.ends_with(c.path)) count /= 2;
            return 0;
        });
        Palette pal;
        BuildPalette(pal);
        EXPECT_FALSE(store.SaveAsGif("SHEET.GIF", pal)) << c.what;
        dos::SetFaultHook({});
        store.Done();
        EXPECT_NE(msgs.str(), "") << c.what;
        EXPECT_EQ(dir.ReadFile("SHEET.GIF"), "the earlier sheet") << c.what;
        EXPECT_FALSE(dir.Exists("SHEET.$$G")) << c.what;
        EXPECT_FALSE(dir.Exists("THUMBGEN.$$$")) << c.what;
    }
}

TEST(Thumbnail, TemporaryFileFailures) {
    tv::testing::TempDir dir;
    ScopedMemBudget budget(1024);
    {
        dir.WriteFile("THUMBGEN.$$$/x", "");  // a directory where the file should be
        std::ostringstream msgs;
        TImageStore store;
        EXPECT_FALSE(store.Init(64, 64, msgs));
        EXPECT_EQ(msgs.str(), "Error creating temporary image file\n");
        std::filesystem::remove_all(dir.Linux("THUMBGEN.$$$"));
    }
    {
        dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
            if (op == dos::Op::Write) count = 0;
            return 0;
        });
        std::ostringstream msgs;
        TImageStore store;
        EXPECT_FALSE(store.Init(64, 64, msgs));
        dos::SetFaultHook({});
        EXPECT_EQ(msgs.str(), "Error initializing temporary image file\n");
        store.Done();
        EXPECT_FALSE(dir.Exists("THUMBGEN.$$$"));
    }
}

}  // namespace
}  // namespace tv::thumb

// Runs the fuzz entry over a seed corpus and a few thousand deterministic mutations of it, so that
// the sanitizers of the test build see the decoder's hostile paths on every run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "thumbgen/gif_test_util.h"
#include "thumbgen/gif_writer.h"
#include "tools/testing/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace tv::thumb;
using namespace tv::thumb::testgif;

// Gives up to nine seeds, five written by TGifWriter and four packed by hand, and three more with
// giflib. A size that the writer's Init refuses is left out.
std::vector<std::string> Seeds() {
    std::vector<std::string> seeds;
    // made by our writer
    tv::testing::TempDir dir;
    tv::thumb::Palette pal = {};
    for (auto [w, h, kind] : {std::tuple{1, 1, 0}, {17, 5, 0}, {40, 30, 1}, {64, 64, 2}, {300, 7, 0}}) {
        std::ostringstream msgs;
        TGifWriter wr;
        if (!wr.Init("S.GIF", w, h, pal, msgs)) continue;
        auto px = Pattern(w, h, 256, kind);
        wr.WritePixels(px.data(), px.size());
        wr.Done();
        seeds.push_back(dir.ReadFile("S.GIF"));
    }
    // hand-packed: interlaced, small code sizes, the next-free code, data after the end code
    seeds.push_back(Wrap(10, 1, 2, 0, 2, PackCodes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {8, 4}, {5, 4}})));
    std::vector<std::pair<unsigned, unsigned>> inter;
    // Each of the 18 pixels (2 by 9) follows a clear code, 4, so the table does not grow and every
    // code stays 3 bits wide, up to the end code 5.
    for (int i = 0; i < 18; ++i) {
        inter.push_back({4, 3});
        inter.push_back({unsigned(i % 4), 3});
    }
    inter.push_back({5, 3});
    seeds.push_back(Wrap(2, 9, 2, 0x40, 2, PackCodes(inter)));
    seeds.push_back(Wrap(3, 3, 1, 0x80, 1, PackCodes({{2, 2}, {1, 2}, {0, 2}, {3, 3}}) + "\x2C\x21\x3B"));
    std::string ext = Wrap(4, 2, 2, 0, 2, PackCodes({{4, 3}, {3, 3}, {6, 3}, {7, 3}, {5, 4}}));
    // The offset skips the 6-byte header, the 7-byte screen descriptor and 4 colours of 3 bytes,
    // so the extensions stand before the image.
    ext.insert(13 + 12, std::string("!\xF9\x04\x01\x02\x03\x04\x00!\xFE\x03" "abc\x00", 14));
    seeds.push_back(ext);
#ifdef TV_HAVE_GIFLIB
    for (int bits : {1, 3, 8}) {
        Spec sp;
        sp.width = 23;
        sp.height = 11;
        sp.bits = bits;
        sp.interlace = bits != 3;
        sp.gif89 = true;
        sp.localTable = bits == 8;
        sp.kind = bits % 3;
        seeds.push_back(EncodeGiflib(sp));
    }
#endif
    return seeds;
}

void RunOne(const std::string& file, uint8_t mode) {
    // The entry takes the first byte as its choice of block size, so it must stand before the
    // file; its low three bits select among the eight sizes that the test tries on each seed.
    std::string input(1, char(mode));
    input += file;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

TEST(GifFuzz, SeedsAndMutations) {
    std::vector<std::string> seeds = Seeds();
    ASSERT_GE(seeds.size(), 9u);
    for (const auto& s : seeds)
        for (uint8_t mode = 0; mode < 8; ++mode) RunOne(s, mode);
    static const uint8_t kInteresting[] = {0, 1, 2, 7, 8, 11, 12, 0x21, 0x2C, 0x3B, 0x40, 0x7F, 0x80, 0xF7, 0xFE, 0xFF};
    uint32_t rng = 20240601;
    // The fixed start value gives the same draws on each run; the low 8 bits are dropped because
    // they repeat after few steps in a generator of this kind.
    auto next = [&] { rng = rng * 1664525u + 1013904223u; return rng >> 8; };
    int runs = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string f = seeds[next() % seeds.size()];
        int edits = 1 + int(next() % 4);
        // A cut at position 0 leaves the file empty, and another edit would then take a remainder
        // by zero.
        for (int e = 0; e < edits && !f.empty(); ++e) {
            size_t at = next() % f.size();
            switch (next() % 6) {
            case 0: f[at] = char(f[at] ^ (1 << (next() % 8))); break;
            case 1: f[at] = char(kInteresting[next() % sizeof kInteresting]); break;
            case 2: f.resize(at); break;
            case 3: f.insert(at, 1, char(next())); break;
            case 4: f.insert(at, f.substr(next() % f.size(), 1 + next() % 16)); break;
            default: f[at] = char(next()); break;
            }
        }
        RunOne(f, uint8_t(next()));
        ++runs;
    }
    // A row outside the image aborts the process inside RunOne, so getting here at all is the main
    // check.
    EXPECT_EQ(runs, 4000);
}

}  // namespace

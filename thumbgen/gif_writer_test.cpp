/*
 * Checks written GIF files at three levels: exact bytes, the sequence of LZW codes, and the pixels
 * that other decoders get back. WriteGif produces a file through the whole Init, WritePixels and
 * Done sequence; SplitData then joins its sub-blocks and ReadCodes turns the joined bytes into
 * codes with their widths. The last test makes file creation and writing fail and checks the
 * messages.
 */
#include "thumbgen/gif_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "thumbgen/gif_test_util.h"
#include "tools/testing/temp_dir.h"

namespace tv::thumb {
namespace {

using namespace testgif;

// Signature, screen descriptor, colour table, image separator, image descriptor and code size: 792
// bytes, so the first sub-block length is at this offset.
constexpr size_t kHeaderSize = 6 + 7 + 768 + 1 + 9 + 1;

// The three channels of an entry differ in formula (entry 1 is 1, 254, 7), so swapped channels or
// shifted indexes show up in a comparison.
void GreyPalette(Palette& pal) {
    for (int i = 0; i < 256; ++i) {
        pal[i][0] = uint8_t(i);
        pal[i][1] = uint8_t(255 - i);
        pal[i][2] = uint8_t(i * 7);
        pal[i][3] = 0;
    }
}

// Writes the image with our writer (rows fed in pieces of `piece` pixels) and returns the file.
std::string WriteGif(tv::testing::TempDir& dir, int w, int h, const std::vector<uint8_t>& px,
                     size_t piece = 0) {
    Palette pal;
    GreyPalette(pal);
    std::ostringstream msgs;
    auto* wr = new TGifWriter;
    EXPECT_TRUE(wr->Init("OUT.GIF", w, h, pal, msgs));
    // A piece of 0 means one full row per call.
    size_t step = piece ? piece : size_t(w);
    for (size_t i = 0; i < px.size(); i += step) wr->WritePixels(&px[i], std::min(step, px.size() - i));
    EXPECT_TRUE(wr->Done());
    delete wr;
    EXPECT_EQ(msgs.str(), "");
    return dir.ReadFile("OUT.GIF");
}

// The image data of a written file: sub-block lengths and the joined bytes.
void SplitData(const std::string& f, std::vector<int>& lengths, std::string& data) {
    size_t p = kHeaderSize;
    while (p < f.size() && f[p] != 0) {
        int n = uint8_t(f[p]);
        lengths.push_back(n);
        data.append(f, p + 1, size_t(n));
        p += size_t(n) + 1;
    }
    // Only the zero terminator and the trailer may follow the last block. A failed ASSERT leaves
    // this helper alone, not the calling test.
    ASSERT_EQ(f.size(), p + 2);
    EXPECT_EQ(f[p + 1], ';');
}

// The codes of 8-bit image data, read with the widths a decoder uses.
std::vector<std::pair<unsigned, unsigned>> ReadCodes(const std::string& data) {
    std::vector<std::pair<unsigned, unsigned>> codes;
    unsigned width = 9, next = 258;
    bool afterClear = true;
    uint32_t acc = 0;
    unsigned n = 0;
    for (unsigned char b : data) {
        acc |= uint32_t(b) << n;
        n += 8;
        while (n >= width) {
            unsigned c = acc & ((1u << width) - 1);
            acc >>= width;
            n -= width;
            codes.push_back({c, width});
            if (c == 257) return codes;
            if (c == 256) {
                width = 9;
                next = 258;
                afterClear = true;
                continue;
            }
            // The first code after a clear adds no entry. The 255th therefore brings next to 512
            // and the following code is read with 10 bits, the point at which the writer's own
            // count reaches 513.
            if (!afterClear && next < 4096) {
                ++next;
                if (next == (1u << width) && width < 12) ++width;
            }
            afterClear = false;
        }
    }
    return codes;
}

TEST(GifWriter, OnePixelImage) {
    tv::testing::TempDir dir;
    std::string f = WriteGif(dir, 1, 1, {5});
    // Three 9-bit codes (256, 5, 257) make 27 bits, hence four data bytes, plus the length byte,
    // the terminator and the trailer.
    ASSERT_EQ(f.size(), kHeaderSize + 7);
    EXPECT_EQ(f.substr(0, 6), "GIF87a");
    EXPECT_EQ(f.substr(6, 7), std::string("\x01\x00\x01\x00\x97\x00\x00", 7));
    EXPECT_EQ(f.substr(6 + 7, 3), std::string("\x00\xFF\x00", 3));
    EXPECT_EQ(f.substr(6 + 7 + 768, 11), std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x07\x08", 11));
    // Packed low bit first, 256 + (5 << 9) + (257 << 18) is 0x04040B00, stored as 00 0B 04 04.
    EXPECT_EQ(f.substr(kHeaderSize), std::string("\x04\x00\x0B\x04\x04\x00\x3B", 7));
}

TEST(GifWriter, ClearsWhenTheTableIsFull) {
    tv::testing::TempDir dir;
    std::vector<uint8_t> px = Pattern(300, 100, 256, 0);
    // Pieces of 77 pixels straddle the 300-pixel rows, so a match must carry over from one
    // WritePixels call to the next.
    std::string f = WriteGif(dir, 300, 100, px, 77);
    std::vector<int> lengths;
    std::string data;
    SplitData(f, lengths, data);
    auto codes = ReadCodes(data);
    // Guards the indexes used below, up to 3840.
    ASSERT_GT(codes.size(), 3841u);
    EXPECT_EQ(codes[0], std::make_pair(256u, 9u));
    // Each code after the first clear adds one entry, and codes 258 to 4095 are 3838 entries. The
    // next clear is thus code 3839, still 12 bits wide, and the code after it is back at 9.
    for (size_t i = 1; i <= 3838; ++i) ASSERT_NE(codes[i].first, 256u) << i;
    EXPECT_EQ(codes[3839], std::make_pair(256u, 12u));
    EXPECT_EQ(codes[3840].second, 9u);
    EXPECT_EQ(codes.back().first, 257u);
    // every sub-block but the last is 254 bytes long
    for (size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 254) << i;
    EXPECT_LE(lengths.back(), 254);
    Decoded d = DecodeOurs(f);
    EXPECT_TRUE(d.finished);
    EXPECT_EQ(d.pixels, px);
}

#ifdef TV_HAVE_GIFLIB
TEST(GifWriter, GiflibReadsWhatWasWritten) {
    tv::testing::TempDir dir;
    // The cases run from a single pixel to one flat colour, where matches grow longest, and noise,
    // which refills the table often.
    const struct { int w, h, colors, kind; } cases[] = {
        {1, 1, 2, 0}, {7, 3, 2, 0}, {640, 480, 256, 0}, {640, 480, 256, 1}, {1000, 700, 256, 2},
        {255, 17, 16, 0}, {333, 211, 256, 1},
    };
    for (auto c : cases) {
        std::vector<uint8_t> px = Pattern(c.w, c.h, c.colors, c.kind);
        std::string f = WriteGif(dir, c.w, c.h, px, 100);
        Reference ref = DecodeGiflib(f);
        ASSERT_TRUE(ref.ok) << c.w << "x" << c.h;
        EXPECT_EQ(ref.pixels, px) << c.w << "x" << c.h;
        EXPECT_EQ(DecodeOurs(f).pixels, px) << c.w << "x" << c.h;
    }
}
#endif

// Outside tools read the file back as the picture that was written.
TEST(GifWriter, OutsideToolsAgree) {
    bool haveGifsicle = std::system("gifsicle --version >/dev/null 2>&1") == 0;
    bool haveNetpbm = std::system("giftopnm --version >/dev/null 2>&1") == 0;
    bool haveCompare = std::system("compare -version >/dev/null 2>&1") == 0;
    // One installed tool is enough to run; each check below depends on its own tool.
    if (!haveGifsicle && !haveNetpbm && !haveCompare) GTEST_SKIP() << "no GIF tools installed";
    tv::testing::TempDir dir;
    const int w = 321, h = 203;
    std::vector<uint8_t> px = Pattern(w, h, 256, 0, 9);
    WriteGif(dir, w, h, px, 1000);
    Palette pal;
    GreyPalette(pal);
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    // The expected picture is built straight from the palette, three bytes per pixel without the
    // fourth palette byte.
    for (uint8_t v : px) ppm.append(reinterpret_cast<const char*>(pal[v]), 3);
    dir.WriteFile("want.ppm", ppm);
    if (haveGifsicle) {
        EXPECT_EQ(std::system("gifsicle --info OUT.GIF >/dev/null 2>&1"), 0);
    }
    if (haveNetpbm) {
        ASSERT_EQ(std::system("giftopnm OUT.GIF > got.ppm 2>/dev/null"), 0);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files, each
        // about 195 kB.
        EXPECT_TRUE(dir.ReadFile("got.ppm") == ppm);
    }
    if (haveCompare) {
        // The exit status only shows here that the command could be started; the verdict is the
        // count of differing pixels, which compare prints to stderr.
        EXPECT_GE(std::system("compare -metric AE OUT.GIF want.ppm null: 2> ae.txt"), 0);
        EXPECT_EQ(dir.ReadFile("ae.txt"), "0");
    }
}

TEST(GifWriter, ReportsFailures) {
    tv::testing::TempDir dir;
    dir.WriteFile("SHEET.GIF/x", "");  // a directory where the file should be
    Palette pal;
    GreyPalette(pal);
    std::ostringstream msgs;
    {
        TGifWriter wr;
        // Init fails before a file is open, so the destructor has nothing to close or delete.
        EXPECT_FALSE(wr.Init("SHEET.GIF", 4, 4, pal, msgs));
        EXPECT_EQ(msgs.str(), "Error creating SHEET.GIF\n");
    }
    msgs.str("");
    {
        // a full disk: every write comes back short
        dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
            if (op == dos::Op::Write) count = 0;
            return 0;
        });
        TGifWriter wr;
        // Init still succeeds, because the 792 header bytes only wait in the writer's buffer; the
        // first real write happens in Done.
        ASSERT_TRUE(wr.Init("FULL.GIF", 4, 4, pal, msgs));
        std::vector<uint8_t> px(16, 3);
        wr.WritePixels(px.data(), px.size());
        EXPECT_FALSE(wr.Done());
        // The hook is global, so it must be removed before other tests write files.
        dos::SetFaultHook({});
        // Closing succeeds and the rename is skipped, so the failed write is the single message.
        EXPECT_EQ(msgs.str(), "Error writing FULL.GIF\n");
    }
}

}  // namespace
}  // namespace tv::thumb

/*
 * Checks the decoder in two ways. Where giflib is available, whole images are encoded, decoded by
 * both decoders and compared pixel by pixel. The other tests build tiny files from hand-picked
 * codes, given as pairs of code and bit width, packed by PackCodes and framed by Wrap, so that a
 * single rule can be tested or broken. Most of these use a minimum code size of 2: roots 0 to 3,
 * clear 4, end 5, first free entry 6.
 */
#include "thumbgen/gif_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "thumbgen/gif_test_util.h"
#include "tools/testing/temp_dir.h"

namespace tv::thumb {
namespace {

using namespace testgif;

#ifdef TV_HAVE_GIFLIB
// Runs 8 depths, 10 heights and 4 variants, hence the 320 files expected at the end. The heights
// lie around the interlace steps, so that some passes are empty. Variant 1 is interlaced, 2 is
// GIF89 with a local table, and 3 is wide, interlaced and GIF89.
TEST(GifDecoder, MatchesGiflibOverCorpus) {
    const int heights[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17};
    int files = 0;
    for (int bits = 1; bits <= 8; ++bits)
        for (int h : heights)
            for (int variant = 0; variant < 4; ++variant) {
                Spec sp;
                sp.bits = bits;
                sp.height = h;
                sp.width = variant == 3 ? 301 : 13 + bits;
                sp.interlace = variant & 1;
                sp.gif89 = variant & 2;
                sp.localTable = variant == 2;
                sp.kind = (bits + h + variant) % 3;
                sp.seed = uint32_t(bits * 100 + h);
                std::vector<uint8_t> px;
                std::string file = EncodeGiflib(sp, &px);
                ASSERT_FALSE(file.empty());
                Reference ref = DecodeGiflib(file);
                ASSERT_TRUE(ref.ok);
                // Checks the reference against the source pixels first, so a later mismatch points
                // at our decoder.
                ASSERT_EQ(ref.pixels, px);
                // Pieces of 1 and 7 bytes are too short for the eight-byte refill and use the
                // byte-wise path; 1024 allows the fast one.
                for (size_t chunk : {size_t(1), size_t(7), size_t(1024)}) {
                    Decoded d = DecodeOurs(file, chunk);
                    SCOPED_TRACE(::testing::Message() << "bits " << bits << " h " << h << " variant "
                                                    << variant << " chunk " << chunk);
                    EXPECT_TRUE(d.finished);
                    EXPECT_EQ(d.width, ref.width);
                    EXPECT_EQ(d.height, ref.height);
                    EXPECT_EQ(d.pixels, ref.pixels);
                    EXPECT_EQ(d.rows.size(), size_t(h));
                }
                ++files;
            }
    EXPECT_EQ(files, 320);
}

// Larger images exercise full tables, clear codes and strings that run across rows.
TEST(GifDecoder, MatchesGiflibOnLargeImages) {
    for (int kind = 0; kind < 3; ++kind)
        for (bool interlace : {false, true}) {
            Spec sp;
            sp.width = 700;
            sp.height = 300;
            sp.kind = kind;
            sp.bits = kind == 0 ? 3 : 8;
            sp.interlace = interlace;
            std::string file = EncodeGiflib(sp);
            Reference ref = DecodeGiflib(file);
            ASSERT_TRUE(ref.ok);
            Decoded d = DecodeOurs(file, 1024);
            EXPECT_TRUE(d.finished);
            EXPECT_EQ(d.pixels, ref.pixels) << kind << interlace;
        }
}
#endif

// Images made by another encoder, judged by giflib.
TEST(GifDecoder, MatchesGiflibOnImageMagickFiles) {
#ifndef TV_HAVE_GIFLIB
    GTEST_SKIP() << "giflib not available";
#else
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "convert not installed";
    tv::testing::TempDir dir;
    const char* cmds[] = {
        "convert -size 61x17 gradient:red-blue -colors 64 a.gif",
        "convert -size 61x17 gradient:red-blue -colors 64 -interlace GIF b.gif",
        "convert -size 40x3 pattern:checkerboard -colors 2 c.gif",
        "convert -size 33x9 plasma:fractal -seed 7 -colors 200 -interlace GIF d.gif",
        "convert -size 320x200 gradient:white-black -colors 16 e.gif",
    };
    for (const char* c : cmds) {
        // The commands write to the current directory while the result is read through `dir`, so
        // both must be the same place. The file name is whatever follows the last blank of the
        // command.
        ASSERT_EQ(std::system((std::string(c) + " 2>/dev/null").c_str()), 0) << c;
        std::string name = std::string(c).substr(std::string(c).rfind(' ') + 1);
        std::string file = dir.ReadFile(name);
        Reference ref = DecodeGiflib(file);
        ASSERT_TRUE(ref.ok) << name;
        Decoded d = DecodeOurs(file, 100);
        EXPECT_TRUE(d.finished) << name;
        EXPECT_EQ(d.pixels, ref.pixels) << name;
    }
#endif
}

// Pixel i of the data has the value i % 4 and a row has two pixels, so a row's first pixel tells
// when it arrived.
TEST(GifDecoder, InterlacedRowsComeInPassOrder) {
    for (int h = 1; h <= 17; ++h) {
        // Each pixel is a root after a clear, so the code size stays at 3 bits.
        std::vector<std::pair<unsigned, unsigned>> simple;
        for (int i = 0; i < 2 * h; ++i) {
            simple.push_back({4, 3});
            simple.push_back({unsigned(i % 4), 3});
        }
        simple.push_back({5, 3});
        std::string file = Wrap(2, h, 2, 0x40, 2, PackCodes(simple));
        Decoded d = DecodeOurs(file);
        EXPECT_TRUE(d.finished) << h;
        EXPECT_EQ(d.rows, InterlaceOrder(h)) << h;
        for (int y = 0; y < h; ++y) {
            int i = 0;
            // Finds the arrival number of row y. For height 5 the order is 0, 4, 2, 1, 3: row 4
            // comes second, i is 1, and its first pixel is 2.
            for (int k = 0; k < h; ++k)
                if (InterlaceOrder(h)[size_t(k)] == y) i = k;
            EXPECT_EQ(d.pixels[size_t(y) * 2], (2 * i) % 4) << h << " row " << y;
        }
    }
}

// Any two digits and a lower-case letter after "GIF" will do, so GIF99z passes. The backquote in
// the last case is the character just before 'a'. A bad signature stops the file before any image
// is counted.
TEST(GifDecoder, ChecksTheSignature) {
    const struct { const char* sig; bool ok; } cases[] = {
        {"GIF87a", true}, {"GIF89a", true}, {"GIF99z", true}, {"GIFx9a", false},
        {"GIF8xa", false}, {"GIF89A", false}, {"JIF89a", false}, {"GIF89`", false},
    };
    std::string data = PackCodes({{4, 3}, {1, 3}, {5, 3}});
    for (auto c : cases) {
        Decoded d = DecodeOurs(Wrap(1, 1, 2, 0, 2, data, c.sig));
        EXPECT_EQ(d.finished, c.ok) << c.sig;
        EXPECT_EQ(d.images, c.ok ? 1 : 0) << c.sig;
    }
}

// A code equal to the next free entry stands for the previous string plus its own first
// character.
TEST(GifDecoder, DecodesTheNextFreeCode) {
    // clear, 1, then 6, 7 and 8, each the next free entry when it arrives; the code size grows
    // to 4 bits once entry 7 exists.
    std::string data = PackCodes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {8, 4}, {5, 4}});
    // The strings have lengths 1, 2, 3 and 4, which fill the row of ten exactly.
    Decoded d = DecodeOurs(Wrap(10, 1, 2, 0, 2, data));
    EXPECT_TRUE(d.finished);
    // 1 | 1 1 | 1 1 1 | 1 1 1 1
    EXPECT_EQ(d.pixels, std::vector<uint8_t>(10, 1));
}

// Each case breaks one rule in an otherwise valid small file, and the accepted files at the end
// show that the limits lie exactly where the refusals begin.
TEST(GifDecoder, RefusesHostileFiles) {
    std::string good = PackCodes({{4, 3}, {1, 3}, {5, 3}});
    auto withImage = [&](int sw, int iw, int ih, unsigned minCode, const std::string& data) {
        std::string f = Wrap(sw, 1, 2, 0, minCode, data);
        // patch the image width and height (bytes 13 + 12 + 5 ...)
        size_t desc = 13 + 12 + 1;
        f[desc + 4] = char(iw & 0xFF);
        f[desc + 5] = char(iw >> 8);
        f[desc + 6] = char(ih & 0xFF);
        f[desc + 7] = char(ih >> 8);
        return f;
    };
    const struct { const char* what; std::string file; } cases[] = {
        {"screen wider than 3072", withImage(3073, 1, 1, 2, good)},
        {"image wider than 3072", withImage(1, 3073, 1, 2, good)},
        {"image width 0", withImage(1, 0, 1, 2, good)},
        {"image height 0", withImage(1, 1, 0, 2, good)},
        {"minimum code size 12", withImage(1, 1, 1, 12, good)},
        {"code beyond the next free entry", withImage(4, 4, 1, 2, PackCodes({{4, 3}, {1, 3}, {7, 3}, {5, 3}}))},
        {"first code not a root", withImage(4, 4, 1, 2, PackCodes({{4, 3}, {6, 3}, {5, 3}}))},
        {"file ends in the data", [&] { std::string f = withImage(1, 1, 1, 2, good); return f.substr(0, f.size() - 3); }()},
        {"file ends in the screen", std::string("GIF89a\x01\x00", 8)},
    };
    for (const auto& c : cases) {
        Decoded d = DecodeOurs(c.file);
        EXPECT_FALSE(d.finished) << c.what;
    }
    // The limits themselves are accepted.
    EXPECT_TRUE(DecodeOurs(withImage(3072, 3072, 1, 2, good)).finished);
    // With the largest minimum code size, 11, clear is 2048, end is 2049 and codes are 12 bits
    // wide from the start.
    EXPECT_TRUE(DecodeOurs(withImage(1, 1, 1, 11, PackCodes({{2048, 12}, {1, 12}, {2049, 12}}))).finished);
}

// Every prefix of a valid file ends cleanly, and only the whole file counts as finished.
TEST(GifDecoder, EveryTruncationEndsCleanly) {
    std::string data = PackCodes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {8, 4}, {5, 4}});
    std::string file = Wrap(10, 1, 2, 0, 2, data);
    // Stops at two bytes short of the whole file. With only the trailer gone, the data ends at a
    // block boundary after an image, which Finish accepts.
    for (size_t n = 0; n + 1 < file.size(); ++n) EXPECT_FALSE(DecodeOurs(file.substr(0, n)).finished) << n;
    EXPECT_TRUE(DecodeOurs(file).finished);
}

// Bytes after the end code are skipped as sub-blocks, however they look.
TEST(GifDecoder, SkipsDataAfterTheEndCode) {
    std::string data = PackCodes({{4, 3}, {2, 3}, {5, 3}});
    // The bytes imitate block introducers, a trailer and a terminator, so a decoder that
    // interpreted them would lose its place.
    data += std::string("\x2C\x21\x03\x3B\x00\x2C", 6);  // junk in the same sub-block
    std::string blocks = SubBlocks(data, 3);            // and spread over several sub-blocks
    std::string f = Wrap(1, 1, 2, 0, 2, "");
    f.resize(f.size() - 2);  // drop the empty data's terminator and the trailer
    // These sub-blocks must bring their own terminator, as the one from Wrap was just cut off.
    f += blocks;
    f += "!\xFE\x02hi";      // a comment after the image
    // Appended on its own because adding a string literal stops at its first zero byte.
    f.push_back('\0');
    f.push_back(';');
    // Fed byte by byte, so the fact that the end code was seen has to last from one Feed call to
    // the next.
    Decoded d = DecodeOurs(f, 1);
    EXPECT_TRUE(d.finished);
    EXPECT_EQ(d.images, 1);
    EXPECT_EQ(d.pixels, std::vector<uint8_t>{2});
}

}  // namespace
}  // namespace tv::thumb

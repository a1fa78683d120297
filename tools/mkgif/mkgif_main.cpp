// Fixture tool for the thumbnail generator: writes sample GIF images with the project's own
// writer, and describes a GIF file by decoding it with the project's own decoder.
//   mkgif <file> <width> <height> <gradient|noise|rings|stripes>
//   mkgif info <file>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "thumbgen/gif_decoder.h"
#include "thumbgen/gif_writer.h"
#include "thumbgen/thumbnail.h"

namespace {

using namespace tv::thumb;

// Packs 8-bit channels into one index, three bits of red, three of green and two of blue, so each
// argument must lie in 0 to 255. Colour(255, 224, 0) gives 7 * 32 + 7 * 4 + 0 = 252, and Colour(0,
// 64, 192) gives 0 + 2 * 4 + 3 = 11.
uint8_t Colour(int r, int g, int b) { return uint8_t((r >> 5) * 32 + (g >> 5) * 4 + (b >> 6)); }

int Make(const std::string& file, int w, int h, const std::string& kind) {
    // Also catches arguments that are not numbers, which atoi turns into 0, before the output file
    // is opened.
    if (w < 1 || h < 1 || w > 3072 || h > 3072) {
        std::cerr << "mkgif: size out of range\n";
        return 2;
    }
    Palette pal;
    BuildPalette(pal);
    std::vector<uint8_t> px(size_t(w) * h);
    // The fixed seed makes the noise the same on every run; the unsigned product wraps modulo
    // 2^32, and the first pixel comes out as 198.
    uint32_t s = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t& v = px[size_t(y) * w + x];
            if (kind == "noise") {
                s = s * 1103515245u + 12345;
                v = uint8_t(s >> 16);
            } else if (kind == "rings") {
                // Red climbs with the distance from the centre and wraps every 32 pixels, while
                // green falls and wraps about every 85.
                double d = std::hypot(x - w / 2.0, y - h / 2.0);
                v = Colour(int(d * 8) & 255, 255 - (int(d * 3) & 255), 128);
            } else if (kind == "stripes") {
                // The parity of the summed cell numbers alternates 16-pixel squares in both
                // directions.
                v = (x / 16 + y / 16) % 2 ? Colour(255, 224, 0) : Colour(0, 64, 192);
            } else {
                // Every kind not matched above ends here, not just "gradient".
                v = Colour(x * 255 / w, y * 255 / h, 255 - x * 255 / w);
            }
        }
    TGifWriter wr;
    if (!wr.Init(file, w, h, pal, std::cerr)) return 1;
    wr.WritePixels(px.data(), px.size());
    return wr.Done() ? 0 : 1;
}

int Info(const std::string& file) {
    std::string data;
    if (tv::dos::ReadWholeFile(file, data) != 0) {
        std::cerr << "mkgif: cannot read " << file << "\n";
        return 1;
    }
    struct Stats { long lit = 0, rows = 0; int colours[256] = {}; } st;
    auto* dec = new TGifDecoder;
    dec->Init(
        [](TGifDecoder& d, int, const uint8_t* px, int width) {
            // The lambda captures nothing, so it reaches the counters through the user pointer
            // handed to Init.
            auto* s = static_cast<Stats*>(d.User());
            ++s->rows;
            for (int i = 0; i < width; ++i) {
                s->lit += px[i] != 0;
                s->colours[px[i]] = 1;
            }
        },
        nullptr, &st);
    // Finish runs only when Feed has succeeded; after a failure the rows counted so far are still
    // printed.
    bool ok = dec->Feed(reinterpret_cast<const uint8_t*>(data.data()), data.size()) && dec->Finish();
    int used = 0;
    // The flags are 0 or 1, so their sum is the number of distinct indices seen.
    for (int c : st.colours) used += c;
    std::printf("%s: %.6s, %dx%d, %d-entry colour table, %zu bytes, %s; %ld rows decoded, %d colours used, "
                "%ld of %ld pixels not black\n",
                file.c_str(), data.c_str(), dec->ScreenWidth(), dec->ScreenHeight(), dec->GlobalTableSize(),
                data.size(), ok ? "decodes cleanly" : "DOES NOT DECODE", st.rows, used, st.lit,
                long(dec->ScreenWidth()) * dec->ScreenHeight());
    delete dec;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "info") return Info(argv[2]);
    if (argc == 5) return Make(argv[1], std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    std::cerr << "usage: mkgif <file> <width> <height> <gradient|noise|rings|stripes>\n"
                 "       mkgif info <file>\n";
    return 2;
}

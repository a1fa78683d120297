// GIF decoding against giflib's DGifSlurp on the same files in memory (photo-like, noise and flat
// images of 320x200 to 3072x2048, interlaced or not), in MB/s of decoded pixels; and a 100-image
// thumbnail sheet at /RES:4 against ImageMagick's montage of the same images. Prints each ratio
// (peer time / our time: above 1.0 means we are faster).
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "thumbgen/gif_decoder.h"
#include "thumbgen/gif_writer.h"
#include "thumbgen/thumbgen.h"
#include "thumbgen/thumbnail.h"
#include "tools/testing/temp_dir.h"

namespace {

using tv::thumb::TGifDecoder;

enum Kind { kPhoto, kNoise, kFlat };
const char* const kKindName[] = {"photo", "noise", "flat"};

// The generator starts from the same constant on every call, so a given size and kind yields the
// same picture each time and both decoders work on identical data. One byte per pixel, row by row,
// is a palette index.
std::vector<uint8_t> Pixels(int w, int h, Kind kind) {
    std::vector<uint8_t> px(size_t(w) * h);
    uint32_t s = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A linear congruential step; the unsigned wrap at 32 bits is its modulus. Users of s
            // take bits from 16 up because the low bits of such a generator repeat after short
            // periods.
            s = s * 1103515245u + 12345;
            uint8_t v;
            switch (kind) {
            // A slanted gradient with 0 to 4 of noise added: at x = 16, y = 16 it is 5 + 3, so the
            // pixel lands between 8 and 12.
            case kPhoto: v = uint8_t((x * 5 / 16 + y * 3 / 16 + ((s >> 16) % 5)) & 0xFF); break;
            case kNoise: v = uint8_t(s >> 16); break;
            // Blocks of 97x61 equal pixels: x = 200, y = 130 gives 2 * 7 + 2 * 13 = 40.
            default: v = uint8_t(((x / 97) * 7 + (y / 61) * 13) & 0xFF); break;
            }
            px[size_t(y) * w + x] = v;
        }
    return px;
}

// Encodes with giflib, rows in interlaced order when asked.
std::string Encode(int w, int h, Kind kind, bool interlace) {
    std::string out;
    int err = 0;
    // giflib hands &out back as UserData, so out must stay in place until EGifCloseFile. The
    // callback returns n because giflib takes another count as a failed write.
    GifFileType* g = EGifOpen(&out, [](GifFileType* gf, const GifByteType* buf, int n) -> int {
        static_cast<std::string*>(gf->UserData)->append(reinterpret_cast<const char*>(buf), size_t(n));
        return n;
    }, &err);
    std::vector<GifColorType> cols(256);
    for (int i = 0; i < 256; ++i) cols[size_t(i)] = {GifByteType(i), GifByteType(i), GifByteType(255 - i)};
    ColorMapObject* cmap = GifMakeMapObject(256, cols.data());
    EGifPutScreenDesc(g, w, h, 8, 0, cmap);
    // The null colour map makes the image use the screen's global one.
    EGifPutImageDesc(g, 0, 0, w, h, interlace, nullptr);
    std::vector<uint8_t> px = Pixels(w, h, kind);
    if (interlace) {
        // giflib only records the interlace flag and writes lines in the order given, so the four
        // passes are made here. With h = 10 they send rows 0 8, then 4, then 2 6, then 1 3 5 7 9:
        // each row once.
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
            for (int y = start[p]; y < h; y += step[p]) EGifPutLine(g, &px[size_t(y) * w], w);
    } else {
        for (int y = 0; y < h; ++y) EGifPutLine(g, &px[size_t(y) * w], w);
    }
    // Closing writes the GIF trailer through the callback, so out is complete only after this.
    EGifCloseFile(g, &err);
    GifFreeMapObject(cmap);
    return out;
}

// Our decoder into a frame buffer, fed in 64 KB blocks as a file would be read.
struct Frame {
    std::vector<uint8_t> pixels;
    int width = 0;
};

void DecodeOurs(benchmark::State& state, const std::string& file, size_t pixels) {
    auto* dec = new TGifDecoder;
    Frame frame;
    for (auto _ : state) {
        // Init restarts the one decoder for each iteration. The second callback sizes the buffer
        // that the first writes into; as the frame outlives the loop, later iterations find it
        // already at full size.
        dec->Init(
            [](TGifDecoder& d, int row, const uint8_t* px, int width) {
                auto* f = static_cast<Frame*>(d.User());
                // The target comes from the row number, not from a running position, so rows may
                // arrive in any order.
                std::memcpy(&f->pixels[size_t(row) * size_t(width)], px, size_t(width));
            },
            [](TGifDecoder& d) {
                auto* f = static_cast<Frame*>(d.User());
                f->pixels.resize(size_t(d.ImageWidth()) * size_t(d.ImageHeight()));
                return true;
            },
            &frame);
        const auto* p = reinterpret_cast<const uint8_t*>(file.data());
        // The last block is shorter: 150,000 bytes go in as 65536, 65536 and 18928.
        for (size_t i = 0; i < file.size(); i += 65536)
            if (!dec->Feed(p + i, std::min<size_t>(65536, file.size() - i))) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    delete dec;
    // Counts decoded pixels at one byte each, not compressed input, so rates compare across
    // picture kinds.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

void DecodeGiflib(benchmark::State& state, const std::string& file, size_t pixels) {
    for (auto _ : state) {
        // Made anew in each iteration, so reading starts again at byte 0.
        struct Src { const std::string* s; size_t pos; } src{&file, 0};
        int err = 0;
        GifFileType* g = DGifOpen(&src, [](GifFileType* gf, GifByteType* buf, int n) -> int {
            auto* s = static_cast<Src*>(gf->UserData);
            // Clamped to what is left; at the end of the data giflib gets a short count, which it
            // treats as a read error.
            int k = int(std::min<size_t>(size_t(n), s->s->size() - s->pos));
            std::memcpy(buf, s->s->data() + s->pos, size_t(k));
            s->pos += size_t(k);
            return k;
        }, &err);
        if (!g || DGifSlurp(g) != GIF_OK) state.SkipWithError("giflib failed");
        benchmark::DoNotOptimize(g->SavedImages);
        // Frees the images DGifSlurp allocated, so giflib's allocation and release are both inside
        // the timed loop.
        DGifCloseFile(g, &err);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

// The sheet: 100 photo-like 640x480 images.
struct SheetFixture {
    tv::testing::TempDir dir;
    SheetFixture() {
        tv::thumb::Palette pal;
        tv::thumb::BuildPalette(pal);
        for (int i = 0; i < 100; ++i) {
            std::ostringstream msgs;
            tv::thumb::TGifWriter wr;
            char name[16];
            std::snprintf(name, sizeof name, "P%03d.GIF", i);
            wr.Init(name, 640, 480, pal, msgs);
            std::vector<uint8_t> px = Pixels(640, 480, Kind(i % 3));
            // Shifts the palette indices by the image number, wrapping at 256 (200 + 99 becomes
            // 43), so images of the same pattern differ.
            for (auto& v : px) v = uint8_t(v + i);
            wr.WritePixels(px.data(), px.size());
            wr.Done();
        }
    }
};
// Nothing reads through this pointer; it keeps the fixture, and with it the TempDir, alive until
// main has run the benchmarks.
SheetFixture* g_sheet = nullptr;

void SheetOurs(benchmark::State& state) {
    for (auto _ : state) {
        std::ostringstream out;
        tv::thumb::ThumbGen program(out);
        program.MakeThumbSheets({"P*.GIF", "/RES:4", "/OUT:OURS"});
    }
}

void SheetMontage(benchmark::State& state) {
    for (auto _ : state) {
        // The time includes starting a shell and the montage process. MONTAGE.GIF does not match
        // P*.GIF, so the output never becomes an input.
        int rc = std::system("montage P*.GIF -tile 10x10 -geometry 128x102+0+0 -label '%f' -background black "
                             "MONTAGE.GIF >/dev/null 2>&1");
        if (rc != 0) state.SkipWithError("montage failed");
    }
}

// Collects the mean real time of every run by name.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    // Times are stored in each benchmark's own unit, which main's arithmetic relies on. Failed
    // runs are left out, and main then skips their ratios.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    struct Case {
        std::string name, file;
        size_t pixels;
    };
    // Must be filled completely before the registration loop: the lambdas there keep references to
    // elements, which a later push_back could invalidate.
    std::vector<Case> cases;
    const int sizes[][2] = {{320, 200}, {1024, 768}, {3072, 2048}};
    for (auto sz : sizes)
        for (int k = 0; k < 3; ++k)
            for (bool il : {false, true}) {
                char name[64];
                std::snprintf(name, sizeof name, "%dx%d_%s%s", sz[0], sz[1], kKindName[k], il ? "_interlaced" : "");
                cases.push_back({name, Encode(sz[0], sz[1], Kind(k), il), size_t(sz[0]) * sz[1]});
            }
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(("decode_ours/" + c.name).c_str(), [&c](benchmark::State& s) {
            DecodeOurs(s, c.file, c.pixels);
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("decode_giflib/" + c.name).c_str(), [&c](benchmark::State& s) {
            DecodeGiflib(s, c.file, c.pixels);
        })->Unit(benchmark::kMicrosecond);
    }
    bool haveMontage = std::system("montage -version >/dev/null 2>&1") == 0;
    g_sheet = new SheetFixture;
    benchmark::RegisterBenchmark("sheet_ours/100_images_res4", SheetOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
    if (haveMontage)
        benchmark::RegisterBenchmark("sheet_montage/100_images_res4", SheetMontage)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);

    // Command-line options take effect only here, after the sheet images are written, so a filter
    // that leaves out the sheets does not save that work.
    benchmark::Initialize(&argc, argv);
    Collector rep;
    benchmark::RunSpecifiedBenchmarks(&rep);

    std::printf("\nratio (peer time / our time; >= 1.0 means ours is at least as fast)\n");
    double worst = 1e9;
    for (const Case& c : cases) {
        auto o = rep.times.find("decode_ours/" + c.name), g = rep.times.find("decode_giflib/" + c.name);
        if (o == rep.times.end() || g == rep.times.end()) continue;
        // Both times are in microseconds: giflib at 300 and ours at 200 give 1.50.
        double ratio = g->second / o->second;
        worst = std::min(worst, ratio);
        std::printf("  decode %-28s %6.2f  (ours %.0f MB/s, giflib %.0f MB/s)\n", c.name.c_str(), ratio,
                    double(c.pixels) / o->second,
                    double(c.pixels) / g->second);  // pixels per microsecond = MB/s
    }
    // Still 1e9 when no case had both times, for instance under a filter; then there is no worst
    // ratio to print.
    if (worst < 1e9) std::printf("  decode worst ratio %.2f\n", worst);
    // The library appends the fixed iteration count to the name, so these suffixes must match the
    // Iterations() calls above.
    auto so = rep.times.find("sheet_ours/100_images_res4/iterations:3");
    auto sm = rep.times.find("sheet_montage/100_images_res4/iterations:1");
    if (so != rep.times.end() && sm != rep.times.end())
        std::printf("  sheet of 100 images at /RES:4 vs montage: %.2f\n", sm->second / so->second);
    delete g_sheet;
    return 0;
}

// Test support for the GIF code: images encoded and decoded in memory by giflib (the reference),
// our decoder run over a byte string, hand-packed LZW code streams, and image patterns.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "thumbgen/gif_decoder.h"

#ifdef TV_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace tv::thumb::testgif {

// A deterministic pseudo-random pattern of `colors` colours; `runs` makes long runs instead.
inline std::vector<uint8_t> Pattern(int w, int h, int colors, int kind, uint32_t seed = 1) {
    std::vector<uint8_t> px(size_t(w) * h);
    uint32_t s = seed * 2654435761u + 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345;
            uint8_t v;
            switch (kind) {
            case 0: v = uint8_t((s >> 16) % colors); break;              // noise
            case 1: v = uint8_t(((x / 7) + (y / 3)) % colors); break;  // flat bands
            default: v = 0; break;                                      // one colour
            }
            px[size_t(y) * w + x] = v;
        }
    return px;
}

// Rows of an image of height h in the order an interlaced file stores them.
inline std::vector<int> InterlaceOrder(int h) {
    std::vector<int> order;
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
        for (int y = start[p]; y < h; y += step[p]) order.push_back(y);
    return order;
}

// Packs codes (value, bit width) least significant bit first, as GIF image data.
inline std::string PackCodes(const std::vector<std::pair<unsigned, unsigned>>& codes) {
    std::string out;
    uint32_t acc = 0;
    unsigned n = 0;
    for (auto [c, w] : codes) {
        acc |= c << n;
        n += w;
        while (n >= 8) {
            out.push_back(char(acc & 0xFF));
            acc >>= 8;
            n -= 8;
        }
    }
    if (n) out.push_back(char(acc & 0xFF));
    return out;
}

// Splits data into sub-blocks of at most `block` bytes with the terminator.
inline std::string SubBlocks(const std::string& data, size_t block = 255) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += block) {
        size_t n = std::min(block, data.size() - i);
        out.push_back(char(n));
        out.append(data, i, n);
    }
    out.push_back('\0');
    return out;
}

// A GIF around raw image data: screen w x h with a global table of 2^bits grey entries, one
// image descriptor (flags as given), the minimum code size and the packed data in sub-blocks.
inline std::string Wrap(int w, int h, int bits, uint8_t imageFlags, unsigned minCode,
                        const std::string& data, const char* sig = "GIF89a") {
    std::string f(sig, 6);
    auto le = [&](int v) { f.push_back(char(v & 0xFF)); f.push_back(char((v >> 8) & 0xFF)); };
    le(w);
    le(h);
    f.push_back(char(0x80 | (bits - 1)));
    f.push_back('\0');
    f.push_back('\0');
    for (int i = 0; i < (1 << bits); ++i) f.append(3, char(i * 255 / ((1 << bits) - 1)));
    f.push_back(',');
    le(0);
    le(0);
    le(w);
    le(h);
    f.push_back(char(imageFlags));
    f.push_back(char(minCode));
    f += SubBlocks(data);
    f.push_back(';');
    return f;
}

// Our decoder's result: the first image's pixels by row, and the rows in delivery order.
struct Decoded {
    bool fed = false, finished = false;
    int width = 0, height = 0, images = 0;
    std::vector<uint8_t> pixels;
    std::vector<int> rows;
};

inline Decoded DecodeOurs(const std::string& file, size_t chunk = 1024) {
    struct Ctx { Decoded d; };
    Ctx ctx;
    auto* dec = new TGifDecoder;
    dec->Init(
        [](TGifDecoder& g, int row, const uint8_t* px, int width) {
            auto& d = static_cast<Ctx*>(g.User())->d;
            if (d.images != 1) return;
            d.rows.push_back(row);
            if (width == d.width && row < d.height)
                std::memcpy(&d.pixels[size_t(row) * width], px, size_t(width));
        },
        [](TGifDecoder& g) {
            auto& d = static_cast<Ctx*>(g.User())->d;
            if (++d.images == 1) {
                d.width = g.ImageWidth();
                d.height = g.ImageHeight();
                d.pixels.assign(size_t(d.width) * d.height, 0);
            }
            return true;
        },
        &ctx);
    bool ok = true;
    for (size_t i = 0; i < file.size() && ok; i += chunk)
        ok = dec->Feed(reinterpret_cast<const uint8_t*>(file.data()) + i, std::min(chunk, file.size() - i));
    ctx.d.fed = ok;
    ctx.d.finished = ok && dec->Finish();
    delete dec;
    return ctx.d;
}

#ifdef TV_HAVE_GIFLIB
// What giflib makes of the first image.
struct Reference {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

inline Reference DecodeGiflib(const std::string& file) {
    struct Src { const std::string* s; size_t pos; } src{&file, 0};
    int err = 0;
    GifFileType* g = DGifOpen(&src, [](GifFileType* gf, GifByteType* buf, int n) -> int {
        auto* s = static_cast<Src*>(gf->UserData);
        int k = int(std::min<size_t>(size_t(n), s->s->size() - s->pos));
        std::memcpy(buf, s->s->data() + s->pos, size_t(k));
        s->pos += size_t(k);
        return k;
    }, &err);
    Reference r;
    if (!g) return r;
    if (DGifSlurp(g) == GIF_OK && g->ImageCount > 0) {
        const SavedImage& im = g->SavedImages[0];
        r.ok = true;
        r.width = im.ImageDesc.Width;
        r.height = im.ImageDesc.Height;
        r.pixels.assign(im.RasterBits, im.RasterBits + size_t(r.width) * r.height);
    }
    DGifCloseFile(g, &err);
    return r;
}

// Options of a GIF made by giflib.
struct Spec {
    int width = 8, height = 8, bits = 8;  // colour table of 2^bits entries; code size max(2, bits)
    bool interlace = false;
    bool gif89 = false;      // with a comment, a graphic control block and an application block
    bool localTable = false; // the image carries its own table as well
    int kind = 0;            // Pattern kind
    uint32_t seed = 1;
};

inline std::string EncodeGiflib(const Spec& sp, std::vector<uint8_t>* pixelsOut = nullptr) {
    std::string out;
    int err = 0;
    GifFileType* g = EGifOpen(&out, [](GifFileType* gf, const GifByteType* buf, int n) -> int {
        static_cast<std::string*>(gf->UserData)->append(reinterpret_cast<const char*>(buf), size_t(n));
        return n;
    }, &err);
    if (!g) return {};
    int colors = 1 << sp.bits;
    std::vector<GifColorType> cols(static_cast<size_t>(colors));
    for (int i = 0; i < colors; ++i)
        cols[size_t(i)] = {GifByteType(i * 37), GifByteType(255 - i), GifByteType(i * 11)};
    ColorMapObject* cmap = GifMakeMapObject(colors, cols.data());
    EGifSetGifVersion(g, sp.gif89);
    EGifPutScreenDesc(g, sp.width, sp.height, sp.bits, 0, cmap);
    if (sp.gif89) {
        EGifPutComment(g, std::string(300, 'c').c_str());  // longer than one sub-block
        GraphicsControlBlock gcb{};
        gcb.DelayTime = 5;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(g, 11, "NETSCAPE2.0");
        EGifPutExtensionBlock(g, 3, "\x01\x00\x00");
        EGifPutExtensionTrailer(g);
    }
    ColorMapObject* local = sp.localTable ? GifMakeMapObject(colors, cols.data()) : nullptr;
    EGifPutImageDesc(g, 0, 0, sp.width, sp.height, sp.interlace, local);
    std::vector<uint8_t> px = Pattern(sp.width, sp.height, colors, sp.kind, sp.seed);
    std::vector<int> order;
    if (sp.interlace) {
        order = InterlaceOrder(sp.height);
    } else {
        for (int y = 0; y < sp.height; ++y) order.push_back(y);
    }
    for (int y : order) EGifPutLine(g, &px[size_t(y) * sp.width], sp.width);
    EGifCloseFile(g, &err);
    GifFreeMapObject(cmap);
    if (local) GifFreeMapObject(local);
    if (pixelsOut) *pixelsOut = px;
    return out;
}
#endif

}  // namespace tv::thumb::testgif

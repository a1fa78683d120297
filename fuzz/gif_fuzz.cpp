// Fuzz entry for the GIF decoder: the first byte picks the feeding block size, the rest is the
// file. Besides the sanitizers, it stops on any row the decoder delivers outside the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "thumbgen/gif_decoder.h"

namespace {

struct Check {
    int width = 0, height = 0;
    uint32_t sum = 0;
};

void OnRow(tv::thumb::TGifDecoder& d, int row, const uint8_t* pixels, int width) {
    auto* c = static_cast<Check*>(d.User());
    if (row < 0 || row >= c->height || width != c->width) std::abort();
    for (int i = 0; i < width; ++i) c->sum += pixels[i];  // every delivered pixel is readable
}

bool OnImage(tv::thumb::TGifDecoder& d) {
    auto* c = static_cast<Check*>(d.User());
    c->width = d.ImageWidth();
    c->height = d.ImageHeight();
    if (c->width <= 0 || c->width > tv::thumb::TGifDecoder::kMaxWidth || c->height <= 0) std::abort();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const size_t kBlocks[8] = {1, 2, 3, 7, 64, 255, 1024, 1u << 20};
    size_t block = kBlocks[data[0] & 7];
    ++data;
    --size;
    static tv::thumb::TGifDecoder decoder;  // large: one for the process
    Check check;
    decoder.Init(OnRow, OnImage, &check);
    for (size_t i = 0; i < size; i += block) {
        size_t n = size - i < block ? size - i : block;
        if (!decoder.Feed(data + i, n)) break;
    }
    (void)decoder.Finish();
    return 0;
}

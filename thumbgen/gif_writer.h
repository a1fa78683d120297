// TGifWriter: writes one 8-bit image as a GIF87a file (header, a global colour table of 256
// entries, one image, LZW-compressed pixel data in sub-blocks, trailer). Pixels are fed in any
// row lengths; rows follow each other without a marker.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs.h"

namespace tv::thumb {

// 256 palette entries of red, green, blue and a zero byte.
using Palette = uint8_t[256][4];

class TGifWriter {
public:
    static constexpr int kHashSize = 5021;  // a prime a little above 4096
    static constexpr int kBufferSize = 1016;

    TGifWriter() = default;
    ~TGifWriter();
    TGifWriter(const TGifWriter&) = delete;
    TGifWriter& operator=(const TGifWriter&) = delete;

    // Creates the file and writes everything up to the LZW code size; then emits the clear code.
    // The image goes to a file of its own beside `name` (SideFile), which takes the name once it
    // is whole: a reader finds the earlier file of that name, or the new one. False (after
    // "Error creating " + name on `msgs`) when the file cannot be created. A failed write is
    // reported once as "Error writing " + name and the writer goes on.
    bool Init(std::string_view name, int width, int height, const Palette& palette, std::ostream& msgs);
    void WritePixels(const uint8_t* pixels, size_t count);
    // Emits the last codes, the terminator and the trailer, closes the file ("Error writing
    // GIF file" when that fails) and gives it its name. True when every write succeeded; else the
    // side file goes.
    bool Done();
    const std::string& SideFile() const { return side_; }

private:
    struct Entry {
        uint16_t code;  // 0xFFFF = empty
        uint16_t prefix;
        uint8_t suffix;
    };

    void ResetTable();
    int FindCode(unsigned prefix, unsigned suffix) const;
    void EmitCode(unsigned code);
    void FlushBlocks();
    void Put(const void* data, size_t n);
    void FlushFile();

    dos::Handle file_ = dos::kNoHandle;
    std::string name_, side_;
    std::ostream* msgs_ = nullptr;
    bool writeFailed_ = false;

    Entry table_[kHashSize];
    unsigned nextCode_ = 0, codeSize_ = 0, codeLimit_ = 0;
    bool firstPixel_ = true;
    unsigned prefix_ = 0;
    uint8_t buffer_[kBufferSize];
    int count_ = 0;
    uint32_t pending_ = 0;  // bits of an unfinished byte
    unsigned pendingBits_ = 0;
    std::vector<uint8_t> out_;  // bytes on their way to the file
};

}  // namespace tv::thumb

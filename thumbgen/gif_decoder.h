// TGifDecoder: a byte-driven GIF (87a and 89a) decoder. The file is fed in blocks of any size as
// it is read; every finished pixel row goes to the row callback, and the image callback is told
// when an image descriptor has been read. Extensions and local colour tables are skipped. The
// object holds every table and buffer it needs, so decoding allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tv::thumb {

class TGifDecoder;

// Called for every image row the data produces inside the image; `row` is the row's place in
// the image (interlaced images deliver their rows pass by pass).
using GifRowCallback = void (*)(TGifDecoder& d, int row, const uint8_t* pixels, int width);
// Called after each image descriptor; answering false refuses the image (Feed fails).
using GifImageCallback = bool (*)(TGifDecoder& d);

class TGifDecoder {
public:
    static constexpr int kMaxWidth = 3072;
    static constexpr int kTableSize = 4096;

    void Init(GifRowCallback onRow, GifImageCallback onImage, void* user = nullptr);
    // Consumes all `count` bytes; false as soon as the data is not acceptable (the caller then
    // abandons the file). Once false, it stays false.
    bool Feed(const uint8_t* bytes, size_t count);
    // True when the data fed so far ends with the trailer, or at a block boundary after an image;
    // false for a file that ends early or was refused.
    bool Finish() const;
    void Done() {}

    void* User() const { return user_; }

    // Logical screen descriptor.
    int ScreenWidth() const { return screen_[0] | screen_[1] << 8; }
    int ScreenHeight() const { return screen_[2] | screen_[3] << 8; }
    bool HasGlobalTable() const { return screen_[4] & 0x80; }
    int GlobalTableSize() const { return HasGlobalTable() ? 2 << (screen_[4] & 7) : 0; }
    // Global colour table entry i as red, green, blue, 0.
    const uint8_t* GlobalColor(int i) const { return palette_[i]; }

    // The image descriptor last read.
    int ImageLeft() const { return image_[0] | image_[1] << 8; }
    int ImageTop() const { return image_[2] | image_[3] << 8; }
    int ImageWidth() const { return image_[4] | image_[5] << 8; }
    int ImageHeight() const { return image_[6] | image_[7] << 8; }
    bool Interlaced() const { return image_[8] & 0x40; }

private:
    enum State : uint8_t {
        kSignature, kScreen, kGlobalTable, kBlockStart, kExtLabel, kSubSize, kSubData,
        kImageDesc, kLocalTable, kCodeSize, kDataSize, kData, kTrailer, kFailed,
    };
    static constexpr uint16_t kNoCode = 0xFFFF;

    bool Fail() { state_ = kFailed; return false; }
    bool StartImage();
    void StartData(int minCodeSize);
    void ResetTable();
    bool DecodeBytes(const uint8_t* p, size_t n);
    void PutString(unsigned code, unsigned len);
    void RowDone();

    GifRowCallback onRow_ = nullptr;
    GifImageCallback onImage_ = nullptr;
    void* user_ = nullptr;

    State state_ = kSignature;
    uint32_t images_ = 0;
    uint32_t count_ = 0;    // bytes of the current field read, or bytes left to skip
    uint8_t header_[6] = {};
    uint8_t screen_[7] = {};
    uint8_t image_[9] = {};
    uint8_t palette_[256][4] = {};

    // LZW state.
    unsigned startSize_ = 0, codeSize_ = 0, clearCode_ = 0, endCode_ = 0, nextFree_ = 0;
    uint64_t bits_ = 0;
    unsigned nbits_ = 0;
    unsigned prev_ = kNoCode;
    uint8_t first_ = 0;   // first character of the last string
    bool ended_ = false;  // the end code was seen: the rest of the image data is skipped
    // The string table: an entry is its prefix code plus one character; its length and first
    // character are kept so that a string can be written straight into the row.
    struct Entry {
        uint16_t prefix;
        uint16_t length;
        uint8_t suffix;
        uint8_t first;
    };
    Entry table_[kTableSize];
    uint8_t stack_[kTableSize];

    // Rows.
    uint8_t row_[kMaxWidth];
    unsigned width_ = 0, height_ = 0, column_ = 0, rowNumber_ = 0, pass_ = 0;
};

}  // namespace tv::thumb

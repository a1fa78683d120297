// The thumbnail sheet: the fixed palette, the store that holds the sheet (rows in memory, or the
// temporary file THUMBGEN.$$$ when memory is short), the 8 x 8 labels, and the reduction of each
// decoded image into its cell of the sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "platform/dosfs.h"
#include "thumbgen/gif_decoder.h"
#include "thumbgen/gif_writer.h"

namespace tv::thumb {

// Entry r * 32 + g * 4 + b is (r * 255 div 7, g * 255 div 7, b * 255 div 3): 0 black, 255 white.
void BuildPalette(Palette& pal);

// A heap block of `size` bytes, or nullptr when it cannot be had or when less than 4096 bytes
// would stay free after it. Free it with tv::MemFree(p, size).
uint8_t* GetMemReserved(size_t size);

class TImageStore {
public:
    static constexpr const char* kTempName = "THUMBGEN.$$$";

    TImageStore() = default;
    ~TImageStore() { Done(); }
    TImageStore(const TImageStore&) = delete;
    TImageStore& operator=(const TImageStore&) = delete;

    // A black sheet. False after its message on `msgs` when the temporary file fails.
    bool Init(int width, int height, std::ostream& msgs);
    // Pixels that fall outside the sheet are dropped. False after "Error writing temporary image
    // file" when the file fails.
    bool WriteRow(int x, int y, const uint8_t* pixels, int count);
    // Eight rows of 8 x 8 glyphs, white on black, from (x, y); rows above or below the sheet are
    // dropped and a long text runs on to the right.
    bool DrawLabel(int x, int y, std::string_view text);
    // Writes the sheet as GIF87a. False when the file cannot be created or written whole, or the
    // temporary file cannot be read (each with its message); a sheet not written whole is erased.
    bool SaveAsGif(std::string_view name, const Palette& pal);
    // Frees the rows, or closes and erases the temporary file.
    void Done();

    bool InMemory() const { return inMemory_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    bool inMemory_ = false;
    bool open_ = false;
    std::vector<uint8_t*> rows_;
    dos::Handle file_ = dos::kNoHandle;
    int tempSlot_ = -1;  // the temporary file's removal on an ending signal
    int width_ = 0, height_ = 0;
    std::ostream* msgs_ = nullptr;
};

// One image's way into its cell: the image callback fits the cell and builds the colour map,
// the row callback samples the rows into the store.
struct ThumbCell {
    int x = 0, y = 0;                 // cell origin on the sheet
    int width = 0, height = 0;        // the grid's cell, then reduced for the image
    uint8_t map[256] = {};            // image colour index -> palette index
    bool rowWritten[1024] = {};
    TImageStore* store = nullptr;
    bool storeFailed = false;
    uint8_t out[1024];

    // Prepares for the next image in the cell at (x, y) of the grid size w x h.
    void Reset(TImageStore* s, int x, int y, int w, int h);
    void Attach(TGifDecoder& d);  // installs the callbacks below on the decoder

    static bool OnImagePalette(TGifDecoder& d);
    static void OnImageRow(TGifDecoder& d, int row, const uint8_t* pixels, int rowWidth);
};

}  // namespace tv::thumb

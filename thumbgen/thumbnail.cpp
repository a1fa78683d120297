/*
 * Builds a sheet of small pictures row by row and writes it out as a GIF. A ThumbCell is attached
 * to a decoder: its palette callback fits the cell and maps the image's colours, and its row
 * callback then samples rows into the store through WriteRow, which DrawLabel uses for text too.
 * The store keeps one palette index per pixel, either all in heap rows or all in the temporary
 * file, and SaveAsGif reads back whichever was used. Init must come before drawing or saving; Done
 * releases the rows, the file and its signal slot.
 */
#include "thumbgen/thumbnail.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "platform/sigcleanup.h"
#include "thumbgen/font8x8.h"

namespace tv::thumb {

void BuildPalette(Palette& pal) {
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b) {
                // Eight steps of red and green and four of blue fill all 256 entries: r 3, g 5, b
                // 1 is entry 117, colour (109, 182, 85).
                uint8_t* e = pal[r * 32 + g * 4 + b];
                e[0] = uint8_t(r * 255 / 7);
                e[1] = uint8_t(g * 255 / 7);
                e[2] = uint8_t(b * 255 / 3);
                e[3] = 0;
            }
}

uint8_t* GetMemReserved(size_t size) {
    void* p = MemAlloc(size);
    if (!p) return nullptr;
    // Measured with the block already taken, so a block that leaves too little is given back.
    if (MemAvail() < 4096) {
        MemFree(p, size);
        return nullptr;
    }
    return static_cast<uint8_t*>(p);
}

// --- TImageStore --------------------------------------------------------------------------------

bool TImageStore::Init(int width, int height, std::ostream& msgs) {
    Done();
    width_ = width;
    height_ = height;
    msgs_ = &msgs;
    open_ = true;
    // Null entries let the fallback below tell the rows already taken from those not reached.
    rows_.assign(size_t(height), nullptr);
    inMemory_ = true;
    for (int y = height - 1; y >= 0; --y) {
        uint8_t* row = GetMemReserved(size_t(width));
        // One refused row sends the whole sheet to the file; the two forms are not mixed.
        if (!row) {
            inMemory_ = false;
            break;
        }
        std::memset(row, 0, size_t(width));
        rows_[size_t(y)] = row;
    }
    if (inMemory_) return true;
    for (uint8_t*& row : rows_)
        if (row) {
            MemFree(row, size_t(width));
            row = nullptr;
        }
    rows_.clear();
    if (dos::Create(kTempName, 0, file_) != 0) {
        file_ = dos::kNoHandle;
        // With open_ false a later Done() returns at once and deletes nothing under the temporary
        // name.
        open_ = false;
        msgs << "Error creating temporary image file\n";
        return false;
    }
    tempSlot_ = dos::RemoveOnSignal(kTempName);
    static const uint8_t zeros[1024] = {};
    uint64_t total = uint64_t(width) * uint64_t(height), written = 0;
    // Whole blocks are written, so the file may run up to 1023 bytes past the last pixel. On a
    // failure open_ stays true, and Done() still closes and erases the file.
    while (written < total) {
        uint32_t done = 0;
        if (dos::Write(file_, zeros, sizeof zeros, done) != 0 || done != sizeof zeros) {
            msgs << "Error initializing temporary image file\n";
            return false;
        }
        written += done;
    }
    return true;
}

bool TImageStore::WriteRow(int x, int y, const uint8_t* pixels, int count) {
    if (y < 0 || y >= height_ || x >= width_ || count <= 0) return true;
    if (x < 0) {
        // With x = -3 and count = 10, three pixels are skipped and seven remain; x is zeroed last
        // because both steps need it.
        pixels -= x;
        count += x;
        x = 0;
        if (count <= 0) return true;
    }
    count = std::min(count, width_ - x);
    if (inMemory_) {
        std::memcpy(rows_[size_t(y)] + x, pixels, size_t(count));
        return true;
    }
    uint32_t done = 0;
    // Rows lie end to end in the file: on a sheet 640 wide, pixel (5, 2) is byte 1285.
    if (dos::WriteAt(file_, uint32_t(y) * uint32_t(width_) + uint32_t(x), pixels, uint32_t(count), done) != 0 ||
        done != uint32_t(count)) {
        *msgs_ << "Error writing temporary image file\n";
        return false;
    }
    return true;
}

bool TImageStore::DrawLabel(int x, int y, std::string_view text) {
    if (text.empty()) return true;
    std::vector<uint8_t> line(text.size() * 8);
    for (int k = 0; k < 8; ++k) {
        for (size_t i = 0; i < text.size(); ++i) {
            // The cast keeps characters above 127 from becoming negative indexes where char is
            // signed.
            uint8_t bits = kFont8x8[uint8_t(text[i])][k];
            for (int c = 0; c < 8; ++c) line[i * 8 + size_t(c)] = (bits >> (7 - c)) & 1 ? 255 : 0;
        }
        if (!WriteRow(x, y + k, line.data(), int(line.size()))) return false;
    }
    return true;
}

bool TImageStore::SaveAsGif(std::string_view name, const Palette& pal) {
    auto* wr = new (std::nothrow) TGifWriter;
    if (!wr) return false;
    if (!wr->Init(name, width_, height_, pal, *msgs_)) {
        delete wr;
        return false;
    }
    // A sheet cut short by a signal goes as one cut short by the disk.
    const int sheetSlot = dos::RemoveOnSignal(wr->SideFile());
    bool ok = true;
    if (inMemory_) {
        for (int y = 0; y < height_; ++y) wr->WritePixels(rows_[size_t(y)], size_t(width_));
    } else {
        uint8_t block[1024];
        uint64_t left = uint64_t(width_) * uint64_t(height_);
        uint32_t pos = 0;
        while (left > 0) {
            // Reads ignore row ends, and the last one is cut to the pixels left, so the padding
            // written by Init stays out of the GIF.
            uint32_t want = uint32_t(std::min<uint64_t>(left, sizeof block)), done = 0;
            if (dos::ReadAt(file_, pos, block, want, done) != 0 || done != want) {
                *msgs_ << "Error reading temporary image file\n";
                ok = false;
                break;
            }
            wr->WritePixels(block, done);
            pos += done;
            left -= done;
        }
    }
    // A sheet that is not whole is no sheet: the BBS would send it to the caller as one. It never
    // takes the name, and the writer takes its side file with it; the earlier sheet stays.
    ok = ok && wr->Done();
    delete wr;
    // Given up only after the writer is gone, so a signal during its Done() or deletion still
    // removes the side file.
    ForgetOnSignal(sheetSlot);
    return ok;
}

void TImageStore::Done() {
    // Lets the destructor and Init call this again after an explicit Done().
    if (!open_) return;
    open_ = false;
    for (uint8_t* row : rows_)
        if (row) MemFree(row, size_t(width_));
    rows_.clear();
    if (file_ != dos::kNoHandle) {
        dos::Close(file_);
        file_ = dos::kNoHandle;
        dos::Delete(kTempName);
    }
    ForgetOnSignal(tempSlot_);
    tempSlot_ = -1;
}

// --- ThumbCell ----------------------------------------------------------------------------------

void ThumbCell::Reset(TImageStore* s, int cx, int cy, int w, int h) {
    store = s;
    x = cx;
    y = cy;
    width = w;
    height = h;
    // Colour indexes beyond the next image's global table stay at palette entry 0, black.
    std::memset(map, 0, sizeof map);
    std::memset(rowWritten, 0, sizeof rowWritten);
    storeFailed = false;
}

void ThumbCell::Attach(TGifDecoder& d) { d.Init(OnImageRow, OnImagePalette, this); }

bool ThumbCell::OnImagePalette(TGifDecoder& d) {
    auto* c = static_cast<ThumbCell*>(d.User());
    int W = d.ScreenWidth(), H = d.ScreenHeight();
    if (H == 0) return false;  // nothing to scale from
    for (int i = 0; i < d.GlobalTableSize(); ++i) {
        const uint8_t* e = d.GlobalColor(i);
        // Cuts each channel to the palette's steps: (200, 100, 50) gives 6 * 32 + 3 * 4 + 0 = 204.
        c->map[i] = uint8_t((e[0] / 32) * 32 + (e[1] / 32) * 4 + e[2] / 64);
    }
    // Scale to the cell height keeping the aspect ratio, never enlarging in height; images
    // relatively wider than the cell are squeezed to its width.
    if (H < c->height) c->height = H;
    // In a 213 x 160 cell, a 50 x 400 image gets width 20, while 320 x 200 would need 256 and
    // stays at 213.
    int w = int(int64_t(W) * c->height / H);
    if (w < c->width) c->width = w;
    return true;
}

void ThumbCell::OnImageRow(TGifDecoder& d, int row, const uint8_t* pixels, int rowWidth) {
    auto* c = static_cast<ThumbCell*>(d.User());
    int H = d.ScreenHeight();
    if (H == 0 || c->storeFailed) return;
    // Several image rows can fall on one cell row, and the first delivered wins: with 24 rows into
    // 8, rows 0 to 2 all give t = 0.
    int t = int(int64_t(row) * c->height / H);
    if (t >= c->height || t >= 1024 || c->rowWritten[t]) return;
    int n = std::min(c->width, 1024);
    for (int i = 0; i < n; ++i) c->out[i] = c->map[pixels[int64_t(i) * rowWidth / c->width]];
    // The callback returns nothing, so the failure is kept in the flag, which stops further writes
    // until Reset.
    if (!c->store->WriteRow(c->x, c->y + t, c->out, n)) c->storeFailed = true;
    c->rowWritten[t] = true;
}

}  // namespace tv::thumb

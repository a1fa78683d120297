/*
 * Decodes a GIF pushed in from outside, as a state machine that can pause between any two bytes.
 * Feed walks through the blocks and gathers the fixed fields; StartImage and StartData prepare
 * each image, and DecodeBytes turns its LZW codes into pixels in a one-row buffer that RowDone
 * passes on whenever it is full. Whatever must outlive a call, such as leftover bits, the string
 * table and the column, stays in the object. Init must come before the first Feed, and Finish
 * gives the verdict after the last.
 */
#include "thumbgen/gif_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tv::thumb {

// The LZW and row fields are left alone here, because StartImage and StartData set them before any
// pixel is decoded. Both callbacks may be null.
void TGifDecoder::Init(GifRowCallback onRow, GifImageCallback onImage, void* user) {
    onRow_ = onRow;
    onImage_ = onImage;
    user_ = user;
    state_ = kSignature;
    count_ = 0;
    images_ = 0;
    std::memset(screen_, 0, sizeof screen_);
    std::memset(image_, 0, sizeof image_);
    std::memset(palette_, 0, sizeof palette_);
}

// A file may lack its trailer after a complete image; one that stops anywhere else ended early.
bool TGifDecoder::Finish() const { return state_ == kTrailer || (state_ == kBlockStart && images_ > 0); }

// The image descriptor is complete: an image wider than the row buffer, or of width or height 0,
// is refused before any of its data is decoded.
bool TGifDecoder::StartImage() {
    width_ = ImageWidth();
    height_ = ImageHeight();
    if (width_ == 0 || height_ == 0 || width_ > unsigned(kMaxWidth)) return false;
    // The callback runs once the size has passed and can already read the descriptor. An image it
    // refuses is not counted.
    if (onImage_ && !onImage_(*this)) return false;
    ++images_;
    return true;
}

// Needs a code size of at most 11. For 2, the roots are 0 to 3, clear is 4, end is 5, the first
// free entry is 6 and codes start at 3 bits.
void TGifDecoder::StartData(int minCodeSize) {
    startSize_ = unsigned(minCodeSize) + 1;
    clearCode_ = 1u << minCodeSize;
    endCode_ = clearCode_ + 1;
    column_ = 0;
    rowNumber_ = 0;
    pass_ = Interlaced() ? 1 : 0;
    // The roots never change; the other entries are valid only below the next free code.
    for (unsigned c = 0; c < clearCode_; ++c) table_[c] = {0, 1, uint8_t(c), uint8_t(c)};
    ResetTable();
    bits_ = 0;
    nbits_ = 0;
    prev_ = kNoCode;
    ended_ = false;
}

// Old entries stay in memory but cannot be reached: a code above nextFree_ is refused, and the
// entry at nextFree_ is written before it is read.
void TGifDecoder::ResetTable() {
    codeSize_ = startSize_;
    nextFree_ = endCode_ + 1;
}

void TGifDecoder::RowDone() {
    if (rowNumber_ < height_ && onRow_) onRow_(*this, int(rowNumber_), row_, int(width_));
    column_ = 0;
    if (rowNumber_ >= height_ && pass_ == 0) return;  // past the end: further rows are dropped
    static constexpr unsigned kStep[5] = {1, 8, 8, 4, 2};
    static constexpr unsigned kStart[5] = {0, 0, 4, 2, 1};
    // Traced for an interlaced height of 5: row 0, then 8 is outside and pass 2 starts at 4; 12 is
    // outside, pass 3 gives 2; 6 is outside, pass 4 gives 1 and 3.
    rowNumber_ += kStep[pass_];
    // A pass that starts at or beyond the height is empty: go on to the next one.
    while (pass_ != 0 && pass_ < 4 && rowNumber_ >= height_) {
        ++pass_;
        rowNumber_ = kStart[pass_];
    }
    // Keeps the counter at the height however many surplus rows arrive in the last pass, so it
    // never returns into the image.
    if (rowNumber_ > height_) rowNumber_ = height_;
}

// Writes the string of `code` (of `len` characters) at the current column, running on into the
// following rows where it does not fit.
void TGifDecoder::PutString(unsigned code, unsigned len) {
    // Following the prefixes yields the string from its last character to its first, so it is
    // filled in from the right. The chain ends at a root, whose code is the pixel itself.
    if (column_ + len <= width_) {
        uint8_t* out = row_ + column_;
        unsigned c = code;
        for (unsigned i = len - 1; i > 0; --i) {
            out[i] = table_[c].suffix;
            c = table_[c].prefix;
        }
        out[0] = uint8_t(c);
        column_ += len;
        if (column_ == width_) RowDone();
        return;
    }
    // The string crosses a row end, so it is unwound into stack_ first and copied out in order.
    // With width 10 and column 8, a string of 5 puts 2 pixels in this row and 3 in the next.
    unsigned c = code;
    for (unsigned i = len - 1; i > 0; --i) {
        stack_[i] = table_[c].suffix;
        c = table_[c].prefix;
    }
    stack_[0] = uint8_t(c);
    unsigned done = 0;
    while (done < len) {
        // At least 1, since RowDone sets the column back to 0 when a row is full and the width is
        // never 0.
        unsigned n = std::min(len - done, width_ - column_);
        std::memcpy(row_ + column_, stack_ + done, n);
        done += n;
        column_ += n;
        if (column_ == width_) RowDone();
    }
}

// Codes are packed from the low bit up and may straddle sub-blocks and Feed calls. Returns false
// for a code that cannot occur at this point, true when the input is used up or the end code was
// met.
bool TGifDecoder::DecodeBytes(const uint8_t* p, size_t n) {
    uint64_t bits = bits_;
    unsigned nbits = nbits_;
    unsigned size = codeSize_;
    uint32_t mask = (1u << size) - 1;
    const uint8_t* end = p + n;
    for (;;) {
        if (nbits < size) {
            if (end - p >= 8) {
                // refill whole bytes at once while eight can be read
                uint64_t word = 0;
                std::memcpy(&word, p, 8);
                // At most 11 bits are left here, so 6 or 7 bytes are taken: with 5 bits left, 58
                // >> 3 = 7 bytes make 61 bits. The mask below removes the bytes not taken, which
                // would otherwise be merged twice.
                unsigned take = (63 - nbits) >> 3;
                if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
                bits |= (word & ((uint64_t(1) << (take * 8)) - 1)) << nbits;
                p += take;
                nbits += take * 8;
            } else {
                while (nbits < size && p < end) {
                    bits |= uint64_t(*p++) << nbits;
                    nbits += 8;
                }
                if (nbits < size) break;
            }
        }
        unsigned code = unsigned(bits) & mask;
        bits >>= size;
        nbits -= size;
        if (code >= clearCode_ && code <= endCode_) {
            if (code == endCode_) {
                ended_ = true;  // the rest of the data is skipped sub-block by sub-block
                bits_ = 0;
                nbits_ = 0;
                return true;
            }
            ResetTable();
            size = codeSize_;
            mask = (1u << size) - 1;
            prev_ = kNoCode;
            continue;
        }
        if (prev_ == kNoCode) {
            // The first code after a clear must be a root: no string can exist yet.
            if (code >= clearCode_) return false;
            row_[column_] = uint8_t(code);
            if (++column_ == width_) RowDone();
            prev_ = code;
            first_ = uint8_t(code);
            continue;
        }
        if (code > nextFree_) return false;
        // Once all 4096 entries are in use none is added, and codes are still decoded with the
        // full table until a clear.
        if (nextFree_ < unsigned(kTableSize)) {
            // a code equal to the next free entry is the previous string plus its first character
            uint8_t head = code < nextFree_ ? table_[code].first : first_;
            table_[nextFree_] = {uint16_t(prev_), uint16_t(table_[prev_].length + 1), head, first_};
            ++nextFree_;
            // A power of two no longer fits the current size: when nextFree_ becomes 8, codes grow
            // from 3 to 4 bits. The size stops at 12, the limit of the table.
            if ((nextFree_ & (nextFree_ - 1)) == 0 && size < 12) {
                codeSize_ = ++size;
                mask = (1u << size) - 1;
            }
        }
        // Read only after the new entry is stored, because `code` may name that very entry.
        const Entry& e = table_[code];
        first_ = e.first;
        prev_ = code;
        if (e.length == 1) {
            row_[column_] = uint8_t(code);
            if (++column_ == width_) RowDone();
        } else {
            PutString(code, e.length);
        }
    }
    bits_ = bits;
    nbits_ = nbits;
    return true;
}

// Every state takes at least one byte or returns, so the loop ends. Fields and the global table
// count upwards in count_; blocks to skip and image data count down.
bool TGifDecoder::Feed(const uint8_t* bytes, size_t count) {
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + count;
    while (p < end) {
        switch (state_) {
        case kSignature:
            header_[count_++] = *p++;
            if (count_ == 6) {
                const uint8_t* h = header_;
                if (h[0] != 'G' || h[1] != 'I' || h[2] != 'F' || h[3] < '0' || h[3] > '9' ||
                    h[4] < '0' || h[4] > '9' || h[5] < 'a' || h[5] > 'z')
                    return Fail();
                state_ = kScreen;
                count_ = 0;
            }
            break;
        case kScreen:
            screen_[count_++] = *p++;
            if (count_ == 7) {
                if (ScreenWidth() > kMaxWidth) return Fail();
                state_ = HasGlobalTable() ? kGlobalTable : kBlockStart;
                count_ = 0;
            }
            break;
        case kGlobalTable: {
            // From 6 to 768 bytes; size bits of 1 give 4 colours and 12 bytes.
            uint32_t total = uint32_t(GlobalTableSize()) * 3;
            while (p < end && count_ < total) {
                palette_[count_ / 3][count_ % 3] = *p++;
                ++count_;
            }
            if (count_ == total) {
                state_ = kBlockStart;
                count_ = 0;
            }
            break;
        }
        case kBlockStart: {
            uint8_t b = *p++;
            if (b == 0x2C) {
                state_ = kImageDesc;
                count_ = 0;
            } else if (b == 0x21) {
                state_ = kExtLabel;
            } else {
                // Any other byte counts as the trailer, and what follows it is ignored.
                state_ = kTrailer;
            }
            break;
        }
        case kExtLabel:
            // The label is not looked at, since all extensions are skipped alike as a chain of
            // sub-blocks ending with size 0.
            ++p;
            state_ = kSubSize;
            break;
        case kSubSize:
            count_ = *p++;
            state_ = count_ == 0 ? kBlockStart : kSubData;
            break;
        case kSubData: {
            size_t n = std::min<size_t>(count_, size_t(end - p));
            p += n;
            count_ -= uint32_t(n);
            if (count_ == 0) state_ = kSubSize;
            break;
        }
        case kImageDesc:
            image_[count_++] = *p++;
            if (count_ == 9) {
                if (!StartImage()) return Fail();
                if (image_[8] & 0x80) {
                    state_ = kLocalTable;
                    count_ = 3u * (2u << (image_[8] & 7));
                } else {
                    state_ = kCodeSize;
                }
            }
            break;
        case kLocalTable: {
            size_t n = std::min<size_t>(count_, size_t(end - p));
            p += n;
            count_ -= uint32_t(n);
            if (count_ == 0) state_ = kCodeSize;
            break;
        }
        case kCodeSize: {
            uint8_t m = *p++;
            // Codes start one bit wider than this value, so 12 would need 13-bit codes and a clear
            // code outside the table.
            if (m > 11) return Fail();
            StartData(m);
            state_ = kDataSize;
            break;
        }
        case kDataSize:
            count_ = *p++;
            state_ = count_ == 0 ? kBlockStart : kData;
            break;
        case kData: {
            size_t n = std::min<size_t>(count_, size_t(end - p));
            // The run may be just part of a sub-block; DecodeBytes picks up where it stopped.
            if (!ended_ && !DecodeBytes(p, n)) return Fail();
            p += n;
            count_ -= uint32_t(n);
            if (count_ == 0) state_ = kDataSize;
            break;
        }
        case kTrailer:
            return true;
        case kFailed:
            return false;
        }
    }
    return state_ != kFailed;
}

}  // namespace tv::thumb

/*
 * Compresses a stream of 8-bit pixels into LZW codes and writes them to a side file that is
 * renamed once complete. WritePixels extends the string held in prefix_ and passes its code to
 * EmitCode when it can grow no further; EmitCode packs bits into buffer_, FlushBlocks cuts that
 * into sub-blocks, and Put gathers file bytes in out_. Init must succeed before pixels are fed and
 * Done must follow them, since the destructor deletes an unfinished side file.
 */
#include "thumbgen/gif_writer.h"

#include <cstring>

#include "platform/records.h"

namespace tv::thumb {

namespace {
constexpr unsigned kClear = 256, kEnd = 257;
constexpr uint16_t kEmpty = 0xFFFF;
constexpr size_t kFileChunk = 64 * 1024;
}  // namespace

TGifWriter::~TGifWriter() {
    if (file_ == dos::kNoHandle) return;
    dos::Close(file_);
    dos::Delete(side_);
}

void TGifWriter::Put(const void* data, size_t n) {
    auto p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
    if (out_.size() >= kFileChunk) FlushFile();
}

void TGifWriter::FlushFile() {
    if (out_.empty()) return;
    uint32_t done = 0;
    uint16_t e = dos::Write(file_, out_.data(), uint32_t(out_.size()), done);
    // A short count is a failure even with error code 0. The bytes are dropped either way, so out_
    // stays bounded.
    if ((e != 0 || done != out_.size()) && !writeFailed_) {
        writeFailed_ = true;
        *msgs_ << "Error writing " << name_ << "\n";
    }
    out_.clear();
}

bool TGifWriter::Init(std::string_view name, int width, int height, const Palette& palette,
                      std::ostream& msgs) {
    name_ = std::string(name);
    msgs_ = &msgs;
    writeFailed_ = false;
    // THUMBGEN's own files end in $$$, so the side file's extension is another
    const size_t dot = name_.find('.', dos::NameStart(name_));
    const std::string stem = name_.substr(0, dot);
    side_ = stem + (dot != std::string::npos && name_.substr(dot) == ".$$G" ? ".$$H" : ".$$G");
    if (dos::DirExists(name_) || dos::Create(side_, 0, file_) != 0) {
        file_ = dos::kNoHandle;
        msgs << "Error creating " << name_ << "\n";
        return false;
    }
    out_.clear();
    out_.reserve(kFileChunk + 1024);
    uint8_t head[6 + 7 + 768 + 1 + 9 + 1];
    uint8_t* p = head;
    std::memcpy(p, "GIF87a", 6);
    p += 6;
    PutLE16(p, uint16_t(width));
    PutLE16(p + 2, uint16_t(height));
    p[4] = 0x97;  // global table of 256 entries, colour resolution field 1
    p[5] = 0;
    p[6] = 0;
    p += 7;
    for (int i = 0; i < 256; ++i) {
        std::memcpy(p, palette[i], 3);
        p += 3;
    }
    *p++ = 0x2C;
    PutLE16(p, 0);
    PutLE16(p + 2, 0);
    PutLE16(p + 4, uint16_t(width));
    PutLE16(p + 6, uint16_t(height));
    p[8] = 0x07;
    p += 9;
    *p++ = 8;
    Put(head, sizeof head);
    // ResetTable sets codeSize_, so it must run before the clear code is emitted.
    ResetTable();
    firstPixel_ = true;
    count_ = 0;
    pending_ = 0;
    pendingBits_ = 0;
    EmitCode(kClear);
    return true;
}

void TGifWriter::ResetTable() {
    for (Entry& e : table_) e.code = kEmpty;
    nextCode_ = 258;
    codeSize_ = 9;
    codeLimit_ = 512;
}

// Open addressing: the slot of (prefix, suffix), or the empty slot where it belongs.
int TGifWriter::FindCode(unsigned prefix, unsigned suffix) const {
    int h = int(prefix ^ (suffix << 4));
    // The start slot is at most 4095. Since kHashSize is prime, any step visits every slot, and
    // with at most 3838 entries (258 to 4095) an empty one ends the search.
    int step = h == 0 ? 1 : kHashSize - h;
    for (;;) {
        const Entry& e = table_[h];
        if (e.code == kEmpty || (e.prefix == prefix && e.suffix == suffix)) return h;
        h -= step;
        if (h < 0) h += kHashSize;
    }
}

void TGifWriter::WritePixels(const uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        unsigned px = pixels[i];
        if (firstPixel_) {
            prefix_ = px;
            firstPixel_ = false;
            continue;
        }
        // For pixels 7 7 7 7 the codes are 7, then 258 for the pair, then 7 from Done.
        int slot = FindCode(prefix_, px);
        Entry& e = table_[slot];
        if (e.code != kEmpty) {
            prefix_ = e.code;
            continue;
        }
        e.code = uint16_t(nextCode_);
        e.prefix = uint16_t(prefix_);
        e.suffix = uint8_t(px);
        ++nextCode_;
        EmitCode(prefix_);
        prefix_ = px;
        if (nextCode_ < 4096) {
            // A decoder adds each entry one code later than this table does, so the width grows
            // only once code 512 has been assigned, not when it is next.
            if (nextCode_ > codeLimit_) {
                ++codeSize_;
                codeLimit_ *= 2;
            }
        } else {
            // The clear code still goes out at 12 bits, so it must precede the reset. prefix_ is a
            // plain pixel here and stays valid.
            EmitCode(kClear);
            ResetTable();
        }
    }
}

void TGifWriter::EmitCode(unsigned code) {
    pending_ |= uint32_t(code) << pendingBits_;
    pendingBits_ += codeSize_;
    while (pendingBits_ >= 8) {
        buffer_[count_++] = uint8_t(pending_);
        pending_ >>= 8;
        pendingBits_ -= 8;
        if (count_ == kBufferSize) FlushBlocks();
    }
}

void TGifWriter::FlushBlocks() {
    int pos = 0;
    // A full buffer of 1016 bytes makes exactly four blocks of 254. No empty block is written, as
    // a zero length would end the image data.
    while (count_ - pos > 254) {
        uint8_t len = 254;
        Put(&len, 1);
        Put(buffer_ + pos, 254);
        pos += 254;
    }
    if (count_ > pos) {
        uint8_t len = uint8_t(count_ - pos);
        Put(&len, 1);
        Put(buffer_ + pos, size_t(count_ - pos));
    }
    count_ = 0;
}

bool TGifWriter::Done() {
    if (file_ == dos::kNoHandle) return false;
    if (!firstPixel_) EmitCode(prefix_);
    EmitCode(kEnd);
    buffer_[count_++] = uint8_t(pendingBits_ ? pending_ : 0);
    pending_ = 0;
    pendingBits_ = 0;
    FlushBlocks();
    const uint8_t tail[2] = {0, 0x3B};
    Put(tail, 2);
    FlushFile();
    uint16_t e = dos::Close(file_);
    file_ = dos::kNoHandle;
    // Renaming only after a good close and good writes leaves an earlier file of that name
    // untouched on failure.
    if (e == 0 && !writeFailed_) e = dos::RenameReplace(side_, name_);
    if (e != 0) *msgs_ << "Error writing GIF file\n";
    if (e != 0 || writeFailed_) {
        dos::Delete(side_);
        return false;
    }
    return true;
}

}  // namespace tv::thumb

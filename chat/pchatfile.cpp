/*
 * Carries a two-person chat through a shared ring file: records are appended at an end position
 * stored in the file, while each TPChatFile follows with a read position of its own. Init comes
 * first and sets that position to the current end, so older records are not replayed. PutRec and
 * GetRec then each take the ring lock and read the end position afresh before touching a record.
 * RecordTexts cuts long text to fit PutRec's records, and NameCrc reduces a chat name to a number
 * for comparison.
 */
#include "chat/pchatfile.h"

#include <array>
#include <cstring>
#include <new>

#include "chat/chatfile.h"
#include "chat/chattext.h"
#include "chat/reports.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "door/displaycodes.h"

namespace tv::chat {

namespace {

constexpr size_t kMaxPath = 79;

std::string Quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

constexpr std::array<uint32_t, 256> CrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Each step shifts out the low bit and folds in the polynomial when that bit was 1: index
        // 128 is down to 1 after seven shifts, so its entry is EDB88320h itself.
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kCrcTable = CrcTable();

bool IsColorCodeAt(std::string_view s, size_t i) {
    return i + 3 < s.size() && s[i] == '@' && door::IsHexDigit(uint8_t(s[i + 1]), false) &&
           door::IsHexDigit(uint8_t(s[i + 2]), false) && s[i + 3] == '@';
}

}  // namespace

bool TPChatFile::Init(std::string_view path) {
    const std::string file = Cut(path, kMaxPath);
    ClearIoError();
    uint32_t eof = kRingStart;
    if (!ring_.OpenForReader(file, "PChatFile", eof)) return false;
    readPos_ = eof;
    return true;
}

bool TPChatFile::PutRec(const PrivateRec& rec) {
    if (rec.Text.empty()) return true;
    ClearIoError();
    // Held until the return, so that the partner cannot read the same end position and write over
    // this record.
    RingLock lock(ring_);
    if (!lock.Held()) {
        PChatLockReport("Error Locking PChatFile: " + Quoted(Path()), 0);
        return false;
    }
    uint32_t eof = 0;
    if (uint16_t e = ring_.ReadEofPos(eof)) {
        PChatLockReport("Error Reading EOFPOS in PChatFile: " + Quoted(Path()), e);
        return false;
    }
    // The place is chosen for the largest record, not this one, because GetRec must find the same
    // place before it knows the length. In a 1024-byte ring, 770 + 258 passes the end, so even a
    // 10-byte record goes back to 4.
    const uint32_t pos = RingPosition(eof, kPrivateRecMax, ChatRingSize());
    const uint32_t size = kPrivateRecHead + uint32_t(rec.Text.size());
    if (uint16_t e = ring_.WriteAt(pos, &rec, size)) {
        PChatLockReport("Error Write Record!!!", e);
        return false;
    }
    // Moved only once the record is written: after a failed write the old end still stands.
    if (uint16_t e = ring_.WriteEofPos(pos + size)) {
        PChatLockReport("Error Writing EofPos!!!", e);
        return false;
    }
    return true;
}

bool TPChatFile::GetRec(PrivateRec& rec) {
    ClearIoError();
    RingLock lock(ring_);
    if (!lock.Held()) {
        PChatLockReport("Error locking file!", 0);
        return false;
    }
    uint32_t eof = 0;
    if (uint16_t e = ring_.ReadEofPos(eof)) {
        PChatLockReport("Error reading EofPos!", e);
        return false;
    }
    uint32_t pos = 0;
    if (!NextRecordAt(readPos_, eof, kPrivateRecMax, pos)) return false;
    PrivateRec got;
    std::memset(&got, 0, sizeof got);
    uint32_t done = 0;
    if (uint16_t e = ring_.ReadAt(pos, &got, kPrivateRecHead, done)) {
        PChatLockReport("Error reading PrivateRec!", e);
        return false;
    }
    // Nothing was read, so the read position stays and the next call tries here again.
    if (done == 0) return false;
    if (done < kPrivateRecHead) {
        PChatLockReport("Incorrect size reading PrivateRec!", 0);
        readPos_ = eof;
        return false;
    }
    uint32_t textDone = 0;
    if (got.Text.len > 0) {
        if (uint16_t e = ring_.ReadAt(pos + kPrivateRecHead, got.Text.data, got.Text.len, textDone)) {
            PChatLockReport("Error Reading String Data!!!", e);
            return false;
        }
    }
    // A reader that the partner lapped finds pieces of newer records: it goes on from the newest.
    const uint32_t end = pos + kPrivateRecHead + got.Text.len;
    const bool possible = got.Node <= kMaxNode || got.Node == kEndMarkerNode;
    if (textDone < got.Text.len || !possible || RunsPastEof(pos, kPrivateRecHead + got.Text.len, eof)) {
        readPos_ = eof;
        return false;
    }
    // The caller's record is filled only now, so a failed call leaves it as it was.
    std::memcpy(&rec, &got, sizeof rec);
    readPos_ = end;
    return true;
}

std::unique_ptr<TPChatFile> OpenPChatFile(std::string_view name) {
    std::unique_ptr<TPChatFile> f(new (std::nothrow) TPChatFile);
    if (!f || !f->Init(ChatDir() + std::string(name) + ".DAT")) return nullptr;
    return f;
}

void ClosePChatFile(std::unique_ptr<TPChatFile>& f) { f.reset(); }

uint32_t NameCrc(std::string_view name) {
    uint32_t crc = 0;
    for (unsigned char c : name) crc = kCrcTable[(crc ^ c) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::vector<std::string> RecordTexts(std::string_view text) {
    constexpr size_t kMax = 255;
    std::vector<std::string> out;
    while (text.size() > kMax) {
        // The cut is never below 252, so each pass shortens the text and the loop ends.
        size_t cut = kMax;
        // A colour code that would straddle the cut goes whole into the next record.
        for (size_t i = kMax - 3; i < kMax; ++i)
            if (IsColorCodeAt(text, i)) cut = i;
        out.emplace_back(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    if (!text.empty()) out.emplace_back(text);
    return out;
}

}  // namespace tv::chat

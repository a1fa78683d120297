#include "filedb/quickindex.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/typedfile.h"
#include "isam/engine.h"
#include "platform/clock.h"
#include "platform/country.h"

namespace tv::filedb {

namespace {

constexpr uint32_t kMirrorLimit = 64u << 20;  // larger indexes are read from the file as needed
constexpr uint8_t kModeShared = 66;

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 8;
        for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
        t[i] = uint16_t(c);
    }
    return t;
}
constexpr std::array<uint16_t, 256> kCrc = MakeCrcTable();

int Bits(uint32_t v) {
    int b = 0;
    while (v) {
        ++b;
        v >>= 1;
    }
    return b;
}

// Bit writer and reader over a byte buffer, bit 0 of byte 0 first.
void PutBits(std::string& out, size_t& bit, uint32_t value, int count) {
    for (int i = 0; i < count; ++i, ++bit)
        if (value & (1u << i)) out[bit / 8] = char(uint8_t(out[bit / 8]) | (1u << (bit % 8)));
}
uint32_t GetBits(const uint8_t* p, size_t& bit, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i, ++bit)
        if (p[bit / 8] & (1u << (bit % 8))) v |= 1u << i;
    return v;
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

size_t SharedPrefix(std::string_view a, std::string_view b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

uint16_t QxBucket(std::string_view word) {
    uint16_t h = 0xFFFF;
    for (size_t i = 0; i < word.size() && i < 3; ++i)
        h = uint16_t((((h & 0x00FF) << 8) | uint8_t(word[i])) ^ kCrc[h >> 8]);
    return h & 0x0FFF;
}

std::string QxPackElement(uint32_t R, uint32_t D) {
    const int b = Bits(R), a = Bits(D);
    std::string out(size_t((b + a + 7) / 8 + 1), '\0');
    size_t bit = 0;
    PutBits(out, bit, uint32_t(b), 5);
    PutBits(out, bit, R, b - 1);
    PutBits(out, bit, uint32_t(a), 5);
    PutBits(out, bit, D, a - 1);
    if (bit < out.size() * 8) PutBits(out, bit, 1, 1);  // D's leading bit, where it fits
    return out;
}

bool QxUnpackElement(const uint8_t* p, size_t avail, uint32_t& R, uint32_t& D, size_t& length) {
    if (avail < 1) return false;
    size_t bit = 0;
    const int b = int(GetBits(p, bit, 5));
    if (b < 1 || b > 31) return false;
    const size_t beforeA = size_t(b) + 4 + 5;  // bits up to the end of a
    if ((beforeA + 7) / 8 > avail) return false;
    R = GetBits(p, bit, b - 1) | (1u << (b - 1));
    const int a = int(GetBits(p, bit, 5));
    if (a < 1 || a > 31) return false;
    length = size_t((b + a + 7) / 8 + 1);
    if (length > avail) return false;
    D = GetBits(p, bit, a - 1) | (1u << (a - 1));
    return true;
}

bool QxDecodeNode(const uint8_t* p, size_t avail, QxNode& node) {
    if (avail < kQxNodeFixed) return false;
    const size_t n = p[16] & 15;
    if (kQxNodeFixed + n > avail) return false;
    node.left = Le32(p);
    node.right = Le32(p + 4);
    node.recNo = int32_t(Le32(p + 8));
    node.list = Le32(p + 12);
    node.shared = uint8_t(p[16] >> 4);
    node.tail.assign(reinterpret_cast<const char*>(p + kQxNodeFixed), n);
    return true;
}

std::string QxEncodeNode(const QxNode& node) {
    std::string out(node.Length(), '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    PutLe32(p, node.left);
    PutLe32(p + 4, node.right);
    PutLe32(p + 8, uint32_t(node.recNo));
    PutLe32(p + 12, node.list);
    p[16] = uint8_t(node.shared << 4 | (node.tail.size() & 15));
    std::memcpy(p + kQxNodeFixed, node.tail.data(), node.tail.size());
    return out;
}

const char* QxResultText(QxResult r) {
    switch (r) {
    case QxResult::Done: return "done";
    case QxResult::NotFound: return "not found";
    case QxResult::LockFailed: return "index locked";
    case QxResult::Damaged: return "index damaged";
    case QxResult::IoError: return "I/O error";
    }
    return "";
}

// --- The open index -------------------------------------------------------------------------------

TQuickIndex::~TQuickIndex() { Done(); }

bool TQuickIndex::Init(std::string_view Name) {
    Done();
    dosError_ = dos::Open(Name, kModeShared, handle_);
    if (dosError_ == dos::kFileNotFound) {
        static const std::string zeros(kQxHeadSize, '\0');
        dosError_ = dos::CreateNew(Name, kModeShared, handle_, zeros);
        if (dosError_ == dos::kFileExists) dosError_ = dos::Open(Name, kModeShared, handle_);
    }
    if (dosError_) {
        handle_ = dos::kNoHandle;
        return false;
    }
    lockDepth_ = 0;
    expected_ = UINT32_MAX;
    busy_ = mirrored_ = false;
    mirror_.clear();
    return true;
}

void TQuickIndex::Done() {
    if (handle_ == dos::kNoHandle) return;
    if (lockDepth_ > 0) isam::IsamUnlockRegion(0, 1, handle_);
    dos::Close(handle_);
    handle_ = dos::kNoHandle;
    lockDepth_ = 0;
    mirrored_ = false;
    mirror_.clear();
    mirror_.shrink_to_fit();
}

bool TQuickIndex::QxLock() {
    if (handle_ == dos::kNoHandle) return false;
    if (lockDepth_ > 0) {
        ++lockDepth_;
        return true;
    }
    for (int t = 0; t < kQxLockTries; ++t) {
        if (t > 0) clock().SleepMs(RetryRandom(100));
        if (isam::IsamLockRegion(0, 1, handle_, 5, 5)) {
            lockDepth_ = 1;
            Sync();
            return true;
        }
    }
    return false;
}

void TQuickIndex::QxUnlock() {
    if (lockDepth_ == 0 || --lockDepth_ > 0) return;
    expected_ = size_;
    isam::IsamUnlockRegion(0, 1, handle_);
}

// Under a fresh lock: the file size, and whether the copy in memory still holds.
void TQuickIndex::Sync() {
    uint32_t size = 0;
    if (dos::FileSize(handle_, size) != 0) {
        size_ = 0;
        mirrored_ = false;
        expected_ = UINT32_MAX;
        return;
    }
    const bool foreign = size != expected_;
    if (foreign) mirrored_ = false;
    // Reading the whole file again pays only while the other writers are quiet.
    if (!mirrored_ && !(foreign && busy_) && size <= kMirrorLimit) {
        mirror_.assign(size, '\0');
        uint32_t done = 0;
        mirrored_ = dos::ReadAt(handle_, 0, mirror_.data(), size, done) == 0 && done == size;
        if (!mirrored_) mirror_.clear();
    }
    busy_ = foreign;
    size_ = size;
}

bool TQuickIndex::ReadBytes(uint32_t pos, void* buf, uint32_t count) {
    if (uint64_t(pos) + count > size_) return false;
    if (mirrored_) {
        std::memcpy(buf, mirror_.data() + pos, count);
        return true;
    }
    uint32_t done = 0;
    return dos::ReadAt(handle_, pos, buf, count, done) == 0 && done == count;
}

bool TQuickIndex::ReadLong(uint32_t pos, uint32_t& v) {
    uint8_t b[4];
    if (!ReadBytes(pos, b, 4)) return false;
    v = Le32(b);
    return true;
}

QxResult TQuickIndex::ReadNode(uint32_t pos, QxNode& node) {
    if (pos < kQxHeadSize || uint64_t(pos) + kQxNodeFixed > size_) return QxResult::Damaged;
    uint8_t buf[kQxNodeFixed + 15];
    const uint32_t count = std::min<uint32_t>(sizeof buf, size_ - pos);
    if (!ReadBytes(pos, buf, count)) return QxResult::IoError;
    return QxDecodeNode(buf, count, node) ? QxResult::Done : QxResult::Damaged;
}

bool TQuickIndex::WriteBytes(uint32_t pos, const void* buf, uint32_t count) {
    uint32_t done = 0;
    if (dos::WriteAt(handle_, pos, buf, count, done) != 0 || done != count) {
        // Whatever reached the file is no longer known: read it again under the next lock.
        mirrored_ = false;
        mirror_.clear();
        expected_ = UINT32_MAX;
        if (pos + done > size_) size_ = pos + done;
        return false;
    }
    if (pos + count > size_) size_ = pos + count;
    if (mirrored_) {
        if (mirror_.size() < size_) mirror_.resize(size_);
        std::memcpy(mirror_.data() + pos, buf, count);
    }
    return true;
}

QxResult TQuickIndex::NewNode(uint32_t linkPos, const std::string& parentWord, std::string_view word, int32_t recNo) {
    QxNode node;
    node.recNo = recNo;
    node.shared = uint8_t(SharedPrefix(word, parentWord));
    node.tail = std::string(word.substr(node.shared));
    const std::string bytes = QxEncodeNode(node);
    const uint32_t at = size_;
    uint8_t link[4];
    PutLe32(link, at);
    if (!WriteBytes(at, bytes.data(), uint32_t(bytes.size()))) return QxResult::IoError;
    if (!WriteBytes(linkPos, link, 4)) return QxResult::IoError;
    return QxResult::Done;
}

QxResult TQuickIndex::AddRecNo(uint32_t nodePos, const QxNode& node, int32_t recNo) {
    if (node.recNo < 1 || node.list >= size_) return QxResult::Damaged;
    const uint32_t at = size_;
    const std::string element = QxPackElement(uint32_t(node.recNo), at - node.list);
    uint8_t fields[8];
    PutLe32(fields, uint32_t(recNo));
    PutLe32(fields + 4, at);
    if (!WriteBytes(at, element.data(), uint32_t(element.size()))) return QxResult::IoError;
    if (!WriteBytes(nodePos + 8, fields, 8)) return QxResult::IoError;
    return QxResult::Done;
}

QxResult TQuickIndex::QxInsert(uint32_t LinkPos, std::string_view Word, int32_t RecNo) {
    if (Word.empty() || Word.size() > kQxMaxWord || RecNo < 1) return QxResult::Damaged;
    if (!QxLock()) return QxResult::LockFailed;
    QxResult r = QxResult::Damaged;
    uint32_t cur = 0;
    if (uint64_t(LinkPos) + 4 <= size_ && ReadLong(LinkPos, cur)) {
        std::string parent;
        // Every level of a sound tree lies in bytes of its own, so a longer walk is a loop.
        for (uint32_t level = 0; level <= size_ / kQxNodeFixed; ++level) {
            if (cur == 0) {
                r = NewNode(LinkPos, parent, Word, RecNo);
                break;
            }
            QxNode node;
            r = ReadNode(cur, node);
            if (r != QxResult::Done) break;
            if (node.shared > parent.size()) {
                r = QxResult::Damaged;
                break;
            }
            std::string word = parent.substr(0, node.shared) + node.tail;
            if (Word == word) {
                r = RecNo == node.recNo ? QxResult::Done : AddRecNo(cur, node, RecNo);
                break;
            }
            parent = std::move(word);
            if (Word < std::string_view(parent)) {
                LinkPos = cur;
                cur = node.left;
            } else {
                LinkPos = cur + 4;
                cur = node.right;
            }
            r = QxResult::Damaged;
        }
    }
    QxUnlock();
    return r;
}

void TQuickIndex::Lost(std::string_view word, int32_t recNo, QxResult why) {
    ++lost_;
    if (lostFn_) lostFn_(word, recNo, why);
}

QxResult TQuickIndex::QxAddWord(std::string_view Word, int32_t RecNo) {
    std::string_view w = Word.substr(0, kQxMaxWord);
    if (w.empty()) return QxResult::Done;
    QxResult r = QxInsert(4 * QxBucket(w), w, RecNo);
    if (r != QxResult::Done) Lost(w, RecNo, r);
    return r;
}

void TQuickIndex::QxAddWords(const std::vector<std::string>& Words, int32_t RecNo) {
    if (Words.empty()) return;
    if (!QxLock()) {
        for (const std::string& w : Words)
            if (!w.empty()) Lost(std::string_view(w).substr(0, kQxMaxWord), RecNo, QxResult::LockFailed);
        return;
    }
    for (const std::string& w : Words) QxAddWord(w, RecNo);
    QxUnlock();
}

QxResult TQuickIndex::Find(std::string_view Word, std::vector<int32_t>& RecNos) {
    RecNos.clear();
    const std::string w = dos::CountryUpper(Word.substr(0, kQxMaxWord));
    if (w.empty()) return QxResult::NotFound;
    if (!QxLock()) return QxResult::LockFailed;
    QxResult r = QxResult::Damaged;
    uint32_t cur = 0;
    const uint32_t head = 4 * QxBucket(w);
    if (uint64_t(head) + 4 <= size_ && ReadLong(head, cur)) {
        std::string parent;
        r = QxResult::NotFound;
        for (uint32_t level = 0; cur != 0; ++level) {
            QxNode node;
            if (level > size_ / kQxNodeFixed || (r = ReadNode(cur, node)) != QxResult::Done ||
                node.shared > parent.size()) {
                r = r == QxResult::Done || r == QxResult::NotFound ? QxResult::Damaged : r;
                break;
            }
            std::string word = parent.substr(0, node.shared) + node.tail;
            if (w == word) {
                RecNos.push_back(node.recNo);
                // Each element lies below the one before it (D is 1 or more); the walk ends at 0.
                for (uint32_t e = node.list; e != 0 && r == QxResult::Done;) {
                    uint8_t buf[9];
                    uint32_t R = 0, D = 0;
                    size_t len = 0;
                    const uint32_t avail = e < size_ ? std::min<uint32_t>(9, size_ - e) : 0;
                    if (e < kQxHeadSize || avail == 0 || !ReadBytes(e, buf, avail)) {
                        r = avail ? QxResult::IoError : QxResult::Damaged;
                    } else if (!QxUnpackElement(buf, avail, R, D, len) || D > e) {
                        r = QxResult::Damaged;
                    } else {
                        RecNos.push_back(int32_t(R));
                        e -= D;
                    }
                }
                break;
            }
            r = QxResult::NotFound;
            parent = std::move(word);
            cur = w < parent ? node.left : node.right;
        }
    }
    QxUnlock();
    if (r != QxResult::Done) RecNos.clear();
    return r;
}

}  // namespace tv::filedb

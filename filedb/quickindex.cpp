#include "filedb/quickindex.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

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

size_t QxPackElement(uint32_t R, uint32_t D, uint8_t* out) {
    const int b = Bits(R), a = Bits(D);
    const size_t length = size_t((b + a + 7) / 8 + 1);
    // The fields from bit 0 upwards, then D's leading bit where it still fits.
    unsigned __int128 v = uint32_t(b);
    int bit = 5;
    v |= (unsigned __int128)(R & ((1u << (b - 1)) - 1)) << bit;
    bit += b - 1;
    v |= (unsigned __int128)uint32_t(a) << bit;
    bit += 5;
    v |= (unsigned __int128)(D & ((1u << (a - 1)) - 1)) << bit;
    bit += a - 1;
    if (size_t(bit) < length * 8) v |= (unsigned __int128)1 << bit;
    for (size_t i = 0; i < length; ++i) out[i] = uint8_t(v >> (8 * i));
    return length;
}

std::string QxPackElement(uint32_t R, uint32_t D) {
    uint8_t out[9];
    return std::string(reinterpret_cast<const char*>(out), QxPackElement(R, D, out));
}

bool QxUnpackElement(const uint8_t* p, size_t avail, uint32_t& R, uint32_t& D, size_t& length) {
    if (avail < 1) return false;
    const int b = p[0] & 31;
    if (b < 1 || b > 31) return false;
    // The element is at most 9 bytes: all of its bits in one number.
    unsigned __int128 v = 0;
    const size_t have = std::min<size_t>(avail, 9);
    for (size_t i = have; i-- > 0;) v = v << 8 | p[i];
    const size_t beforeA = size_t(b) + 9;  // bits up to the end of a
    if ((beforeA + 7) / 8 > avail) return false;
    auto bits = [&](int from, int count) { return uint32_t(uint64_t(v >> from) & ((uint64_t(1) << count) - 1)); };
    const int a = int(bits(b + 4, 5));
    if (a < 1 || a > 31) return false;
    length = size_t((b + a + 7) / 8 + 1);
    if (length > avail) return false;
    R = bits(5, b - 1) | (1u << (b - 1));
    D = bits(b + 9, a - 1) | (1u << (a - 1));
    return true;
}

void QxNode::SetTail(std::string_view t) {
    n = uint8_t(std::min(t.size(), kQxMaxWord));
    std::memcpy(tail, t.data(), n);
}

bool QxDecodeNode(const uint8_t* p, size_t avail, QxNode& node) {
    if (avail < kQxNodeFixed) return false;
    const uint8_t n = p[16] & 15;
    if (kQxNodeFixed + n > avail) return false;
    node.left = Le32(p);
    node.right = Le32(p + 4);
    node.recNo = int32_t(Le32(p + 8));
    node.list = Le32(p + 12);
    node.shared = uint8_t(p[16] >> 4);
    node.n = n;
    std::memcpy(node.tail, p + kQxNodeFixed, n);
    return true;
}

std::string QxEncodeNode(const QxNode& node) {
    std::string out(node.Length(), '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    PutLe32(p, node.left);
    PutLe32(p + 4, node.right);
    PutLe32(p + 8, uint32_t(node.recNo));
    PutLe32(p + 12, node.list);
    p[16] = uint8_t(node.shared << 4 | node.n);
    std::memcpy(p + kQxNodeFixed, node.tail, node.n);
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

namespace {

// A word as the walk rebuilds it, without allocations.
struct WordBuf {
    char c[kQxMaxWord];
    size_t len = 0;
    std::string_view View() const { return std::string_view(c, len); }
    // The node's word from its parent's: false when the node shares more than the parent has.
    bool Take(const WordBuf& parent, const QxNode& node) {
        if (node.shared > parent.len || node.shared + node.n > kQxMaxWord) return false;
        if (&parent != this) std::memcpy(c, parent.c, node.shared);
        std::memcpy(c + node.shared, node.tail, node.n);
        len = size_t(node.shared) + node.n;
        return true;
    }
};

// Under the single-user driver pending writes go out once this much is appended.
constexpr uint32_t kDeferredBytes = 1u << 20;
// Changed bytes at most this far apart are written together.
constexpr uint32_t kJoinGap = 4096;
// A walk this deep makes its bucket's sorted table.
constexpr uint32_t kSortAfter = 48;

}  // namespace

namespace {

// The open indexes, written out when the program ends without closing them (a fatal stop).
// Never destroyed, so that it is still there for the exit handler.
std::vector<TQuickIndex*>& OpenIndexes() {
    static auto* open = new std::vector<TQuickIndex*>;
    return *open;
}

void FlushOpenIndexes() {
    for (TQuickIndex* qx : OpenIndexes()) qx->Flush();
}

}  // namespace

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
    busy_ = false;
    Forget();
    static const bool atExit = std::atexit(FlushOpenIndexes) == 0;
    (void)atExit;
    OpenIndexes().push_back(this);
    return true;
}

void TQuickIndex::Done() {
    if (handle_ == dos::kNoHandle) return;
    Flush();
    std::erase(OpenIndexes(), this);
    if (lockDepth_ > 0) isam::IsamUnlockRegion(0, 1, handle_);
    dos::Close(handle_);
    handle_ = dos::kNoHandle;
    lockDepth_ = 0;
    Forget();
    mirror_.shrink_to_fit();
}

// Nothing of the file is known any more: read it again under the next lock.
void TQuickIndex::Forget() {
    sorted_.clear();
    mirrored_ = false;
    mirror_.clear();
    dirty_.clear();
    pendingWords_.clear();
    expected_ = UINT32_MAX;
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
    if (!isam::engine().singleUser || size_ - diskSize_ >= kDeferredBytes || dirty_.size() >= kDeferredBytes / 16)
        Flush();
    expected_ = diskSize_;
    isam::IsamUnlockRegion(0, 1, handle_);
}

// Under a fresh lock: the file size, and whether the copy in memory still holds.
void TQuickIndex::Sync() {
    uint32_t size = 0;
    if (dos::FileSize(handle_, size) != 0) {
        const auto words = std::move(pendingWords_);
        Forget();
        for (const PendingWord& w : words) Lost(w.View(), w.recNo, QxResult::IoError);
        size_ = diskSize_ = 0;
        return;
    }
    const bool foreign = size != expected_;
    if (foreign) {
        // Another program wrote in spite of what was pending here (only possible when programs
        // share the index under the single-user driver): what was pending is void.
        const auto words = std::move(pendingWords_);
        Forget();
        for (const PendingWord& w : words) Lost(w.View(), w.recNo, QxResult::Damaged);
    }
    // Reading the whole file again pays only while the other writers are quiet.
    if (!mirrored_ && !(foreign && busy_) && size <= kMirrorLimit) {
        mirror_.assign(size, '\0');
        uint32_t done = 0;
        mirrored_ = dos::ReadAt(handle_, 0, mirror_.data(), size, done) == 0 && done == size;
        if (!mirrored_) mirror_.clear();
    }
    busy_ = foreign;
    diskSize_ = size;
    size_ = mirrored_ ? uint32_t(mirror_.size()) : size;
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
    const uint32_t count = std::min<uint32_t>(kQxNodeFixed + kQxMaxWord, size_ - pos);
    if (mirrored_)
        return QxDecodeNode(reinterpret_cast<const uint8_t*>(mirror_.data()) + pos, count, node) ? QxResult::Done
                                                                                               : QxResult::Damaged;
    uint8_t buf[kQxNodeFixed + kQxMaxWord];
    if (!ReadBytes(pos, buf, count)) return QxResult::IoError;
    return QxDecodeNode(buf, count, node) ? QxResult::Done : QxResult::Damaged;
}

bool TQuickIndex::WriteNow(uint32_t pos, const void* buf, uint32_t count) {
    uint32_t done = 0;
    return dos::WriteAt(handle_, pos, buf, count, done) == 0 && done == count;
}

bool TQuickIndex::WriteBytes(uint32_t pos, const void* buf, uint32_t count) {
    if (mirrored_) {
        // Kept for the next Flush: appended bytes lie above diskSize_, links below it.
        if (pos + count > mirror_.size()) mirror_.resize(pos + count);
        std::memcpy(mirror_.data() + pos, buf, count);
        if (pos < diskSize_) dirty_.push_back({pos, std::min(count, diskSize_ - pos)});
        size_ = std::max(size_, pos + count);
        return true;
    }
    if (!WriteNow(pos, buf, count)) {
        expected_ = UINT32_MAX;
        return false;
    }
    size_ = diskSize_ = std::max(size_, pos + count);
    return true;
}

bool TQuickIndex::Flush() {
    if (!mirrored_ || (size_ == diskSize_ && dirty_.empty())) return true;
    // The new nodes and elements first, so that every link written after them finds them.
    bool ok = size_ <= diskSize_ || WriteNow(diskSize_, mirror_.data() + diskSize_, size_ - diskSize_);
    // Then the links, in file order; links close to each other go in one write with the bytes
    // between them, which are on disk as they are here (nobody else writes while this is pending).
    std::sort(dirty_.begin(), dirty_.end(), [](const Range& a, const Range& b) { return a.pos < b.pos; });
    for (size_t i = 0; ok && i < dirty_.size();) {
        uint32_t from = dirty_[i].pos, to = from + dirty_[i].count;
        for (++i; i < dirty_.size() && dirty_[i].pos <= to + kJoinGap; ++i)
            to = std::max(to, dirty_[i].pos + dirty_[i].count);
        ok = WriteNow(from, mirror_.data() + from, to - from);
    }
    if (!ok) {
        const auto words = std::move(pendingWords_);
        Forget();
        for (const PendingWord& w : words) Lost(w.View(), w.recNo, QxResult::IoError);
        return false;
    }
    dirty_.clear();
    pendingWords_.clear();
    diskSize_ = size_;
    return true;
}

QxResult TQuickIndex::NewNode(uint32_t linkPos, std::string_view parentWord, std::string_view word, int32_t recNo) {
    const size_t shared = SharedPrefix(word, parentWord), n = word.size() - shared;
    uint8_t bytes[kQxNodeFixed + kQxMaxWord] = {};
    PutLe32(bytes + 8, uint32_t(recNo));
    bytes[16] = uint8_t(shared << 4 | n);
    std::memcpy(bytes + kQxNodeFixed, word.data() + shared, n);
    const uint32_t at = size_;
    uint8_t link[4];
    PutLe32(link, at);
    if (!WriteBytes(at, bytes, uint32_t(kQxNodeFixed + n))) return QxResult::IoError;
    if (!WriteBytes(linkPos, link, 4)) return QxResult::IoError;
    return QxResult::Done;
}

QxResult TQuickIndex::AddRecNo(uint32_t nodePos, const QxNode& node, int32_t recNo) {
    if (node.recNo < 1 || node.list >= size_) return QxResult::Damaged;
    const uint32_t at = size_;
    uint8_t element[9];
    const size_t length = QxPackElement(uint32_t(node.recNo), at - node.list, element);
    uint8_t fields[8];
    PutLe32(fields, uint32_t(recNo));
    PutLe32(fields + 4, at);
    if (!WriteBytes(at, element, uint32_t(length))) return QxResult::IoError;
    if (!WriteBytes(nodePos + 8, fields, 8)) return QxResult::IoError;
    return QxResult::Done;
}

void TQuickIndex::SortBucket(uint32_t linkPos) {
    std::map<std::string, uint32_t> words;
    uint32_t root = 0;
    if (!ReadLong(linkPos, root)) return;
    struct Step {
        uint32_t pos;
        WordBuf parent;
    };
    std::vector<Step> todo{{root, WordBuf{}}};
    // every node once; more than the file could hold is a loop, and the tree keeps its walk
    for (size_t seen = 0; !todo.empty(); ++seen) {
        Step st = todo.back();
        todo.pop_back();
        if (st.pos == 0) continue;
        QxNode n;
        WordBuf w;
        if (seen > size_ / kQxNodeFixed || ReadNode(st.pos, n) != QxResult::Done || !w.Take(st.parent, n) ||
            !words.emplace(std::string(w.View()), st.pos).second)
            return;
        todo.push_back({n.left, w});
        todo.push_back({n.right, w});
    }
    sorted_[linkPos] = std::move(words);
}

bool TQuickIndex::LocateSorted(uint32_t linkPos, std::string_view word, uint32_t& node, uint32_t& link,
                               std::string& parent) {
    auto b = sorted_.find(linkPos);
    if (!mirrored_ || b == sorted_.end()) return false;
    auto& words = b->second;
    node = 0;
    auto next = words.lower_bound(std::string(word));
    if (next != words.end() && next->first == word) {
        node = next->second;
        return true;
    }
    // A new word's parent in the tree is the word before it, when that has no right subtree,
    // or else the word after it, which then has no left one.
    QxNode n;
    if (next != words.begin()) {
        auto before = std::prev(next);
        if (ReadNode(before->second, n) == QxResult::Done && n.right == 0) {
            link = before->second + 4;
            parent = before->first;
            return true;
        }
    }
    if (next != words.end()) {
        if (ReadNode(next->second, n) == QxResult::Done && n.left == 0) {
            link = next->second;
            parent = next->first;
            return true;
        }
    }
    sorted_.erase(b);  // the table does not fit the tree: the walk decides
    return false;
}

QxResult TQuickIndex::Locate(uint32_t linkPos, std::string_view word, uint32_t& node, uint32_t& link,
                             std::string& parent) {
    if (LocateSorted(linkPos, word, node, link, parent)) return QxResult::Done;
    node = 0;
    uint32_t cur = 0;
    if (uint64_t(linkPos) + 4 > size_ || !ReadLong(linkPos, cur)) return QxResult::Damaged;
    const uint32_t headPos = linkPos;
    const bool head = linkPos < kQxHeadSize && linkPos % 4 == 0;
    WordBuf walked;
    // Every level of a sound tree lies in bytes of its own, so a longer walk is a loop.
    for (uint32_t level = 0; level <= size_ / kQxNodeFixed; ++level) {
        if (cur == 0) {
            link = linkPos;
            parent.assign(walked.View());
            return QxResult::Done;
        }
        QxNode n;
        if (QxResult r = ReadNode(cur, n); r != QxResult::Done) return r;
        if (!walked.Take(walked, n)) return QxResult::Damaged;
        const int order = word.compare(walked.View());
        if (order == 0) {
            node = cur;
            return QxResult::Done;
        }
        linkPos = order < 0 ? cur : cur + 4;
        cur = order < 0 ? n.left : n.right;
        if (level == kSortAfter && head && sortedLookup && mirrored_) {
            // a deep tree: the rest of its insertions go by its sorted table
            SortBucket(headPos);
            if (LocateSorted(headPos, word, node, link, parent)) return QxResult::Done;
        }
    }
    return QxResult::Damaged;
}

QxResult TQuickIndex::QxInsert(uint32_t LinkPos, std::string_view Word, int32_t RecNo) {
    if (Word.empty() || Word.size() > kQxMaxWord || RecNo < 1) return QxResult::Damaged;
    if (!QxLock()) return QxResult::LockFailed;
    uint32_t at = 0, link = 0;
    std::string parent;
    QxResult r = Locate(LinkPos, Word, at, link, parent);
    if (r == QxResult::Done && at != 0) {
        QxNode node;
        r = ReadNode(at, node);
        if (r == QxResult::Done && RecNo != node.recNo) r = AddRecNo(at, node, RecNo);
    } else if (r == QxResult::Done) {
        const uint32_t node = size_;
        r = NewNode(link, parent, Word, RecNo);
        auto b = sorted_.find(LinkPos);
        if (b != sorted_.end()) {
            if (r == QxResult::Done) b->second.emplace(std::string(Word), node);
            else sorted_.erase(b);
        }
    }
    if (r == QxResult::Done && mirrored_ && (size_ != diskSize_ || !dirty_.empty()))
        pendingWords_.push_back(PendingWord::Of(Word, RecNo));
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
    uint32_t at = 0, link = 0;
    std::string parent;
    QxResult r = Locate(4 * QxBucket(w), w, at, link, parent);
    QxNode node;
    if (r == QxResult::Done && at == 0) r = QxResult::NotFound;
    if (r == QxResult::Done) r = ReadNode(at, node);
    if (r == QxResult::Done) {
        RecNos.push_back(node.recNo);
        r = ReadList(node.list, RecNos);
    }
    QxUnlock();
    if (r != QxResult::Done) RecNos.clear();
    return r;
}

// The record numbers of a list from its first element, each element lying below the one before it
// (D is 1 or more), to the one whose D reaches back to 0.
QxResult TQuickIndex::ReadList(uint32_t e, std::vector<int32_t>& RecNos) {
    while (e != 0) {
        uint8_t buf[9];
        const uint8_t* p = buf;
        uint32_t R = 0, D = 0;
        size_t len = 0;
        if (e < kQxHeadSize || e >= size_) return QxResult::Damaged;
        const uint32_t avail = std::min<uint32_t>(9, size_ - e);
        if (mirrored_)
            p = reinterpret_cast<const uint8_t*>(mirror_.data()) + e;
        else if (!ReadBytes(e, buf, avail))
            return QxResult::IoError;
        if (!QxUnpackElement(p, avail, R, D, len) || D > e) return QxResult::Damaged;
        RecNos.push_back(int32_t(R));
        e -= D;
    }
    return QxResult::Done;
}

}  // namespace tv::filedb

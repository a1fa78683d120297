// The keyword quick index ALLFILES.QX: every word of the file records (upper case, at most 15
// characters) with the record numbers whose text holds it, newest first.
//
//   0      16384 bytes: 4096 bucket heads, LongInt offsets of the root node of each bucket's tree
//   16384  nodes and record-list elements, appended in the order they were written
//
// A node (17 + n bytes): left, right (LongInt offsets of the nodes whose words sort below and
// above), the most recent record number, the offset of the list element holding the previous
// one (0 = none), a byte p * 16 + n (p characters shared with the parent node's word, n that
// follow) and the n characters. Each bucket is an unbalanced binary search tree ordered by plain
// byte comparison of the words. A list element packs two numbers, R (a record number) and D (the
// element's own offset minus the next element's offset), in 2 to 9 bytes (QxPackElement).
//
// Nothing is ever removed or rewritten except link fields, so the file only grows; every change
// appends bytes. All insertions and searches run under the lock of byte 0, and a node or element
// is written before the link that points to it, so readers on other nodes never meet a half-made
// word. While this program is the only writer the index is kept in memory as well (the file size
// tells whether another program has added to it since the last lock); the writes of one lock then
// go to the file together when it is released: the appended bytes first, then the links. Under the
// single-user driver, which has no other nodes to hear from, they are gathered over several locks
// and written when enough are pending, when the index is closed and when the program ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs.h"

namespace tv::filedb {

constexpr uint32_t kQxBuckets = 4096;
constexpr uint32_t kQxHeadSize = 4 * kQxBuckets;  // 16384
constexpr size_t kQxMaxWord = 15;
constexpr uint32_t kQxNodeFixed = 17;
constexpr int kQxLockTries = 101;

// The bucket of a word: CRC-16/CCITT (polynomial 1021h, register FFFFh, each character shifted
// into the low byte) of its first three characters, low 12 bits. "A" is bucket 433, "ABC" 1594.
uint16_t QxBucket(std::string_view word);

// A record-list element: bits from bit 0 of the first byte, b = significant bits of R (5 bits),
// the b - 1 low bits of R, a = significant bits of D (5 bits), the a - 1 low bits of D, then D's
// leading 1 bit when it falls inside the (b + a + 7) / 8 + 1 bytes. R and D must be 1 or more.
std::string QxPackElement(uint32_t R, uint32_t D);
// The same into out (9 bytes at least); returns the element's length.
size_t QxPackElement(uint32_t R, uint32_t D, uint8_t* out);
// Decodes the element at p (avail bytes there); false when it does not decode inside them.
bool QxUnpackElement(const uint8_t* p, size_t avail, uint32_t& R, uint32_t& D, size_t& length);

// A node as stored.
struct QxNode {
    uint32_t left = 0, right = 0;
    int32_t recNo = 0;
    uint32_t list = 0;
    uint8_t shared = 0;  // p
    uint8_t n = 0;       // characters after the shared ones
    char tail[kQxMaxWord] = {};
    std::string_view Tail() const { return std::string_view(tail, n); }
    void SetTail(std::string_view t);
    uint32_t Length() const { return kQxNodeFixed + n; }
};
// Decodes the node at p (avail bytes there); false when it is longer than avail.
bool QxDecodeNode(const uint8_t* p, size_t avail, QxNode& node);
std::string QxEncodeNode(const QxNode& node);

// What an insertion or a search came to.
enum class QxResult : uint8_t {
    Done,        // inserted, or already there; found
    NotFound,    // a search for a word the index does not hold
    LockFailed,  // byte 0 stayed locked through every try
    Damaged,     // a link at or beyond the end of the file, or a node or element that does not decode
    IoError,     // a read or write failed
};
const char* QxResultText(QxResult r);

class TQuickIndex {
public:
    TQuickIndex() = default;
    ~TQuickIndex();
    TQuickIndex(const TQuickIndex&) = delete;
    TQuickIndex& operator=(const TQuickIndex&) = delete;

    // Opens Name read/write deny none; a missing file is made with its 16384 zero bytes, exclusively,
    // so that no other node ever sees it half made. False on any failure (the DOS error is kept).
    bool Init(std::string_view Name);
    // Closes the file, ignoring the result.
    void Done();
    bool IsOpen() const { return handle_ != dos::kNoHandle; }
    dos::Handle Handle() const { return handle_; }
    uint16_t LastDosError() const { return dosError_; }

    // The lock of byte 0 through the engine's region lock (time-out 5, retry delay 5), up to 101
    // tries with a random wait of up to 100 ms between them. Nests: only the outermost call locks.
    bool QxLock();
    void QxUnlock();

    // Word cut to 15 characters into its bucket; an empty word is ignored (Done). A word left out
    // goes to the lost-word report, and so do the words whose writes fail when they go to the file.
    QxResult QxAddWord(std::string_view Word, int32_t RecNo);
    // Several words of one record under one lock.
    void QxAddWords(const std::vector<std::string>& Words, int32_t RecNo);
    // Inserts Word (1..15 characters, as given) for RecNo (1 or more) into the tree whose link lies
    // at LinkPos, under the lock. A word already there gets RecNo unless it is its most recent
    // record number.
    QxResult QxInsert(uint32_t LinkPos, std::string_view Word, int32_t RecNo);

    // The search the programs use: the record numbers of Word (upper-cased through the country map
    // and cut to 15 first), newest first; NotFound with none.
    QxResult Find(std::string_view Word, std::vector<int32_t>& RecNos);

    // Writes what is pending (see above); false when a write failed (its words are reported).
    bool Flush();

    // While the index is kept in memory, a bucket whose tree is walked deep (words inserted in
    // order make a tree a list) gets a sorted table of its words, so that an insertion finds the
    // same place in the same tree without the walk. On by default; tests compare the two.
    bool sortedLookup = true;

    // Called for every word that could not be inserted.
    using LostWordFn = std::function<void(std::string_view word, int32_t recNo, QxResult why)>;
    void SetLostWordReport(LostWordFn fn) { lostFn_ = std::move(fn); }
    uint32_t LostWords() const { return lost_; }

private:
    struct Range {
        uint32_t pos, count;
    };
    struct PendingWord {
        char word[kQxMaxWord];
        uint8_t len;
        int32_t recNo;
        static PendingWord Of(std::string_view w, int32_t n) {
            PendingWord p{};
            p.len = uint8_t(std::min(w.size(), kQxMaxWord));
            std::copy_n(w.data(), p.len, p.word);
            p.recNo = n;
            return p;
        }
        std::string_view View() const { return std::string_view(word, len); }
    };
    void Sync();
    void Forget();
    bool WriteNow(uint32_t pos, const void* buf, uint32_t count);
    bool ReadBytes(uint32_t pos, void* buf, uint32_t count);
    bool ReadLong(uint32_t pos, uint32_t& v);
    QxResult ReadNode(uint32_t pos, QxNode& node);
    bool WriteBytes(uint32_t pos, const void* buf, uint32_t count);
    QxResult NewNode(uint32_t linkPos, std::string_view parentWord, std::string_view word, int32_t recNo);
    QxResult AddRecNo(uint32_t nodePos, const QxNode& node, int32_t recNo);
    QxResult ReadList(uint32_t first, std::vector<int32_t>& RecNos);
    // The node of Word in the tree whose link is at linkPos: its offset (0 when the word is not
    // there) and, when it is not, the link where it belongs and the word of the last node passed.
    QxResult Locate(uint32_t linkPos, std::string_view word, uint32_t& node, uint32_t& link, std::string& parent);
    // The same through the sorted table of the bucket whose head is at linkPos; false when it has
    // none (or it does not agree with the tree, and is dropped).
    bool LocateSorted(uint32_t linkPos, std::string_view word, uint32_t& node, uint32_t& link, std::string& parent);
    // Makes the sorted table of the tree at linkPos from the copy in memory.
    void SortBucket(uint32_t linkPos);
    void Lost(std::string_view word, int32_t recNo, QxResult why);

    dos::Handle handle_ = dos::kNoHandle;
    uint16_t dosError_ = 0;
    int lockDepth_ = 0;
    uint32_t size_ = 0;              // the file size, known while locked
    uint32_t expected_ = UINT32_MAX; // the size after this program's last insertion
    bool busy_ = false;              // the last lock found another program's additions
    bool mirrored_ = false;          // mirror_ holds the whole file as it will be after Flush
    std::string mirror_;
    uint32_t diskSize_ = 0;          // bytes of the file that are on disk
    std::vector<Range> dirty_;       // changed bytes below diskSize_, not yet written
    std::vector<PendingWord> pendingWords_;  // inserted since the last Flush
    std::map<uint32_t, std::map<std::string, uint32_t>> sorted_;  // bucket head -> word -> node
    uint32_t lost_ = 0;
    LostWordFn lostFn_;
};

}  // namespace tv::filedb

/*
 * Holds records in a fixed array of entries chained by index, from the most to the least recently
 * used. Init chains all the entries while they are still empty, so the list never changes length.
 * Read searches from head_ and, on a miss, fills the entry at tail_; either way ToFront then moves
 * the entry it used to the head.
 */
#include "prompt/recordcache.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"

namespace tv::prompt {

struct RecordCache::Entry {
    uint32_t record;   // 0 = empty
    uint16_t prev, next;
    uint8_t text[256]; // a length byte and the characters
};

namespace {
constexpr uint16_t kNone = 0xFFFF;
}

std::unique_ptr<RecordCache> RecordCache::Init(std::string_view fileName, uint16_t capacity, uint16_t recordSize) {
    if (capacity < 10 || capacity > 1000 || recordSize == 0) return nullptr;
    std::unique_ptr<RecordCache> c(new RecordCache);
    if (dos::Open(fileName, dos::kReadOnly | dos::kDenyNone, c->file_) != 0) return nullptr;
    c->recordSize_ = recordSize;
    uint32_t size = 0;
    // A cut record at the end is not counted: 422 bytes in records of 161 give 2.
    if (dos::FileSize(c->file_, size) == 0) c->records_ = size / recordSize;
    c->entries_ = static_cast<Entry*>(MemAlloc(sizeof(Entry) * capacity));
    c->buffer_ = static_cast<uint8_t*>(MemAlloc(recordSize));
    if (!c->entries_ || !c->buffer_) return nullptr;  // the destructor gives back what was had
    c->capacity_ = capacity;
    for (uint16_t i = 0; i < capacity; ++i) {
        c->entries_[i].record = 0;
        c->entries_[i].text[0] = 0;
        c->entries_[i].prev = i == 0 ? kNone : uint16_t(i - 1);
        c->entries_[i].next = i + 1 == capacity ? kNone : uint16_t(i + 1);
    }
    c->head_ = 0;
    c->tail_ = uint16_t(capacity - 1);
    return c;
}

RecordCache::~RecordCache() { Done(); }

void RecordCache::Done() {
    if (file_ != dos::kNoHandle) dos::Close(file_);
    file_ = dos::kNoHandle;
    MemFree(entries_, sizeof(Entry) * capacity_);
    MemFree(buffer_, recordSize_);
    entries_ = nullptr;
    buffer_ = nullptr;
    capacity_ = 0;
}

// `e` must be in the list. Past the first test it has a predecessor, so x.prev is a real index:
// with the order 0, 1, 2, moving 2 gives 2, 0, 1 and tail_ becomes 1.
void RecordCache::ToFront(uint16_t e) {
    if (e == head_) return;
    Entry& x = entries_[e];
    entries_[x.prev].next = x.next;
    if (x.next != kNone) entries_[x.next].prev = x.prev;
    else tail_ = x.prev;
    x.prev = kNone;
    x.next = head_;
    entries_[head_].prev = e;
    head_ = e;
}

bool RecordCache::Read(uint32_t n, std::string& text) {
    if (!entries_) {
        error_ = kReadFailed;
        return false;
    }
    // Empty entries carry the number 0, so a search for 0 would match one of them.
    if (n != 0) {
        for (uint16_t e = head_; e != kNone; e = entries_[e].next) {
            if (entries_[e].record != n) continue;
            text.assign(reinterpret_cast<const char*>(entries_[e].text + 1), entries_[e].text[0]);
            ToFront(e);
            return true;
        }
    }
    uint32_t pos = 0, done = 0;
    if (dos::Seek(file_, (int64_t(n) - 1) * recordSize_, dos::kSeekStart, pos) != 0) {
        error_ = kSeekFailed;
        return false;
    }
    // Read into buffer_ first, so that a failure leaves the entry at tail_ whole.
    if (dos::Read(file_, buffer_, recordSize_, done) != 0 || done != recordSize_) {
        error_ = kReadFailed;
        return false;
    }
    // The length byte never reaches past the record.
    size_t len = recordSize_ > 1 ? std::min<size_t>(buffer_[0], recordSize_ - 1u) : 0;
    Entry& last = entries_[tail_];
    last.record = n;
    last.text[0] = uint8_t(len);
    std::memcpy(last.text + 1, buffer_ + 1, len);
    // Kept because ToFront changes tail_; `last` stays valid, as only links change.
    uint16_t e = tail_;
    ToFront(e);
    text.assign(reinterpret_cast<const char*>(last.text + 1), len);
    return true;
}

}  // namespace tv::prompt

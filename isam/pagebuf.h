// The engine-wide pool of page buffers: a ring of buffers in least-recently-used order, each
// holding one index page of one fileblock in its disk form (ItemCount, LeftChild, items of
// KeyLen + 9 bytes), with a hash over (fileblock, index, page) so that finding a buffered page
// does not walk the ring. The descriptors lie together in blocks, apart from the pages, so that
// the hash and ring walks touch few cache lines.
//
// Ring order: the head is the least recently used buffer and the next one to be reused; the buffer
// after the head is the most recently used. Emptied buffers are moved to the head's side so that
// they are reused first. The pool does no file work: the B-tree reads and writes the pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tv::isam {

// Bytes of a buffer: the largest page (2734 bytes for KeyLen 35) with room to spare.
constexpr size_t kPageBufferBytes = 2746;

struct PageBuffer {
    PageBuffer* prev = nullptr;   // ring links
    PageBuffer* next = nullptr;
    PageBuffer* hashNext = nullptr;
    const void* owner = nullptr;  // the fileblock; null = empty
    int32_t page = 0;
    uint16_t keyNr = 0;
    bool dirty = false;           // set and cleared through PagePool
    bool journaled = false;       // before-image journaled, journal not yet committed
    uint8_t* data = nullptr;      // kPageBufferBytes
};

class PagePool {
public:
    PagePool() = default;
    ~PagePool() { Release(); }
    PagePool(const PagePool&) = delete;
    PagePool& operator=(const PagePool&) = delete;

    // Adds one empty buffer at the least recently used end; false when no memory is left.
    bool Add();
    // Frees every buffer.
    void Release();
    size_t Count() const { return count_; }
    // Buffers beyond those BTInitIsam allocated are added on demand, up to this many in all,
    // while memory allows, instead of evicting a page.
    void SetGrowLimit(size_t limit) { growLimit_ = limit; }
    size_t GrowLimit() const { return growLimit_; }

    // The buffer holding the page, or null; the ring order is left as it is.
    PageBuffer* Find(const void* owner, uint16_t keyNr, int32_t page) const {
        if (!table_.size()) return nullptr;
        for (PageBuffer* b = table_[Slot(owner, keyNr, page)]; b; b = b->hashNext)
            if (b->page == page && b->owner == owner && b->keyNr == keyNr) return b;
        return nullptr;
    }
    // Makes `b` the most recently used buffer.
    void Touch(PageBuffer* b) {
        if (b == head_->next) return;
        if (b == head_) {
            head_ = head_->prev;
            return;
        }
        Unlink(b);
        InsertAfterHead(b);
    }
    // The buffer to reuse for a page that is not buffered: a fresh one while the pool may grow,
    // else the least recently used. It may still hold a (dirty) page; the caller writes that back
    // and then calls Assign.
    PageBuffer* Victim();
    // Gives `b` a new page (the old one is forgotten) and makes it the most recently used.
    void Assign(PageBuffer* b, const void* owner, uint16_t keyNr, int32_t page);
    // Forgets the page of `b` (no owner, not dirty). Call EmptiesFirst afterwards.
    void Empty(PageBuffer* b);
    // Moves every buffer that still holds a page to the most recently used side, keeping their
    // order, so that empty buffers are reused first.
    void EmptiesFirst();

    // Dirty and journaled marks go through these, so that the pool knows when none is set.
    void SetDirty(PageBuffer* b) {
        if (!b->dirty) ++dirty_;
        b->dirty = true;
    }
    void SetClean(PageBuffer* b) {
        if (b->dirty) --dirty_;
        b->dirty = false;
    }
    void SetJournaled(PageBuffer* b, bool on) {
        if (b->journaled != on) on ? ++journaled_ : --journaled_;
        b->journaled = on;
    }
    size_t DirtyCount() const { return dirty_; }
    size_t JournaledCount() const { return journaled_; }

    // Every buffer, in ring order from the head.
    template <class F>
    void ForEach(F&& f) {
        if (!head_) return;
        PageBuffer* b = head_;
        do {
            PageBuffer* n = b->next;
            f(b);
            b = n;
        } while (b != head_);
    }
    PageBuffer* Head() const { return head_; }

private:
    size_t Slot(const void* owner, uint16_t keyNr, int32_t page) const {
        uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(owner)) * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t(keyNr) << 32) ^ uint64_t(uint32_t(page));
        h *= 0xC2B2AE3D27D4EB4Full;
        return size_t(h >> 40) & (table_.size() - 1);
    }
    void Unlink(PageBuffer* b) {
        b->prev->next = b->next;
        b->next->prev = b->prev;
    }
    void InsertAfterHead(PageBuffer* b) {
        b->prev = head_;
        b->next = head_->next;
        head_->next->prev = b;
        head_->next = b;
    }
    void Unhash(PageBuffer* b);
    void Rehash(size_t buckets);
    bool Grow();

    PageBuffer* head_ = nullptr;
    size_t count_ = 0;
    std::vector<PageBuffer*> blocks_;  // descriptors, kBlock at a time
    size_t blockUsed_ = 0;
    size_t growLimit_ = 0;
    size_t dirty_ = 0;
    size_t journaled_ = 0;
    std::vector<PageBuffer*> table_;
};

// The program's pool (one per program, shared by every fileblock).
PagePool& pagePool();

}  // namespace tv::isam

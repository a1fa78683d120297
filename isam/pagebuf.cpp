#include "isam/pagebuf.h"

#include <new>

#include "platform/memory.h"

namespace tv::isam {

namespace {

// Memory that a growing pool leaves to the rest of the program.
constexpr size_t kGrowReserve = size_t(4) << 20;
// Descriptors allocated together.
constexpr size_t kBlock = 64;

}  // namespace

PagePool& pagePool() {
    // Never destroyed: the engine's exit procedure closes the fileblocks still open at program end
    // and writes their pages back through the pool.
    static PagePool* pool = new PagePool;
    return *pool;
}

bool PagePool::Add() {
    if (blocks_.empty() || blockUsed_ == kBlock) {
        void* mem = MemAlloc(kBlock * sizeof(PageBuffer));
        if (!mem) return false;
        blocks_.push_back(static_cast<PageBuffer*>(mem));
        blockUsed_ = 0;
    }
    auto* data = static_cast<uint8_t*>(MemAlloc(kPageBufferBytes));
    if (!data) return false;
    auto* b = new (blocks_.back() + blockUsed_++) PageBuffer;
    b->data = data;
    if (!head_) {
        b->prev = b->next = b;
    } else {
        InsertAfterHead(b);
    }
    head_ = b;  // an empty buffer is the next one reused
    ++count_;
    if (table_.size() < 2 * count_) Rehash(table_.empty() ? 16 : table_.size() * 2);
    return true;
}

bool PagePool::Grow() {
    if (count_ >= growLimit_ || MemAvail() < kGrowReserve + kPageBufferBytes + kBlock * sizeof(PageBuffer))
        return false;
    return Add();
}

void PagePool::Release() {
    if (head_) {
        PageBuffer* b = head_;
        do {
            PageBuffer* n = b->next;
            MemFree(b->data, kPageBufferBytes);
            b->~PageBuffer();
            b = n;
        } while (b != head_);
    }
    for (PageBuffer* block : blocks_) MemFree(block, kBlock * sizeof(PageBuffer));
    blocks_.clear();
    blockUsed_ = 0;
    head_ = nullptr;
    count_ = 0;
    dirty_ = 0;
    journaled_ = 0;
    table_.clear();
    table_.shrink_to_fit();
}

void PagePool::Rehash(size_t buckets) {
    std::vector<PageBuffer*> old;
    old.swap(table_);
    table_.assign(buckets, nullptr);
    for (PageBuffer* b : old) {
        while (b) {
            PageBuffer* n = b->hashNext;
            size_t s = Slot(b->owner, b->keyNr, b->page);
            b->hashNext = table_[s];
            table_[s] = b;
            b = n;
        }
    }
}

void PagePool::Unhash(PageBuffer* b) {
    if (!b->owner) return;
    PageBuffer** p = &table_[Slot(b->owner, b->keyNr, b->page)];
    while (*p && *p != b) p = &(*p)->hashNext;
    if (*p) *p = b->hashNext;
    b->hashNext = nullptr;
}

PageBuffer* PagePool::Victim() {
    if (head_ && head_->owner && Grow()) return head_;  // Add made the new buffer the head
    return head_;
}

void PagePool::Assign(PageBuffer* b, const void* owner, uint16_t keyNr, int32_t page) {
    Unhash(b);
    b->owner = owner;
    b->keyNr = keyNr;
    b->page = page;
    SetClean(b);
    SetJournaled(b, false);
    size_t s = Slot(owner, keyNr, page);
    b->hashNext = table_[s];
    table_[s] = b;
    Touch(b);
}

void PagePool::Empty(PageBuffer* b) {
    Unhash(b);
    b->owner = nullptr;
    b->page = 0;
    b->keyNr = 0;
    SetClean(b);
    SetJournaled(b, false);
}

void PagePool::EmptiesFirst() {
    if (count_ < 2) return;
    // Recency order from the least recently used: head, head->prev, ..., head->next.
    std::vector<PageBuffer*> order;
    order.reserve(count_);
    PageBuffer* b = head_;
    do {
        if (!b->owner) order.push_back(b);
        b = b->prev;
    } while (b != head_);
    do {
        if (b->owner) order.push_back(b);
        b = b->prev;
    } while (b != head_);
    size_t n = order.size();
    for (size_t i = 0; i < n; ++i) {
        PageBuffer* cur = order[i];
        PageBuffer* older = order[(i + 1) % n];  // cur->prev is the next one in recency order
        cur->prev = older;
        older->next = cur;
    }
    head_ = order[0];
}

}  // namespace tv::isam

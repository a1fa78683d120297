/*
 * Keeps untyped pointers in one array, shifting the tail to open or close a gap and replacing the
 * array with a larger one when it is full. Only the array is freed here; the items belong to the
 * caller.
 */
#include "platform/kit/collection.h"

#include <algorithm>
#include <cstring>

namespace tv::kit {

bool LowMemory() { return MemAvail() < kLowMemoryPool; }

PtrCollection::~PtrCollection() { MemFree(items_, size_t(limit_) * sizeof(void*)); }

bool PtrCollection::Grow() {
    // Asked before allocating, so growth stops while the pool is still there. After either refusal
    // the old array stays in use.
    if (LowMemory()) return false;
    int newLimit = limit_ == 0 ? std::max(1, limit0_) : limit_ + std::max(1, delta_);
    void** p = static_cast<void**>(MemAlloc(size_t(newLimit) * sizeof(void*)));
    if (!p) return false;
    if (count_ > 0) std::memcpy(p, items_, size_t(count_) * sizeof(void*));
    MemFree(items_, size_t(limit_) * sizeof(void*));
    items_ = p;
    limit_ = newLimit;
    return true;
}

bool PtrCollection::AtInsert(int index, void* item) {
    if (index < 0 || index > count_) return false;
    if (count_ == limit_ && !Grow()) return false;
    // Relies on the spare slot secured above. With index equal to count_ no bytes move.
    std::memmove(items_ + index + 1, items_ + index, size_t(count_ - index) * sizeof(void*));
    items_[index] = item;
    ++count_;
    return true;
}

void* PtrCollection::AtRemove(int index) {
    if (index < 0 || index >= count_) return nullptr;
    void* p = items_[index];
    std::memmove(items_ + index, items_ + index + 1, size_t(count_ - index - 1) * sizeof(void*));
    --count_;
    return p;
}

}  // namespace tv::kit

// Collections: an indexed list of items the collection owns (the display-file editor's document
// and clipboard). It starts with room for `limit` items and grows by `delta`; before every growth
// it asks whether memory is low, so that a shortage is reported before it becomes a failure.
// Insert at an index, delete (which frees the item), count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/memory.h"

namespace tv::kit {

// The low-memory test: true when less than the safety pool (8 KB) is left of the memory budget.
constexpr size_t kLowMemoryPool = 8192;
bool LowMemory();

class PtrCollection {
public:
    explicit PtrCollection(int limit = 20, int delta = 20) : limit0_(limit), delta_(delta) {}
    ~PtrCollection();
    PtrCollection(const PtrCollection&) = delete;
    PtrCollection& operator=(const PtrCollection&) = delete;

    int Count() const { return count_; }
    int Limit() const { return limit_; }
    void* At(int index) const { return index >= 0 && index < count_ ? items_[index] : nullptr; }
    // Inserts at 0..Count(); false (nothing changed) when the index is wrong, memory is low or the
    // room cannot be had.
    bool AtInsert(int index, void* item);
    bool Insert(void* item) { return AtInsert(count_, item); }
    // Takes the item out without freeing it.
    void* AtRemove(int index);

private:
    bool Grow();
    void** items_ = nullptr;
    int count_ = 0, limit_ = 0;
    int limit0_, delta_;
};

// A collection of owned T.
template <class T>
class Collection {
public:
    explicit Collection(int limit = 20, int delta = 20) : c_(limit, delta) {}
    ~Collection() { FreeAll(); }
    int Count() const { return c_.Count(); }
    int Limit() const { return c_.Limit(); }
    T* At(int index) const { return static_cast<T*>(c_.At(index)); }
    // Takes ownership on success; on failure the item is freed and false returned.
    bool AtInsert(int index, std::unique_ptr<T> item) {
        if (!c_.AtInsert(index, item.get())) return false;
        item.release();
        return true;
    }
    bool Insert(std::unique_ptr<T> item) { return AtInsert(Count(), std::move(item)); }
    void AtFree(int index) { delete static_cast<T*>(c_.AtRemove(index)); }
    std::unique_ptr<T> AtRemove(int index) { return std::unique_ptr<T>(static_cast<T*>(c_.AtRemove(index))); }
    void FreeAll() {
        while (Count() > 0) AtFree(Count() - 1);
    }

private:
    PtrCollection c_;
};

}  // namespace tv::kit

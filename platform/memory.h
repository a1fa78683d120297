// Allocation that may fail. The programs test every allocation; tests install a budget to make
// allocations fail on purpose. MemAvail and MaxAvail read the budget when one is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tv {

// Allocates `size` bytes; nullptr when the budget (or the system) has no room.
void* MemAlloc(size_t size);
// Releases a block from MemAlloc; `size` is the size it was allocated with.
void MemFree(void* p, size_t size);

// Free memory: the rest of the budget, or what the system reports.
size_t MemAvail();
// The largest block that can be had (the same as MemAvail here).
size_t MaxAvail();

// Sets the number of bytes MemAlloc may still hand out; nullopt removes the budget.
void SetMemBudget(std::optional<size_t> bytes);

class ScopedMemBudget {
public:
    explicit ScopedMemBudget(size_t bytes) { SetMemBudget(bytes); }
    ~ScopedMemBudget() { SetMemBudget(std::nullopt); }
    ScopedMemBudget(const ScopedMemBudget&) = delete;
    ScopedMemBudget& operator=(const ScopedMemBudget&) = delete;
};

}  // namespace tv

// External merge sort. The caller hands in elements one by one (SortPutElement from its Get
// procedure), supplies the order (Less) and takes the sorted elements back (SortGetElement from its
// Put procedure). The sort keeps as many elements in memory as the given amount allows, in pages of
// under 64 KB, spills sorted runs to temporary files and merges them five at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tv::pack {

// Result codes of ExternalSort; any other non-zero code is the DOS error of a file operation.
enum : int {
    kSortOk = 0,
    kSortNoMemory = 8,        // not enough heap for six pages
    kSortShortWrite = 101,    // a write wrote fewer bytes (disk full)
    kSortBadParameter = 106,  // element size 0, or too little memory for six pages
    kSortNoElements = 213,
    kSortTooManyRuns = 214,   // more than 65535 run files
};

using SortGetProc = std::function<void()>;
using SortLessFunc = std::function<bool(const void* a, const void* b)>;
using SortPutProc = std::function<void()>;
using SortTempNameFunc = std::function<std::string(uint32_t n)>;

// "SOR<n>.TMP" in the current directory.
std::string SortTempName(uint32_t n);

// Runs a whole sort of `elementSize`-byte elements within `memory` bytes of heap: calls `get`,
// which hands every element to SortPutElement, then `put`, which takes them back in ascending
// order through SortGetElement. Run files are named by `tempName` (1, 2, ...) and all of them are
// gone when the sort returns. Returns one of the codes above.
int ExternalSort(int32_t memory, uint16_t elementSize, const SortGetProc& get, const SortLessFunc& less,
                 const SortPutProc& put, const SortTempNameFunc& tempName = SortTempName);

// Called by Get for each element; false once an error is pending (or outside a sort).
bool SortPutElement(const void* element);
// Called by Put for each element in ascending order; false when none is left or an error is
// pending.
bool SortGetElement(void* element);

// The least memory with which a sort of `elementSize`-byte elements can run.
int32_t SortMinMemory(uint16_t elementSize);

// How many elements a sort with this memory keeps in memory before it spills a run (0 when it
// cannot run at all). Lets callers and tests reason about the number of runs.
int32_t SortCapacity(int32_t memory, uint16_t elementSize);

}  // namespace tv::pack

/*
 * Collects elements in equal-sized pages, quicksorts them there, writes a run when the pages are
 * full, and merges the runs back. ExternalSort drives one Sorter: Setup takes the pages, then Run
 * calls get, sorts or merges what came in, and calls put. The caller's procedures get no sorter
 * argument, so the free functions reach it through g_active. The pages that hold elements later
 * serve as read and write buffers, so what is in memory must be written out before a merge begins.
 * The first error stays in pending_ and stops the later steps.
 */
#include "pack/sort.h"

#include <cstring>
#include <vector>

#include "platform/dosfs.h"
#include "platform/memory.h"

namespace tv::pack {
namespace {

constexpr uint32_t kMaxPages = 256;
// Five read pages and one write page: MergeIntoRun needs all six at once.
constexpr uint32_t kMinPages = 6;
constexpr uint32_t kMergeWays = 5;
constexpr uint32_t kMaxRunFiles = 65535;
// What the heap spends besides the page data: each page's allocation is 16 bytes larger than its
// data (for the alignment) and costs the heap 16 more; the sort's own state takes the rest.
constexpr int64_t kPageOverhead = 32;
constexpr int64_t kFixedOverhead = 2048;

// From 64 bytes up, sorting swaps 4-byte slot numbers instead of the data. Above 65531 those 4
// bytes would take the slot past 65535 bytes, so such elements are moved whole.
bool UsesPointers(uint16_t e) { return e >= 64 && e <= 65531; }
uint32_t SlotSize(uint16_t e) { return UsesPointers(e) ? uint32_t(e) + 4 : e; }

// The largest power of two with n * slot below 64 KB.
uint32_t FullPageElems(uint32_t slot) {
    // With a slot of 104 bytes, 256 * 2 * 104 = 53248 is below 65536, so n becomes 512, and 1024 *
    // 104 is too much. SlotAt needs the power of two to split an index by shift and mask.
    uint32_t n = 1;
    while (n * 2 * slot < 65536) n *= 2;
    return n;
}

// With pointers the last page stays free for gathering a run; without them the last two slots hold
// the pivot and the swap copy. Six one-element pages give 4 either way: 1 * 5 - 1 and 1 * 6 - 2.
uint32_t CapacityOf(bool pointers, uint32_t pageElems, uint32_t pages) {
    int64_t c = pointers ? int64_t(pageElems) * (pages - 1) - 1 : int64_t(pageElems) * pages - 2;
    return c < 0 ? 0 : uint32_t(c);
}

// An open run being read block by block into its own page.
struct RunReader {
    dos::Handle h = dos::kNoHandle;
    uint32_t number = 0;
    uint8_t* buf = nullptr;
    // Byte offsets in buf; an element is ready while pos + e_ <= len.
    uint32_t pos = 0, len = 0;
};

class Sorter {
public:
    Sorter(uint16_t e, const SortLessFunc& less, const SortTempNameFunc& tempName)
        : e_(e), pointers_(UsesPointers(e)), slot_(SlotSize(e)), less_(less), tempName_(tempName) {}
    ~Sorter() {
        CloseReaders();
        EraseRuns();
        FreePages();
    }

    int Setup(int32_t memory);
    int Run(const SortGetProc& get, const SortPutProc& put);
    bool Put(const void* element);
    bool Get(void* element);

private:
    // With 512 elements per page, k = 1000 is slot 488 of page 1.
    uint8_t* SlotAt(uint32_t k) const { return pages_[k >> shift_] + (k & mask_) * slot_; }
    // In pointer mode the first 4 bytes of slot k name the slot whose element comes k-th; the
    // element bytes behind them may belong to another position.
    uint32_t& PtrAt(uint32_t k) const { return *reinterpret_cast<uint32_t*>(SlotAt(k)); }
    // The element that position k of the sorted order holds.
    const uint8_t* ElemAt(uint32_t k) const { return pointers_ ? SlotAt(PtrAt(k)) + 4 : SlotAt(k); }
    bool LessAt(uint32_t a, uint32_t b) const { return less_(ElemAt(a), ElemAt(b)); }

    void FreePages();
    void SortMemory();
    // Keeps the first code, so a failure that follows from it cannot replace what Run returns.
    void Fail(int code) {
        if (!pending_) pending_ = code;
    }
    bool NewRun(dos::Handle& h);
    bool WriteAll(dos::Handle h, const void* p, uint32_t n);
    void WriteMemoryRun();
    bool OpenRun(uint32_t number, uint8_t* buf);
    bool Fill(RunReader& r);
    int PickNext();
    bool Advance(size_t which);
    bool MergeNext(void* out);
    void MergeIntoRun();
    void CloseReaders();
    void EraseRuns();

    const uint16_t e_;
    const bool pointers_;
    const uint32_t slot_;
    // Held by reference, like tempName_, so both functions must outlive the sorter.
    const SortLessFunc& less_;
    const SortTempNameFunc& tempName_;

    // The addresses as allocated, which MemFree needs; pages_ holds the same blocks rounded up.
    std::vector<void*> raw_;
    std::vector<uint8_t*> pages_;
    uint32_t pageElems_ = 0, shift_ = 0, mask_ = 0, pageBytes_ = 0, transfer_ = 0;
    uint32_t capacity_ = 0;
    uint32_t allocSize_ = 0;

    // Elements in memory now, 0 again after a spill; total_ goes on counting, which lets Run
    // recognize an empty input.
    uint32_t count_ = 0;
    uint64_t total_ = 0;
    uint32_t runFiles_ = 0;    // run numbers handed out so far
    uint32_t runsMerged_ = 0;  // runs already read by a merge
    std::vector<bool> present_;  // present_[n]: run file n exists
    std::vector<RunReader> readers_;
    bool fromMemory_ = false;
    uint32_t outNext_ = 0;
    int pending_ = 0;
};

// Points to the running sorter only while Run works; when null, SortPutElement and SortGetElement
// return false.
Sorter* g_active = nullptr;

// Takes as many pages of the largest size as fit; if fewer than six do, gives them back and tries
// again with half the elements per page, down to one.
int Sorter::Setup(int32_t memory) {
    uint32_t pageElems = FullPageElems(slot_);
    int code = 0;
    for (;;) {
        uint32_t size = pageElems * slot_ + 16;
        allocSize_ = size;
        int64_t used = kFixedOverhead;
        code = 0;
        while (raw_.size() < kMaxPages) {
            if (used + size - 16 + kPageOverhead > int64_t(memory)) {
                code = kSortBadParameter;
                break;
            }
            void* p = MemAlloc(size);
            if (!p) {
                code = kSortNoMemory;
                break;
            }
            used += size - 16 + kPageOverhead;
            raw_.push_back(p);
            auto a = reinterpret_cast<uintptr_t>(p);
            // Rounding up to a multiple of 16 moves the address by at most 15 bytes, which the 16
            // extra bytes absorb.
            pages_.push_back(reinterpret_cast<uint8_t*>((a + 15) & ~uintptr_t(15)));
        }
        // A non-zero code is no failure here: it only says why the page count stopped growing.
        if (raw_.size() >= kMinPages) break;
        // Must run before the next pass changes allocSize_, the size handed to MemFree.
        FreePages();
        pageElems /= 2;
        if (pageElems == 0) return code ? code : kSortBadParameter;
    }
    pageElems_ = pageElems;
    shift_ = 0;
    while ((1u << shift_) < pageElems) ++shift_;
    mask_ = pageElems - 1;
    pageBytes_ = pageElems * slot_;
    // Whole elements per transfer, packed without their pointers: a page of 512 slots of 104 bytes
    // has 53248 bytes and carries 532 elements of 100 bytes.
    transfer_ = pageBytes_ / e_ * e_;
    capacity_ = CapacityOf(pointers_, pageElems, uint32_t(pages_.size()));
    if (capacity_ < 4) {
        FreePages();
        return code ? code : kSortBadParameter;
    }
    return 0;
}

void Sorter::FreePages() {
    for (void* p : raw_) MemFree(p, allocSize_);
    raw_.clear();
    pages_.clear();
}

// Quicksort with an explicit stack of ranges; the smaller part is always taken first, so the
// stack stays within the logarithm of the count.
void Sorter::SortMemory() {
    if (count_ < 2) return;
    struct Range {
        int64_t lo, hi;
    };
    std::vector<Range> stack;
    stack.push_back({0, int64_t(count_) - 1});
    // The two slots past the capacity, which Put never fills.
    uint8_t* pivotSlot = pointers_ ? nullptr : SlotAt(capacity_);
    uint8_t* swapSlot = pointers_ ? nullptr : SlotAt(capacity_ + 1);
    while (!stack.empty() && !pending_) {
        Range r = stack.back();
        stack.pop_back();
        int64_t lo = r.lo, hi = r.hi;
        while (lo < hi) {
            int64_t mid = lo + (hi - lo + 1) / 2;
            if (hi - lo + 1 > 15) {
                // median of lo, mid and hi
                int64_t a = lo, b = mid, c = hi;
                // With the values 5, 9, 7 at lo, mid, hi the first test changes nothing, the
                // second picks 7, and 7 is not below 5, so hi supplies the pivot.
                if (LessAt(uint32_t(b), uint32_t(a))) std::swap(a, b);
                if (LessAt(uint32_t(c), uint32_t(b))) {
                    b = c;
                    if (LessAt(uint32_t(b), uint32_t(a))) b = a;
                }
                mid = b;
            }
            const uint8_t* pivot;
            if (pointers_) {
                pivot = ElemAt(uint32_t(mid));  // elements never move; only pointers do
            } else {
                // A copy is needed because the swaps below may move the element at mid.
                std::memcpy(pivotSlot, SlotAt(uint32_t(mid)), e_);
                pivot = pivotSlot;
            }
            // Signed, since j can end at -1 when lo is 0. The scans have no bounds check: the
            // pivot and the elements already swapped stop them, which requires that less_ is false
            // for equal elements.
            int64_t i = lo, j = hi;
            do {
                while (less_(ElemAt(uint32_t(i)), pivot)) ++i;
                while (less_(pivot, ElemAt(uint32_t(j)))) --j;
                if (i <= j) {
                    if (i < j) {
                        if (pointers_) {
                            std::swap(PtrAt(uint32_t(i)), PtrAt(uint32_t(j)));
                        } else {
                            uint8_t* a = SlotAt(uint32_t(i));
                            uint8_t* b = SlotAt(uint32_t(j));
                            std::memcpy(swapSlot, a, e_);
                            std::memcpy(a, b, e_);
                            std::memcpy(b, swapSlot, e_);
                        }
                    }
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (j - lo < hi - i) {
                if (i < hi) stack.push_back({i, hi});
                hi = j;
            } else {
                if (lo < j) stack.push_back({lo, j});
                lo = i;
            }
        }
    }
}

bool Sorter::NewRun(dos::Handle& h) {
    if (runFiles_ >= kMaxRunFiles) {
        Fail(kSortTooManyRuns);
        return false;
    }
    uint32_t n = ++runFiles_;
    if (present_.size() <= n) present_.resize(n + 1, false);
    // The number is used up even if Create fails, but present_ is set only after success, so
    // EraseRuns leaves a file that was not created alone.
    if (uint16_t err = dos::Create(tempName_(n), 0, h)) {
        Fail(err);
        return false;
    }
    present_[n] = true;
    return true;
}

bool Sorter::WriteAll(dos::Handle h, const void* p, uint32_t n) {
    uint32_t done = 0;
    if (uint16_t err = dos::Write(h, p, n, done)) {
        Fail(err);
        return false;
    }
    if (done != n) {
        Fail(kSortShortWrite);
        return false;
    }
    return true;
}

void Sorter::WriteMemoryRun() {
    dos::Handle h;
    if (!NewRun(h)) return;
    if (pointers_) {
        // Sorted order exists only in the pointers, so the elements are gathered in the last page,
        // which the capacity keeps free.
        uint8_t* out = pages_.back();
        uint32_t fill = 0;
        for (uint32_t k = 0; k < count_ && !pending_; ++k) {
            std::memcpy(out + fill, ElemAt(k), e_);
            fill += e_;
            if (fill + e_ > transfer_) {
                if (WriteAll(h, out, fill)) fill = 0;
            }
        }
        if (fill && !pending_) WriteAll(h, out, fill);
    } else {
        // Without pointers the pages are already sorted and packed, so they are written as they
        // stand, the last one only as far as it is filled.
        uint64_t left = uint64_t(count_) * e_;
        for (size_t p = 0; left > 0 && !pending_; ++p) {
            uint32_t n = left < transfer_ ? uint32_t(left) : transfer_;
            if (WriteAll(h, pages_[p], n)) left -= n;
        }
    }
    if (uint16_t err = dos::Close(h)) Fail(err);
    count_ = 0;
}

bool Sorter::Put(const void* element) {
    if (pending_) return false;
    // Spills only when a further element arrives, so an input of exactly capacity_ elements never
    // touches the disk.
    if (count_ >= capacity_) {
        SortMemory();
        WriteMemoryRun();
        if (pending_) return false;
    }
    if (pointers_) {
        // Each slot starts out naming itself; the numbers left from the previous run were permuted
        // by its sort.
        PtrAt(count_) = count_;
        std::memcpy(SlotAt(count_) + 4, element, e_);
    } else {
        std::memcpy(SlotAt(count_), element, e_);
    }
    ++count_;
    ++total_;
    return true;
}

bool Sorter::OpenRun(uint32_t number, uint8_t* buf) {
    RunReader r;
    r.number = number;
    r.buf = buf;
    if (uint16_t err = dos::Open(tempName_(number), dos::kReadOnly | dos::kDenyNone, r.h)) {
        Fail(err);
        return false;
    }
    readers_.push_back(r);
    // Fill is also false after a read error; pending_ then makes the return value false.
    if (!Fill(readers_.back())) {
        // an empty run holds nothing to merge
        RunReader& last = readers_.back();
        dos::Close(last.h);
        dos::Delete(tempName_(last.number));
        present_[last.number] = false;
        readers_.pop_back();
    }
    return !pending_;
}

// Reads the next block of a run; false when the run has no further element.
bool Sorter::Fill(RunReader& r) {
    uint32_t done = 0;
    if (uint16_t err = dos::Read(r.h, r.buf, transfer_, done)) {
        Fail(err);
        return false;
    }
    r.pos = 0;
    r.len = done;
    // Runs consist of whole elements and transfer_ is a multiple of e_, so less than one element
    // means the end.
    return done >= e_;
}

// Needs at least one open run. On a tie the earlier reader wins, but Advance reorders the list, so
// equal elements come out in no promised order.
int Sorter::PickNext() {
    int w = 0;
    for (size_t i = 1; i < readers_.size(); ++i)
        if (less_(readers_[i].buf + readers_[i].pos, readers_[w].buf + readers_[w].pos)) w = int(i);
    return w;
}

// Moves run `which` to its next element; a finished run is closed, erased and replaced in the
// list by the last open run.
bool Sorter::Advance(size_t which) {
    // The reference is valid only until the list changes below, so the file is closed and erased
    // first.
    RunReader& r = readers_[which];
    r.pos += e_;
    if (r.pos + e_ <= r.len) return true;
    if (Fill(r)) return true;
    if (pending_) return false;
    if (uint16_t err = dos::Close(r.h)) Fail(err);
    r.h = dos::kNoHandle;
    if (uint16_t err = dos::Delete(tempName_(r.number))) Fail(err);
    present_[r.number] = false;
    if (which != readers_.size() - 1) readers_[which] = readers_.back();
    readers_.pop_back();
    return !pending_;
}

bool Sorter::MergeNext(void* out) {
    if (pending_ || readers_.empty()) return false;
    int w = PickNext();
    // Copied before Advance, which may refill the page. If that refill fails, the call returns
    // false although out was written.
    std::memcpy(out, readers_[w].buf + readers_[w].pos, e_);
    Advance(size_t(w));
    return !pending_;
}

// Merges the five oldest unread runs into a new one, numbered last and so merged last. Each call
// lowers the number of waiting runs by four.
void Sorter::MergeIntoRun() {
    for (uint32_t k = 0; k < kMergeWays && !pending_; ++k) OpenRun(++runsMerged_, pages_[k]);
    dos::Handle h;
    if (pending_ || !NewRun(h)) return;
    uint8_t* out = pages_.back();
    uint32_t fill = 0;
    while (!pending_ && !readers_.empty()) {
        int w = PickNext();
        std::memcpy(out + fill, readers_[w].buf + readers_[w].pos, e_);
        fill += e_;
        // Written as soon as another element would not fit; a failed write sets pending_, which
        // ends the loop.
        if (fill + e_ > transfer_ && WriteAll(h, out, fill)) fill = 0;
        Advance(size_t(w));
    }
    if (fill && !pending_) WriteAll(h, out, fill);
    if (uint16_t err = dos::Close(h)) Fail(err);
}

bool Sorter::Get(void* element) {
    if (pending_) return false;
    if (fromMemory_) {
        if (outNext_ >= count_) return false;
        std::memcpy(element, ElemAt(outNext_++), e_);
        return true;
    }
    return MergeNext(element);
}

void Sorter::CloseReaders() {
    for (RunReader& r : readers_)
        if (r.h != dos::kNoHandle) dos::Close(r.h);
    readers_.clear();
}

void Sorter::EraseRuns() {
    for (uint32_t n = 1; n < present_.size(); ++n)
        if (present_[n]) {
            dos::Delete(tempName_(n));
            present_[n] = false;
        }
}

int Sorter::Run(const SortGetProc& get, const SortPutProc& put) {
    get();
    // An empty input is an error of its own, and put is not called.
    if (!pending_ && total_ == 0) Fail(kSortNoElements);
    if (!pending_ && count_ > 0) {
        SortMemory();
        // Once a run exists, the rest must become one too, because the merge reads into these
        // pages.
        if (runFiles_ > 0) WriteMemoryRun();
    }
    if (!pending_) {
        if (runFiles_ > 0) {
            while (!pending_ && runFiles_ - runsMerged_ > kMergeWays) MergeIntoRun();
            // Opens the last five or fewer runs and leaves them open; Get merges them while put
            // runs, without another file.
            for (uint32_t k = 0; !pending_ && runsMerged_ < runFiles_; ++k) OpenRun(++runsMerged_, pages_[k]);
        } else {
            fromMemory_ = true;
            outNext_ = 0;
        }
    }
    if (!pending_) put();
    // Also reached after an error or when put stopped early, so readers may still be open and run
    // files present.
    CloseReaders();
    EraseRuns();
    FreePages();
    return pending_;
}

}  // namespace

std::string SortTempName(uint32_t n) { return "SOR" + std::to_string(n) + ".TMP"; }

int ExternalSort(int32_t memory, uint16_t elementSize, const SortGetProc& get, const SortLessFunc& less,
                 const SortPutProc& put, const SortTempNameFunc& tempName) {
    // With a slot of 0 the loop in FullPageElems would never end.
    if (elementSize == 0) return kSortBadParameter;
    Sorter s(elementSize, less, tempName);
    if (int code = s.Setup(memory)) return code;
    // Remembered so that a sort started inside another sort's get or put hands control back to the
    // outer one.
    Sorter* outer = g_active;
    g_active = &s;
    int code = s.Run(get, put);
    g_active = outer;
    return code;
}

bool SortPutElement(const void* element) { return g_active && g_active->Put(element); }

bool SortGetElement(void* element) { return g_active && g_active->Get(element); }

int32_t SortMinMemory(uint16_t elementSize) {
    if (elementSize == 0) return 0;
    bool pointers = UsesPointers(elementSize);
    uint32_t slot = SlotSize(elementSize);
    int64_t best = -1;
    for (uint32_t pe = FullPageElems(slot); pe >= 1; pe /= 2) {
        uint32_t pages = kMinPages;
        while (CapacityOf(pointers, pe, pages) < 4) ++pages;
        // For 4-byte elements one per page is cheapest: (4 + 32) * 6 + 2048 = 2264.
        int64_t cost = (int64_t(pe) * slot + kPageOverhead) * pages + kFixedOverhead;
        if (best < 0 || cost < best) best = cost;
    }
    return int32_t(best);
}

// Follows the arithmetic of Setup but allocates nothing, so a heap that runs short can make the
// real capacity smaller.
int32_t SortCapacity(int32_t memory, uint16_t elementSize) {
    if (elementSize == 0) return 0;
    bool pointers = UsesPointers(elementSize);
    uint32_t slot = SlotSize(elementSize);
    for (uint32_t pe = FullPageElems(slot); pe >= 1; pe /= 2) {
        int64_t size = int64_t(pe) * slot + kPageOverhead;
        // For 100-byte elements and 300000 bytes, pages of 512 give 297952 / 53280 = 5, too few;
        // pages of 256 give 297952 / 26656 = 11, and a capacity of 256 * 10 - 1 = 2559.
        int64_t pages = (int64_t(memory) - kFixedOverhead) / size;
        if (pages > kMaxPages) pages = kMaxPages;
        if (pages >= kMinPages) return int32_t(CapacityOf(pointers, pe, uint32_t(pages)));
    }
    return 0;
}

}  // namespace tv::pack

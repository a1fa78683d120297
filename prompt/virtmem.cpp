#include "prompt/virtmem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "platform/memory.h"
#include "platform/records.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/sigcleanup.h"
#include "platform/xmem.h"
#include "prompt/uniquefile.h"

namespace tv::prompt {

namespace {

// A free block, kept in the first pages of the store.
struct FreeRec {
    le16 Offset;
    le16 Page;
    le32s Size;
};
static_assert(sizeof(FreeRec) == 8);

constexpr uint32_t kMaxPageSize = 65528;  // the largest multiple of 8 whose offsets fit a word
constexpr uint16_t kDiskMaxPages = 65535;

[[noreturn]] void Critical(uint16_t code) {
    const std::string text = "VirtMem Critical Error: " + std::to_string(code);
    if (screen().HasTerminal()) {
        ConsoleLine(text);  // written once the terminal is given back, where it can be read
    } else {
        std::printf("\r\n%s\r\n", text.c_str());
        std::fflush(stdout);
    }
    rt::Halt(1);
}

uint16_t PageOf(VmHandle h) { return uint16_t(h >> 16); }
uint16_t OffsetOf(VmHandle h) { return uint16_t(h & 0xFFFF); }
VmHandle MakeHandle(uint16_t page, uint16_t offset) { return VmHandle(page) << 16 | offset; }

}  // namespace

// What the EMS, XMS and swap-file backends share: the frames, the allocation point and the free
// records. A backend brings pages into frames and writes them back.
class PagedStore {
public:
    explicit PagedStore(VmBackend kind) : kind_(kind) {}
    virtual ~PagedStore() {
        for (uint16_t f = 0; ownBuffers_ && f < frames_; ++f) MemFree(addr_[f], S_);
        MemFree(tables_, tablesSize_);
    }
    PagedStore(const PagedStore&) = delete;
    PagedStore& operator=(const PagedStore&) = delete;

    VmBackend Kind() const { return kind_; }
    uint16_t PageSize() const { return uint16_t(S_); }
    virtual const std::string& SwapFile() const {
        static const std::string none;
        return none;
    }

    bool Alloc(VmHandle& h, uint16_t size) {
        if (size == 0 || size > S_) return false;  // a block never crosses a page
        for (uint32_t k = 1; k <= count_; ++k) {
            FreeRec r = ReadRec(k);
            if (uint32_t(int32_t(r.Size)) < size) continue;
            h = MakeHandle(r.Page, r.Offset);
            if (int32_t(r.Size) == size) {
                RemoveRec(k);
            } else {
                r.Offset = uint16_t(r.Offset + size);
                r.Size = int32_t(r.Size) - size;
                WriteRec(k, r);
            }
            return true;
        }
        if (S_ - off_ < size) {
            if (cur_ >= maxPages_) return false;
            if (count_ < C_ && S_ > off_) {
                if (FreeBlock(off_, cur_, S_ - off_) != 0) return false;
                off_ = uint16_t(S_);  // the rest is a free record now, no longer the allocation point's
            }
            if (OpenPage(uint16_t(cur_ + 1)) != 0) return false;
            ++cur_;
            off_ = 0;
        }
        h = MakeHandle(cur_, off_);
        off_ = uint16_t(off_ + size);
        return true;
    }

    void Free(VmHandle& h, uint16_t size) {
        uint16_t page = PageOf(h), offset = OffsetOf(h);
        h = kNilHandle;
        if (C_ == 0 || page == 0 || page > highest_ || size == 0 || uint32_t(offset) + size > S_) return;
        if (uint16_t e = FreeBlock(offset, page, size)) Critical(e);
    }

    void* Deref(VmHandle h) {
        uint16_t page = PageOf(h), offset = OffsetOf(h);
        if (page == 0 || page > highest_ || offset >= S_) return nullptr;
        return addr_[FrameOf(page, false)] + offset;
    }

    void MarkDirty(VmHandle h) {
        uint16_t page = PageOf(h);
        if (page == 0 || page > highest_) return;
        if (uint16_t held = frameOf_[page]) dirty_[held - 1] = 1;
    }

    int64_t MemAvail() {
        int64_t free = 0;
        for (uint32_t k = 1; k <= count_; ++k) free += int32_t(ReadRec(k).Size);
        return std::max<int64_t>(0, free + RoomForPages() + (S_ - off_));
    }

    int64_t MaxAvail() {
        if (RoomForPages() >= S_) return S_;
        int64_t best = S_ - off_;
        for (uint32_t k = 1; k <= count_; ++k) best = std::max<int64_t>(best, int32_t(ReadRec(k).Size));
        return best;
    }

    // Every block is given up at once: the store is as it was after set-up (the pages it opened
    // stay part of it).
    void FreeAll() {
        count_ = 0;
        cur_ = firstPage_;
        off_ = firstOff_;
    }

protected:
    // The backend's own steps are done; `frameMemory` is the frames' memory when the backend has it
    // (EMS), else every frame gets a buffer of one page from the heap.
    uint16_t SetupCommon(uint16_t frames, uint32_t pageSize, uint16_t capacity, uint16_t maxPages,
                         uint8_t* frameMemory) {
        frames_ = frames;
        S_ = pageSize;
        R_ = pageSize / 8;
        C_ = capacity;
        maxPages_ = maxPages;
        if (uint16_t e = AllocTables(frameMemory)) return e;
        if ((uint32_t(C_) + R_ - 1) * 2 / R_ > maxPages_) return kVmNoRecords;
        // The record pages: C div R whole pages and C mod R records of the next one.
        uint16_t page = 1;
        uint32_t left = C_;
        for (;;) {
            if (page > maxPages_) return kVmNoRecords;
            if (uint16_t e = OpenPage(page)) return e;
            if (left < R_) break;
            left -= R_;
            ++page;
        }
        cur_ = page;
        off_ = uint16_t(left * 8);
        firstPage_ = cur_;
        firstOff_ = off_;
        return kVmOk;
    }

    // Bytes that pages above the current one can still give.
    virtual int64_t RoomForPages() { return int64_t(S_) * (maxPages_ - cur_); }
    // Makes page `page` part of the store; only called for a page above the highest.
    virtual uint16_t ExtendTo(uint16_t page) = 0;
    // Brings `page` into frame `f`, which held `old` (0 = nothing), writing `old` back first when
    // it was dirty.
    virtual uint16_t Load(uint16_t f, uint16_t old, bool oldDirty, uint16_t page) = 0;

    uint8_t* FrameAddr(uint16_t f) const { return addr_[f]; }
    uint32_t S_ = 0;
    uint16_t cur_ = 0, highest_ = 0;

private:
    uint16_t OpenPage(uint16_t page) {
        if (page <= highest_) return kVmOk;
        if (uint16_t e = ExtendTo(page)) return e;
        highest_ = page;
        return kVmOk;
    }

    uint16_t AllocTables(uint8_t* frameMemory) {
        auto round = [](size_t n) { return (n + 15) & ~size_t(15); };
        size_t addrBytes = round(sizeof(uint8_t*) * frames_);
        size_t pageBytes = round(2 * (size_t(frames_) + 1));
        size_t linkBytes = round(2 * size_t(frames_));
        size_t dirtyBytes = round(frames_);
        size_t indexBytes = round(2 * (size_t(maxPages_) + 1));
        tablesSize_ = addrBytes + pageBytes + 2 * linkBytes + dirtyBytes + indexBytes;
        tables_ = static_cast<uint8_t*>(MemAlloc(tablesSize_));
        if (!tables_) return kVmNoHeap;
        std::memset(tables_, 0, tablesSize_);
        uint8_t* p = tables_;
        addr_ = reinterpret_cast<uint8_t**>(p);
        p += addrBytes;
        framePage_ = reinterpret_cast<uint16_t*>(p);
        p += pageBytes;
        prev_ = reinterpret_cast<uint16_t*>(p);
        p += linkBytes;
        next_ = reinterpret_cast<uint16_t*>(p);
        p += linkBytes;
        dirty_ = p;
        p += dirtyBytes;
        frameOf_ = reinterpret_cast<uint16_t*>(p);
        ownBuffers_ = frameMemory == nullptr;
        for (uint16_t f = 0; f < frames_; ++f) {
            if (frameMemory) {
                addr_[f] = frameMemory + size_t(f) * S_;
            } else {
                addr_[f] = static_cast<uint8_t*>(MemAlloc(S_));
                if (!addr_[f]) {
                    for (uint16_t g = 0; g < f; ++g) MemFree(addr_[g], S_);
                    ownBuffers_ = false;
                    return kVmNoHeap;
                }
                std::memset(addr_[f], 0, S_);
            }
        }
        // The use order, most recent first; every frame starts empty.
        for (uint16_t f = 0; f < frames_; ++f) {
            prev_[f] = f == 0 ? kNone : uint16_t(f - 1);
            next_[f] = f + 1 == frames_ ? kNone : uint16_t(f + 1);
        }
        head_ = 0;
        tail_ = uint16_t(frames_ - 1);
        empty_ = frames_;
        return kVmOk;
    }

    // The frame that holds `page`, bringing it in when needed; `mark` sets its dirty flag (a clean
    // request never clears it). A page that cannot be brought in is a critical error.
    uint16_t FrameOf(uint16_t page, bool mark) {
        uint16_t f;
        if (uint16_t held = frameOf_[page]) {
            f = uint16_t(held - 1);
            if (mark) dirty_[f] = 1;
        } else {
            f = Victim();
            uint16_t old = framePage_[f];
            bool oldDirty = dirty_[f] != 0;
            if (old) {
                frameOf_[old] = 0;
                framePage_[f] = 0;
                ++empty_;
            }
            dirty_[f] = 0;
            if (uint16_t e = Load(f, old, oldDirty, page)) Critical(e);
            framePage_[f] = page;
            frameOf_[page] = uint16_t(f + 1);
            --empty_;
            dirty_[f] = mark ? 1 : 0;
        }
        Touch(f);
        return f;
    }

    // The first frame that holds no page, else the least recently used one.
    uint16_t Victim() const {
        if (empty_ > 0)
            for (uint16_t f = 0; f < frames_; ++f)
                if (framePage_[f] == 0) return f;
        return tail_;
    }

    void Touch(uint16_t f) {
        if (head_ == f) return;
        // unlink
        next_[prev_[f]] = next_[f];
        if (next_[f] != kNone) prev_[next_[f]] = prev_[f];
        else tail_ = prev_[f];
        // in front
        prev_[f] = kNone;
        next_[f] = head_;
        prev_[head_] = f;
        head_ = f;
    }

    uint16_t RecPage(uint32_t k) const { return uint16_t((k - 1) / R_ + 1); }
    uint32_t RecOffset(uint32_t k) const { return (k - 1) % R_ * 8; }

    FreeRec ReadRec(uint32_t k) {
        FreeRec r;
        std::memcpy(&r, addr_[FrameOf(RecPage(k), false)] + RecOffset(k), sizeof r);
        return r;
    }

    void WriteRec(uint32_t k, const FreeRec& r) {
        std::memcpy(addr_[FrameOf(RecPage(k), true)] + RecOffset(k), &r, sizeof r);
    }

    // The last record takes the place of record k.
    void RemoveRec(uint32_t k) {
        if (k != count_) WriteRec(k, ReadRec(count_));
        --count_;
    }

    uint16_t FreeBlock(uint16_t offset, uint16_t page, uint32_t size) {
        // Merge with every free neighbour on the same page.
        for (bool merged = true; merged;) {
            merged = false;
            for (uint32_t k = 1; k <= count_; ++k) {
                FreeRec r = ReadRec(k);
                if (r.Page != page) continue;
                uint32_t rOff = r.Offset, rSize = uint32_t(int32_t(r.Size));
                if (rOff + rSize == offset) {
                    offset = uint16_t(rOff);
                } else if (uint32_t(offset) + size != rOff) {
                    continue;
                }
                size += rSize;
                RemoveRec(k);
                merged = true;
                break;
            }
        }
        // A block at the end of the store goes back to the allocation point.
        bool atEnd = false;
        if (page == cur_ && offset + size == off_) {
            off_ = offset;
            atEnd = true;
        } else if (off_ == 0 && size == S_ && page + 1 == cur_) {
            --cur_;
            atEnd = true;
        }
        if (atEnd) {
            while (off_ == 0 && cur_ > 1) {
                uint32_t whole = 0;
                for (uint32_t k = 1; k <= count_ && !whole; ++k) {
                    FreeRec r = ReadRec(k);
                    if (r.Page + 1 == cur_ && r.Offset == 0 && uint32_t(int32_t(r.Size)) == S_) whole = k;
                }
                if (!whole) break;
                RemoveRec(whole);
                --cur_;
            }
            return kVmOk;
        }
        if (count_ >= C_) return kVmNoRecords;
        FreeRec r;
        r.Offset = offset;
        r.Page = page;
        r.Size = int32_t(size);
        WriteRec(++count_, r);
        return kVmOk;
    }

    static constexpr uint16_t kNone = 0xFFFF;

    VmBackend kind_;
    uint16_t frames_ = 0;
    uint32_t R_ = 1;          // free records in a page
    uint16_t C_ = 0;          // free-record capacity
    uint16_t maxPages_ = 0;
    uint16_t off_ = 0;        // the allocation point is (cur_, off_)
    uint16_t firstPage_ = 0, firstOff_ = 0;  // the allocation point after set-up
    uint32_t count_ = 0;      // free records in use

    uint8_t* tables_ = nullptr;
    size_t tablesSize_ = 0;
    bool ownBuffers_ = false;
    uint8_t** addr_ = nullptr;      // each frame's memory
    uint16_t* framePage_ = nullptr; // the page each frame holds, 0 = none
    uint16_t* prev_ = nullptr;      // the use order, a list from head_ (most recent) to tail_
    uint16_t* next_ = nullptr;
    uint8_t* dirty_ = nullptr;
    uint16_t* frameOf_ = nullptr;   // page -> its frame + 1, 0 = not in a frame
    uint16_t head_ = 0, tail_ = 0;
    uint16_t empty_ = 0;            // frames that hold no page
};

namespace {

class EmsStore final : public PagedStore {
public:
    EmsStore() : PagedStore(VmBackend::Ems) {}
    ~EmsStore() override {
        if (handle_) xmem::EmsRelease(handle_);
    }

    uint16_t Setup(uint16_t pages, uint16_t capacity, uint16_t limitKb) {
        if (!xmem::EmsPresent()) return kVmNoDriver;
        uint16_t freePages = 0, total = 0;
        if (xmem::EmsFreePages(freePages, total) != 0 || freePages == 0) return kVmNoMemory;
        pages = std::min(pages, freePages);
        if (limitKb) pages = std::min<uint16_t>(pages, uint16_t((limitKb + 15) / 16));
        if (xmem::EmsAllocate(pages, handle_) != 0) return kVmNoMemory;
        return SetupCommon(xmem::kEmsPhysicalPages, xmem::kEmsPageSize, capacity, pages, xmem::EmsPageFrame());
    }

private:
    uint16_t ExtendTo(uint16_t) override { return kVmOk; }
    uint16_t Load(uint16_t f, uint16_t, bool, uint16_t page) override {
        // The frames are the memory itself: nothing to write back.
        return xmem::EmsMap(handle_, uint16_t(page - 1), uint8_t(f)) == 0 ? kVmOk : kVmMapFailed;
    }

    uint16_t handle_ = 0;
};

class XmsStore final : public PagedStore {
public:
    XmsStore() : PagedStore(VmBackend::Xms) {}
    ~XmsStore() override {
        if (handle_) xmem::XmsFree(handle_);
    }

    uint16_t Setup(uint16_t kilobytes, uint16_t frames, uint32_t pageSize, uint16_t capacity, uint16_t limitKb) {
        if (!xmem::XmsPresent()) return kVmNoDriver;
        uint16_t largest = 0, total = 0;
        if (xmem::XmsQueryFree(largest, total) != 0 || largest == 0) return kVmNoMemory;
        if (limitKb) largest = std::min(largest, limitKb);
        kilobytes = std::min(kilobytes, largest);
        if (xmem::XmsAllocate(kilobytes, handle_) != 0) return kVmXmsAllocFailed;
        uint32_t maxPages = std::min<uint32_t>(uint32_t(kilobytes) * 1024 / pageSize, 65535);
        return SetupCommon(frames, pageSize, capacity, uint16_t(maxPages), nullptr);
    }

private:
    uint16_t ExtendTo(uint16_t) override { return kVmOk; }
    uint16_t Load(uint16_t f, uint16_t old, bool oldDirty, uint16_t page) override {
        if (old && oldDirty)
            if (uint8_t e = xmem::XmsMoveIn(handle_, uint32_t(old - 1) * S_, FrameAddr(f), S_)) return e;
        return xmem::XmsMoveOut(handle_, uint32_t(page - 1) * S_, FrameAddr(f), S_);
    }

    uint16_t handle_ = 0;
};

class DiskStore final : public PagedStore {
public:
    DiskStore() : PagedStore(VmBackend::Disk) {}
    ~DiskStore() override {
        if (handle_ == dos::kNoHandle) return;
        dos::Close(handle_);
        dos::Delete(name_);
        ForgetOnSignal(slot_);
    }

    const std::string& SwapFile() const override { return name_; }

    uint16_t Setup(std::string_view name, uint16_t frames, uint32_t pageSize, uint16_t capacity) {
        if (uint16_t e = CreateUniqueFile(name, dos::kReadWrite | dos::kDenyAll, handle_, name_)) return e;
        slot_ = dos::RemoveOnSignal(name_);
        return SetupCommon(frames, pageSize, capacity, kDiskMaxPages, nullptr);
    }

private:
    int64_t RoomForPages() override {
        uint64_t driveFree = 0;
        dos::DiskFree(name_, driveFree);
        int64_t room = int64_t(std::min<uint64_t>(driveFree, uint64_t(1) << 40)) + int64_t(S_) * (highest_ - cur_);
        return std::min<int64_t>(room, int64_t(S_) * (kDiskMaxPages - cur_));
    }

    // The file grows by one page, written from the first frame (a fresh page holds nothing yet).
    uint16_t ExtendTo(uint16_t page) override { return Put(page, FrameAddr(0)); }

    uint16_t Load(uint16_t f, uint16_t old, bool oldDirty, uint16_t page) override {
        if (old && oldDirty)
            if (uint16_t e = Put(old, FrameAddr(f))) return e;
        uint32_t done = 0;
        if (uint16_t e = dos::ReadAt(handle_, uint32_t(page - 1) * S_, FrameAddr(f), S_, done)) return e;
        return done == S_ ? kVmOk : kVmReadFault;
    }

    uint16_t Put(uint16_t page, const uint8_t* from) {
        uint32_t done = 0;
        if (uint16_t e = dos::WriteAt(handle_, uint32_t(page - 1) * S_, from, S_, done)) return e;
        return done == S_ ? kVmOk : kVmWriteFault;
    }

    dos::Handle handle_ = dos::kNoHandle;
    std::string name_;
    int slot_ = -1;
};

uint32_t RoundPage(uint16_t pageSize) { return (uint32_t(pageSize) + 7) & ~uint32_t(7); }

}  // namespace

// Blocks of the heap backend: a handle is a slot number from 1.
struct VirtMem::HeapBlocks {
    struct Block {
        void* p = nullptr;
        uint16_t size = 0;
    };
    std::vector<Block> slots;
    std::vector<uint32_t> unused;

    ~HeapBlocks() {
        for (Block& b : slots) MemFree(b.p, b.size);
    }
    Block* Find(VmHandle h) {
        if (h == kNilHandle || h > slots.size() || !slots[h - 1].p) return nullptr;
        return &slots[h - 1];
    }
};

VirtMem::VirtMem() : heap_(std::make_unique<HeapBlocks>()) {}

VirtMem::~VirtMem() { Done(); }

uint16_t VirtMem::SetupEms(uint16_t pages, uint16_t capacity) {
    Done();
    auto store = std::make_unique<EmsStore>();
    if (uint16_t e = store->Setup(pages, capacity, limitKb_)) return e;
    paged_ = std::move(store);
    return kVmOk;
}

uint16_t VirtMem::SetupXms(uint16_t kilobytes, uint16_t frames, uint16_t pageSize, uint16_t capacity) {
    Done();
    if (frames < 2 || pageSize == 0 || pageSize > kMaxPageSize) return kVmBadGeometry;
    auto store = std::make_unique<XmsStore>();
    if (uint16_t e = store->Setup(kilobytes, frames, RoundPage(pageSize), capacity, limitKb_)) return e;
    paged_ = std::move(store);
    return kVmOk;
}

uint16_t VirtMem::SetupDisk(std::string_view name, uint16_t frames, uint16_t pageSize, uint16_t capacity) {
    Done();
    if (frames < 2 || pageSize == 0 || pageSize > kMaxPageSize) return kVmBadGeometry;
    auto store = std::make_unique<DiskStore>();
    if (uint16_t e = store->Setup(name, frames, RoundPage(pageSize), capacity)) return e;
    paged_ = std::move(store);
    return kVmOk;
}

bool VirtMem::Alloc(VmHandle& h, uint16_t size) {
    if (paged_) return paged_->Alloc(h, size);
    if (size == 0) return false;
    void* p = MemAlloc(size);
    if (!p) return false;
    uint32_t slot;
    if (!heap_->unused.empty()) {
        slot = heap_->unused.back();
        heap_->unused.pop_back();
    } else {
        heap_->slots.emplace_back();
        slot = uint32_t(heap_->slots.size() - 1);
    }
    heap_->slots[slot] = {p, size};
    h = slot + 1;
    return true;
}

void VirtMem::Free(VmHandle& h, uint16_t size) {
    if (paged_) return paged_->Free(h, size);
    if (HeapBlocks::Block* b = heap_->Find(h)) {
        MemFree(b->p, b->size);
        *b = {};
        heap_->unused.push_back(h - 1);
    }
    h = kNilHandle;
}

void* VirtMem::Deref(VmHandle h) {
    if (paged_) return paged_->Deref(h);
    HeapBlocks::Block* b = heap_->Find(h);
    return b ? b->p : nullptr;
}

void VirtMem::MarkDirty(VmHandle h) {
    if (paged_) paged_->MarkDirty(h);
}

int64_t VirtMem::MemAvail() { return paged_ ? paged_->MemAvail() : int64_t(tv::MemAvail()); }

int64_t VirtMem::MaxAvail() { return paged_ ? paged_->MaxAvail() : int64_t(tv::MaxAvail()); }

void VirtMem::FreeAll() {
    if (paged_) {
        paged_->FreeAll();
        return;
    }
    for (size_t i = 0; i < heap_->slots.size(); ++i) {
        HeapBlocks::Block& b = heap_->slots[i];
        if (!b.p) continue;
        MemFree(b.p, b.size);
        b = {};
        heap_->unused.push_back(uint32_t(i));
    }
}

void VirtMem::Done() { paged_.reset(); }

VmBackend VirtMem::Backend() const { return paged_ ? paged_->Kind() : VmBackend::Heap; }

uint16_t VirtMem::PageSize() const { return paged_ ? paged_->PageSize() : 0; }

const std::string& VirtMem::SwapFile() const {
    static const std::string none;
    return paged_ ? paged_->SwapFile() : none;
}

VirtMem& virtMem() {
    static VirtMem store;
    return store;
}

namespace {
rt::ExitProcFn savedExit = nullptr;
bool installed = false;  // in the exit chain now
void VirtMemExit() {
    rt::runtime().ExitProc = savedExit;
    installed = false;
    virtMem().Done();
}
}  // namespace

void InstallVirtMemExit() {
    if (installed) return;
    installed = true;
    savedExit = rt::runtime().ExitProc;
    rt::runtime().ExitProc = VirtMemExit;
}

}  // namespace tv::prompt

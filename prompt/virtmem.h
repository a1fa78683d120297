// VirtMem: the paged store that holds the prompt texts outside the program's heap. One set of
// operations over four backends, so that callers never know which one is active: the heap,
// expanded memory (EMS), extended memory (XMS) and a swap file on disk.
//
// A block is at most one page. The EMS, XMS and swap-file pages are brought into a few page
// frames on demand, the least recently used frame giving way, and a frame is written back only
// when it was marked dirty. Blocks that are freed again are kept as 8-byte records in the first
// pages of the store itself and handed out first fit; a freed block merges with its free
// neighbours, and blocks at the end of the store give their room back to the allocation point.
//
// Handles are 32-bit values, 0 being nil. For the paged backends the high word is the page (from
// 1) and the low word the block's offset in it; for the heap backend a handle is a slot number.
//
//   VirtMem& vm = virtMem();
//   if (vm.SetupDisk("TVPROMPT.$$$", 5, 4096, 1000) != 0) ...;  // the heap stays active
//   VmHandle h;
//   if (!vm.Alloc(h, 161)) ...;                   // no room
//   std::memcpy(vm.Deref(h), rec, 161);           // the address is good until the next store call
//   vm.MarkDirty(h);                              // after every change, or the change may be lost
//   vm.Free(h, 161);                              // h becomes nil
//
// A failure the store cannot report to its caller (a page that cannot be read, written or mapped
// while it is in use, or a full free-record array while freeing) is critical: the store prints
// "VirtMem Critical Error: " and the code on the standard output and ends the program with exit
// code 1, its exit procedures running, so that the swap file is removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tv::prompt {

using VmHandle = uint32_t;
constexpr VmHandle kNilHandle = 0;

enum class VmBackend : uint8_t { Heap = 0, Ems = 1, Xms = 2, Disk = 3 };

// Error codes of the set-up functions and of critical errors. Any other code is the DOS error or
// the I/O result (100 a short read, 101 a short write) of the swap file, or the XMS driver's error
// of a move.
constexpr uint16_t kVmOk = 0;
constexpr uint16_t kVmBadGeometry = 106;    // fewer than 2 frames, or a page size of 0 (or above 65,528)
constexpr uint16_t kVmNoDriver = 151;       // no EMS or XMS driver
constexpr uint16_t kVmNoMemory = 152;       // no free EMS pages or extended memory, or the EMS allocation failed
constexpr uint16_t kVmXmsAllocFailed = 155;
constexpr uint16_t kVmMapFailed = 160;      // an EMS page could not be mapped
constexpr uint16_t kVmNoHeap = 203;         // no heap for the tables or the frame buffers
constexpr uint16_t kVmNoRecords = 204;      // the free-record capacity cannot be met, or the array is full
constexpr uint16_t kVmReadFault = 100;      // a short read of the swap file
constexpr uint16_t kVmWriteFault = 101;     // a short write of the swap file (a full disk)

class PagedStore;

class VirtMem {
public:
    VirtMem();   // the heap backend
    ~VirtMem();  // Done
    VirtMem(const VirtMem&) = delete;
    VirtMem& operator=(const VirtMem&) = delete;

    // Each set-up first shuts an active paged backend down; it returns 0, or an error code with the
    // heap backend active. `capacity` is the number of free records the store can keep.
    //
    // Expanded memory: up to `pages` pages of 16,384 bytes, in the 4 frames of the EMS page frame.
    uint16_t SetupEms(uint16_t pages, uint16_t capacity);
    // Extended memory: up to `kilobytes` KB in pages of `pageSize` bytes (rounded up to a multiple
    // of 8), `frames` frames on the heap.
    uint16_t SetupXms(uint16_t kilobytes, uint16_t frames, uint16_t pageSize, uint16_t capacity);
    // A swap file beside `name` (a DOS or Linux path): the name part becomes unique to this store
    // ("TVPROMPT.$$$" may become "TVPR0Q7K.$$$"), the file is created exclusively and removed by
    // Done, at the end of the program and when a signal ends it. SwapFile() names it.
    uint16_t SetupDisk(std::string_view name, uint16_t frames, uint16_t pageSize, uint16_t capacity);
    // A limit on the EMS or XMS memory the next set-up takes, in kilobytes (0 = none).
    void SetLimitKb(uint16_t kilobytes) { limitKb_ = kilobytes; }

    // A block of `size` bytes (1 to the page size); false when there is no room.
    bool Alloc(VmHandle& h, uint16_t size);
    // Frees the block of `h` allocated with `size`; `h` becomes nil. The nil handle and handles
    // that name no place in the store are left alone; a block must be freed once only.
    void Free(VmHandle& h, uint16_t size);
    // The block's address in memory, valid until the next call of the store; nullptr for nil.
    void* Deref(VmHandle h);
    // The page holding the block is written back before its frame is used for another page.
    void MarkDirty(VmHandle h);
    // Frees every block of the store at once (for its only user, which gives all of them up):
    // freeing them one by one can need more free records than the store has.
    void FreeAll();
    // Bytes still available, and the largest block that can still be allocated.
    int64_t MemAvail();
    int64_t MaxAvail();
    // Shuts a paged backend down and releases everything it holds; the heap backend is active
    // again. Blocks allocated on the heap stay valid.
    void Done();

    VmBackend Backend() const;
    uint16_t PageSize() const;           // 0 for the heap backend
    const std::string& SwapFile() const; // the swap file's DOS or Linux name, empty without one

private:
    struct HeapBlocks;
    std::unique_ptr<HeapBlocks> heap_;
    std::unique_ptr<PagedStore> paged_;
    uint16_t limitKb_ = 0;
};

// The program's store.
VirtMem& virtMem();
// Chains the exit procedure that shuts the program's store down (and so removes the swap file).
void InstallVirtMemExit();

}  // namespace tv::prompt

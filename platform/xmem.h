// Expanded and extended memory, as a program sees them on a PC whose memory drivers are loaded:
//  - the expanded-memory manager hands out 16 KB logical pages under a handle and maps any of them
//    into one of the four physical pages of its page frame, a 64 KB window in conventional memory;
//    what a program writes into a physical page belongs to the logical page mapped there;
//  - the extended-memory driver hands out blocks counted in kilobytes and moves bytes between them
//    and conventional memory.
// Both live in this process's own memory. The machine starts with 32 free expanded pages and 600 KB
// of free extended memory; a test installs another machine, takes a driver away, or fails any call
// through the fault hook.
#pragma once

#include <cstdint>
#include <functional>

namespace tv::xmem {

// --- Expanded memory ---------------------------------------------------------------------------

constexpr uint32_t kEmsPageSize = 16384;
constexpr uint8_t kEmsPhysicalPages = 4;

// Status bytes of the expanded-memory manager.
constexpr uint8_t kEmsOk = 0x00;
constexpr uint8_t kEmsSoftwareFault = 0x80;
constexpr uint8_t kEmsBadHandle = 0x83;
constexpr uint8_t kEmsNoHandles = 0x85;
constexpr uint8_t kEmsNotEnoughPages = 0x88;
constexpr uint8_t kEmsZeroPages = 0x89;
constexpr uint8_t kEmsBadLogicalPage = 0x8A;
constexpr uint8_t kEmsBadPhysicalPage = 0x8B;

// True when the manager's device can be opened.
bool EmsPresent();
uint8_t EmsFreePages(uint16_t& freePages, uint16_t& totalPages);
uint8_t EmsAllocate(uint16_t pages, uint16_t& handle);
// Maps logical page `logical` of `handle` into physical page `physical` (0 to 3).
uint8_t EmsMap(uint16_t handle, uint16_t logical, uint8_t physical);
// Gives the handle's pages back; the physical pages that showed them show nothing any more.
uint8_t EmsRelease(uint16_t handle);
// The page frame: the four physical pages, one after another.
uint8_t* EmsPageFrame();

// --- Extended memory ---------------------------------------------------------------------------

// Status bytes of the extended-memory driver.
constexpr uint8_t kXmsOk = 0x00;
constexpr uint8_t kXmsNotImplemented = 0x80;
constexpr uint8_t kXmsAllAllocated = 0xA0;
constexpr uint8_t kXmsNoHandles = 0xA1;
constexpr uint8_t kXmsBadHandle = 0xA2;
constexpr uint8_t kXmsBadOffset = 0xA4;
constexpr uint8_t kXmsBadLength = 0xA7;

// True when the driver is loaded and its entry point known.
bool XmsPresent();
// The largest free block and the whole free memory, in kilobytes.
uint8_t XmsQueryFree(uint16_t& largestKb, uint16_t& totalKb);
uint8_t XmsAllocate(uint16_t kilobytes, uint16_t& handle);
// Moves `length` bytes (an even count) between conventional memory and the block at `offset`.
uint8_t XmsMoveIn(uint16_t handle, uint32_t offset, const void* src, uint32_t length);
uint8_t XmsMoveOut(uint16_t handle, uint32_t offset, void* dst, uint32_t length);
uint8_t XmsFree(uint16_t handle);

// --- The emulated machine ----------------------------------------------------------------------

struct Machine {
    bool emsPresent = true;
    uint16_t emsPages = 32;   // free logical pages
    bool xmsPresent = true;
    uint16_t xmsKb = 600;     // free extended memory, one block
};
// Installs `machine` with nothing allocated (every earlier handle becomes invalid).
void Install(const Machine& machine);

// A hook that sees every driver call except the presence tests: return a status byte to fail the
// call, 0 to let it run.
enum class Op { EmsFreePages, EmsAllocate, EmsMap, EmsRelease, XmsQueryFree, XmsAllocate, XmsMoveIn, XmsMoveOut, XmsFree };
using FaultHook = std::function<uint8_t(Op op)>;
void SetFaultHook(FaultHook hook);  // an empty hook removes it

}  // namespace tv::xmem

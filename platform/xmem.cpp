/*
 * Answers expanded- and extended-memory calls from one process-wide state. A call that returns a
 * status first checks that its driver is present, then asks the fault hook, and only then looks at
 * its arguments, so an injected fault wins over a bad handle. Expanded pages are reached through
 * mappings laid over a frame whose address stays fixed, while extended blocks are byte vectors
 * that are copied in and out. Free memory is not stored but worked out from the live handles.
 * Install drops the handles and mappings but leaves the hook in place.
 */
#include "platform/xmem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace tv::xmem {

namespace {

// The limit holds for each kind of memory by itself, since the two maps are numbered separately.
constexpr size_t kMaxHandles = 255;

struct Mapping {
    // Zero can stand for an empty page because NewHandle starts at 1.
    uint16_t handle = 0;   // 0 = nothing mapped
    uint16_t logical = 0;
};

// Expanded memory is the real thing in small: every handle's pages are a memory file, and mapping
// a logical page puts that part of the file into the page frame, so that a page mapped into two
// physical pages is one memory, as it is on the board.
struct EmsHandle {
    int fd = -1;
    uint16_t pages = 0;
};

struct State {
    State() {
        // Reserves 4 * 16384 = 65536 bytes in one piece. Later mappings are laid over this range,
        // so a pointer from EmsPageFrame keeps its value.
        void* p = mmap(nullptr, kEmsPhysicalPages * kEmsPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        frame = static_cast<uint8_t*>(p);
    }
    Machine machine;
    std::map<uint16_t, EmsHandle> ems;
    std::map<uint16_t, std::vector<uint8_t>> xms;   // handle -> its block
    Mapping mapped[kEmsPhysicalPages];
    uint8_t* frame = nullptr;
    FaultHook hook;
};

// At namespace scope, so that it is made before and outlives every store that a function-local
// static owns (the program's store shuts down at exit).
State g_state;
State& state() { return g_state; }

uint8_t* Physical(uint8_t physical) { return state().frame + size_t(physical) * kEmsPageSize; }

// Shows nothing (fresh zero memory) in physical page `physical`.
void Unmap(uint8_t physical) {
    // MAP_FIXED replaces what was at this address, so the frame has no hole and the old memory
    // file loses this mapping.
    mmap(Physical(physical), kEmsPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    // The record must be cleared too, or EmsMap could take a later handle with the same number for
    // the one already shown.
    state().mapped[physical] = {};
}

uint8_t Hook(Op op) {
    State& s = state();
    return s.hook ? s.hook(op) : 0;
}

// Gives the lowest free number from 1 to 255, so a released handle is soon used again; 0 means
// that none is left.
template <class T>
uint16_t NewHandle(const std::map<uint16_t, T>& used) {
    for (uint16_t h = 1; h <= kMaxHandles; ++h)
        if (!used.count(h)) return h;
    return 0;
}

uint16_t EmsPagesInUse() {
    size_t n = 0;
    for (auto& [h, e] : state().ems) n += e.pages;
    return uint16_t(n);
}

uint32_t XmsKbInUse() {
    size_t n = 0;
    for (auto& [h, block] : state().xms) n += block.size() / 1024;
    return uint32_t(n);
}

}  // namespace

bool EmsPresent() { return state().machine.emsPresent; }

uint8_t EmsFreePages(uint16_t& freePages, uint16_t& totalPages) {
    freePages = totalPages = 0;
    if (!EmsPresent()) return kEmsSoftwareFault;
    if (uint8_t e = Hook(Op::EmsFreePages)) return e;
    totalPages = state().machine.emsPages;
    freePages = uint16_t(totalPages - EmsPagesInUse());
    return kEmsOk;
}

uint8_t EmsAllocate(uint16_t pages, uint16_t& handle) {
    handle = 0;
    State& s = state();
    if (!s.machine.emsPresent) return kEmsSoftwareFault;
    if (uint8_t e = Hook(Op::EmsAllocate)) return e;
    if (pages == 0) return kEmsZeroPages;
    // EmsAllocate lets the pages in use grow no further than the machine's total, so the
    // difference is not negative: with 32 pages and 8 in use, 24 more pass and 25 fail.
    if (pages > s.machine.emsPages - EmsPagesInUse()) return kEmsNotEnoughPages;
    uint16_t h = NewHandle(s.ems);
    if (h == 0) return kEmsNoHandles;
    int fd = memfd_create("ems", MFD_CLOEXEC);
    if (fd < 0) return kEmsSoftwareFault;
    // The file needs its full length before it is mapped, as touching a mapped page beyond a
    // file's end raises SIGBUS. The new pages read as zero.
    if (ftruncate(fd, off_t(pages) * kEmsPageSize) != 0) {
        ::close(fd);
        return kEmsSoftwareFault;
    }
    // From here the map entry owns the descriptor; EmsRelease or Install closes it.
    s.ems[h] = {fd, pages};
    handle = h;
    return kEmsOk;
}

uint8_t EmsMap(uint16_t handle, uint16_t logical, uint8_t physical) {
    State& s = state();
    if (!s.machine.emsPresent) return kEmsSoftwareFault;
    if (uint8_t e = Hook(Op::EmsMap)) return e;
    auto it = s.ems.find(handle);
    if (it == s.ems.end()) return kEmsBadHandle;
    // This test has to come before `physical` is used as an index into the mapping records.
    if (physical >= kEmsPhysicalPages) return kEmsBadPhysicalPage;
    if (logical >= it->second.pages) return kEmsBadLogicalPage;
    Mapping& m = s.mapped[physical];
    // The page is already shown here, so its contents are current and no new mapping is needed.
    if (m.handle == handle && m.logical == logical) return kEmsOk;
    // MAP_SHARED sends writes to the memory file, which keeps them when another page is mapped
    // here. Logical page 3 starts at byte 3 * 16384 = 49152.
    if (mmap(Physical(physical), kEmsPageSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, it->second.fd,
             off_t(logical) * kEmsPageSize) == MAP_FAILED)
        return kEmsSoftwareFault;
    m = {handle, logical};
    return kEmsOk;
}

uint8_t EmsRelease(uint16_t handle) {
    State& s = state();
    if (!s.machine.emsPresent) return kEmsSoftwareFault;
    if (uint8_t e = Hook(Op::EmsRelease)) return e;
    auto it = s.ems.find(handle);
    if (it == s.ems.end()) return kEmsBadHandle;
    // A mapping keeps a memory file alive after its descriptor is closed, so without this step the
    // frame would still show the released pages.
    for (uint8_t p = 0; p < kEmsPhysicalPages; ++p)
        if (s.mapped[p].handle == handle) Unmap(p);
    ::close(it->second.fd);
    s.ems.erase(it);
    return kEmsOk;
}

uint8_t* EmsPageFrame() { return state().frame; }

bool XmsPresent() { return state().machine.xmsPresent; }

uint8_t XmsQueryFree(uint16_t& largestKb, uint16_t& totalKb) {
    largestKb = totalKb = 0;
    if (!XmsPresent()) return kXmsNotImplemented;
    if (uint8_t e = Hook(Op::XmsQueryFree)) return e;
    uint32_t used = XmsKbInUse(), all = state().machine.xmsKb;
    // Fragmentation is not modelled, so both results are equal: 600 KB with 400 in use gives 200
    // for each.
    totalKb = largestKb = uint16_t(all > used ? all - used : 0);
    return totalKb == 0 ? kXmsAllAllocated : kXmsOk;
}

uint8_t XmsAllocate(uint16_t kilobytes, uint16_t& handle) {
    handle = 0;
    State& s = state();
    if (!s.machine.xmsPresent) return kXmsNotImplemented;
    if (uint8_t e = Hook(Op::XmsAllocate)) return e;
    // A request for 0 KB passes even when all memory is taken, and gets a handle to an empty
    // block.
    if (kilobytes + XmsKbInUse() > s.machine.xmsKb) return kXmsAllAllocated;
    uint16_t h = NewHandle(s.xms);
    if (h == 0) return kXmsNoHandles;
    s.xms[h].assign(size_t(kilobytes) * 1024, 0);
    handle = h;
    return kXmsOk;
}

namespace {
// Finds the block and checks the range, setting `block` only on success. The offset is compared
// first so that the subtraction cannot wrap: in a 1024-byte block at offset 1000, length 24 passes
// and 26 fails. Length 0 is accepted, even right at the end.
uint8_t CheckMove(uint16_t handle, uint32_t offset, uint32_t length, std::vector<uint8_t>*& block) {
    State& s = state();
    auto it = s.xms.find(handle);
    if (it == s.xms.end()) return kXmsBadHandle;
    if (length % 2 != 0) return kXmsBadLength;
    if (offset > it->second.size() || length > it->second.size() - offset) return kXmsBadOffset;
    block = &it->second;
    return kXmsOk;
}
}  // namespace

uint8_t XmsMoveIn(uint16_t handle, uint32_t offset, const void* src, uint32_t length) {
    if (!XmsPresent()) return kXmsNotImplemented;
    if (uint8_t e = Hook(Op::XmsMoveIn)) return e;
    std::vector<uint8_t>* block = nullptr;
    if (uint8_t e = CheckMove(handle, offset, length, block)) return e;
    std::memcpy(block->data() + offset, src, length);
    return kXmsOk;
}

uint8_t XmsMoveOut(uint16_t handle, uint32_t offset, void* dst, uint32_t length) {
    if (!XmsPresent()) return kXmsNotImplemented;
    if (uint8_t e = Hook(Op::XmsMoveOut)) return e;
    std::vector<uint8_t>* block = nullptr;
    if (uint8_t e = CheckMove(handle, offset, length, block)) return e;
    std::memcpy(dst, block->data() + offset, length);
    return kXmsOk;
}

uint8_t XmsFree(uint16_t handle) {
    State& s = state();
    if (!s.machine.xmsPresent) return kXmsNotImplemented;
    if (uint8_t e = Hook(Op::XmsFree)) return e;
    // The erase count is 0 for an unknown or already freed handle, which becomes the bad-handle
    // status.
    return s.xms.erase(handle) ? kXmsOk : kXmsBadHandle;
}

void Install(const Machine& machine) {
    State& s = state();
    s.machine = machine;
    for (uint8_t p = 0; p < kEmsPhysicalPages; ++p) Unmap(p);
    for (auto& [h, e] : s.ems) ::close(e.fd);
    s.ems.clear();
    s.xms.clear();
}

void SetFaultHook(FaultHook hook) { state().hook = std::move(hook); }

}  // namespace tv::xmem

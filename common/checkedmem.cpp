/*
 * Serves memory requests under one program-wide heap-error function and keeps bit sets in plain
 * byte arrays. GetMemOrNil swaps that shared function for the length of one request, so the loop
 * in GetMemChecked yields nullptr instead of ending the program. The bit functions get no array
 * size: the caller's buffer must cover the highest bit number passed.
 */
#include "common/checkedmem.h"

#include <cstdio>
#include <cstdlib>

#include "platform/memory.h"

namespace tv {

namespace {

// The run-time's own answer: a failed allocation is a run-time error (203, heap overflow).
int HeapStop(size_t) { return 0; }

HeapErrorFn& heapErrorFn() {
    static HeapErrorFn fn = HeapStop;
    return fn;
}

}  // namespace

HeapErrorFn HeapError() { return heapErrorFn(); }
// A null fn selects the default, so GetMemChecked can call the stored pointer without a test.
void SetHeapError(HeapErrorFn fn) { heapErrorFn() = fn ? fn : HeapStop; }

int HeapFailNil(size_t size) { return size == 0 ? 2 : 1; }

void* GetMemChecked(size_t size) {
    for (;;) {
        if (void* p = MemAlloc(size)) return p;
        int answer = heapErrorFn()(size);
        if (answer == 1) return nullptr;
        // Answers other than 1 and 2 all end the program, not just 0.
        if (answer != 2) {
            std::fputs("Runtime error 203: heap overflow\n", stderr);
            std::exit(203);
        }
    }
}

bool GetMemOrNil(void*& p, uint16_t size) {
    HeapErrorFn saved = heapErrorFn();
    heapErrorFn() = HeapFailNil;
    p = GetMemChecked(size);
    heapErrorFn() = saved;
    return p != nullptr;
}

void FreeMemNil(void*& p, uint16_t size) {
    if (!p) return;
    MemFree(p, size);
    p = nullptr;
}

bool BitTest(const uint8_t* bits, uint16_t n) { return (bits[n >> 3] >> (n & 7)) & 1; }
void BitSet(uint8_t* bits, uint16_t n) { bits[n >> 3] |= uint8_t(1u << (n & 7)); }
void BitClear(uint8_t* bits, uint16_t n) { bits[n >> 3] &= uint8_t(~(1u << (n & 7))); }
void BitToggle(uint8_t* bits, uint16_t n) { bits[n >> 3] ^= uint8_t(1u << (n & 7)); }

// Rounds up to whole bytes: count 10 clears 2 bytes, so bits 10 to 15 go too.
void BitsClear(uint8_t* bits, uint16_t count) {
    for (uint32_t i = 0; i < (uint32_t(count) + 7) / 8; ++i) bits[i] = 0x00;
}

void BitsFill(uint8_t* bits, uint16_t count) {
    for (uint32_t i = 0; i < (uint32_t(count) + 7) / 8; ++i) bits[i] = 0xFF;
}

int32_t BitNextSet(const uint8_t* bits, uint16_t from, uint16_t limit) {
    // 32 bits wide, so that with limit 65535 n can reach 65536 and end the loop instead of
    // wrapping to 0.
    uint32_t n = uint32_t(from) + 1;
    while (n <= limit) {
        if ((n & 7) == 0 && bits[n >> 3] == 0) {  // a whole zero byte
            n += 8;
            continue;
        }
        if (BitTest(bits, uint16_t(n))) return int32_t(n);
        ++n;
    }
    return -1;
}

int32_t BitCount(const uint8_t* bits, uint16_t limit) {
    // BitNextSet starts above `from` and can't report bit 0, so it is counted here.
    int32_t count = BitTest(bits, 0) ? 1 : 0;
    int32_t n = 0;
    while ((n = BitNextSet(bits, uint16_t(n), limit)) >= 0) {
        ++count;
        if (n >= limit) break;
    }
    return count;
}

}  // namespace tv

// Checked memory (a failed request gives nullptr instead of stopping the program) and bit arrays
// (sets of numbered items, bit n is bit n & 7 of byte n / 8).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tv {

// A heap-error function: called with the size of a failed request, answers 0 (stop with a
// run-time error), 1 (return nullptr) or 2 (try again).
using HeapErrorFn = int (*)(size_t size);

// The program's heap-error function (the run-time's default stops the program).
HeapErrorFn HeapError();
void SetHeapError(HeapErrorFn fn);

// Answers 1 for a failed request and 2 when called with size 0.
int HeapFailNil(size_t size);

// Allocates `size` bytes through tv::MemAlloc with HeapFailNil in force for this one request; the
// previous heap-error function is put back. True when p is not nullptr.
bool GetMemOrNil(void*& p, uint16_t size);
// Frees `size` bytes at p and sets p to nullptr; a nullptr is left alone.
void FreeMemNil(void*& p, uint16_t size);

// Allocates through the program's heap-error function: nullptr when it answers 1; a run-time error
// ends the program when it answers 0.
void* GetMemChecked(size_t size);

bool BitTest(const uint8_t* bits, uint16_t n);
void BitSet(uint8_t* bits, uint16_t n);
void BitClear(uint8_t* bits, uint16_t n);
void BitToggle(uint8_t* bits, uint16_t n);
// The (count + 7) / 8 bytes become 00h or FFh (whole bytes).
void BitsClear(uint8_t* bits, uint16_t count);
void BitsFill(uint8_t* bits, uint16_t count);
// The smallest set bit n with from < n <= limit, or -1.
int32_t BitNextSet(const uint8_t* bits, uint16_t from, uint16_t limit);
// The number of set bits from 0 to limit.
int32_t BitCount(const uint8_t* bits, uint16_t limit);

}  // namespace tv

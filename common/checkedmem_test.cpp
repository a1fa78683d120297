/*
 * Exercises the bit functions on small arrays and at the top of the 16-bit range, then the
 * nil-returning allocation under a small memory budget. The heap-error function is shared by the
 * whole program, so the last test puts the default back when it is done.
 */
#include "common/checkedmem.h"

#include <gtest/gtest.h>

#include "platform/memory.h"

namespace tv {
namespace {

TEST(BitArray, SingleBitsAddressBitOfByte) {
    uint8_t bits[4] = {};
    BitSet(bits, 9);
    EXPECT_EQ(bits[1], 0x02);
    EXPECT_TRUE(BitTest(bits, 9));
    EXPECT_FALSE(BitTest(bits, 8));
    BitToggle(bits, 9);
    BitToggle(bits, 0);
    EXPECT_EQ(bits[1], 0x00);
    EXPECT_EQ(bits[0], 0x01);
    BitSet(bits, 31);
    BitClear(bits, 0);
    EXPECT_EQ(bits[0], 0x00);
    EXPECT_EQ(bits[3], 0x80);
}

TEST(BitArray, ClearAndFillWholeBytes) {
    uint8_t bits[4] = {0x11, 0x22, 0x33, 0x44};
    // Ten bits round up to two bytes, so byte 2 keeps its 33h.
    BitsClear(bits, 10);
    EXPECT_EQ(bits[0], 0);
    EXPECT_EQ(bits[1], 0);
    EXPECT_EQ(bits[2], 0x33);
    BitsFill(bits, 9);
    EXPECT_EQ(bits[1], 0xFF);
    EXPECT_EQ(bits[2], 0x33);
}

TEST(BitArray, NextSetAndCount) {
    // 8192 bytes hold bits 0 to 65535, as many as a uint16_t can number.
    uint8_t bits[8192] = {};
    BitSet(bits, 8);
    EXPECT_EQ(BitNextSet(bits, 7, 100), 8);
    EXPECT_EQ(BitNextSet(bits, 8, 100), -1);
    EXPECT_EQ(BitNextSet(bits, 0, 7), -1);  // bit 8 lies above the limit
    BitSet(bits, 65535);
    EXPECT_EQ(BitNextSet(bits, 8, 65535), 65535);

    uint8_t b2[2] = {};
    BitSet(b2, 0);
    BitSet(b2, 3);
    BitSet(b2, 15);
    EXPECT_EQ(BitCount(b2, 10), 2);
    EXPECT_EQ(BitCount(b2, 15), 3);
    EXPECT_EQ(BitCount(b2, 0), 1);
}

int MarkerFn(size_t) { return 1; }

TEST(CheckedMemory, FailedRequestGivesNilAndKeepsHeapErrorFunction) {
    // MarkerFn answers 1 just as HeapFailNil does, so only comparing the address shows that the
    // saved function came back.
    SetHeapError(MarkerFn);
    {
        ScopedMemBudget budget(100);
        // Starts non-null, so the nullptr seen below must come from the failed call.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_FALSE(GetMemOrNil(p, 1000));
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(HeapError(), &MarkerFn);
        EXPECT_TRUE(GetMemOrNil(p, 50));
        ASSERT_NE(p, nullptr);
        FreeMemNil(p, 50);
        EXPECT_EQ(p, nullptr);
        FreeMemNil(p, 50);  // a nil pointer is left alone
    }
    SetHeapError(nullptr);
    EXPECT_EQ(HeapFailNil(10), 1);
    EXPECT_EQ(HeapFailNil(0), 2);
}

}  // namespace
}  // namespace tv

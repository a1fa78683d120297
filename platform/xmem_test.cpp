/*
 * Runs the emulated memory through its public calls: page contents seen through different parts of
 * the frame, block moves at the very end of a block, limits, absent drivers and injected faults.
 * The fixture installs the default machine before each test, so the expected counts start from 32
 * pages and 600 KB.
 */
#include "platform/xmem.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tv::xmem {
namespace {

struct FreshMachine : ::testing::Test {
    void SetUp() override { Install(Machine{}); }
    void TearDown() override {
        // The hook belongs to the whole process and Install does not remove it, so it would
        // otherwise reach into the next test.
        SetFaultHook(nullptr);
        Install(Machine{});
    }
};

TEST_F(FreshMachine, ExpandedPagesKeepWhatWasWrittenThroughTheFrame) {
    uint16_t freePages = 0, total = 0;
    ASSERT_EQ(EmsFreePages(freePages, total), kEmsOk);
    EXPECT_EQ(freePages, 32);
    uint16_t h = 0;
    ASSERT_EQ(EmsAllocate(8, h), kEmsOk);
    EmsFreePages(freePages, total);
    EXPECT_EQ(freePages, 24);
    uint8_t* frame = EmsPageFrame();
    // Logical pages 0..7 each get their number, written through physical page 1.
    for (uint16_t l = 0; l < 8; ++l) {
        ASSERT_EQ(EmsMap(h, l, 1), kEmsOk);
        std::memset(frame + kEmsPageSize, 'a' + l, kEmsPageSize);
    }
    // Read back through other physical pages, in another order.
    for (uint16_t l = 8; l-- > 0;) {
        // Page 7 is read through physical page 3, page 6 through 2, and so on, so most pages come
        // back at another address than the one they were written at.
        uint8_t phys = uint8_t(l % 4);
        ASSERT_EQ(EmsMap(h, l, phys), kEmsOk);
        EXPECT_EQ(frame[phys * kEmsPageSize], 'a' + l) << l;
        EXPECT_EQ(frame[phys * kEmsPageSize + kEmsPageSize - 1], 'a' + l) << l;
    }
    EXPECT_EQ(EmsMap(h, 8, 0), kEmsBadLogicalPage);
    EXPECT_EQ(EmsMap(h, 0, 4), kEmsBadPhysicalPage);
    EXPECT_EQ(EmsMap(h + 1, 0, 0), kEmsBadHandle);
    uint16_t big = 0;
    // 8 of the 32 pages are taken, so 25 is one more than the 24 left.
    EXPECT_EQ(EmsAllocate(25, big), kEmsNotEnoughPages);
    EXPECT_EQ(EmsAllocate(0, big), kEmsZeroPages);
    ASSERT_EQ(EmsRelease(h), kEmsOk);
    EXPECT_EQ(EmsRelease(h), kEmsBadHandle);
    EmsFreePages(freePages, total);
    EXPECT_EQ(freePages, 32);
}

TEST_F(FreshMachine, ExtendedBlocksMoveInAndOut) {
    uint16_t largest = 0, total = 0;
    ASSERT_EQ(XmsQueryFree(largest, total), kXmsOk);
    EXPECT_EQ(largest, 600);
    uint16_t a = 0, b = 0;
    ASSERT_EQ(XmsAllocate(400, a), kXmsOk);
    EXPECT_EQ(XmsAllocate(201, b), kXmsAllAllocated);
    ASSERT_EQ(XmsAllocate(200, b), kXmsOk);
    // 400 + 200 uses up all 600 KB, and a query that finds nothing free reports that as a status.
    EXPECT_EQ(XmsQueryFree(largest, total), kXmsAllAllocated);
    char in[64], out[64] = {};
    // As 7 is odd, the 64 values all differ even after wrapping at 256, so a shifted copy would
    // show.
    for (int i = 0; i < 64; ++i) in[i] = char(i * 7);
    ASSERT_EQ(XmsMoveIn(a, 400 * 1024 - 64, in, 64), kXmsOk);
    ASSERT_EQ(XmsMoveOut(a, 400 * 1024 - 64, out, 64), kXmsOk);
    EXPECT_EQ(std::memcmp(in, out, 64), 0);
    // Two bytes further on, the same 64 bytes would end 2 bytes past the block.
    EXPECT_EQ(XmsMoveIn(a, 400 * 1024 - 62, in, 64), kXmsBadOffset);
    EXPECT_EQ(XmsMoveIn(a, 0, in, 63), kXmsBadLength);
    EXPECT_EQ(XmsMoveOut(99, 0, out, 2), kXmsBadHandle);
    ASSERT_EQ(XmsFree(a), kXmsOk);
    XmsQueryFree(largest, total);
    EXPECT_EQ(largest, 400);
}

TEST_F(FreshMachine, AbsentDriversAndInjectedFaults) {
    Install(Machine{false, 0, false, 0});
    EXPECT_FALSE(EmsPresent());
    EXPECT_FALSE(XmsPresent());
    uint16_t h = 0;
    EXPECT_NE(EmsAllocate(1, h), kEmsOk);
    EXPECT_NE(XmsAllocate(1, h), kXmsOk);
    Install(Machine{});
    // Only mapping fails, so the allocation before it still gives a valid handle.
    SetFaultHook([](Op op) -> uint8_t { return op == Op::EmsMap ? kEmsSoftwareFault : 0; });
    ASSERT_EQ(EmsAllocate(1, h), kEmsOk);
    EXPECT_EQ(EmsMap(h, 0, 0), kEmsSoftwareFault);
}

}  // namespace
}  // namespace tv::xmem

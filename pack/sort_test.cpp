/*
 * Runs whole sorts against the file layer and compares result code, output and run files with what
 * the input should give. Sort wraps ExternalSort with vectors as source and target and notes the
 * highest run number, which RunFilesFor predicts from the number of initial runs. Inputs are sized
 * from SortCapacity, so a test can choose how many runs occur; with the least memory the capacity
 * is 4, and a few dozen elements already force merges.
 */
#include "pack/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "platform/dosfs.h"
#include "platform/memory.h"
#include "tools/testing/temp_dir.h"

namespace tv::pack {
namespace {

using Elem = std::vector<uint8_t>;

std::vector<Elem> RandomElems(size_t count, uint16_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Elem> v(count, Elem(size));
    for (auto& e : v)
        for (auto& b : e) b = uint8_t(rng() % 7);  // few distinct bytes, so equal keys occur
    return v;
}

// Searches the current directory, where SortTempName puts its files.
bool NoRunFilesLeft() {
    dos::SearchRec s;
    return dos::FindFirst("SOR*.TMP", dos::kAttrAnyFile, s) == dos::kNoMoreFiles;
}

// Sorts `in` through ExternalSort; records the highest run file number asked for.
struct SortRun {
    int code = -1;
    std::vector<Elem> out;
    uint32_t runFiles = 0;
};

// Orders by memcmp, which for vectors of equal length agrees with their operator<, so std::sort
// yields the expected output.
SortRun Sort(const std::vector<Elem>& in, uint16_t size, int32_t memory) {
    SortRun r;
    std::vector<uint8_t> buf(size);
    r.code = ExternalSort(
        memory, size,
        [&] {
            for (const Elem& e : in)
                if (!SortPutElement(e.data())) return;
        },
        [size](const void* a, const void* b) { return std::memcmp(a, b, size) < 0; },
        [&] {
            while (SortGetElement(buf.data())) r.out.emplace_back(buf);
        },
        [&](uint32_t n) {
            // Names are also asked for when a run is opened or erased, so the maximum is kept
            // rather than a count of calls.
            r.runFiles = std::max(r.runFiles, n);
            return SortTempName(n);
        });
    return r;
}

// Run files a sort of `runs` initial runs creates in total: every merge of five adds one.
uint32_t RunFilesFor(uint32_t runs) {
    if (runs <= 1) return 0;
    uint32_t total = runs, merged = 0;
    // For 26 runs the waiting number goes 26, 22, 18, 14, 10, 6, 2: six merges and 32 files in
    // total.
    while (total - merged > 5) {
        ++total;
        merged += 5;
    }
    return total;
}

// Sizes 63 and 64 lie on either side of the change to pointers, and 65533 lies above its upper
// end.
TEST(ExternalSort, MatchesStdSortAcrossSizesAndRuns) {
    testing::TempDir dir;
    const struct {
        uint16_t size;
        int32_t memory;
        uint32_t runs;  // initial runs wanted: 0 = everything fits in memory
    } cases[] = {
        {4, SortMinMemory(4), 0},    {4, SortMinMemory(4), 3},     {4, SortMinMemory(4), 6},
        {4, SortMinMemory(4), 26},   {6, 40000, 3},                {6, 200000, 6},
        {1, SortMinMemory(1), 6},    {63, 20000, 3},               {64, SortMinMemory(64), 6},
        {100, SortMinMemory(100), 26}, {100, 300000, 0},           {65533, 500000, 3},
    };
    uint32_t seed = 1;
    for (auto c : cases) {
        int32_t cap = SortCapacity(c.memory, c.size);
        ASSERT_GE(cap, 4) << c.size;
        // The last run is a little over half full: a capacity of 4 and 3 runs give 4 * 2 + 2 + 1 =
        // 11 elements, spilled as 4, 4 and 3.
        size_t count = c.runs == 0 ? size_t(cap) : size_t(cap) * (c.runs - 1) + size_t(cap) / 2 + 1;
        auto in = RandomElems(count, c.size, seed++);
        SortRun r = Sort(in, c.size, c.memory);
        auto expect = in;
        std::sort(expect.begin(), expect.end());
        EXPECT_EQ(r.code, kSortOk) << c.size << " " << c.runs;
        EXPECT_TRUE(r.out == expect) << c.size << " " << c.runs;
        EXPECT_EQ(r.runFiles, RunFilesFor(c.runs)) << c.size << " " << c.runs;
        EXPECT_TRUE(NoRunFilesLeft()) << c.size << " " << c.runs;
    }
}

TEST(ExternalSort, ExactMultipleOfCapacityAndTinyInputs) {
    testing::TempDir dir;
    int32_t mem = SortMinMemory(4);
    int32_t cap = SortCapacity(mem, 4);
    // Three full loads make three runs, not four, because a spill waits for the next element and
    // Run writes the last load.
    for (size_t count : {size_t(1), size_t(2), size_t(3), size_t(cap) * 3}) {
        auto in = RandomElems(count, 4, uint32_t(count));
        if (count == 2) std::sort(in.rbegin(), in.rend());  // a pair that must change places
        SortRun r = Sort(in, 4, mem);
        auto expect = in;
        std::sort(expect.begin(), expect.end());
        EXPECT_EQ(r.code, kSortOk);
        EXPECT_TRUE(r.out == expect) << count;
        EXPECT_EQ(r.runFiles, count > size_t(cap) ? 3u : 0u) << count;
    }
}

TEST(ExternalSort, EqualElementsComeOutInFullNumber) {
    testing::TempDir dir;
    int32_t mem = SortMinMemory(8);
    // Seven full runs, so equal elements pass through the quicksort, one merge into a file and the
    // final merge of three runs.
    std::vector<Elem> in(size_t(SortCapacity(mem, 8)) * 7, Elem(8, 0x55));
    SortRun r = Sort(in, 8, mem);
    EXPECT_EQ(r.code, kSortOk);
    EXPECT_EQ(r.out.size(), in.size());
}

TEST(ExternalSort, ResultCodes) {
    testing::TempDir dir;
    auto one = RandomElems(1, 4, 9);
    EXPECT_EQ(Sort(one, 0, 100000).code, kSortBadParameter);
    EXPECT_EQ(Sort(one, 4, 100).code, kSortBadParameter);  // not even six one-element pages
    // One byte under the minimum leaves room for only five one-element pages.
    for (uint16_t size : {uint16_t(4), uint16_t(100)})
        EXPECT_EQ(Sort(RandomElems(1, size, 9), size, SortMinMemory(size) - 1).code, kSortBadParameter) << size;
    EXPECT_EQ(Sort({}, 4, 100000).code, kSortNoElements);
    {
        // The memory parameter is ample here, so the code must come from a refused allocation.
        ScopedMemBudget budget(100);
        EXPECT_EQ(Sort(one, 4, 100000).code, kSortNoMemory);
    }
    EXPECT_TRUE(NoRunFilesLeft());
    EXPECT_FALSE(SortPutElement(one[0].data()));  // outside a sort
}

TEST(ExternalSort, FileFailuresEndTheSortAndLeaveNoRunFile) {
    testing::TempDir dir;
    int32_t mem = SortMinMemory(4);
    // Eight runs of four elements. With one element per page each write carries one element, so
    // writes 1 to 32 make the runs and write 40 falls into the merge that follows.
    auto in = RandomElems(size_t(SortCapacity(mem, 4)) * 8, 4, 3);
    const struct {
        dos::Op op;
        int nth;          // the nth transfer of this kind on a run file fails
        uint16_t error;   // 0: a short write (full disk)
        int code;
    } cases[] = {
        {dos::Op::Write, 1, 0, kSortShortWrite},
        {dos::Op::Write, 40, 0, kSortShortWrite},  // during the merge of the first five runs
        {dos::Op::Create, 2, dos::kAccessDenied, dos::kAccessDenied},
        {dos::Op::Read, 3, dos::kReadFault, dos::kReadFault},
    };
    for (auto c : cases) {
        int seen = 0;
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
            // The order of the tests matters: seen counts only operations of the wanted kind on
            // run files.
            if (op != c.op || path.find("SOR") == std::string::npos || ++seen != c.nth) return 0;
            if (c.error) return c.error;
            // Halves the transfer without reporting an error, so only the byte count can reveal
            // it.
            count /= 2;
            return 0;
        });
        SortRun r = Sort(in, 4, mem);
        // Removed before the directory is checked, and before seen and c, which the hook refers
        // to, go out of scope.
        dos::SetFaultHook({});
        EXPECT_EQ(r.code, c.code) << int(c.op) << " " << c.nth;
        EXPECT_TRUE(NoRunFilesLeft()) << int(c.op) << " " << c.nth;
    }
}

// Four runs are waiting and put takes a single element, so the erasing falls to Run. Stopping
// early is no error.
TEST(ExternalSort, ConsumerThatStopsEarlyLeavesNoRunFile) {
    testing::TempDir dir;
    int32_t mem = SortMinMemory(4);
    auto in = RandomElems(size_t(SortCapacity(mem, 4)) * 4, 4, 5);
    uint8_t buf[4];
    int code = ExternalSort(
        mem, 4, [&] { for (auto& e : in) SortPutElement(e.data()); },
        [](const void* a, const void* b) { return std::memcmp(a, b, 4) < 0; },
        [&] { SortGetElement(buf); });
    EXPECT_EQ(code, kSortOk);
    EXPECT_TRUE(NoRunFilesLeft());
}

TEST(SortMinMemory, IsEnoughToRun) {
    testing::TempDir dir;
    for (uint16_t size : {uint16_t(1), uint16_t(4), uint16_t(64), uint16_t(1000), uint16_t(65535)}) {
        EXPECT_GE(SortCapacity(SortMinMemory(size), size), 4) << size;
        // One element more than the capacity of 4, so even this small input spills and merges two
        // runs.
        auto in = RandomElems(5, size, size);
        SortRun r = Sort(in, size, SortMinMemory(size));
        std::sort(in.begin(), in.end());
        EXPECT_EQ(r.code, kSortOk) << size;
        EXPECT_TRUE(r.out == in) << size;
    }
}

}  // namespace
}  // namespace tv::pack

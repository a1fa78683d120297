#include "isam/pagebuf.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv::isam {
namespace {

// A pool of four buffers; `owner` stands in for a fileblock.
class Pool : public ::testing::Test {
protected:
    Pool() {
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(pool.Add());
    }
    // Takes the buffer the pool reuses next and gives it page p.
    PageBuffer* Load(int32_t p) {
        PageBuffer* b = pool.Victim();
        pool.Assign(b, &owner, 1, p);
        return b;
    }
    // The pages in the order the pool would reuse their buffers (0 = empty).
    std::vector<int32_t> ReuseOrder() {
        std::vector<int32_t> out;
        PageBuffer* b = pool.Head();
        do {
            out.push_back(b->owner ? b->page : 0);
            b = b->prev;
        } while (b != pool.Head());
        return out;
    }
    PagePool pool;
    int owner = 0;
};

TEST_F(Pool, ReusesTheLeastRecentlyUsedBufferFirst) {
    for (int32_t p = 1; p <= 4; ++p) Load(p);
    EXPECT_EQ(ReuseOrder(), (std::vector<int32_t>{1, 2, 3, 4}));
    pool.Touch(pool.Find(&owner, 1, 1));  // the head itself: the head moves back one step
    EXPECT_EQ(ReuseOrder(), (std::vector<int32_t>{2, 3, 4, 1}));
    pool.Touch(pool.Find(&owner, 1, 3));
    EXPECT_EQ(ReuseOrder(), (std::vector<int32_t>{2, 4, 1, 3}));
    pool.Touch(pool.Find(&owner, 1, 3));  // already the most recent: nothing changes
    EXPECT_EQ(ReuseOrder(), (std::vector<int32_t>{2, 4, 1, 3}));
    Load(5);  // reuses page 2's buffer
    EXPECT_EQ(pool.Find(&owner, 1, 2), nullptr);
    EXPECT_NE(pool.Find(&owner, 1, 5), nullptr);
    EXPECT_EQ(pool.Find(&owner, 2, 5), nullptr);  // another index's page 5
    EXPECT_EQ(ReuseOrder(), (std::vector<int32_t>{4, 1, 3, 5}));
}

TEST_F(Pool, EmptiedBuffersAreReusedFirst) {
    for (int32_t p = 1; p <= 4; ++p) Load(p);
    pool.SetDirty(pool.Find(&owner, 1, 2));
    pool.SetDirty(pool.Find(&owner, 1, 3));
    pool.SetJournaled(pool.Find(&owner, 1, 3), true);
    pool.Empty(pool.Find(&owner, 1, 3));
    EXPECT_EQ(pool.DirtyCount(), 1u);
    EXPECT_EQ(pool.JournaledCount(), 0u);
    pool.Empty(pool.Find(&owner, 1, 4));
    pool.EmptiesFirst();
    EXPECT_EQ(ReuseOrder(), (std::vector<int32_t>{0, 0, 1, 2}));
    EXPECT_EQ(pool.Find(&owner, 1, 3), nullptr);
    Load(7);
    Load(8);
    EXPECT_EQ(ReuseOrder(), (std::vector<int32_t>{1, 2, 7, 8}));
}

TEST_F(Pool, GrowsOnDemandUpToItsLimit) {
    pool.SetGrowLimit(6);
    for (int32_t p = 1; p <= 8; ++p) Load(p);
    EXPECT_EQ(pool.Count(), 6u);
    EXPECT_EQ(ReuseOrder(), (std::vector<int32_t>{3, 4, 5, 6, 7, 8}));
    for (int32_t p = 3; p <= 8; ++p) EXPECT_NE(pool.Find(&owner, 1, p), nullptr) << p;
}

}  // namespace
}  // namespace tv::isam

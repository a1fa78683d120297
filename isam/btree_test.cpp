/*
 * Drives the index calls on a real fileblock named T and then looks beneath them, reading page
 * bytes and running CheckIndex, so both the answers and the page layout are pinned. Make creates
 * and opens the fileblock; Add and Delete expect success, while tests that expect an error call
 * AddKey or DeleteKey directly and compare Error(). The damage tests let the fileblock close,
 * patch bytes of T.IX, reopen and expect a particular refusal. The disk tests instead install a
 * hook that makes one chosen read or write come up short. Page arithmetic in the tests rests on
 * KeyLen 10 and at most 62 items a page, with 31 as the least a split or delete leaves in a leaf.
 */
#include "isam/btree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "isam/btree_check.h"
#include "isam/locking.h"
#include "isam/test_support.h"

namespace tv::isam {
namespace {

// A fileblock with one or more indexes in a fresh directory, and views of its pages.
class BTree : public testing::EngineTest {
protected:
    // Runs before the base fixture is torn down, so the fileblock is closed while the test engine
    // is still there.
    ~BTree() override {
        if (fb) CloseFileBlock(fb);
    }
    // The ASSERT here leaves only this helper: after a failed create the test body goes on, but
    // Reopen is not reached.
    void Make(std::initializer_list<KeyDescr> keys, bool save = false) {
        Start();
        CreateFileBlock("T", 30, int(keys.size()), Keys(keys));
        ASSERT_TRUE(engine().IsamSucceeded) << Error();
        Reopen(save);
    }
    void Reopen(bool save = false) {
        if (fb) CloseFileBlock(fb);
        OpenFileBlock(fb, "T", false, false, save, false);
        ASSERT_TRUE(engine().IsamSucceeded) << Error();
    }
    // Zero padding makes byte order equal number order for 0 to 99999: K(5) is "K00005" and sorts
    // before K(10), "K00010". Each such key has six characters.
    static std::string K(int i) {
        char b[16];
        std::snprintf(b, sizeof b, "K%05d", i);
        return b;
    }
    // With ref 0 the stored reference is i + 1, so key 0 gets 1. Delete has the same default, so
    // Delete(i) names exactly the pair that Add(i) stored, which an index with duplicates needs to
    // find its entry.
    void Add(int i, int32_t ref = 0, int keyNr = 1) {
        AddKey(fb, keyNr, ref ? ref : i + 1, K(i));
        ASSERT_TRUE(engine().IsamSucceeded) << Error() << " adding " << i;
    }
    void Delete(int i, int32_t ref = 0, int keyNr = 1) {
        DeleteKey(fb, keyNr, ref ? ref : i + 1, K(i));
        ASSERT_TRUE(engine().IsamSucceeded) << Error() << " deleting " << i;
    }
    // Returns a copy of the page as it is now; later adds and deletes do not show in it.
    std::vector<uint8_t> Page(int32_t page, int keyNr = 1) {
        std::vector<uint8_t> p;
        EXPECT_TRUE(ReadIndexPage(fb, keyNr, page, p)) << Error();
        return p;
    }
    // A page begins with its item count in two bytes, low byte first.
    int Items(int32_t page, int keyNr = 1) { return GetLE16(Page(page, keyNr).data()); }
    // Child i of a page (0 = LeftChild).
    int32_t Child(int32_t page, int i, int keyNr = 1) {
        auto p = Page(page, keyNr);
        int stride = ItemSize(fb->Keys[size_t(keyNr)].KeyLen);
        // LeftChild follows the count at offset 2 and the items begin at 6. In an item the child
        // number sits at +4, the key length at +8 and the key text at +9. Child 2 is therefore
        // read at 6 + stride + 4, from the second item.
        return int32_t(GetLE32(i == 0 ? p.data() + 2 : p.data() + 6 + (i - 1) * stride + 4));
    }
    int32_t Root(int keyNr = 1) { return fb->Keys[size_t(keyNr)].RootPage; }
    // Each call is also a soundness check, because a problem found by CheckIndex fails the test
    // with its text.
    IndexShape Shape(int keyNr = 1) {
        IndexShape s;
        EXPECT_TRUE(CheckIndex(fb, keyNr, s)) << s.problem;
        return s;
    }
    // Every entry by NextKey from the start.
    std::vector<std::pair<std::string, int32_t>> Walk(int keyNr = 1) {
        std::vector<std::pair<std::string, int32_t>> out;
        ResetKeyPosition(fb, keyNr);
        int32_t ref = 0;
        std::string key;
        for (;;) {
            NextKey(fb, keyNr, ref, key);
            // Any error ends the walk, so the error is compared afterwards: a defect or a failed
            // read must not pass for the end of the index.
            if (!engine().IsamSucceeded) break;
            out.push_back({key, ref});
        }
        EXPECT_EQ(Error(), kErrNoLarger);
        return out;
    }

    Fileblock* fb = nullptr;
};

TEST_F(BTree, EmptyIndexAnswersEveryLookup) {
    Make({{10, 0}});
    int32_t ref = 0;
    std::string key = "X";
    FindKey(fb, 1, ref, "X");
    EXPECT_EQ(Error(), kErrNoKey);
    SeekKey(fb, 1, ref, key);
    EXPECT_EQ(Error(), kErrSeekNone);
    NextKey(fb, 1, ref, key);
    EXPECT_EQ(Error(), kErrNoLarger);
    PrevKey(fb, 1, ref, key);
    EXPECT_EQ(Error(), kErrNoSmaller);
    EXPECT_EQ(KeyCount(fb, 1), 0);
    FindKey(fb, 2, ref, "X");
    EXPECT_EQ(Error(), kErrKeyNr);
    // KeyCount gives 0 for an empty index as well as for a bad key number; only the error tells
    // the two apart. Key numbers start at 1, so with one index both 0 and 2 are refused.
    EXPECT_EQ(KeyCount(fb, 0), 0);
    EXPECT_EQ(Error(), kErrKeyNr);
}

TEST_F(BTree, WalksBothWaysAndWrapsAfterTheEnds) {
    Make({{10, 0}});
    for (int i : {5, 1, 9, 3, 7}) Add(i);
    EXPECT_EQ(KeyCount(fb, 1), 5);
    int32_t ref = 0;
    std::string key;
    // After a reset there is no current entry: PrevKey then starts at the largest key and NextKey
    // at the smallest.
    ResetKeyPosition(fb, 1);
    PrevKey(fb, 1, ref, key);
    EXPECT_EQ(key, K(9));
    EXPECT_EQ(ref, 10);
    ResetKeyPosition(fb, 1);
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        NextKey(fb, 1, ref, key);
        seen.push_back(key);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{K(1), K(3), K(5), K(7), K(9)}));
    NextKey(fb, 1, ref, key);
    EXPECT_EQ(Error(), kErrNoLarger);
    NextKey(fb, 1, ref, key);  // after the end: the smallest again
    EXPECT_TRUE(engine().IsamSucceeded);
    EXPECT_EQ(key, K(1));
    PrevKey(fb, 1, ref, key);
    EXPECT_EQ(Error(), kErrNoSmaller);
    PrevKey(fb, 1, ref, key);  // after the start: the largest again
    EXPECT_EQ(key, K(9));
}

TEST_F(BTree, DuplicatesAreOrderedByRefNr) {
    // The 1 allows equal keys. Entries then count as equal only when key and reference both match,
    // so SMITH can stand under 3 and 7, but a second SMITH with 7 is a duplicate and a delete with
    // 5 finds nothing.
    Make({{10, 1}});
    AddKey(fb, 1, 7, "SMITH");
    AddKey(fb, 1, 3, "SMITH");
    AddKey(fb, 1, 5, "JONES");
    int32_t ref = 0;
    FindKey(fb, 1, ref, "SMITH");
    EXPECT_TRUE(engine().IsamSucceeded);
    EXPECT_EQ(ref, 3);
    std::string key;
    NextKey(fb, 1, ref, key);
    EXPECT_EQ(key, "SMITH");
    EXPECT_EQ(ref, 7);
    DeleteKey(fb, 1, 5, "SMITH");
    EXPECT_EQ(Error(), kErrDeleteKeyMissing);
    AddKey(fb, 1, 7, "SMITH");
    EXPECT_EQ(Error(), kErrDuplicateKey);
    // The beginning of a stored key is no match; FindKey wants the whole key.
    FindKey(fb, 1, ref, "SMIT");
    EXPECT_EQ(Error(), kErrNoKey);
    DeleteKey(fb, 1, 3, "SMITH");
    FindKey(fb, 1, ref, "SMITH");
    EXPECT_EQ(ref, 7);
    EXPECT_EQ(KeyCount(fb, 1), 2);
}

TEST_F(BTree, UniqueIndexRefusesEqualKeysAndDeletesWhateverRefNr) {
    // With 0 the key alone identifies an entry: reference 9 cannot join 4 under ABC, and the
    // delete with 1234 removes the entry stored with 4.
    Make({{10, 0}});
    AddKey(fb, 1, 4, "ABC");
    AddKey(fb, 1, 9, "ABC");
    EXPECT_EQ(Error(), kErrDuplicateKey);
    DeleteKey(fb, 1, 1234, "ABC");
    EXPECT_TRUE(engine().IsamSucceeded) << Error();
    EXPECT_EQ(KeyCount(fb, 1), 0);
}

TEST_F(BTree, SeekKeyFindsTheFirstKeyAtLeastTheArgument) {
    Make({{10, 0}});
    AddKey(fb, 1, 1, "A");
    AddKey(fb, 1, 2, "K");
    AddKey(fb, 1, 3, "Z");
    // "ZZ" lies beyond the last key, so nothing is found, while the empty argument lies before the
    // first. "A\x01" is longer than "A" and sorts after it, so the answer is already "K".
    const struct { const char* arg; int16_t error; const char* key; int32_t ref; } cases[] = {
        {"M", 0, "Z", 3}, {"ZZ", kErrSeekNone, "", 0}, {"K", 0, "K", 2}, {"", 0, "A", 1}, {"A\x01", 0, "K", 2},
    };
    for (auto c : cases) {
        int32_t ref = 0;
        std::string key = c.arg;
        // key goes in as the argument and comes out as the key found, which is why each case
        // starts with a fresh string.
        SeekKey(fb, 1, ref, key);
        EXPECT_EQ(Error(), c.error) << c.arg;
        if (c.error) continue;
        EXPECT_EQ(key, c.key) << c.arg;
        EXPECT_EQ(ref, c.ref) << c.arg;
    }
    // the position stays after the entry found
    int32_t ref = 0;
    // "B" lands on "K", so the NextKey that follows must give "Z" and not "K" again.
    std::string key = "B";
    SeekKey(fb, 1, ref, key);
    NextKey(fb, 1, ref, key);
    EXPECT_EQ(key, "Z");
}

TEST_F(BTree, KeyLengthsAreChecked) {
    Make({{6, 0}});
    AddKey(fb, 1, 1, "1234567");
    EXPECT_EQ(Error(), kErrKeyTooLong);
    // These keys are six characters long and fill KeyLen exactly. The count of 10 also shows that
    // the refused seven-character key left nothing behind.
    for (int i = 0; i < 10; ++i) Add(i);
    EXPECT_EQ(KeyCount(fb, 1), 10);
}

TEST_F(BTree, LongKeysAreCutTo35) {
    Make({{35, 0}});
    std::string k35(35, 'q');
    // The key has 39 characters and is still accepted, because it is cut to 35 before it is held
    // against KeyLen. In an index with a shorter KeyLen an overlong key is refused, not cut.
    AddKey(fb, 1, 8, k35 + "tail");
    EXPECT_TRUE(engine().IsamSucceeded) << Error();
    int32_t ref = 0;
    FindKey(fb, 1, ref, k35);
    EXPECT_EQ(ref, 8);
}

TEST_F(BTree, The63rdKeySplitsTheRootInto31And31) {
    Make({{10, 0}});
    for (int i = 0; i < 62; ++i) Add(i * 10);
    EXPECT_EQ(Items(Root()), 62);
    // A leaf has 0 as its LeftChild, so this shows that the full root is still a leaf.
    EXPECT_EQ(Child(Root(), 0), 0);
    // K(625) becomes the last of 63 keys in order. The middle one, the 32nd, is K(310); it moves
    // up as the separator and leaves 31 keys on either side.
    Add(625);
    int32_t root = Root();
    ASSERT_EQ(Items(root), 1);
    EXPECT_EQ(Items(Child(root, 0)), 31);
    EXPECT_EQ(Items(Child(root, 1)), 31);
    auto p = Page(root);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 6 + 9), p[6 + 8]), K(310));
    IndexShape s = Shape();
    EXPECT_EQ(s.height, 2);
    EXPECT_EQ(s.entries, 63);
}

// The disk fills up while the 63rd key splits the root: the index file cannot grow by the row of
// the first new page (nothing has changed yet) or of the second, the new root, when the old root
// already holds half its items and the new page the other half. A change left half done must not
// be written back as a sound file: the next open asks for a rebuild, also when another station
// has changed the file since.
TEST_F(BTree, AFullDiskInTheMiddleOfASplitLeavesTheFileToBeRebuilt) {
    const struct {
        const char* what;
        bool net;
        int failingRow;   // the row the index file cannot grow by
        int16_t reopen;   // the next open's answer
        bool other;       // another station, open before, adds a key after it
    } cases[] = {
        {"first new page", false, 1, 0, false},
        {"new root", false, 2, kErrDefect, false},
        {"new root, network", true, 2, kErrDefect, false},
        {"new root, network, another station's change after it", true, 2, kErrDefect, true},
    };
    // With a single index a row of the index file is as long as one page, so a write of this size
    // can be recognised by its length alone.
    const uint32_t rowSize = uint32_t(PageSizeOf(10));
    for (const auto& c : cases) {
        // Puts the engine back to its start state, because each case starts it again with a
        // network type of its own.
        IsamUnitInit();
        Start(c.net ? kNetShare : kNetSingleUser);
        CreateFileBlock("T", 30, 1, Keys({{10, 0}}));
        OpenFileBlock(fb, "T", false, false, false, c.net);
        ASSERT_TRUE(fb) << c.what;
        Fileblock* other = nullptr;
        // Opened before the failure, while the file is still sound. Its later change must not wipe
        // out the mark that makes the next open answer kErrDefect.
        if (c.other) OpenFileBlock(other, "T", false, false, false, true);
        // On the network the fileblock stays locked through all the changes, and is unlocked
        // before the other station asks for its own lock.
        if (c.net) LockFileBlock(fb);
        for (int i = 0; i < 62; ++i) Add(i * 10);
        // Counting starts after the 62 adds, so row 1 is the new leaf the split needs and row 2
        // the new root.
        int rows = 0;
        // The counter stands last in the condition, so only matching writes advance it. Setting
        // count to 0 while returning 0 gives a write that moves no bytes and reports no DOS error;
        // IsamWriteAt turns that into kErrWrite.
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
            if (op == dos::Op::Write && path.ends_with("T.IX") && count == rowSize && ++rows == c.failingRow)
                count = 0;
            return 0;
        });
        AddKey(fb, 1, 9999, K(625));
        EXPECT_EQ(Error(), kErrWrite) << c.what;
        // Removed before the close, whose writes must go through; the hook also refers to locals
        // of this pass of the loop.
        dos::SetFaultHook({});
        if (c.net) UnlockFileBlock(fb);
        if (other) {
            LockFileBlock(other);
            AddKey(other, 1, 8888, K(5));
            EXPECT_EQ(Error(), 0) << c.what;
            UnlockFileBlock(other);
            CloseFileBlock(other);
        }
        CloseFileBlock(fb);
        OpenFileBlock(fb, "T", false, false, false, c.net);
        EXPECT_EQ(Error(), c.reopen) << c.what;
        // Reached when the reopen succeeds, as in the first case: the key that could not be added
        // has left no trace among the 62.
        if (fb) {
            EXPECT_EQ(Walk().size(), 62u) << c.what;
            EXPECT_EQ(Shape().entries, 62) << c.what;
            CloseFileBlock(fb);
        }
    }
}

// The same for a delete: the leaf has lost its key when the sibling that should refill it
// cannot be read.
TEST_F(BTree, ADeleteThatCannotReadTheSiblingLeavesTheFileToBeRebuilt) {
    Make({{10, 0}});
    for (int i = 0; i < 63; ++i) Add(i * 10);  // root over two leaves of 31
    Reopen();                                   // nothing of the index buffered
    const uint32_t pageSize = uint32_t(PageSizeOf(10));
    int reads = 0;
    dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        // The first page-sized read fetches the root, the second the leaf and the third the
        // sibling. Reading nothing without a DOS error becomes kErrRead.
        if (op == dos::Op::Read && path.ends_with("T.IX") && count == pageSize && ++reads == 3) count = 0;
        return 0;
    });
    // The leaf drops from 31 to 30 items, too few to stand alone, which is what sends the delete
    // to the sibling.
    DeleteKey(fb, 1, 1, K(0));  // root, leaf, then the sibling
    EXPECT_EQ(Error(), kErrRead);
    dos::SetFaultHook({});
    CloseFileBlock(fb);
    OpenFileBlock(fb, "T", false, false, false, false);
    EXPECT_EQ(Error(), kErrDefect);
}

TEST_F(BTree, AFullLeafSharesWithARightSiblingOf40) {
    Make({{10, 0}});
    for (int i = 0; i < 63; ++i) Add(i * 10);  // root over 0..300 | 320..620
    for (int i = 0; i < 9; ++i) Add(700 + i);  // right leaf: 40
    for (int i = 0; i < 31; ++i) Add(1 + i * 10);  // left leaf: 62
    int32_t root = Root();
    ASSERT_EQ(Items(Child(root, 0)), 62);
    ASSERT_EQ(Items(Child(root, 1)), 40);
    int32_t pages = fb->Keys[1].Count;
    // The 62 items, the new one and the sibling's 40 make 103, shared as 52 and 51. The separator
    // is exchanged through the root, which keeps its one item, so no page is needed; with the
    // separator that makes 104 entries.
    Add(2);
    EXPECT_EQ(Items(Child(root, 0)), 52);
    EXPECT_EQ(Items(Child(root, 1)), 51);
    EXPECT_EQ(Items(root), 1);
    EXPECT_EQ(fb->Keys[1].Count, pages);  // no new page
    EXPECT_EQ(Shape().entries, 104);
}

TEST_F(BTree, AFullLastLeafSharesWithItsLeftSibling) {
    Make({{10, 0}});
    for (int i = 0; i < 63; ++i) Add(i * 10);  // root over 0..300 | 320..620
    for (int i = 0; i < 31; ++i) Add(621 + i);  // right leaf: 62, left 31
    int32_t root = Root();
    // The full leaf is the last child and has no right sibling, so the left one with 31 items
    // takes the surplus.
    Add(999);
    // 31 + 63 items and the separator: the right page keeps ceil(94 / 2) = 47, the left takes 47
    EXPECT_EQ(Items(Child(root, 0)), 47);
    EXPECT_EQ(Items(Child(root, 1)), 47);
    EXPECT_EQ(Shape().entries, 95);
}

TEST_F(BTree, DeletingFrom31Next31MergesAndCollapsesTheRoot) {
    Make({{10, 0}});
    for (int i = 0; i < 63; ++i) Add(i * 10);
    int32_t oldRoot = Root();
    int32_t left = Child(oldRoot, 0);
    // The left leaf is down to 30 and its sibling has only 31. Together with the separator that is
    // 62, exactly one full page, so the two merge. The root loses its only item, the left leaf
    // becomes the root, and the right leaf and the old root go to the free chain.
    Delete(0);
    EXPECT_NE(Root(), oldRoot);
    EXPECT_EQ(Root(), left);
    EXPECT_EQ(Items(Root()), 62);
    IndexShape s = Shape();
    EXPECT_EQ(s.height, 1);
    EXPECT_EQ(s.freePages, 2);
    EXPECT_EQ(fb->Keys[1].FreeCount, 2);
    // freed pages are reused: the next split takes them back
    Add(5);
    // Splitting the full root takes a new leaf and a new root, which are just the two freed pages,
    // so the page count stays at 3.
    EXPECT_EQ(Shape().freePages, 0);
    EXPECT_EQ(fb->Keys[1].Count, 3);
}

TEST_F(BTree, DeletingFrom31BorrowsFromASiblingOf40) {
    Make({{10, 0}});
    for (int i = 0; i < 63; ++i) Add(i * 10);
    for (int i = 0; i < 9; ++i) Add(700 + i);  // right leaf: 40
    Delete(0);  // left 30: k = (40 - 30) div 2 = 5 items move across
    int32_t root = Root();
    EXPECT_EQ(Items(Child(root, 0)), 35);
    EXPECT_EQ(Items(Child(root, 1)), 35);
    // 35 and 35 and the separator, which is 63 + 9 - 1.
    EXPECT_EQ(Shape().entries, 71);
}

TEST_F(BTree, InnerEntriesAreReplacedByTheirPredecessor) {
    Make({{10, 0}});
    for (int i = 0; i < 200; ++i) Add(i);
    auto root = Page(Root());
    // 200 keys cannot fit in one page of 62, so the root has children and its first item is an
    // inner entry.
    std::string sep(reinterpret_cast<const char*>(root.data() + 6 + 9), root[6 + 8]);
    int32_t ref = 0;
    FindKey(fb, 1, ref, sep);
    ASSERT_TRUE(engine().IsamSucceeded);
    // An inner entry separates two children, so its place must be filled again when it goes. The
    // checks below look for the lost separator, the count and an unbroken walk.
    DeleteKey(fb, 1, ref, sep);
    EXPECT_TRUE(engine().IsamSucceeded) << Error();
    FindKey(fb, 1, ref, sep);
    EXPECT_EQ(Error(), kErrNoKey);
    EXPECT_EQ(Shape().entries, 199);
    EXPECT_EQ(Walk().size(), 199u);
}

TEST_F(BTree, NextKeyAfterAChangeFindsItsPlaceByTheLastKey) {
    Make({{10, 0}});
    for (int i = 0; i < 300; i += 2) Add(i);
    int32_t ref = 0;
    std::string key;
    ResetKeyPosition(fb, 1);
    for (int i = 0; i < 3; ++i) NextKey(fb, 1, ref, key);
    EXPECT_EQ(key, K(4));
    Add(5);
    // Both changes alter the page the position pointed into, and the entry itself is gone. NextKey
    // must therefore look for the first key above K(4), which is the K(5) just added.
    Delete(4);  // the entry last returned is gone
    NextKey(fb, 1, ref, key);
    EXPECT_EQ(key, K(5));
    Add(7);
    // The last key returned is K(5). With K(4) deleted its predecessor is K(2), and the new K(7)
    // must not matter.
    PrevKey(fb, 1, ref, key);
    EXPECT_EQ(key, K(2));
}

TEST_F(BTree, RandomChurnKeepsTheTreeSoundAcrossReopen) {
    // The second index stays empty; it makes the index file hold two indexes of different key
    // length.
    Make({{12, 1}, {4, 0}});
    uint32_t seed = 12345;
    // A fixed seed makes each run the same. The lowest bits of such a generator repeat quickly, so
    // the upper ones are used.
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 3000; };
    std::vector<bool> in(3000, false);
    for (int round = 0; round < 6000; ++round) {
        int i = int(rnd());
        // in mirrors what the index should hold. Each draw flips one key, so Add never meets a key
        // already present and Delete never a missing one.
        if (!in[size_t(i)]) {
            Add(i, 0, 1);
        } else {
            Delete(i, 0, 1);
        }
        in[size_t(i)] = !in[size_t(i)];
        // Happens at rounds 0, 1500, 3000 and 4500, so the churn goes on from what the file holds
        // and not only from buffered pages.
        if (round % 1500 == 0) Reopen();
    }
    Reopen();
    IndexShape s = Shape();
    int expect = 0;
    for (bool b : in) expect += b;
    EXPECT_EQ(s.entries, expect);
    EXPECT_EQ(KeyCount(fb, 1), expect);
    EXPECT_EQ(Walk().size(), size_t(expect));
}

TEST_F(BTree, TheTreeWorksWithTheSmallestPool) {
    Make({{35, 1}});
    // The limit belongs to the whole process, so it is put back for the tests that follow.
    const int32_t usualLimit = PageBufferLimit();
    SetPageBufferLimit(8);  // no growth: every fetch beyond eight pages evicts
    // 7919 and 3000 have no common factor, so each of 0 to 2999 comes up exactly once, in
    // scattered order. The largest product, 2999 * 7919 = 23749081, fits an int.
    for (int i = 0; i < 3000; ++i) Add((i * 7919) % 3000);
    for (int i = 0; i < 3000; i += 3) Delete(i);
    SetPageBufferLimit(usualLimit);
    EXPECT_EQ(PageBufferCount(), 8);
    EXPECT_EQ(Shape().entries, 2000);
    Reopen();
    EXPECT_EQ(Shape().entries, 2000);
}


TEST_F(BTree, DamagedPagesAreRefusedWith10010) {
    // One index of KeyLen 10: pages of 1184 bytes; 100 keys make a root over two leaves.
    const int32_t kPage = PageSizeOf(10);
    // at is an offset within the chosen page and -1 stands for the RootPage field of the header;
    // value is written low byte first over width bytes. The count and the key length are just one
    // past their limits of 62 and 10.
    const struct { const char* what; bool leaf; int at; int32_t value; int width; } cases[] = {
        {"item count 63", false, 0, 63, 2},
        {"key length beyond KeyLen", false, 6 + 8, 11, 1},
        {"child beyond the page count", false, 6 + 4, 99, 4},
        {"negative LeftChild", false, 2, -5, 4},
        {"leaf item with a child", true, 6 + 4, 1, 4},
        {"root beyond the page count", false, -1, 50, 4},
    };
    for (auto c : cases) {
        if (fb) CloseFileBlock(fb);
        IsamUnitInit();
        Make({{10, 0}});
        for (int i = 0; i < 100; ++i) Add(i);
        int32_t root = Root(), leaf = Child(root, 0);
        // Closed before the bytes are patched, so that the file holds the finished tree and the
        // reopened fileblock reads the damage.
        CloseFileBlock(fb);
        std::string ix = dir.ReadFile("T.IX");
        size_t at = c.at < 0 ? size_t(offsetof(KeyHeaderRec, RootPage)) : size_t((c.leaf ? leaf : root) * kPage + c.at);
        ASSERT_LE(at + size_t(c.width), ix.size());
        for (int b = 0; b < c.width; ++b) ix[at + size_t(b)] = char(uint32_t(c.value) >> (8 * b));
        dir.WriteFile("T.IX", ix);
        Reopen();
        int32_t ref = 0;
        // K(0) is the smallest key, so the search passes through the root and its leftmost leaf,
        // the two pages the cases damage. The key "A" added below sorts before it and takes the
        // same way.
        FindKey(fb, 1, ref, K(0));
        EXPECT_EQ(Error(), kErrDefect) << c.what;
        std::string key;
        ResetKeyPosition(fb, 1);
        // The bound, twice the number of keys, ends the walk even if a damaged link led it round
        // in a circle.
        for (int i = 0; i < 200 && engine().IsamSucceeded; ++i) NextKey(fb, 1, ref, key);
        EXPECT_EQ(Error(), kErrDefect) << c.what;
        AddKey(fb, 1, 1, "A");
        EXPECT_EQ(Error(), kErrDefect) << c.what;
    }
}


TEST_F(BTree, AFreePageBeyondWhatTheFileCanAddressIsRefused) {
    Make({{10, 0}});
    for (int i = 0; i < 62; ++i) Add(i * 10);  // one full root page
    CloseFileBlock(fb);
    // Page 2^27 + 1 of rows of 1184 bytes lies at 1184 once cut to 32 bits: the root page.
    std::string ix = dir.ReadFile("T.IX");
    auto put = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b) ix[at + size_t(b)] = char(v >> (8 * b));
    };
    // Raised so that the huge page number below counts as within range; the refusal must then come
    // from the file offset.
    put(offsetof(KeyHeaderRec, PageCount), 0x7FFFFFFFu);
    // 1184 is 37 * 32, so 2^27 pages are 37 * 2^32 bytes, which vanish in 32 bits and leave the
    // offset of page 1.
    put(offsetof(KeyHeaderRec, FirstFreePage), (1u << 27) + 1);
    put(offsetof(KeyHeaderRec, FreePageCount), 1);
    dir.WriteFile("T.IX", ix);
    Reopen();
    AddKey(fb, 1, 1, K(5));  // the full root splits and takes the free page
    EXPECT_EQ(Error(), kErrDefect);
    // The root still has its 62 items, so it was not overwritten as if it were the free page.
    EXPECT_EQ(Items(Root()), 62);
}

TEST_F(BTree, TheCheckerReportsAPageCountBeyondTheFile) {
    Make({{10, 0}});
    for (int i = 0; i < 100; ++i) Add(i);
    CloseFileBlock(fb);
    std::string ix = dir.ReadFile("T.IX");
    for (int b = 0; b < 4; ++b) ix[offsetof(KeyHeaderRec, PageCount) + size_t(b)] = char(0x7FFFFFFFu >> (8 * b));
    dir.WriteFile("T.IX", ix);
    Reopen();
    IndexShape s;
    // Calls CheckIndex directly because Shape would fail the test on the very problem expected
    // here. All 100 entries are still counted, since the tree itself is undamaged.
    EXPECT_FALSE(CheckIndex(fb, 1, s));
    EXPECT_NE(s.problem.find("neither in the tree nor free"), std::string::npos) << s.problem;
    EXPECT_EQ(s.entries, 100);
}

TEST_F(BTree, AFreePageChainOutOfRangeGives10170) {
    const int32_t kPage = PageSizeOf(10);
    const struct { const char* what; bool inHeader; int32_t value; } cases[] = {
        {"first free page beyond the page count", true, 77},
        {"link of a free page 0", false, 0},
    };
    for (auto c : cases) {
        if (fb) CloseFileBlock(fb);
        IsamUnitInit();
        Make({{10, 0}});
        for (int i = 0; i < 63; ++i) Add(i * 10);
        Delete(0);  // one page of 62 left, two pages on the chain
        int32_t first = fb->Keys[1].FirstFree;
        ASSERT_EQ(fb->Keys[1].FreeCount, 2);
        CloseFileBlock(fb);
        std::string ix = dir.ReadFile("T.IX");
        // The first four bytes of a free page link to the next one. A 0 there ends the chain after
        // one page although the header counts two.
        size_t at = c.inHeader ? offsetof(KeyHeaderRec, FirstFreePage) : size_t(first * kPage);
        for (int b = 0; b < 4; ++b) ix[at + size_t(b)] = char(uint32_t(c.value) >> (8 * b));
        dir.WriteFile("T.IX", ix);
        Reopen();
        AddKey(fb, 1, 1, K(5));  // the full page splits and needs a page
        EXPECT_EQ(Error(), kErrConsistency) << c.what;
        // The split needs two pages; when it is refused, neither may have been counted off the
        // chain.
        EXPECT_EQ(fb->Keys[1].FreeCount, 2) << c.what;
    }
}

}  // namespace
}  // namespace tv::isam

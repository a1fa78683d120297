/*
 * Proves an index sound by walking its tree depth first in key order, then following its free
 * chain, and comparing what it met with the counts in the index's key info. One Walker carries the
 * state through the recursion: the pages reached, the entry before and the depth of the first
 * leaf. The tree must come before the chain, since both mark pages in the same set and the last
 * sum relies on it. The first failure is kept in the caller's IndexShape and unwinds every level
 * as false.
 */
#include "isam/btree_check.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "isam/btree.h"

namespace tv::isam {

namespace {

struct Walker {
    Fileblock* fb;
    int keyNr;
    const KeyInfoRec& ki;
    IndexShape& shape;
    int stride;
    std::unordered_set<int32_t> seen;  // pages reached already (a set: the page count may be damaged)
    bool havePrev = false;
    std::string prevKey;
    int32_t prevRef = 0;
    int leafLevel = 0;

    // Returns false so a check can report and leave in one statement; a later message never
    // replaces the first.
    bool Fail(const std::string& what) {
        if (shape.problem.empty()) shape.problem = what;
        return false;
    }

    // Marking a page before it is read ends cycles: a link back to an earlier page fails here, in
    // the tree and on the chain alike.
    bool Mark(int32_t page, const char* what) {
        if (page < 1 || page > ki.Count)
            return Fail(std::string(what) + " " + std::to_string(page) + " outside 1.." + std::to_string(ki.Count));
        if (!seen.insert(page).second) return Fail(std::string(what) + " " + std::to_string(page) + " reached twice");
        return true;
    }

    // Entries must rise strictly: by key, then (with duplicates) by RefNr.
    bool InOrder(const uint8_t* it) {
        std::string key(reinterpret_cast<const char*>(it + kItemKeyOffset + 1), it[kItemKeyOffset]);
        int32_t ref = int32_t(GetLE32(it));
        if (havePrev) {
            // std::string compares chars as unsigned bytes, so 0xFF sorts after 'A', and a prefix
            // sorts before the longer key.
            int c = prevKey.compare(key) < 0 ? -1 : prevKey == key ? 0 : 1;
            if (c == 0 && !ki.AllowDups) return Fail("key \"" + key + "\" twice in a unique index");
            if (c > 0 || (c == 0 && prevRef >= ref))
                return Fail("entry \"" + key + "\"/" + std::to_string(ref) + " after \"" + prevKey + "\"/" +
                            std::to_string(prevRef));
        }
        havePrev = true;
        prevKey = key;
        prevRef = ref;
        return true;
    }

    bool Visit(int32_t page, int level) {
        // The root is level 1. The limit also bounds the recursion when links are damaged.
        if (level > kMaxHeight) return Fail("deeper than " + std::to_string(kMaxHeight) + " levels");
        if (!Mark(page, "page")) return false;
        ++shape.treePages;
        std::vector<uint8_t> p;
        if (!ReadIndexPage(fb, keyNr, page, p))
            return Fail("page " + std::to_string(page) + " unreadable (" + std::to_string(engine().IsamError) + ")");
        int n = GetLE16(p.data());
        // The root may hold a single item but not none: an empty index has RootPage 0 and no page
        // to visit.
        int least = level == 1 ? 1 : kMinPageItems;
        if (n < least || n > kPageItems)
            return Fail("page " + std::to_string(page) + " holds " + std::to_string(n) + " items");
        // A page starts with a 2-byte item count and the 4-byte link to the child left of all its
        // items; items follow from byte 6. A left link of 0 marks a leaf.
        int32_t left = int32_t(GetLE32(p.data() + 2));
        if (left == 0) {
            if (leafLevel == 0) leafLevel = level;
            if (leafLevel != level) return Fail("leaf " + std::to_string(page) + " at another depth");
        } else if (!Visit(left, level + 1)) {
            return false;
        }
        for (int i = 0; i < n; ++i) {
            const uint8_t* it = p.data() + 6 + i * stride;
            if (!InOrder(it)) return false;
            ++shape.entries;
            // The item's child holds the entries between this item and the next, so it is visited
            // after the item itself.
            int32_t child = int32_t(GetLE32(it + 4));
            if (child != 0 && !Visit(child, level + 1)) return false;
        }
        return true;
    }
};

}  // namespace

bool CheckIndex(Fileblock* fb, int keyNr, IndexShape& shape) {
    shape = IndexShape{};
    if (!fb || keyNr < 1 || keyNr > fb->NumKeys) {
        shape.problem = "no index " + std::to_string(keyNr);
        return false;
    }
    const KeyInfoRec& ki = fb->Keys[size_t(keyNr)];
    if (ki.Count < 0) {
        shape.problem = "page count " + std::to_string(ki.Count);
        return false;
    }
    Walker w{fb, keyNr, ki, shape, ItemSize(ki.KeyLen), {}, false, {}, 0, 0};
    if (ki.RootPage != 0 && !w.Visit(ki.RootPage, 1)) return false;
    // Every leaf proved to be at this level, so it is the height; it stays 0 when there is no
    // root.
    shape.height = w.leafLevel;
    if (shape.entries != ki.KeyCount)
        return w.Fail("KeyCount " + std::to_string(ki.KeyCount) + " for " + std::to_string(shape.entries) + " entries");

    // The chain ends at -1. A link of 0 is not an end: Mark reports it as out of range.
    int32_t page = ki.FirstFree;
    while (page != -1) {
        if (!w.Mark(page, "free page")) return false;
        ++shape.freePages;
        if (!ReadPageLink(fb, keyNr, page, page)) return w.Fail("free chain unreadable");
    }
    if (shape.freePages != ki.FreeCount)
        return w.Fail("FreePageCount " + std::to_string(ki.FreeCount) + " for a chain of " +
                      std::to_string(shape.freePages));
    // Mark let no page count twice, so the difference is the number of stray pages: Count 10 with
    // 7 in the tree and 2 free leaves 1.
    if (shape.treePages + shape.freePages != ki.Count)
        return w.Fail(std::to_string(ki.Count - shape.treePages - shape.freePages) + " pages neither in the tree nor free");
    return true;
}

bool CheckAllIndexes(Fileblock* fb, std::string& problem) {
    problem.clear();
    if (!fb) {
        problem = "no fileblock";
        return false;
    }
    for (int k = 1; k <= fb->NumKeys; ++k) {
        IndexShape shape;
        if (!CheckIndex(fb, k, shape)) {
            problem = "index " + std::to_string(k) + ": " + shape.problem;
            return false;
        }
    }
    return true;
}

}  // namespace tv::isam

// B-tree pages, search, key positions, insert with redistribution and split, delete with borrow,
// merge and root collapse. Pages stay in their disk form inside the buffers, so reading and
// writing a page is a plain transfer and the search compares the stored bytes directly.
//
// A page pointer is good only until the next page fetch (a fetch may reuse any buffer but the most
// recently used ones), so every step fetches the pages it changes again by number, and copies what
// it must keep.
#include "isam/btree.h"

#include <algorithm>
#include <cstring>

#include "isam/pagebuf.h"
#include "platform/records.h"

namespace tv::isam {

namespace {

constexpr int kMaxItemBytes = kMaxKeyLen + 9;
constexpr int kHeadBytes = 6;
constexpr int kUnderflow = kMinPageItems - 1;  // a page left with this many or fewer is repaired
// Room for the items of two pages and their separator, with one item coming in.
constexpr int kSeqBytes = kHeadBytes + (2 * kPageItems + 2) * kMaxItemBytes;
constexpr int32_t kDefaultPoolLimit = 16384;

// --- Page layout -------------------------------------------------------------------------------

inline int ItemCount(const uint8_t* p) { return GetLE16(p); }
inline void SetItemCount(uint8_t* p, int n) { PutLE16(p, uint16_t(n)); }
inline int32_t LeftChildOf(const uint8_t* p) { return int32_t(GetLE32(p + 2)); }
inline void SetLeftChild(uint8_t* p, int32_t c) { PutLE32(p + 2, uint32_t(c)); }
inline int32_t RefOf(const uint8_t* it) { return int32_t(GetLE32(it)); }
inline int32_t ChildOf(const uint8_t* it) { return int32_t(GetLE32(it + 4)); }
inline void SetChild(uint8_t* it, int32_t c) { PutLE32(it + 4, uint32_t(c)); }

// One index of one fileblock during one call.
struct Ix {
    Fileblock* fb;
    int keyNr;
    KeyInfoRec* ki;
    int keyLen;
    int stride;  // bytes of an item
    bool dups;
    // save mode: before-images go to the journal
    bool save = false;
    bool headerJournaled = false;
    int32_t fresh[kMaxHeight + 2] = {};  // pages allocated by this call: nothing to journal
    int freshCount = 0;
    bool changed = false;  // a page of the index has changed in this call

    uint8_t* Item(uint8_t* p, int i) const { return p + kHeadBytes + (i - 1) * stride; }
    const uint8_t* Item(const uint8_t* p, int i) const { return p + kHeadBytes + (i - 1) * stride; }
    int32_t ChildAt(const uint8_t* p, int i) const { return i == 0 ? LeftChildOf(p) : ChildOf(Item(p, i)); }
    int Bytes(const uint8_t* p) const { return kHeadBytes + ItemCount(p) * stride; }
    bool IsFresh(int32_t page) const {
        for (int i = 0; i < freshCount; ++i)
            if (fresh[i] == page) return true;
        return false;
    }
};

Ix MakeIx(Fileblock* fb, int keyNr) {
    KeyInfoRec& ki = fb->Keys[size_t(keyNr)];
    Ix x;
    x.fb = fb;
    x.keyNr = keyNr;
    x.ki = &ki;
    x.keyLen = ki.KeyLen;
    x.stride = ItemSize(ki.KeyLen);
    x.dups = ki.AllowDups != 0;
    return x;
}

// Keys longer than 35 bytes are cut before anything else.
inline std::string_view CutKey(std::string_view k) { return k.size() > size_t(kMaxKeyLen) ? k.substr(0, kMaxKeyLen) : k; }

// The search argument (K, R) against an item: bytes, then length, then (with duplicates) RefNr.
inline int Compare(const Ix& x, const uint8_t* key, size_t len, int32_t ref, const uint8_t* it) {
    size_t ilen = it[kItemKeyOffset];
    size_t n = len < ilen ? len : ilen;
    if (n) {
        int c = std::memcmp(key, it + kItemKeyOffset + 1, n);
        if (c) return c;
    }
    if (len != ilen) return len < ilen ? -1 : 1;
    if (!x.dups) return 0;
    int32_t r = RefOf(it);
    return ref < r ? -1 : ref > r ? 1 : 0;
}

// Binary search of a page: returns the item index equal to the argument (found), else hi, the
// last item below the argument (0 = below the first).
inline int SearchPage(const Ix& x, const uint8_t* p, const uint8_t* key, size_t len, int32_t ref, bool& found) {
    int lo = 1, hi = ItemCount(p);
    while (lo <= hi) {
        int mid = (lo + hi) >> 1;
        int c = Compare(x, key, len, ref, x.Item(p, mid));
        if (c <= 0) hi = mid - 1;
        if (c >= 0) lo = mid + 1;
    }
    found = lo - hi == 2;
    return found ? hi + 1 : hi;
}

inline const uint8_t* Bytes(std::string_view k) { return reinterpret_cast<const uint8_t*>(k.data()); }

void BuildItem(const Ix& x, uint8_t* it, int32_t ref, std::string_view key) {
    std::memset(it, 0, size_t(x.stride));
    PutLE32(it, uint32_t(ref));
    it[kItemKeyOffset] = uint8_t(key.size());
    if (!key.empty()) std::memcpy(it + kItemKeyOffset + 1, key.data(), key.size());
}

void TakeResult(const uint8_t* it, int32_t& ref, std::string& key) {
    ref = RefOf(it);
    key.assign(reinterpret_cast<const char*>(it + kItemKeyOffset + 1), it[kItemKeyOffset]);
}

// --- Pages and buffers ---------------------------------------------------------------------------

int32_t& PoolLimit() {
    static int32_t limit = kDefaultPoolLimit;
    return limit;
}

uint64_t PagePos(const Fileblock* fb, const KeyInfoRec& ki, int32_t page) {
    return uint64_t(uint32_t(page)) * uint64_t(uint32_t(fb->RowSize)) + uint64_t(uint32_t(ki.Off));
}

// A page read from the file is used only when it cannot lead a walk astray: at most 62 items, key
// lengths within KeyLen, children within the page count, and either every child or none set.
bool PageSound(const Ix& x, const uint8_t* p) {
    int n = ItemCount(p);
    if (n > kPageItems) return false;
    int32_t count = x.ki->Count;
    int32_t left = LeftChildOf(p);
    if (left < 0 || left > count) return false;
    bool leaf = left == 0;
    for (int i = 1; i <= n; ++i) {
        const uint8_t* it = x.Item(p, i);
        int32_t c = ChildOf(it);
        if (c < 0 || c > count || (c == 0) != leaf) return false;
        if (it[kItemKeyOffset] > x.keyLen) return false;
    }
    return true;
}

// Writes a dirty page back to its row and slice. In save mode the journal holding its
// before-image is committed first.
bool WriteBack(PageBuffer* b) {
    auto* fb = static_cast<Fileblock*>(const_cast<void*>(b->owner));
    if (b->journaled && fb->SaveMode && LocalCommit(fb)) {
        if (!CommitJournal(fb)) return false;
        JournalCommitted();
    }
    const KeyInfoRec& ki = fb->Keys[b->keyNr];
    uint64_t pos = PagePos(fb, ki, b->page);
    uint32_t bytes = uint32_t(kHeadBytes + ItemCount(b->data) * ItemSize(ki.KeyLen));
    if (!IsamWriteAt(fb->Ix.Handle, uint32_t(pos), b->data, bytes)) return false;
    pagePool().SetClean(b);
    return true;
}

// A buffer to hold a page that is not buffered: the dirty page in it is written back first.
PageBuffer* FreeBuffer() {
    PagePool& pool = pagePool();
    PageBuffer* b = pool.Victim();
    if (!b) {
        IsamSetError(kErrPageBuffers);
        return nullptr;
    }
    if (b->owner && b->dirty && !WriteBack(b)) return nullptr;
    pool.Empty(b);
    return b;
}

[[gnu::noinline]] PageBuffer* LoadPage(Ix& x, int32_t page) {
    PageBuffer* b = FreeBuffer();
    if (!b) return nullptr;
    uint64_t pos = PagePos(x.fb, *x.ki, page);
    if (pos > UINT32_MAX) {
        IsamSetError(kErrDefect);
        return nullptr;
    }
    if (!IsamReadIndexAt(x.fb->Ix.Handle, uint32_t(pos), b->data, uint32_t(x.ki->Len))) return nullptr;
    if (!PageSound(x, b->data)) {
        IsamSetError(kErrDefect);
        return nullptr;
    }
    pagePool().Assign(b, x.fb, uint16_t(x.keyNr), page);
    return b;
}

// Gets page `page` of the index: from its buffer, else from the file. The buffer becomes the most
// recently used.
inline PageBuffer* GetPage(Ix& x, int32_t page) {
    if (page < 1 || page > x.ki->Count) {
        IsamSetError(kErrDefect);
        return nullptr;
    }
    PagePool& pool = pagePool();
    if (PageBuffer* b = pool.Find(x.fb, uint16_t(x.keyNr), page)) {
        pool.Touch(b);
        return b;
    }
    return LoadPage(x, page);
}

// The index header is about to change: in save mode its before-image goes to the journal first.
bool HeaderChange(Ix& x, int32_t chainLink) {
    if (x.save && !x.headerJournaled) {
        if (!JournalHeader(x.fb, x.keyNr, chainLink)) return false;
        x.headerJournaled = true;
    }
    x.ki->HeaderModified = true;
    return true;
}

// A page is about to change: in save mode its before-image goes to the journal first.
bool PageChange(Ix& x, PageBuffer* b) {
    if (x.save && !x.IsFresh(b->page)) {
        if (!JournalPage(x.fb, x.keyNr, b->page, b->data)) return false;
        pagePool().SetJournaled(b, true);
    }
    pagePool().SetDirty(b);
    x.changed = true;
    return true;
}

bool ReadLink(const Ix& x, int32_t page, int32_t& link) {
    uint8_t raw[4];
    uint64_t pos = PagePos(x.fb, *x.ki, page);
    if (pos > UINT32_MAX - 4) {  // as LoadPage: never cut to 32 bits onto another page
        IsamSetError(kErrDefect);
        return false;
    }
    if (!IsamReadIndexAt(x.fb->Ix.Handle, uint32_t(pos), raw, 4)) return false;
    link = int32_t(GetLE32(raw));
    return true;
}

// A new, empty page: from the free-page chain or appended. In save mode only the first page a call
// takes from the chain can be undone through the header entry's chain link, so later ones are
// appended.
PageBuffer* NewPage(Ix& x) {
    PageBuffer* b = FreeBuffer();
    if (!b) return nullptr;
    KeyInfoRec& ki = *x.ki;
    int32_t page;
    if (ki.FirstFree != -1 && !(x.save && x.headerJournaled)) {
        page = ki.FirstFree;
        int32_t link = 0;
        if (page < 1 || page > ki.Count) {
            IsamSetError(kErrConsistency);
            return nullptr;
        }
        if (!ReadLink(x, page, link)) return nullptr;
        if (link != -1 && (link < 1 || link > ki.Count)) {
            IsamSetError(kErrConsistency);
            return nullptr;
        }
        if (!HeaderChange(x, link)) return nullptr;
        ki.FirstFree = link;
        ki.FreeCount -= 1;
        ki.TookFromFree = true;
    } else {
        if (!HeaderChange(x, kNoChainLink)) return nullptr;
        page = ki.Count + 1;
        if (page > x.fb->RowCount) {
            uint64_t pos = uint64_t(uint32_t(page)) * uint64_t(uint32_t(x.fb->RowSize));
            if (pos + uint64_t(x.fb->RowSize) > UINT32_MAX) {
                IsamSetError(kErrWrite);
                return nullptr;
            }
            if (!IsamZeroFill(x.fb->Ix.Handle, uint32_t(pos), uint32_t(x.fb->RowSize))) return nullptr;
            x.fb->RowCount = page;
        }
        ki.Count = page;
        ki.TookFromFree = false;
    }
    if (x.freshCount < int(sizeof(x.fresh) / sizeof(x.fresh[0]))) x.fresh[x.freshCount++] = page;
    x.changed = true;
    pagePool().Assign(b, x.fb, uint16_t(x.keyNr), page);
    std::memset(b->data, 0, kHeadBytes);
    pagePool().SetDirty(b);
    // a page from the chain overwrites the link that the journal's header entry restores, so it
    // waits for the journal's commit like a journaled page
    pagePool().SetJournaled(b, x.save && ki.TookFromFree);
    return b;
}

// Puts a page on the free-page chain and empties its buffer.
bool FreePage(Ix& x, int32_t page) {
    PagePool& pool = pagePool();
    PageBuffer* b = GetPage(x, page);
    if (!b) return false;
    if (x.save && !x.IsFresh(page)) {
        if (!JournalPage(x.fb, x.keyNr, page, b->data)) return false;
        // the link goes straight to the file, after the before-image is safe
        if (LocalCommit(x.fb)) {
            if (!CommitJournal(x.fb)) return false;
            JournalCommitted();
        }
    }
    if (!HeaderChange(x, kNoChainLink)) return false;
    uint8_t raw[4];
    PutLE32(raw, uint32_t(x.ki->FirstFree));
    x.changed = true;
    if (!IsamWriteAt(x.fb->Ix.Handle, uint32_t(PagePos(x.fb, *x.ki, page)), raw, 4)) return false;
    x.ki->FirstFree = page;
    x.ki->FreeCount += 1;
    b = pool.Find(x.fb, uint16_t(x.keyNr), page);
    if (b) pool.Empty(b);
    pool.EmptiesFirst();
    return true;
}

// --- Search and positions ------------------------------------------------------------------------

// Searches (key, ref) from the root and leaves the position on the entry, or on the last entry
// below the argument (depth 0 when there is none). 1 found, 0 not found, -1 error.
int Search(Ix& x, const uint8_t* key, size_t len, int32_t ref) {
    KeyInfoRec& ki = *x.ki;
    ki.PosValid = false;
    ki.Depth = 0;
    int32_t page = ki.RootPage;
    bool found = false;
    while (page != 0) {
        if (ki.Depth == kMaxHeight) {
            IsamSetError(kErrDefect);
            return -1;
        }
        PageBuffer* b = GetPage(x, page);
        if (!b) return -1;
        int i = SearchPage(x, b->data, key, len, ref, found);
        ki.Path[ki.Depth].Page = page;
        ki.Path[ki.Depth].Item = uint8_t(i);
        ++ki.Depth;
        if (found) break;
        page = x.ChildAt(b->data, i);
    }
    if (!found)
        while (ki.Depth > 0 && ki.Path[ki.Depth - 1].Item == 0) --ki.Depth;
    ki.PosValid = true;
    return found ? 1 : 0;
}

// The item at the position (depth > 0), or null after an error.
const uint8_t* AtPosition(Ix& x) {
    const PathEntry& e = x.ki->Path[x.ki->Depth - 1];
    PageBuffer* b = GetPage(x, e.Page);
    if (!b) return nullptr;
    if (e.Item < 1 || e.Item > ItemCount(b->data)) {
        IsamSetError(kErrDefect);
        return nullptr;
    }
    return x.Item(b->data, e.Item);
}

// Moves the position to the next entry and returns its item (good until the next fetch); null
// with 10250 at the end (the position is then reset) or another error.
const uint8_t* StepNext(Ix& x) {
    KeyInfoRec& ki = *x.ki;
    int32_t sub;
    if (ki.Depth == 0) {
        sub = ki.RootPage;
    } else {
        const PathEntry& e = ki.Path[ki.Depth - 1];
        PageBuffer* b = GetPage(x, e.Page);
        if (!b) return nullptr;
        sub = e.Item <= ItemCount(b->data) ? x.ChildAt(b->data, e.Item) : 0;
    }
    while (sub != 0) {
        if (ki.Depth == kMaxHeight) {
            IsamSetError(kErrDefect);
            return nullptr;
        }
        PageBuffer* b = GetPage(x, sub);
        if (!b) return nullptr;
        ki.Path[ki.Depth].Page = sub;
        ki.Path[ki.Depth].Item = 0;
        ++ki.Depth;
        sub = LeftChildOf(b->data);
    }
    while (ki.Depth > 0) {
        PathEntry& e = ki.Path[ki.Depth - 1];
        PageBuffer* b = GetPage(x, e.Page);
        if (!b) return nullptr;
        int n = ItemCount(b->data);
        if (e.Item < n) {
            ++e.Item;
            return x.Item(b->data, e.Item);
        }
        if (ki.Depth == 1) break;
        --ki.Depth;
    }
    ki.Depth = 0;
    IsamSetError(kErrNoLarger);
    return nullptr;
}

// Moves the position to the previous entry; null with 10260 at the start (position reset).
const uint8_t* StepPrev(Ix& x) {
    KeyInfoRec& ki = *x.ki;
    int32_t sub;
    if (ki.Depth == 0) {
        sub = ki.RootPage;
    } else {
        PathEntry& e = ki.Path[ki.Depth - 1];
        PageBuffer* b = GetPage(x, e.Page);
        if (!b) return nullptr;
        if (e.Item > ItemCount(b->data)) e.Item = uint8_t(ItemCount(b->data) + 1);
        if (e.Item > 0) --e.Item;
        sub = x.ChildAt(b->data, e.Item);
    }
    while (sub != 0) {
        if (ki.Depth == kMaxHeight) {
            IsamSetError(kErrDefect);
            return nullptr;
        }
        PageBuffer* b = GetPage(x, sub);
        if (!b) return nullptr;
        int n = ItemCount(b->data);
        ki.Path[ki.Depth].Page = sub;
        ki.Path[ki.Depth].Item = uint8_t(n);
        ++ki.Depth;
        sub = x.ChildAt(b->data, n);
    }
    while (ki.Depth > 0) {
        PathEntry& e = ki.Path[ki.Depth - 1];
        if (e.Item >= 1) {
            PageBuffer* b = GetPage(x, e.Page);
            if (!b) return nullptr;
            if (e.Item > ItemCount(b->data)) {
                IsamSetError(kErrDefect);
                return nullptr;
            }
            return x.Item(b->data, e.Item);
        }
        if (ki.Depth == 1) break;
        --ki.Depth;
    }
    ki.Depth = 0;
    IsamSetError(kErrNoSmaller);
    return nullptr;
}

// Errors of a failed lookup that mean "nothing there" rather than a fault.
inline bool NothingThere() { return engine().IsamError == 0 || (engine().IsamError >= 10200 && engine().IsamError <= 10299); }

// --- Insert --------------------------------------------------------------------------------------

// Spreads a sequence (head with the left page's LeftChild, then `total` items) over two sibling
// pages: the left keeps `leftCount` items, the next item becomes the parent's separator at
// `sepIdx` (pointing at the right page), the rest go to the right page.
bool Distribute(Ix& x, int32_t leftPage, int32_t rightPage, int32_t parentPage, int sepIdx,
                const uint8_t* seq, int total, int leftCount) {
    const int s = x.stride;
    const uint8_t* sep = seq + kHeadBytes + leftCount * s;
    PageBuffer* b = GetPage(x, leftPage);
    if (!b || !PageChange(x, b)) return false;
    SetLeftChild(b->data, LeftChildOf(seq));
    std::memcpy(b->data + kHeadBytes, seq + kHeadBytes, size_t(leftCount * s));
    SetItemCount(b->data, leftCount);
    b = GetPage(x, rightPage);
    if (!b || !PageChange(x, b)) return false;
    int rightCount = total - leftCount - 1;
    SetLeftChild(b->data, ChildOf(sep));
    std::memcpy(b->data + kHeadBytes, sep + s, size_t(rightCount * s));
    SetItemCount(b->data, rightCount);
    b = GetPage(x, parentPage);
    if (!b || !PageChange(x, b)) return false;
    uint8_t* it = x.Item(b->data, sepIdx);
    std::memcpy(it, sep, size_t(s));
    SetChild(it, rightPage);
    return true;
}

// Builds left page + separator + right page into `seq`. `left` and `right` are disk images; the
// separator's child becomes the right page's LeftChild.
int Concat(const Ix& x, const uint8_t* left, const uint8_t* sep, const uint8_t* right, uint8_t* seq) {
    const int s = x.stride;
    int nl = ItemCount(left), nr = ItemCount(right);
    std::memcpy(seq, left, size_t(kHeadBytes + nl * s));
    uint8_t* at = seq + kHeadBytes + nl * s;
    std::memcpy(at, sep, size_t(s));
    SetChild(at, LeftChildOf(right));
    std::memcpy(at + s, right + kHeadBytes, size_t(nr * s));
    return nl + 1 + nr;
}

void CopyOut(const Ix& x, const PageBuffer* b, uint8_t* out) {
    std::memcpy(out, b->data, size_t(x.Bytes(b->data)));
}

// The sibling that shares items with `page`, a child of par.Page: the right one unless `page` is
// the parent's last child. Gives the parent's item count, the separator's index and a copy of it;
// no buffer pointer is handed out, since the next page fetch may reuse the parent's buffer.
bool FindSibling(Ix& x, const PathEntry& par, int32_t page, int& pc, bool& right, int& sepIdx,
                 int32_t& sib, uint8_t* sep) {
    PageBuffer* pb = GetPage(x, par.Page);
    if (!pb) return false;
    pc = ItemCount(pb->data);
    right = par.Item < pc;
    sepIdx = right ? par.Item + 1 : par.Item;
    if (sepIdx < 1 || sepIdx > pc) {
        IsamSetError(kErrDefect);
        return false;
    }
    sib = x.ChildAt(pb->data, right ? par.Item + 1 : par.Item - 1);
    if (sib == page || sib == par.Page) {
        IsamSetError(kErrDefect);
        return false;
    }
    std::memcpy(sep, x.Item(pb->data, sepIdx), size_t(x.stride));
    return true;
}

// Inserts `item` after position path[level].Item at every level from the leaf up, splitting or
// redistributing full pages.
bool InsertUp(Ix& x, const PathEntry* path, int depth, const uint8_t* item) {
    const int s = x.stride;
    uint8_t up[kMaxItemBytes];
    std::memcpy(up, item, size_t(s));
    for (int level = depth - 1; level >= 0; --level) {
        const int32_t page = path[level].Page;
        const int pos = path[level].Item;
        PageBuffer* b = GetPage(x, page);
        if (!b) return false;
        int n = ItemCount(b->data);
        if (n < kPageItems) {
            if (!PageChange(x, b)) return false;
            uint8_t* at = b->data + kHeadBytes + pos * s;
            std::memmove(at + s, at, size_t((n - pos) * s));
            std::memcpy(at, up, size_t(s));
            SetItemCount(b->data, n + 1);
            return true;
        }
        // The 63 items of the full page in order.
        uint8_t full[kHeadBytes + (kPageItems + 1) * kMaxItemBytes];
        std::memcpy(full, b->data, size_t(kHeadBytes + pos * s));
        std::memcpy(full + kHeadBytes + pos * s, up, size_t(s));
        std::memcpy(full + kHeadBytes + (pos + 1) * s, b->data + kHeadBytes + pos * s, size_t((kPageItems - pos) * s));
        SetItemCount(full, kPageItems + 1);

        if (level > 0) {
            // A sibling with room takes part of the items: the right one unless this page is the
            // parent's last child.
            const PathEntry& par = path[level - 1];
            int pc, sepIdx;
            bool right;
            int32_t sib;
            uint8_t sep[kMaxItemBytes];
            if (!FindSibling(x, par, page, pc, right, sepIdx, sib, sep)) return false;
            PageBuffer* sb = GetPage(x, sib);
            if (!sb) return false;
            int ns = ItemCount(sb->data);
            if (ns < kPageItems) {
                uint8_t sibling[kHeadBytes + kPageItems * kMaxItemBytes];
                CopyOut(x, sb, sibling);
                uint8_t seq[kSeqBytes];
                int total = right ? Concat(x, full, sep, sibling, seq) : Concat(x, sibling, sep, full, seq);
                // this page keeps ceil((ns + 63) / 2) items
                int keep = (ns + kPageItems + 2) / 2;
                int leftCount = right ? keep : total - 1 - keep;
                return right ? Distribute(x, page, sib, par.Page, sepIdx, seq, total, leftCount)
                             : Distribute(x, sib, page, par.Page, sepIdx, seq, total, leftCount);
            }
        }
        // Split: 31 stay, the 32nd goes up, 31 move to a new page.
        PageBuffer* nb = NewPage(x);
        if (!nb) return false;
        const int32_t newPage = nb->page;
        const uint8_t* mid = full + kHeadBytes + kMinPageItems * s;
        SetLeftChild(nb->data, ChildOf(mid));
        std::memcpy(nb->data + kHeadBytes, mid + s, size_t(kMinPageItems * s));
        SetItemCount(nb->data, kMinPageItems);
        b = GetPage(x, page);
        if (!b || !PageChange(x, b)) return false;
        std::memcpy(b->data, full, size_t(kHeadBytes + kMinPageItems * s));
        SetItemCount(b->data, kMinPageItems);
        std::memcpy(up, mid, size_t(s));
        SetChild(up, newPage);
    }
    // An item came up out of the root (or the index was empty): a new root of one item.
    int32_t oldRoot = x.ki->RootPage;
    PageBuffer* nb = NewPage(x);
    if (!nb) return false;
    SetLeftChild(nb->data, oldRoot);
    std::memcpy(nb->data + kHeadBytes, up, size_t(s));
    SetItemCount(nb->data, 1);
    if (!HeaderChange(x, kNoChainLink)) return false;
    x.ki->RootPage = nb->page;
    return true;
}

// --- Delete --------------------------------------------------------------------------------------

// Repairs the pages of the path from `depth - 1` up that were left with 30 items or fewer, then
// collapses an empty root.
bool Rebalance(Ix& x, const PathEntry* path, int depth) {
    const int s = x.stride;
    for (int level = depth - 1; level >= 1; --level) {
        const int32_t page = path[level].Page;
        PageBuffer* b = GetPage(x, page);
        if (!b) return false;
        int n = ItemCount(b->data);
        if (n > kUnderflow) break;
        uint8_t self[kHeadBytes + kPageItems * kMaxItemBytes];
        CopyOut(x, b, self);

        const PathEntry& par = path[level - 1];
        int pc, sepIdx;
        bool right;
        int32_t sib;
        uint8_t sep[kMaxItemBytes];
        if (!FindSibling(x, par, page, pc, right, sepIdx, sib, sep)) return false;
        PageBuffer* sb = GetPage(x, sib);
        if (!sb) return false;
        int ns = ItemCount(sb->data);
        uint8_t sibling[kHeadBytes + kPageItems * kMaxItemBytes];
        CopyOut(x, sb, sibling);

        uint8_t seq[kSeqBytes];
        int total = right ? Concat(x, self, sep, sibling, seq) : Concat(x, sibling, sep, self, seq);
        int32_t leftPage = right ? page : sib, rightPage = right ? sib : page;
        if (ns >= kMinPageItems + 1) {
            // borrow k = (ns - 30) div 2 items through the parent
            int k = (ns - kUnderflow) / 2;
            int leftCount = right ? n + k : ns - k;
            return Distribute(x, leftPage, rightPage, par.Page, sepIdx, seq, total, leftCount);
        }
        // merge into the left page; the right page is freed and the parent loses the separator
        if (total > kPageItems) {
            IsamSetError(kErrDefect);
            return false;
        }
        b = GetPage(x, leftPage);
        if (!b || !PageChange(x, b)) return false;
        std::memcpy(b->data, seq, size_t(kHeadBytes + total * s));
        SetItemCount(b->data, total);
        if (!FreePage(x, rightPage)) return false;
        PageBuffer* pb = GetPage(x, par.Page);
        if (!pb || !PageChange(x, pb)) return false;
        uint8_t* it = x.Item(pb->data, sepIdx);
        std::memmove(it, it + s, size_t((pc - sepIdx) * s));
        SetItemCount(pb->data, pc - 1);
    }
    int32_t root = x.ki->RootPage;
    PageBuffer* rb = GetPage(x, root);
    if (!rb) return false;
    if (ItemCount(rb->data) == 0) {
        int32_t newRoot = LeftChildOf(rb->data);
        if (!FreePage(x, root) || !HeaderChange(x, kNoChainLink)) return false;
        x.ki->RootPage = newRoot;
    }
    return true;
}

// Removes the entry found at path[depth - 1] (item path[depth - 1].Item).
bool RemoveAt(Ix& x, PathEntry* path, int depth) {
    const int s = x.stride;
    const int foundLevel = depth - 1;
    const int m = path[foundLevel].Item;
    PageBuffer* b = GetPage(x, path[foundLevel].Page);
    if (!b) return false;
    int32_t sub = x.ChildAt(b->data, m - 1);
    if (sub != 0) {
        // an inner entry: the largest entry of the subtree before it takes its place
        path[foundLevel].Item = uint8_t(m - 1);
        while (sub != 0) {
            if (depth == kMaxHeight) {
                IsamSetError(kErrDefect);
                return false;
            }
            PageBuffer* lb = GetPage(x, sub);
            if (!lb) return false;
            int n = ItemCount(lb->data);
            path[depth].Page = sub;
            path[depth].Item = uint8_t(n);
            ++depth;
            sub = x.ChildAt(lb->data, n);
        }
        PageBuffer* lb = GetPage(x, path[depth - 1].Page);
        if (!lb) return false;
        int n = ItemCount(lb->data);
        if (n == 0) {
            IsamSetError(kErrDefect);
            return false;
        }
        if (!PageChange(x, lb)) return false;
        uint8_t moved[kMaxItemBytes];
        std::memcpy(moved, x.Item(lb->data, n), size_t(s));
        SetItemCount(lb->data, n - 1);
        b = GetPage(x, path[foundLevel].Page);
        if (!b || !PageChange(x, b)) return false;
        uint8_t* it = x.Item(b->data, m);
        std::memcpy(it, moved, 4);
        std::memcpy(it + kItemKeyOffset, moved + kItemKeyOffset, size_t(s - kItemKeyOffset));
    } else {
        if (!PageChange(x, b)) return false;
        int n = ItemCount(b->data);
        uint8_t* it = x.Item(b->data, m);
        std::memmove(it, it + s, size_t((n - m) * s));
        SetItemCount(b->data, n - 1);
    }
    return Rebalance(x, path, depth);
}

// Descends to (key, ref) without changing anything; fills `path` and `depth`. 1 found at
// path[depth - 1], 0 not found (the path ends at a leaf), -1 error.
int Descend(Ix& x, const uint8_t* key, size_t len, int32_t ref, PathEntry* path, int& depth) {
    depth = 0;
    int32_t page = x.ki->RootPage;
    while (page != 0) {
        if (depth == kMaxHeight) {
            IsamSetError(kErrDefect);
            return -1;
        }
        PageBuffer* b = GetPage(x, page);
        if (!b) return -1;
        bool found;
        int i = SearchPage(x, b->data, key, len, ref, found);
        path[depth].Page = page;
        path[depth].Item = uint8_t(i);
        ++depth;
        if (found) return 1;
        page = x.ChildAt(b->data, i);
    }
    return 0;
}

void BeginChange(Ix& x) {
    if (x.fb->SaveMode) {
        BeginJournalOp(x.fb);
        x.save = true;
    }
}

}  // namespace

// --- Key operations ------------------------------------------------------------------------------

void FindKey(Fileblock* IFB, int KeyNr, int32_t& RefNr, std::string_view Key) {
    if (EnterIsamCall(IFB, kReqKeyNr | kReqTempRead, KeyNr)) {
        Ix x = MakeIx(IFB, KeyNr);
        Key = CutKey(Key);
        int r = Search(x, Bytes(Key), Key.size(), 0);
        if (r == 1) {
            if (const uint8_t* it = AtPosition(x)) RefNr = RefOf(it);
        } else if (r == 0) {
            const uint8_t* it = x.dups ? StepNext(x) : nullptr;
            if (it && it[kItemKeyOffset] == Key.size() &&
                std::memcmp(it + kItemKeyOffset + 1, Key.data(), Key.size()) == 0) {
                RefNr = RefOf(it);
            } else if (NothingThere()) {
                IsamSetError(kErrNoKey);
            }
        }
    }
    LeaveIsamCall(IFB);
}

void SeekKey(Fileblock* IFB, int KeyNr, int32_t& RefNr, std::string& Key) {
    if (EnterIsamCall(IFB, kReqKeyNr | kReqTempRead, KeyNr)) {
        Ix x = MakeIx(IFB, KeyNr);
        std::string_view k = CutKey(Key);
        int r = Search(x, Bytes(k), k.size(), 0);
        const uint8_t* it = r == 1 ? AtPosition(x) : r == 0 ? StepNext(x) : nullptr;
        if (it) {
            TakeResult(it, RefNr, Key);
        } else if (r >= 0 && NothingThere()) {
            IsamSetError(kErrSeekNone);
        }
    }
    LeaveIsamCall(IFB);
}

void NextKey(Fileblock* IFB, int KeyNr, int32_t& RefNr, std::string& Key) {
    if (EnterIsamCall(IFB, kReqKeyNr | kReqTempRead, KeyNr)) {
        Ix x = MakeIx(IFB, KeyNr);
        bool ok = true;
        if (!x.ki->PosValid) {
            if (!x.ki->SeqAllowed) {
                IsamSetError(kErrSeqNext);
                ok = false;
            } else {
                std::string_view k = CutKey(Key);
                ok = Search(x, Bytes(k), k.size(), RefNr) >= 0;
            }
        }
        if (ok)
            if (const uint8_t* it = StepNext(x)) TakeResult(it, RefNr, Key);
    }
    LeaveIsamCall(IFB);
}

void PrevKey(Fileblock* IFB, int KeyNr, int32_t& RefNr, std::string& Key) {
    if (EnterIsamCall(IFB, kReqKeyNr | kReqTempRead, KeyNr)) {
        Ix x = MakeIx(IFB, KeyNr);
        const uint8_t* it = nullptr;
        if (!x.ki->PosValid) {
            if (!x.ki->SeqAllowed) {
                IsamSetError(kErrSeqPrev);
            } else {
                std::string_view k = CutKey(Key);
                int r = Search(x, Bytes(k), k.size(), RefNr);
                if (r == 1) {
                    it = StepPrev(x);
                } else if (r == 0) {
                    if (x.ki->Depth > 0) {
                        it = AtPosition(x);
                    } else {
                        IsamSetError(kErrNoSmaller);
                    }
                }
            }
        } else {
            it = StepPrev(x);
        }
        if (it) TakeResult(it, RefNr, Key);
    }
    LeaveIsamCall(IFB);
}

void ResetKeyPosition(Fileblock* IFB, int KeyNr) {
    if (EnterIsamCall(IFB, kReqKeyNr | kReqTempRead, KeyNr)) {
        KeyInfoRec& ki = IFB->Keys[size_t(KeyNr)];
        ki.Depth = 0;
        ki.PosValid = true;
    }
    LeaveIsamCall(IFB);
}

int32_t KeyCount(Fileblock* IFB, int KeyNr) {
    int32_t n = 0;
    if (EnterIsamCall(IFB, kReqKeyNr | kReqTempRead, KeyNr)) n = IFB->Keys[size_t(KeyNr)].KeyCount;
    LeaveIsamCall(IFB);
    return engine().IsamSucceeded ? n : 0;
}

void AddKey(Fileblock* IFB, int KeyNr, int32_t RefNr, std::string_view Key) {
    if (EnterIsamCall(IFB, kReqKeyNr | kReqWrite | kReqLock, KeyNr)) {
        Ix x = MakeIx(IFB, KeyNr);
        Key = CutKey(Key);
        if (Key.size() > size_t(x.keyLen)) {
            IsamSetError(kErrKeyTooLong);
        } else if (MarkModified(IFB)) {
            x.ki->PosValid = false;
            PathEntry path[kMaxHeight];
            int depth = 0;
            int r = Descend(x, Bytes(Key), Key.size(), RefNr, path, depth);
            if (r == 1) {
                IsamSetError(kErrDuplicateKey);
            } else if (r == 0) {
                BeginChange(x);
                uint8_t item[kMaxItemBytes];
                BuildItem(x, item, RefNr, Key);
                bool ok = InsertUp(x, path, depth, item) && HeaderChange(x, kNoChainLink);
                if (ok) x.ki->KeyCount += 1;
                if (x.save) FinishSaveOp(IFB, ok, kErrSaveAddKey);
                else if (!ok && x.changed) MarkDamaged(IFB);
            }
        }
    }
    LeaveIsamCall(IFB);
}

void DeleteKey(Fileblock* IFB, int KeyNr, int32_t RefNr, std::string_view Key) {
    if (EnterIsamCall(IFB, kReqKeyNr | kReqWrite | kReqLock, KeyNr)) {
        Ix x = MakeIx(IFB, KeyNr);
        Key = CutKey(Key);
        if (MarkModified(IFB)) {
            x.ki->PosValid = false;
            PathEntry path[kMaxHeight];
            int depth = 0;
            int r = Descend(x, Bytes(Key), Key.size(), RefNr, path, depth);
            if (r == 0) {
                IsamSetError(kErrDeleteKeyMissing);
            } else if (r == 1) {
                BeginChange(x);
                bool ok = RemoveAt(x, path, depth) && HeaderChange(x, kNoChainLink);
                if (ok) x.ki->KeyCount -= 1;
                if (x.save) FinishSaveOp(IFB, ok, kErrSaveDeleteKey);
                else if (!ok && x.changed) MarkDamaged(IFB);
            }
        }
    }
    LeaveIsamCall(IFB);
}

// --- Pages for tools -----------------------------------------------------------------------------

bool ReadIndexPage(Fileblock* fb, int keyNr, int32_t page, std::vector<uint8_t>& disk) {
    IsamClearError();
    if (!fb || keyNr < 1 || keyNr > fb->NumKeys) {
        IsamSetError(kErrKeyNr);
        return false;
    }
    Ix x = MakeIx(fb, keyNr);
    PageBuffer* b = GetPage(x, page);
    if (!b) return false;
    disk.assign(b->data, b->data + x.Bytes(b->data));
    return true;
}

bool ReadPageLink(Fileblock* fb, int keyNr, int32_t page, int32_t& link) {
    IsamClearError();
    if (!fb || keyNr < 1 || keyNr > fb->NumKeys) {
        IsamSetError(kErrKeyNr);
        return false;
    }
    Ix x = MakeIx(fb, keyNr);
    return ReadLink(x, page, link);
}

// --- Hooks ---------------------------------------------------------------------------------------

bool AddPageBuffer() {
    PagePool& pool = pagePool();
    if (!pool.Add()) return false;
    pool.SetGrowLimit(std::max<size_t>(pool.Count(), size_t(PoolLimit())));
    return true;
}

void FreePageBuffers() { pagePool().Release(); }

int32_t PageBufferCount() { return int32_t(pagePool().Count()); }

int32_t PageBufferLimit() { return PoolLimit(); }

void SetPageBufferLimit(int32_t limit) {
    PoolLimit() = limit;
    PagePool& pool = pagePool();
    pool.SetGrowLimit(std::max<size_t>(pool.Count(), size_t(limit < 0 ? 0 : limit)));
}

bool FlushPages(Fileblock* fb, bool release) {
    PagePool& pool = pagePool();
    if (!release && pool.DirtyCount() == 0) return true;
    bool ok = true;
    pool.ForEach([&](PageBuffer* b) {
        if (b->owner != fb) return;
        if (ok && b->dirty && !WriteBack(b)) ok = false;
        if (release) pool.Empty(b);
    });
    if (release) pool.EmptiesFirst();
    return ok;
}

void DropPages(Fileblock* fb) {
    PagePool& pool = pagePool();
    pool.ForEach([&](PageBuffer* b) {
        if (b->owner == fb) pool.Empty(b);
    });
    pool.EmptiesFirst();
}

void DropIndexPages(Fileblock* fb, int keyNr) {
    PagePool& pool = pagePool();
    pool.ForEach([&](PageBuffer* b) {
        if (b->owner == fb && b->keyNr == keyNr) pool.Empty(b);
    });
    pool.EmptiesFirst();
}

void JournalCommitted() {
    PagePool& pool = pagePool();
    if (pool.JournaledCount() == 0) return;
    pool.ForEach([&](PageBuffer* b) { pool.SetJournaled(b, false); });
}

}  // namespace tv::isam

// The on-disk layouts of an indexed file: the data file (DAT) of fixed-length records with its
// header in record 0, the index file (IX) of rows of B-tree pages, and the dialog file (DIA) that
// holds either the stations' change bits or the save journal. The BBS and other programs share
// these files, so every byte is binding. All numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/records.h"

namespace tv::isam {

constexpr int kMaxKeys = 100;
constexpr int kMaxKeyLen = 35;
constexpr int kPageItems = 62;      // items of a full page
constexpr int kMinPageItems = 31;   // items of every page but the root
constexpr int kMaxHeight = 8;       // levels of a tree
constexpr int kMinRecLen = 21;      // the data header fits
constexpr int kMaxNameLen = 192;    // a fileblock name
constexpr int kMaxFileNameLen = 64; // one file's name

// Record 0 of the data file begins with this header; its other bytes are zero.
struct DatHeaderRec {
    le32s FirstFree;    // first free record, -1 when none
    le32s FreeCount;    // records on the free chain
    le32s RecordCount;  // highest record number allocated so far
    le32s RecLen;       // record length, at least 21
    le32s NumKeys;      // number of indexes (only the low byte counts)
    uint8_t InUse;      // 1 while a program has unsaved changes
};
static_assert(sizeof(DatHeaderRec) == 21);
static_assert(offsetof(DatHeaderRec, FreeCount) == 4);
static_assert(offsetof(DatHeaderRec, RecordCount) == 8);
static_assert(offsetof(DatHeaderRec, RecLen) == 12);
static_assert(offsetof(DatHeaderRec, NumKeys) == 16);
static_assert(offsetof(DatHeaderRec, InUse) == 20);

// Header of one index, at its slice of row 0 of the index file.
struct KeyHeaderRec {
    le32s FirstFreePage;  // first page of the free-page chain, -1 when none
    le32s FreePageCount;
    le32s PageCount;      // highest page number allocated
    le32s PageSize;       // 62 * (KeyLen + 9) + 6
    le32s RootPage;       // 0 while the index is empty
    uint8_t AllowDups;    // 1 = equal keys allowed
    uint8_t Zero;
    le32s KeyCount;       // entries in the index
};
static_assert(sizeof(KeyHeaderRec) == 26);
static_assert(offsetof(KeyHeaderRec, FreePageCount) == 4);
static_assert(offsetof(KeyHeaderRec, PageCount) == 8);
static_assert(offsetof(KeyHeaderRec, PageSize) == 12);
static_assert(offsetof(KeyHeaderRec, RootPage) == 16);
static_assert(offsetof(KeyHeaderRec, AllowDups) == 20);
static_assert(offsetof(KeyHeaderRec, KeyCount) == 22);

// The head of an index page; ItemCount items of KeyLen + 9 bytes follow.
struct IndexPageHead {
    le16 ItemCount;   // 0..62
    le32s LeftChild;  // page with the keys below item 1; 0 in a leaf
};
static_assert(sizeof(IndexPageHead) == 6);
static_assert(offsetof(IndexPageHead, LeftChild) == 2);

// The fixed part of an item; the key (length byte and KeyLen bytes) follows at offset 8.
struct PageItemHead {
    le32s RefNr;  // data record of the key
    le32s Child;  // page with the keys between this item and the next; 0 in a leaf
};
static_assert(sizeof(PageItemHead) == 8);
constexpr int kItemKeyOffset = 8;

constexpr int32_t ItemSize(int keyLen) { return keyLen + 9; }
constexpr int32_t PageSizeOf(int keyLen) { return 62 * (keyLen + 9) + 6; }
static_assert(PageSizeOf(35) == 2734);

// --- The dialog file ---------------------------------------------------------------------------

constexpr uint16_t kDialogValid = 2000;  // Word at offset 1 of a complete dialog area
constexpr int32_t kDialogSlotsAt = 3;    // slot s starts at 3 + s * SlotSize
constexpr int32_t kOpenCloseLockByte = 3;
constexpr int32_t kStationLockBase = 0x7FFFFFFF;  // station s holds byte 7FFFFFFFh - s
constexpr int kSlots = 251;                       // stations 0..250

constexpr int32_t SlotSizeOf(int numKeys) { return (numKeys + 1) / 8 + 1; }
constexpr int32_t DialogSizeOf(int numKeys) { return kDialogSlotsAt + kSlots * SlotSizeOf(numKeys); }
static_assert(DialogSizeOf(6) == 254);
static_assert(DialogSizeOf(8) == 505);

// Save journal entry codes (from byte 1 of the dialog file). Codes 1..62 are page entries whose
// code is the page's ItemCount: Word KeyNr, 2 bytes (upper half of LeftChild), the items, LongInt
// page number, LongInt LeftChild.
constexpr uint16_t kJournalHeader = 1000;  // Word KeyNr, 26-byte header image, LongInt ChainLink
constexpr uint16_t kJournalEnd = 2000;
constexpr int32_t kNoChainLink = -2;

// The header entry's fixed part after its entry code.
struct JournalHeaderEntry {
    le16 KeyNr;               // 0 = data file (image laid out as DatHeaderRec, byte 20 zero)
    uint8_t Image[26];        // DatHeaderRec + 5 zero bytes, or KeyHeaderRec
    le32s ChainLink;          // -2, or the link to write back into the first free record or page
};
static_assert(sizeof(JournalHeaderEntry) == 32);
static_assert(offsetof(JournalHeaderEntry, ChainLink) == 28);

}  // namespace tv::isam

// B-tree indexes: the engine-wide pool of page buffers, the key operations and key positions.
//
// Each index is a B-tree of pages of up to 62 items; every page but the root holds 31 to 62. An
// index keeps one key position (a path from the root), which NextKey and PrevKey move and which
// FindKey and SeekKey set. Keys compare as byte strings (then by length); in an index with
// duplicates equal keys are ordered by RefNr. Every operation reports through engine().
//
// The hooks at the end are what the fileblock lifecycle, BTInitIsam and the network refresh call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "isam/fileblock.h"

namespace tv::isam {

// --- Key operations (KeyNr 1..NumKeys, else 10164; keys are cut to 35 bytes first) -------------

// Exact search; RefNr of the entry (with duplicates: the smallest RefNr). Miss: 10200.
void FindKey(Fileblock* IFB, int KeyNr, int32_t& RefNr, std::string_view Key);
// The first entry whose key is at least Key; returns its RefNr and key. None: 10210.
void SeekKey(Fileblock* IFB, int KeyNr, int32_t& RefNr, std::string& Key);
// The entry after the current position (end: 10250) / before it (start: 10260). When the position
// was invalidated by a change, RefNr and Key (the entry last returned) find the place again.
void NextKey(Fileblock* IFB, int KeyNr, int32_t& RefNr, std::string& Key);
void PrevKey(Fileblock* IFB, int KeyNr, int32_t& RefNr, std::string& Key);
// No position: the next NextKey gives the first entry, the next PrevKey the last.
void ResetKeyPosition(Fileblock* IFB, int KeyNr);
// Entries of the index (0 after an error).
int32_t KeyCount(Fileblock* IFB, int KeyNr);
// Inserts (Key, RefNr). Longer than the index's KeyLen: 10125; already present: 10230.
void AddKey(Fileblock* IFB, int KeyNr, int32_t RefNr, std::string_view Key);
// Removes the entry (in a unique index the one with the key, whatever its RefNr). Missing: 10220.
void DeleteKey(Fileblock* IFB, int KeyNr, int32_t RefNr, std::string_view Key);

// --- Pages for tools and the tree check ----------------------------------------------------------

// Copies page `page` of index `keyNr` in its disk form (head and ItemCount items) through the
// pool; the page is checked as every page read is (10010 when damaged).
bool ReadIndexPage(Fileblock* fb, int keyNr, int32_t page, std::vector<uint8_t>& disk);
// The link in the first 4 bytes of a page as the file holds it (free-page chains).
bool ReadPageLink(Fileblock* fb, int keyNr, int32_t page, int32_t& link);

// --- Hooks ---------------------------------------------------------------------------------------

// Adds one page buffer to the pool; false when memory is short. BTInitIsam calls it while the
// heap allows and the limit is not reached. Beyond these, the pool grows on demand while memory
// allows, up to PageBufferLimit() buffers, before it reuses buffers.
bool AddPageBuffer();
// Frees every page buffer of the pool (BTInitIsam when it got fewer than 8).
void FreePageBuffers();
// Number of page buffers in the pool.
int32_t PageBufferCount();
// The most buffers the pool grows to (16384 unless set; never fewer than BTInitIsam allocated).
int32_t PageBufferLimit();
void SetPageBufferLimit(int32_t limit);
// Writes back every dirty buffered page of `fb`; with `release` the buffers are also emptied and
// the ring reordered so that empty buffers are reused first. Sets the engine status on failure.
bool FlushPages(Fileblock* fb, bool release);
// Empties every buffer that holds a page of `fb`, without writing (close, journal replay).
void DropPages(Fileblock* fb);
// Empties every buffer that holds a page of index `keyNr` of `fb`, without writing (another
// station changed that index).
void DropIndexPages(Fileblock* fb, int keyNr);
// The save journal was committed: clears the journaled mark of every buffer.
void JournalCommitted();

}  // namespace tv::isam

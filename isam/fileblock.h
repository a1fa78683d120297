// A Fileblock is the handle of one open indexed file: its data, index and dialog files, the cached
// headers of the data file and of every index (KeyInfoRec), its modes and, in network mode, its
// NetStateRec. This file offers creating, opening and closing fileblocks, the in-use mark, writing
// headers back, and the save journal that makes a fileblock opened in save mode consistent on disk
// after every operation.
//
// The B-tree side (btree.h) provides the page-buffer pool; the hooks this file and locking.cpp
// call into it are declared there: AddPageBuffer, FreePageBuffers, FlushPages, DropPages,
// DropIndexPages. In return the B-tree uses from here: KeyInfoRec (headers, KeyLen, Off, the key
// position), Fileblock::Ix / RowSize / RowCount, MarkModified, JournalPage, JournalHeader,
// BeginJournalOp, FinishSaveOp, CommitJournal, LocalCommit and WriteKeyHeader.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "isam/engine.h"
#include "isam/formats.h"
#include "platform/dosfs.h"

namespace tv::isam {

constexpr uint16_t kSignature1 = 0x5851;
constexpr uint16_t kSignature2 = 0x1119;

// Key length and duplicates flag of one index, as CreateFileBlock takes them.
struct KeyDescr {
    uint8_t KeyLen = 0;     // 1..35
    uint8_t AllowDups = 0;  // 0 or 1
};
// 100 pairs; index k (1..100) is at operator[](k), as the callers number their keys.
struct KeyDescrSet {
    KeyDescr pairs[kMaxKeys];
    KeyDescr& operator[](int k) { return pairs[k - 1]; }
    const KeyDescr& operator[](int k) const { return pairs[k - 1]; }
};

// One level of a key position: a page and an item index in it (0 = before its first item).
struct PathEntry {
    int32_t Page = 0;
    uint8_t Item = 0;
};

// The cached header of the data file (entry 0) or of one index (1..NumKeys), with the index's
// key position.
struct KeyInfoRec {
    int32_t KeyCount = 0;   // entries of the index
    int32_t FirstFree = -1; // first free record or page
    int32_t FreeCount = 0;
    int32_t Count = 0;      // highest record or page number
    int32_t Len = 0;        // RecLen of the data file, PageSize of an index
    int32_t RootPage = 0;
    uint8_t AllowDups = 0;
    bool HeaderModified = false;  // the header in memory differs from the file
    bool HeaderWritten = false;   // written since the fileblock lock was taken
    bool TookFromFree = false;    // the last allocation reused a free record or page
    bool SeqAllowed = true;       // NextKey / PrevKey may search for the caller's key again
    bool PosValid = true;
    uint8_t KeyLen = 0;
    int32_t Off = 0;              // the index's slice in a row of the index file
    PathEntry Path[kMaxHeight];
    uint8_t Depth = 0;            // 0 = no position
};

// The network state of a fileblock opened in network mode.
struct NetStateRec {
    bool Locked = false;          // this station holds the fileblock (write) lock
    bool ReadLocked = false;
    bool TempLock = false;        // the temporary read lock of the current call is held
    bool SharedReadOnly = false;
    bool RefreshAll = false;      // the next refresh treats the slot as holding every bit
    bool WriteAll = false;        // the next change set carries every bit
    int32_t AreaSize = 0;         // 251 * SlotSize
    uint16_t SlotSize = 0;
    uint16_t Station = 0;         // 0..250; 0 = no dialog locks
    std::vector<int32_t> RecordLocks;  // records this station has locked
};

// A DOS file of a fileblock: handle (-1 when closed) and name.
struct IsamFile {
    dos::Handle Handle = dos::kNoHandle;
    std::string Name;
    bool IsOpen() const { return Handle != dos::kNoHandle; }
};

struct Fileblock {
    uint16_t Signature1 = 0;
    uint16_t Signature2 = 0;
    IsamFile Dat, Ix, Dia;
    int8_t NumKeys = 0;
    int32_t RowSize = 0;
    int32_t RowCount = 0;          // rows of the index file
    std::vector<KeyInfoRec> Keys;  // 0 = data file, 1..NumKeys = indexes
    bool Modified = false;
    // A change of the indexes failed half done (outside save mode, which undoes it): the data
    // header keeps InUse 1, so that the next open asks for a rebuild.
    bool Damaged = false;
    bool ReadOnly = false;
    bool SharedReadOnly = false;
    bool SaveMode = false;
    NetStateRec* Net = nullptr;    // null unless opened in network mode
    // Save journal of the current operation.
    uint32_t JournalPos = 1;       // where the next entry goes
    bool JournalPending = false;   // entries written but not yet committed
    std::vector<std::pair<int, int32_t>> Journaled;  // (keyNr, page) already in; page 0 = header

    KeyInfoRec& Data() { return Keys[0]; }
    int32_t RecLen() const { return Keys[0].Len; }
};

// --- Lifecycle ---------------------------------------------------------------------------------

// Creates the data file and, with keys, the index file, empty; the files are closed again. Every
// check (record length, key count, key lengths) runs before any file is touched.
void CreateFileBlock(const std::string& Name, int32_t RecLen, int NumKeys, const KeyDescrSet& KeyDescr);
// Opens an existing fileblock; IFB is null unless it succeeded.
void OpenFileBlock(Fileblock*& IFB, const std::string& Name, bool ReadOnly, bool SharedReadOnly,
                   bool SaveMode, bool NetMode);
// Writes back what is pending, releases the network state, closes the files and frees IFB
// (null afterwards, also when the close failed with 10160).
void CloseFileBlock(Fileblock*& IFB);
// Closes every open fileblock; the status is the first error met.
void CloseAllFileBlocks();
void SetFlushOnModify(bool Flag);

// The file names of a fileblock name: blanks removed, cut to 192; "A;B" names the data and dialog
// files A and the index file B. Each is cut to 64 characters.
struct FileblockNames {
    std::string dat, ix, dia;
    // False when the cut has made two of them one file (a data file name of 66 characters or
    // more): such a fileblock is refused, since its files would write over each other.
    bool Distinct() const { return dat != ix && dat != dia && ix != dia; }
};
FileblockNames MakeFileblockNames(const std::string& name);
// `name` with its extension replaced by `ext` (or appended), cut to 64 characters.
std::string WithExtension(const std::string& name, const char* ext);

// --- Used by the record, key and locking operations -------------------------------------------

// True when this fileblock commits its own writes: single-user driver or no network state.
bool LocalCommit(const Fileblock* fb);
// True when the fileblock takes part in the network protocol (network state and a network driver).
bool Networked(const Fileblock* fb);
// The first change of an open fileblock: sets Modified and, unless in save mode, the InUse byte.
bool MarkModified(Fileblock* fb);
// Reads header i (0 = data file) from disk into Keys[i].
bool ReadHeader(Fileblock* fb, int i);
// A change failed half done outside save mode: InUse 1 on disk now and in every header written.
void MarkDamaged(Fileblock* fb);
// Writes the data file header (InUse 0, or 1 once damaged) / the header of index k; marks it
// written.
bool WriteDatHeader(Fileblock* fb);
bool WriteKeyHeader(Fileblock* fb, int k);
// Writes every dirty page (release: and empties the buffers), then every changed index header.
bool FlushFileBlock(Fileblock* fb, bool release);
// Commits a file: DOS commit, or close and reopen when the handle cannot be committed.
bool CommitFile(Fileblock* fb, IsamFile& f);

// --- Save journal ------------------------------------------------------------------------------

// Starts an operation: no (page, index) pair is journaled yet.
void BeginJournalOp(Fileblock* fb);
// Journals the before-image of page `page` of index `keyNr` given in disk form (IndexPageHead
// and ItemCount items), once per operation. True when it is in (or was already).
bool JournalPage(Fileblock* fb, int keyNr, int32_t page, const uint8_t* diskPage);
// Journals the current header of keyNr (0 = data file) once per operation, with ChainLink (-2,
// or the new first free record or page when one was taken from the chain).
bool JournalHeader(Fileblock* fb, int keyNr, int32_t chainLink);
// Commits the journal (when there are uncommitted entries and LocalCommit).
bool CommitJournal(Fileblock* fb);
// Ends a save-mode operation: on success writes every changed page and header, commits and cuts
// the journal back; on failure replays it and turns the error into `undoneError` (10180 when the
// replay fails). Returns true when the operation's changes stand.
bool FinishSaveOp(Fileblock* fb, bool ok, int16_t undoneError);
// Replays the journal of the dialog file and cuts it back (10430 read-only, 10180 failure).
bool ReplayJournal(Fileblock* fb);
// Cuts the journal back to its first byte and commits it.
bool CutJournal(Fileblock* fb);

// Test hook: called between the journal commit and the data writes of a save-mode operation.
using SaveModeHook = void (*)(Fileblock* fb);
void SetSaveModeHook(SaveModeHook hook);

}  // namespace tv::isam

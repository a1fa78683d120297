// Fileblock lifecycle: create, open, close, the in-use mark, header write-back and the save journal.
#include "isam/fileblock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "isam/btree.h"
#include "isam/locking.h"

namespace tv::isam {

namespace {

SaveModeHook saveModeHook = nullptr;

// The last "\" or "/" of a path, or npos.
size_t LastSeparator(const std::string& s) { return s.find_last_of("\\/"); }

bool OnOpenList(const Fileblock* fb) {
    const auto& list = engine().openFileblocks;
    return std::find(list.begin(), list.end(), fb) != list.end();
}

void RemoveFromOpenList(const Fileblock* fb) {
    auto& list = engine().openFileblocks;
    list.erase(std::remove(list.begin(), list.end(), fb), list.end());
}

uint16_t WholeAreaTimeOut() { return uint16_t(kLockTimeOut * kWholeAreaFactor); }

DatHeaderRec DatHeaderOf(const Fileblock* fb, const KeyInfoRec& k) {
    DatHeaderRec h;
    h.FirstFree = k.FirstFree;
    h.FreeCount = k.FreeCount;
    h.RecordCount = k.Count;
    h.RecLen = k.Len;
    h.NumKeys = fb->NumKeys;
    h.InUse = 0;
    return h;
}

KeyHeaderRec KeyHeaderOf(const KeyInfoRec& k) {
    KeyHeaderRec h;
    h.FirstFreePage = k.FirstFree;
    h.FreePageCount = k.FreeCount;
    h.PageCount = k.Count;
    h.PageSize = k.Len;
    h.RootPage = k.RootPage;
    h.AllowDups = k.AllowDups;
    h.Zero = 0;
    h.KeyCount = k.KeyCount;
    return h;
}

void ApplyDatHeader(KeyInfoRec& k, const DatHeaderRec& h) {
    k.FirstFree = h.FirstFree;
    k.FreeCount = h.FreeCount;
    k.Count = h.RecordCount;
    k.Len = h.RecLen;
}

void ApplyKeyHeader(KeyInfoRec& k, const KeyHeaderRec& h) {
    k.FirstFree = h.FirstFreePage;
    k.FreeCount = h.FreePageCount;
    k.Count = h.PageCount;
    k.Len = h.PageSize;
    k.RootPage = h.RootPage;
    k.AllowDups = h.AllowDups;
    k.KeyCount = h.KeyCount;
}

// Byte offset of the first 4 bytes of record or page `n` of header i.
int64_t ChainTarget(const Fileblock* fb, int i, int32_t n) {
    if (i == 0) return int64_t(n) * fb->Keys[0].Len;
    return int64_t(n) * fb->RowSize + fb->Keys[size_t(i)].Off;
}

// Journals `image` as the header of keyNr, once per operation.
bool JournalHeaderImage(Fileblock* fb, int keyNr, const KeyInfoRec& image, int32_t chainLink) {
    for (auto& p : fb->Journaled)
        if (p.first == keyNr && p.second == 0) return true;
    // The entry is followed by the end code, which the next entry overwrites: the journal ends
    // where its entries end even over the longer contents of an old dialog area.
    uint8_t entry[2 + sizeof(JournalHeaderEntry) + 2] = {};
    PutLE16(entry, kJournalHeader);
    JournalHeaderEntry e;
    std::memset(&e, 0, sizeof e);
    e.KeyNr = uint16_t(keyNr);
    if (keyNr == 0) {
        DatHeaderRec h = DatHeaderOf(fb, image);
        std::memcpy(e.Image, &h, sizeof h);
    } else {
        KeyHeaderRec h = KeyHeaderOf(image);
        std::memcpy(e.Image, &h, sizeof h);
    }
    e.ChainLink = chainLink;
    std::memcpy(entry + 2, &e, sizeof e);
    PutLE16(entry + 2 + sizeof e, kJournalEnd);
    if (!IsamWriteAt(fb->Dia.Handle, fb->JournalPos, entry, sizeof entry)) return false;
    fb->JournalPos += sizeof entry - 2;
    fb->JournalPending = true;
    fb->Journaled.push_back({keyNr, 0});
    return true;
}

// Frees a fileblock that is on no list any more.
void FreeFileblock(Fileblock*& fb) {
    if (fb->Net) {
        delete fb->Net;
        fb->Net = nullptr;
    }
    fb->Signature1 = fb->Signature2 = 0;
    delete fb;
    fb = nullptr;
}

}  // namespace

void SetSaveModeHook(SaveModeHook hook) { saveModeHook = hook; }

// --- Names -------------------------------------------------------------------------------------

std::string WithExtension(const std::string& name, const char* ext) {
    size_t sep = LastSeparator(name);
    size_t dot = name.find_last_of('.');
    std::string base = name;
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) base = name.substr(0, dot);
    std::string r = base + "." + ext;
    if (r.size() > size_t(kMaxFileNameLen)) r.resize(size_t(kMaxFileNameLen));
    return r;
}

FileblockNames MakeFileblockNames(const std::string& name) {
    std::string n;
    for (char c : name)
        if (c != ' ') n += c;
    if (n.size() > size_t(kMaxNameLen)) n.resize(size_t(kMaxNameLen));
    std::string datPart = n, ixPart = n;
    size_t semi = n.find(';');
    if (semi != std::string::npos) {
        datPart = n.substr(0, semi);
        ixPart = n.substr(semi + 1);
        size_t semi2 = ixPart.find(';');
        if (semi2 != std::string::npos) ixPart.resize(semi2);
    }
    return {WithExtension(datPart, kDataExt), WithExtension(ixPart, kIndexExt), WithExtension(datPart, kDialogExt)};
}

// --- Helpers -----------------------------------------------------------------------------------

bool LocalCommit(const Fileblock* fb) { return engine().singleUser || fb->Net == nullptr; }

bool Networked(const Fileblock* fb) { return fb->Net != nullptr; }

bool CommitFile(Fileblock* /*fb*/, IsamFile& f) {
    if (!f.IsOpen()) return true;
    return IsamCommit(f.Handle);
}

bool MarkModified(Fileblock* fb) {
    if (fb->Modified) return true;
    fb->Modified = true;
    if (fb->SaveMode) return true;
    uint8_t one = 1;
    if (Networked(fb)) {
        // Between two stations' changes the byte is 0, unless a change was left half done: then
        // it stays for the next open to find, whoever changes the file after it.
        uint8_t inUse = 0;
        if (!IsamReadAt(fb->Dat.Handle, offsetof(DatHeaderRec, InUse), &inUse, 1)) return false;
        if (inUse != 0) fb->Damaged = true;
    }
    if (!IsamWriteAt(fb->Dat.Handle, offsetof(DatHeaderRec, InUse), &one, 1)) return false;
    if (engine().flushOnModify && LocalCommit(fb)) return CommitFile(fb, fb->Dat);
    return true;
}

void MarkDamaged(Fileblock* fb) {
    fb->Damaged = true;
    uint8_t one = 1;
    int16_t err = engine().IsamError;
    IsamWriteAt(fb->Dat.Handle, offsetof(DatHeaderRec, InUse), &one, 1);
    IsamSetError(err);  // the failure of the change is what the caller hears of
}

bool ReadHeader(Fileblock* fb, int i) {
    KeyInfoRec& k = fb->Keys[size_t(i)];
    if (i == 0) {
        DatHeaderRec h;
        if (!IsamReadAt(fb->Dat.Handle, 0, &h, sizeof h)) return false;
        ApplyDatHeader(k, h);
    } else {
        KeyHeaderRec h;
        if (!IsamReadAt(fb->Ix.Handle, uint32_t(k.Off), &h, sizeof h)) return false;
        ApplyKeyHeader(k, h);
    }
    k.HeaderModified = false;
    return true;
}

bool WriteDatHeader(Fileblock* fb) {
    DatHeaderRec h = DatHeaderOf(fb, fb->Keys[0]);
    h.InUse = fb->Damaged ? 1 : 0;
    if (!IsamWriteAt(fb->Dat.Handle, 0, &h, sizeof h)) return false;
    fb->Keys[0].HeaderModified = false;
    fb->Keys[0].HeaderWritten = true;
    return true;
}

bool WriteKeyHeader(Fileblock* fb, int k) {
    KeyInfoRec& ki = fb->Keys[size_t(k)];
    KeyHeaderRec h = KeyHeaderOf(ki);
    if (!IsamWriteAt(fb->Ix.Handle, uint32_t(ki.Off), &h, sizeof h)) return false;
    ki.HeaderModified = false;
    ki.HeaderWritten = true;
    return true;
}

bool FlushFileBlock(Fileblock* fb, bool release) {
    if (fb->NumKeys > 0 && !FlushPages(fb, release)) return false;
    for (int k = 1; k <= fb->NumKeys; ++k)
        if (fb->Keys[size_t(k)].HeaderModified && !WriteKeyHeader(fb, k)) return false;
    return true;
}

// --- Create ------------------------------------------------------------------------------------

void CreateFileBlock(const std::string& Name, int32_t RecLen, int NumKeys, const KeyDescrSet& KeyDescr) {
    if (!EnterIsamCall(nullptr, 0, 0, false)) return;
    // Every check runs before a file is touched.
    if (RecLen < kMinRecLen) {
        IsamSetError(kErrRecLen);
    } else if (NumKeys < 0 || NumKeys > kMaxKeys) {
        IsamSetError(kErrNumKeys);
    } else {
        for (int k = 1; k <= NumKeys; ++k)
            if (KeyDescr[k].KeyLen < 1 || KeyDescr[k].KeyLen > kMaxKeyLen) {
                IsamSetError(kErrKeyLenCreate);
                break;
            }
    }
    if (!engine().IsamSucceeded) return LeaveIsamCall(nullptr, false);

    FileblockNames names = MakeFileblockNames(Name);
    if (!names.Distinct()) {
        IsamSetError(kErrInvalidPath);
        return LeaveIsamCall(nullptr, false);
    }
    dos::Handle dat = dos::kNoHandle, ix = dos::kNoHandle;
    auto deleteIfThere = [](const std::string& n) {
        if (!dos::FileExists(n)) return true;
        return IsamDelete(n) || engine().IsamError == kErrFileNotFound;
    };
    // The data file is what tells that a fileblock is there: it goes first and comes back last,
    // made whole in one step, so that a stop at any moment leaves the old fileblock, none (the next
    // start makes it), or the new one, and never a data file beside a missing or half index.
    bool ok = deleteIfThere(names.dat) && deleteIfThere(names.ix) && deleteIfThere(names.dia);
    if (ok) IsamClearError();
    if (ok && NumKeys > 0) {
        ok = IsamCreate(names.ix, ix);
        int32_t rowSize = 0;
        for (int k = 1; k <= NumKeys; ++k) rowSize += PageSizeOf(KeyDescr[k].KeyLen);
        ok = ok && IsamZeroFill(ix, 0, uint32_t(rowSize));
        int32_t off = 0;
        for (int k = 1; ok && k <= NumKeys; ++k) {
            KeyHeaderRec h;
            h.FirstFreePage = -1;
            h.FreePageCount = 0;
            h.PageCount = 0;
            h.PageSize = PageSizeOf(KeyDescr[k].KeyLen);
            h.RootPage = 0;
            h.AllowDups = KeyDescr[k].AllowDups ? 1 : 0;
            h.Zero = 0;
            h.KeyCount = 0;
            ok = IsamWriteAt(ix, uint32_t(off), &h, sizeof h);
            off += h.PageSize;
        }
    }
    std::unique_ptr<char[]> first;
    if (ok) {
        first.reset(new (std::nothrow) char[size_t(RecLen)]());
        if (!first) IsamSetError(kErrNoMemFileblock);
        ok = first != nullptr;
    }
    if (ok) {
        DatHeaderRec h;
        h.FirstFree = -1;
        h.FreeCount = 0;
        h.RecordCount = 0;
        h.RecLen = RecLen;
        h.NumKeys = NumKeys;
        h.InUse = 0;
        std::memcpy(first.get(), &h, sizeof h);
        bool existed = false;
        ok = IsamCreateNew(names.dat, dat, existed, std::string_view(first.get(), size_t(RecLen)));
        // Another program (a second node starting at the same moment) made the fileblock between
        // this call's delete and its data file: that data file came last, after its index, and the
        // index this call wrote is the same. The fileblock is there, and what this call made is
        // part of it: taking the index back would leave the other's data file without one.
        if (existed) {
            IsamClearError();
            ok = true;
        }
    }
    Engine& e = engine();
    const bool datMade = dat != dos::kNoHandle, ixMade = ix != dos::kNoHandle;
    int16_t err = e.IsamError;
    bool closed = IsamClose(ix);
    closed = IsamClose(dat) && closed;
    if (!ok) IsamSetError(err);
    else if (!closed) ok = false;
    if (!ok) {
        // Files made by this call but not whole go again (the old ones of these names were deleted
        // before), so that no later open finds a half-made fileblock it can only refuse.
        err = e.IsamError;
        if (ixMade) dos::Delete(names.ix);
        if (datMade) dos::Delete(names.dat);
        IsamSetError(err);
    }
    LeaveIsamCall(nullptr, false);
}

// --- Open --------------------------------------------------------------------------------------

void OpenFileBlock(Fileblock*& IFB, const std::string& Name, bool ReadOnly, bool SharedReadOnly, bool SaveMode,
                   bool NetMode) {
    IFB = nullptr;
    if (!EnterIsamCall(nullptr, 0, 0, false)) return;
    Engine& e = engine();
    if (SharedReadOnly) ReadOnly = true;
    if (ReadOnly) SaveMode = false;
    const bool networked = NetMode && !e.singleUser;
    const bool dialogLocks = networked && !SharedReadOnly;
    const bool dialogNeeded = NetMode ? !SharedReadOnly : SaveMode;
    const uint8_t share = networked ? dos::kDenyNone : dos::kCompat;
    const uint8_t access = ReadOnly ? dos::kReadOnly : dos::kReadWrite;

    FileblockNames names = MakeFileblockNames(Name);
    if (!names.Distinct()) {
        IsamSetError(kErrInvalidPath);
        return LeaveIsamCall(nullptr, false);
    }
    Fileblock* fb = new (std::nothrow) Fileblock;
    if (!fb) {
        IsamSetError(kErrNoMemFileblock);
        return LeaveIsamCall(nullptr, false);
    }
    fb->Dat.Name = names.dat;
    fb->Ix.Name = names.ix;
    fb->Dia.Name = names.dia;

    // Step 2: the dialog file.
    bool diaExisted = true, diaCreated = false;
    if (!IsamOpen(names.dia, uint8_t(access | share), fb->Dia.Handle)) {
        if (e.IsamError != kErrFileNotFound) {
            delete fb;
            return LeaveIsamCall(nullptr, false);
        }
        diaExisted = false;
        IsamClearError();
        if (dialogNeeded) {
            if (ReadOnly) {
                IsamSetError(kErrNoDialogReadOnly);
                delete fb;
                return LeaveIsamCall(nullptr, false);
            }
            // Made only when missing: a station opening at the same moment may have made it first.
            dos::Handle h = dos::kNoHandle;
            uint8_t filler = 0;
            bool existed = false;
            bool ok = true, closed = true;
            if (IsamCreateNew(names.dia, h, existed)) {
                ok = IsamWriteAt(h, 0, &filler, 1);
                closed = IsamClose(h);
                diaCreated = true;
            } else if (existed) {
                diaExisted = true;  // opened below and checked like any dialog file found
            } else {
                ok = false;
            }
            if (!ok || !closed || !IsamOpen(names.dia, uint8_t(access | share), fb->Dia.Handle)) {
                delete fb;
                return LeaveIsamCall(nullptr, false);
            }
        }
    }

    bool lockedByte3 = false, lockedSlots = false;
    // Undo of the steps after the dialog file, in reverse order.
    auto fail = [&](int16_t err) {
        if (dialogLocks && err == kErrAccess) err = kErrDialogLock;
        if (lockedSlots) DriverUnlock(kDialogSlotsAt + fb->Net->SlotSize, 250 * fb->Net->SlotSize, fb->Dia.Handle);
        if (fb->Net && fb->Net->Station != 0 && fb->Dia.IsOpen())
            DriverUnlock(StationLockByte(fb->Net->Station), 1, fb->Dia.Handle);
        RemoveFromOpenList(fb);
        if (fb->NumKeys > 0) DropPages(fb);
        IsamClose(fb->Ix.Handle);
        IsamClose(fb->Dat.Handle);
        if (lockedByte3) DriverUnlock(kOpenCloseLockByte, 1, fb->Dia.Handle);
        IsamClose(fb->Dia.Handle);
        if (diaCreated) dos::Delete(names.dia);
        FreeFileblock(fb);
        IsamSetError(err);
        LeaveIsamCall(nullptr, false);
    };

    // Step 3: serialise with other opens and closes.
    if (dialogLocks) {
        if (!DriverLock(kOpenCloseLockByte, 1, fb->Dia.Handle, WholeAreaTimeOut(), kLockRetryDelay))
            return fail(kErrDialogLock);
        lockedByte3 = true;
    }

    // Step 4: data file, headers, index file.
    if (!IsamOpen(names.dat, uint8_t(access | share), fb->Dat.Handle)) return fail(e.IsamError);
    DatHeaderRec dh;
    if (!IsamReadAt(fb->Dat.Handle, 0, &dh, sizeof dh)) return fail(e.IsamError);
    int32_t numKeys = int32_t(dh.NumKeys) & 0xFF;
    if (numKeys > kMaxKeys) return fail(kErrTooManyKeys);
    if (int32_t(dh.RecLen) < kMinRecLen) return fail(kErrDefect);
    fb->NumKeys = int8_t(numKeys);
    fb->Keys.resize(size_t(numKeys) + 1);
    ApplyDatHeader(fb->Keys[0], dh);
    if (numKeys > 0) {
        if (!IsamOpen(names.ix, uint8_t(access | share), fb->Ix.Handle)) {
            int16_t err = e.IsamError;
            return fail(err == kErrTooManyFiles || err == kErrDriveNotReady ? err : kErrDefect);
        }
        int32_t off = 0;
        for (int k = 1; k <= numKeys; ++k) {
            KeyHeaderRec kh;
            if (!IsamReadAt(fb->Ix.Handle, uint32_t(off), &kh, sizeof kh)) return fail(e.IsamError);
            int32_t ps = kh.PageSize;
            if (ps < 6 || (ps - 6) % 62 != 0) return fail(kErrPageSize);
            int32_t keyLen = (ps - 6) / 62 - 9;
            if (keyLen < 1 || keyLen > kMaxKeyLen) return fail(kErrMaxKeyLen);
            KeyInfoRec& ki = fb->Keys[size_t(k)];
            ApplyKeyHeader(ki, kh);
            ki.KeyLen = uint8_t(keyLen);
            ki.Off = off;
            ki.PosValid = false;
            ki.Depth = 0;
            ki.SeqAllowed = kSeqAccessAfterChanges;
            off += ps;
            fb->RowCount = std::max(fb->RowCount, ki.Count);
        }
        fb->RowSize = off;
    }
    if (dh.InUse != 0) return fail(kErrDefect);
    e.openFileblocks.push_back(fb);

    // Steps 5 and 6: classify the dialog file.
    const int32_t slotSize = SlotSizeOf(numKeys);
    const uint32_t expected = uint32_t(DialogSizeOf(numKeys));
    enum { kValid, kInitialise, kRepair } state = kValid;
    if (diaExisted) {
        uint32_t size = 0;
        if (!IsamFileSize(fb->Dia.Handle, size)) return fail(e.IsamError);
        uint8_t head[3] = {};
        if (size == 1) {
            state = kInitialise;
        } else if (size == expected && IsamReadAt(fb->Dia.Handle, 0, head, 3) && GetLE16(head + 1) == kDialogValid) {
            state = kValid;
        } else {
            if (!e.IsamSucceeded && e.IsamError != kErrRead) return fail(e.IsamError);
            IsamClearError();
            state = kRepair;
        }
        if (ReadOnly && state != kValid && !(size == 1 && !dialogNeeded)) return fail(kErrNoDialogReadOnly);
    } else if (diaCreated) {
        state = kInitialise;
    }
    if (!dialogNeeded && state == kInitialise) state = kValid;  // a 1-byte file that is not needed

    // Step 7: modes and network state.
    fb->ReadOnly = ReadOnly;
    fb->SharedReadOnly = SharedReadOnly;
    fb->SaveMode = SaveMode;
    if (NetMode) {
        fb->Net = new (std::nothrow) NetStateRec;
        if (!fb->Net) return fail(kErrNoMemNetState);
        fb->Net->SharedReadOnly = SharedReadOnly;
        fb->Net->SlotSize = uint16_t(slotSize);
        fb->Net->AreaSize = kSlots * slotSize;
        fb->Net->Station = 0;
        if (dialogLocks && !ChooseStation(fb)) return fail(e.IsamError);
    }

    // Step 8: initialise or repair the dialog file. A journal left behind is replayed also by an
    // open that does not need the dialog file, before step 10 deletes it.
    if (fb->Dia.IsOpen() && state != kValid) {
        if (dialogLocks) {
            if (!DriverLock(kDialogSlotsAt + slotSize, 250 * slotSize, fb->Dia.Handle, 0, kLockRetryDelay))
                return fail(kErrDialogLock);
            lockedSlots = true;
        }
        if (state == kRepair && !ReplayJournal(fb)) return fail(e.IsamError);
        if (NetMode) {
            if (!WriteAllChangeBits(fb)) return fail(e.IsamError);
            if (SaveMode && e.singleUser && !CommitFile(fb, fb->Dia)) return fail(e.IsamError);
        }
        if (lockedSlots) {
            DriverUnlock(kDialogSlotsAt + slotSize, 250 * slotSize, fb->Dia.Handle);
            lockedSlots = false;
        }
    }

    // Step 9.
    if (lockedByte3) {
        lockedByte3 = false;
        if (!DriverUnlock(kOpenCloseLockByte, 1, fb->Dia.Handle)) return fail(kErrUnlockOpen);
    }

    // Step 10: a dialog file that is not needed.
    if (!dialogNeeded && fb->Dia.IsOpen()) {
        if (!IsamClose(fb->Dia.Handle)) return fail(e.IsamError);
        // The sharing layer refuses to delete a file another program holds open.
        if (!ReadOnly && diaExisted && !IsamDelete(names.dia)) return fail(e.IsamError);
    }

    fb->JournalPos = 1;
    fb->Signature1 = kSignature1;
    fb->Signature2 = kSignature2;
    IFB = fb;
    LeaveIsamCall(nullptr, false);
}

// --- Close -------------------------------------------------------------------------------------

void CloseFileBlock(Fileblock*& IFB) {
    Engine& e = engine();
    IsamClearError();
    if (!e.initialised) return IsamSetError(kErrNotInit);
    if (!IFB) return IsamSetError(kErrInvalidFileblock);
    // Membership is tested before the pointer is followed: a stale copy points at freed memory.
    if (!OnOpenList(IFB)) return IsamSetError(kErrNotOpen);
    if (!EnterIsamCall(IFB, 0)) return;
    Fileblock* fb = IFB;
    bool failed = false;

    if (fb->Net && !ReleaseNetLocksAtClose(fb)) failed = true;
    IsamClearError();

    if ((!fb->Net || e.singleUser) && !fb->SaveMode && !fb->ReadOnly) {
        // The header says the file is whole (in use 0) only once its pages are all written back:
        // after a failed write-back (a full disk) the next open must ask for a rebuild.
        bool ok = FlushFileBlock(fb, true) && WriteDatHeader(fb);
        if (!ok) failed = true;
    }
    if (fb->Net) {
        if (fb->Net->Station != 0 && !DriverUnlock(StationLockByte(fb->Net->Station), 1, fb->Dia.Handle))
            failed = true;
        if (!fb->SharedReadOnly && !IsamClose(fb->Dia.Handle)) failed = true;
    } else if (fb->SaveMode) {
        if (!IsamClose(fb->Dia.Handle)) failed = true;
    }
    if (fb->NumKeys > 0) DropPages(fb);
    if (!IsamClose(fb->Ix.Handle)) failed = true;
    if (!IsamClose(fb->Dat.Handle)) failed = true;
    IsamClose(fb->Dia.Handle);
    RemoveFromOpenList(fb);
    FreeFileblock(fb);
    IFB = nullptr;
    IsamClearError();
    if (failed) IsamSetError(kErrNotClosed);
}

void CloseAllFileBlocks() {
    int16_t first = 0;
    std::vector<Fileblock*> list = engine().openFileblocks;
    for (Fileblock* fb : list) {
        Fileblock* p = fb;
        CloseFileBlock(p);
        if (first == 0) first = engine().IsamError;
        IsamClearError();
    }
    IsamSetError(first);
}

void SetFlushOnModify(bool Flag) { engine().flushOnModify = Flag; }

// --- Save journal ------------------------------------------------------------------------------

void BeginJournalOp(Fileblock* fb) { fb->Journaled.clear(); }

bool JournalHeader(Fileblock* fb, int keyNr, int32_t chainLink) {
    return JournalHeaderImage(fb, keyNr, fb->Keys[size_t(keyNr)], chainLink);
}

bool JournalPage(Fileblock* fb, int keyNr, int32_t page, const uint8_t* diskPage) {
    for (auto& p : fb->Journaled)
        if (p.first == keyNr && p.second == page) return true;
    const KeyInfoRec& k = fb->Keys[size_t(keyNr)];
    uint16_t items = GetLE16(diskPage);
    if (items < 1 || items > kPageItems) return true;  // an empty page has nothing to restore
    uint32_t itemBytes = uint32_t(items) * uint32_t(ItemSize(k.KeyLen));
    std::vector<uint8_t> entry(2 + 2 + 2 + itemBytes + 8 + 2);  // and the end code, as above
    PutLE16(entry.data(), items);
    PutLE16(entry.data() + 2, uint16_t(keyNr));
    std::memcpy(entry.data() + 4, diskPage + 4, 2);  // upper half of LeftChild
    std::memcpy(entry.data() + 6, diskPage + 6, itemBytes);
    PutLE32(entry.data() + 6 + itemBytes, uint32_t(page));
    std::memcpy(entry.data() + 10 + itemBytes, diskPage + 2, 4);
    PutLE16(entry.data() + 14 + itemBytes, kJournalEnd);
    if (!IsamWriteAt(fb->Dia.Handle, fb->JournalPos, entry.data(), uint32_t(entry.size()))) return false;
    fb->JournalPos += uint32_t(entry.size()) - 2;
    fb->JournalPending = true;
    fb->Journaled.push_back({keyNr, page});
    return true;
}

bool CommitJournal(Fileblock* fb) {
    if (!fb->JournalPending) return true;
    if (LocalCommit(fb) && !CommitFile(fb, fb->Dia)) return false;
    fb->JournalPending = false;
    JournalCommitted();
    if (saveModeHook) saveModeHook(fb);
    return true;
}

bool CutJournal(Fileblock* fb) {
    fb->Journaled.clear();
    fb->JournalPending = false;
    fb->JournalPos = 1;
    if (!IsamTruncate(fb->Dia.Handle, 1)) return false;
    if (LocalCommit(fb) && !CommitFile(fb, fb->Dia)) return false;
    return true;
}

bool FinishSaveOp(Fileblock* fb, bool ok, int16_t undoneError) {
    Engine& e = engine();
    if (ok) {
        ok = CommitJournal(fb) && FlushFileBlock(fb, false);
        if (ok && fb->Keys[0].HeaderModified) ok = WriteDatHeader(fb);
        if (ok && LocalCommit(fb)) ok = CommitFile(fb, fb->Dat) && CommitFile(fb, fb->Ix);
        if (ok) ok = CutJournal(fb);
        if (ok) return true;
    }
    int16_t err = e.IsamError;
    (void)err;
    if (ReplayJournal(fb)) IsamSetError(undoneError);
    else IsamSetError(kErrRepair);
    return false;
}

bool ReplayJournal(Fileblock* fb) {
    if (fb->ReadOnly) {
        IsamSetError(kErrNoRepairReadOnly);
        return false;
    }
    IsamClearError();
    if (fb->NumKeys > 0) DropPages(fb);
    auto failRepair = [&] {
        IsamSetError(kErrRepair);
        return false;
    };
    uint8_t filler = 0;
    if (!IsamWriteAt(fb->Dia.Handle, 0, &filler, 1)) return failRepair();
    uint32_t pos = 1;
    std::vector<uint8_t> buf;
    for (;;) {
        uint8_t codeBytes[2];
        uint32_t done = 0;
        if (!IsamReadSome(fb->Dia.Handle, pos, codeBytes, 2, done)) return failRepair();
        if (done < 2) break;
        uint16_t code = GetLE16(codeBytes);
        pos += 2;
        if (code >= 1 && code <= kPageItems) {
            uint8_t head[4];
            if (!IsamReadSome(fb->Dia.Handle, pos, head, 4, done)) return failRepair();
            if (done < 4) break;
            int keyNr = GetLE16(head);
            if (keyNr < 1 || keyNr > fb->NumKeys) return failRepair();
            const KeyInfoRec& k = fb->Keys[size_t(keyNr)];
            uint32_t itemBytes = uint32_t(code) * uint32_t(ItemSize(k.KeyLen));
            buf.assign(itemBytes + 8, 0);
            if (!IsamReadSome(fb->Dia.Handle, pos + 4, buf.data(), uint32_t(buf.size()), done)) return failRepair();
            if (done < buf.size()) break;
            int32_t page = int32_t(GetLE32(buf.data() + itemBytes));
            if (page < 1) return failRepair();
            std::vector<uint8_t> image(6 + itemBytes);
            PutLE16(image.data(), code);
            std::memcpy(image.data() + 2, buf.data() + itemBytes + 4, 4);  // the whole LeftChild
            std::memcpy(image.data() + 6, buf.data(), itemBytes);
            // A page number whose place lies beyond what the file can address is damage.
            int64_t at = int64_t(page) * fb->RowSize + k.Off;
            if (at + int64_t(image.size()) > int64_t(UINT32_MAX)) return failRepair();
            if (!IsamWriteAt(fb->Ix.Handle, uint32_t(at), image.data(), uint32_t(image.size()))) return failRepair();
            pos += 4 + uint32_t(buf.size());
        } else if (code == kJournalHeader) {
            JournalHeaderEntry h;
            if (!IsamReadSome(fb->Dia.Handle, pos, &h, sizeof h, done)) return failRepair();
            if (done < sizeof h) break;
            int keyNr = h.KeyNr;
            if (keyNr > fb->NumKeys) return failRepair();
            KeyInfoRec& k = fb->Keys[size_t(keyNr)];
            int32_t link = h.ChainLink;
            int32_t firstFree;
            // An image with another record length or page size is not this file's header.
            if (keyNr == 0) {
                DatHeaderRec d;
                std::memcpy(&d, h.Image, sizeof d);
                if (d.RecLen != k.Len) return failRepair();
                firstFree = d.FirstFree;
                ApplyDatHeader(k, d);
            } else {
                KeyHeaderRec kh;
                std::memcpy(&kh, h.Image, sizeof kh);
                if (kh.PageSize != k.Len) return failRepair();
                firstFree = kh.FirstFreePage;
                ApplyKeyHeader(k, kh);
                fb->RowCount = std::max(fb->RowCount, k.Count);
                k.PosValid = false;
            }
            if (link != kNoChainLink && firstFree > 0) {
                int64_t target = ChainTarget(fb, keyNr, firstFree);
                if (target + 4 > int64_t(UINT32_MAX)) return failRepair();
                uint8_t l[4];
                PutLE32(l, uint32_t(link));
                if (!IsamWriteAt(keyNr == 0 ? fb->Dat.Handle : fb->Ix.Handle, uint32_t(target), l, 4))
                    return failRepair();
            }
            if (!(keyNr == 0 ? WriteDatHeader(fb) : WriteKeyHeader(fb, keyNr))) return failRepair();
            pos += sizeof h;
        } else if (code == kJournalEnd) {
            break;
        } else {
            return failRepair();
        }
    }
    if (LocalCommit(fb)) {
        if (!CommitFile(fb, fb->Dat)) return failRepair();
        if (fb->NumKeys > 0 && !CommitFile(fb, fb->Ix)) return failRepair();
    }
    if (!CutJournal(fb)) return failRepair();
    IsamClearError();
    return true;
}

}  // namespace tv::isam

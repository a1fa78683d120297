// Network drivers, station slots, fileblock locks and the change bits of the dialog file.
#include "isam/locking.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "isam/btree.h"
#include "platform/clock.h"

namespace tv::isam {

namespace {

// --- Drivers -----------------------------------------------------------------------------------

bool NoNetLock(int32_t, int32_t, dos::Handle, uint16_t, uint16_t) { return true; }
// Like the lock above it, this succeeds without touching the file, so single-user mode runs
// through the same code paths as the network drivers.
bool NoNetUnlock(int32_t, int32_t, dos::Handle) { return true; }

bool NetExit() {
    engine().networkHandler = false;
    return true;
}

bool TryLock(int32_t offset, int32_t length, dos::Handle h) {
    uint16_t rc = dos::Lock(h, uint32_t(offset), uint32_t(length));
    dos::TakeCriticalFlags();  // a refused lock is no critical error
    return rc == 0;
}

bool PlainUnlock(int32_t offset, int32_t length, dos::Handle h) {
    uint16_t rc = dos::Unlock(h, uint32_t(offset), uint32_t(length));
    dos::TakeCriticalFlags();
    return rc == 0;
}

// DOS SHARE: one attempt per RetryDelay until the attempts cover TimeOut. A RetryDelay of 0 would
// never reach the time-out, so it gives a single attempt.
bool ShareLock(int32_t offset, int32_t length, dos::Handle h, uint16_t timeOut, uint16_t retryDelay) {
    // Counts one RetryDelay per attempt, in 32 bits so that the sum of 16-bit delays cannot wrap.
    // With TimeOut 100 and RetryDelay 40 the total goes 40, 80, 120: three attempts with two waits
    // between them.
    uint32_t total = 0;
    for (;;) {
        total += retryDelay;
        if (TryLock(offset, length, h)) return true;
        if (retryDelay == 0 || total >= timeOut) return false;
        IsamWait(retryDelay);
    }
}

// NetWare physical record lock: the shell itself waits TimeOut div 55 ticks on the first request;
// then the driver retries every RetryDelay until TimeOut.
bool NetWareLock(int32_t offset, int32_t length, dos::Handle h, uint16_t timeOut, uint16_t retryDelay) {
    // Makes ticks + 1 attempts, 55 ms apart; request(0) is a single attempt without a wait.
    auto request = [&](int ticks) {
        for (int t = 0;; ++t) {
            if (TryLock(offset, length, h)) return true;
            if (t >= ticks) return false;
            IsamWait(55);
        }
    };
    if (request(timeOut / 55)) return true;
    if (timeOut == 0 || retryDelay == 0) return false;
    // With TimeOut 200 and RetryDelay 60 the first request made 4 attempts (200 / 55 = 3 waits);
    // this loop adds attempts at totals 60, 120 and 180. The wait after the last one is left out
    // because no attempt would follow it.
    uint32_t total = retryDelay;
    while (total < timeOut) {
        if (request(0)) return true;
        total += retryDelay;
        if (total < timeOut) IsamWait(retryDelay);
    }
    return false;
}

// --- Change sets -------------------------------------------------------------------------------

struct ChangeSet {
    // Bit i up to NumKeys names header i: 0 is the data file's, the others are the indexes'. Bit
    // NumKeys + 1 says that something was published at all. Bit e sits in byte e / 8, so e = 9 is
    // 02h in bits[1]; e must stay within 0..255. Only the first SlotSize bytes go to the file.
    uint8_t bits[32] = {};
    void Set(int e) { bits[e / 8] |= uint8_t(1u << (e % 8)); }
    bool Has(int e) const { return bits[e / 8] & (1u << (e % 8)); }
    void SetAll() { std::memset(bits, 0xFF, sizeof bits); }
    bool Empty() const {
        for (uint8_t b : bits)
            if (b) return false;
        return true;
    }
};

// Drivers take a 16-bit time-out, so the product of the two constants has to stay within 65535 or
// the cast would cut it.
uint16_t WholeAreaTimeOut() { return uint16_t(kLockTimeOut * kWholeAreaFactor); }

// Writes `set` into the slot of every other station (1..250), clears this station's own slot and
// puts the marker 2000 in front. With `intoOwn` (initialisation at open) the own slot gets the set too.
bool WriteChangeSet(Fileblock* fb, const ChangeSet& set, bool intoOwn = false) {
    NetStateRec& n = *fb->Net;
    const int slotSize = n.SlotSize;
    bool all = true;
    // When the set names every header, the old slot contents can add nothing. The read below is
    // then skipped and the area is written whole, which is what lets a repair rebuild an area
    // whose contents cannot be relied on.
    for (int i = 0; i <= fb->NumKeys; ++i)
        if (!set.Has(i)) all = false;
    // Whole slots only: with SlotSize 2 a chunk holds 256 slots, so the 251 slots go out in one
    // write; with 32 it holds 16.
    const int perChunk = 513 / slotSize;
    std::vector<uint8_t> chunk;
    for (int first = 0; first < kSlots; first += perChunk) {
        int count = std::min(perChunk, kSlots - first);
        chunk.assign(size_t(count * slotSize), 0);
        uint32_t at = uint32_t(kDialogSlotsAt + first * slotSize);
        if (!all) {
            uint32_t done = 0;
            if (!IsamReadSome(fb->Dia.Handle, at, chunk.data(), uint32_t(chunk.size()), done)) return false;
        }
        for (int i = 0; i < count; ++i) {
            int s = first + i;
            uint8_t* slot = chunk.data() + i * slotSize;
            // ChooseStation hands out 1 to 250, so slot 0 receives no bits; it goes back as read,
            // or as zeros when nothing was read.
            if (s == 0) continue;
            if (s == n.Station && !intoOwn) {
                std::memset(slot, 0, size_t(slotSize));
            } else {
                // OR instead of a copy: the station may not yet have picked up the bits of an
                // earlier writer, and overwriting them would leave it with stale headers.
                for (int b = 0; b < slotSize; ++b) slot[b] |= set.bits[b];
            }
        }
        if (first == 0) {
            // The marker occupies bytes 1 and 2, directly before slot 0, so one write from offset
            // 1 covers both and leaves byte 0 as it is.
            std::vector<uint8_t> withHead(2 + chunk.size());
            PutLE16(withHead.data(), kDialogValid);
            std::memcpy(withHead.data() + 2, chunk.data(), chunk.size());
            if (!IsamWriteAt(fb->Dia.Handle, 1, withHead.data(), uint32_t(withHead.size()))) return false;
        } else if (!IsamWriteAt(fb->Dia.Handle, at, chunk.data(), uint32_t(chunk.size()))) {
            return false;
        }
    }
    return true;
}

// Reads this station's slot. `valid` tells whether the dialog area is complete: the marker 2000
// in front and a file of exactly the area's size. One read from the head to one byte past the
// area tells both (a longer file gives that byte, a shorter one fewer bytes), so a station that
// takes its read lock for a single operation makes three system calls: lock, this read, unlock.
bool ReadOwnSlot(Fileblock* fb, ChangeSet& set, bool& valid) {
    NetStateRec& n = *fb->Net;
    valid = false;
    const uint32_t areaEnd = uint32_t(kDialogSlotsAt + n.AreaSize);
    uint8_t area[kDialogSlotsAt + kSlots * 32 + 1];
    uint32_t done = 0;
    if (!IsamReadDialogArea(fb->Dia.Handle, area, areaEnd + 1, done)) return false;
    // An incomplete area is not a read failure: the result is true with `valid` false, and Refresh
    // starts the repair. With 8 keys the area ends at 505, so 506 bytes are asked for and exactly
    // 505 must arrive.
    if (done != areaEnd || GetLE16(area + 1) != kDialogValid) return true;
    std::memcpy(set.bits, area + SlotOffset(n, n.Station), size_t(n.SlotSize));
    valid = true;
    return true;
}

// Re-reads the headers named in `set` and forgets what is cached of those indexes.
bool ApplyChangeSet(Fileblock* fb, const ChangeSet& set) {
    // Stops at NumKeys, so the surplus bits that SetAll leaves in a set do no harm.
    for (int i = 0; i <= fb->NumKeys; ++i) {
        if (!set.Has(i)) continue;
        if (!ReadHeader(fb, i)) return false;
        if (i > 0) {
            KeyInfoRec& k = fb->Keys[size_t(i)];
            // Another station may have rewritten this index's pages, so neither the saved position
            // nor the cached pages may be used again. RowCount is only ever raised here, to the
            // largest key count met.
            k.PosValid = false;
            fb->RowCount = std::max(fb->RowCount, k.Count);
            DropIndexPages(fb, i);
        }
    }
    return true;
}

// Locks or unlocks every slot 1..250 but this station's own, one attempt each.
bool LockOtherSlots(Fileblock* fb, bool lock) {
    NetStateRec& n = *fb->Net;
    int s = n.Station;
    // The ranges leave out the own slot, which Refresh's caller already holds. Station 5 gets
    // slots 1..4 and 6..250; for stations 1 and 250 one range is empty and is skipped.
    struct Range { int32_t from, count; } ranges[2] = {{1, s - 1}, {s + 1, kStations - s}};
    if (s == 0) ranges[0] = {1, kStations}, ranges[1] = {0, 0};
    bool ok = true;
    int lockedUpTo = -1;
    for (int r = 0; r < 2; ++r) {
        if (ranges[r].count <= 0) continue;
        int32_t off = SlotOffset(n, ranges[r].from), len = ranges[r].count * n.SlotSize;
        if (lock) {
            // A time-out of 0 means no waiting. Two stations repairing at once each hold their own
            // slot, so waiting for the other's would only run both into their time-outs.
            if (!DriverLock(off, len, fb->Dia.Handle, 0, kLockRetryDelay)) {
                ok = false;
                break;
            }
            lockedUpTo = r;
        } else if (!DriverUnlock(off, len, fb->Dia.Handle)) {
            ok = false;
        }
    }
    // Gives back only the ranges that were really locked; lockedUpTo is still -1 when the first
    // attempt was refused.
    if (lock && !ok) {
        for (int r = 0; r <= lockedUpTo; ++r)
            if (ranges[r].count > 0)
                DriverUnlock(SlotOffset(n, ranges[r].from), ranges[r].count * n.SlotSize, fb->Dia.Handle);
    }
    return ok;
}

// Refresh after taking a lock: applies this station's change bits, or repairs an invalid area.
bool Refresh(Fileblock* fb, bool takingWriteLock) {
    Engine& e = engine();
    NetStateRec& n = *fb->Net;
    ChangeSet set;
    bool valid = false;
    if (!ReadOwnSlot(fb, set, valid)) {
        // An access error goes to the caller. Other read errors are cleared and handled as an
        // invalid area, which leads to the repair below.
        if (e.IsamError == kErrAccess) return false;
        IsamClearError();
        valid = false;
    }
    if (valid) {
        if (n.RefreshAll) {
            set.SetAll();
            n.RefreshAll = false;
        }
        // The caller's lock covers this slot, and a writer needs the whole area to publish, so no
        // new bits can arrive between the read and this clearing. Without the extra bit there is
        // nothing to clear and the write is saved. A read-only fileblock leaves its bits standing
        // and so re-reads those headers each time.
        if (set.Has(fb->NumKeys + 1) && !fb->ReadOnly) {
            std::vector<uint8_t> zero(n.SlotSize, 0);
            if (!IsamWriteAt(fb->Dia.Handle, uint32_t(SlotOffset(n, n.Station)), zero.data(), n.SlotSize)) return false;
        }
        return ApplyChangeSet(fb, set);
    }
    // Invalid area: lock the other stations out, replay, re-read everything and tell them.
    n.RefreshAll = false;
    bool lockedOthers = false;
    // Under the write lock the whole area is already held; a reader holds just its own slot and
    // must add the others.
    if (!n.Locked) {
        if (!LockOtherSlots(fb, true)) {
            IsamSetError(kErrLock);
            return false;
        }
        lockedOthers = true;
    }
    ChangeSet all;
    all.SetAll();
    // The replay comes first because it can change the files; headers read before it would be out
    // of date.
    bool ok = ReplayJournal(fb) && ApplyChangeSet(fb, all);
    if (ok) {
        // In save mode LockFileBlock goes on to CutJournal, which uses the same dialog file, so
        // slots written now would not last. WriteAll puts the publishing off until
        // ReleaseWriteLock.
        if (takingWriteLock && fb->SaveMode) n.WriteAll = true;
        else ok = WriteChangeSet(fb, all);
    }
    int16_t err = e.IsamError;
    if (lockedOthers) LockOtherSlots(fb, false);
    if (!ok) IsamSetError(err ? err : kErrRepair);
    return ok;
}

// A held own slot is the read lock. Readers in different slots do not disturb each other, while a
// writer, who needs the whole area, has to wait for all of them.
bool LockOwnSlot(Fileblock* fb) {
    NetStateRec& n = *fb->Net;
    return DriverLock(SlotOffset(n, n.Station), n.SlotSize, fb->Dia.Handle, kLockTimeOut, kLockRetryDelay);
}

bool UnlockOwnSlot(Fileblock* fb) {
    NetStateRec& n = *fb->Net;
    return DriverUnlock(SlotOffset(n, n.Station), n.SlotSize, fb->Dia.Handle);
}

// Publishes the changes and releases the write lock (UnlockFileBlock without its steps).
bool ReleaseWriteLock(Fileblock* fb) {
    Engine& e = engine();
    NetStateRec& n = *fb->Net;
    if (!fb->ReadOnly) {
        ChangeSet set;
        bool publish = false;
        // In save mode the dialog file has been serving as the journal, so old slots cannot be
        // merged; every bit is set and the area is written anew.
        if (n.WriteAll || fb->SaveMode) {
            set.SetAll();
            n.WriteAll = false;
            publish = true;
        } else if (fb->Modified) {
            // Set even when no header changed, because Refresh clears a slot only on seeing this
            // bit.
            set.Set(fb->NumKeys + 1);
            for (int i = 0; i <= fb->NumKeys; ++i) {
                const KeyInfoRec& k = fb->Keys[size_t(i)];
                // HeaderWritten catches headers that already went to disk during this lock. The
                // set is gathered ahead of the flush, so it does not depend on what the flush does
                // to these flags.
                if (k.HeaderModified || k.HeaderWritten) set.Set(i);
            }
            if (!FlushFileBlock(fb, false)) return false;
            if (fb->Keys[0].HeaderModified) {
                if (!WriteDatHeader(fb)) return false;
            } else {
                // With the data header unchanged, its InUse byte alone is rewritten: 1 keeps a
                // damaged file marked, 0 clears the mark.
                uint8_t inUse = fb->Damaged ? 1 : 0;
                if (!IsamWriteAt(fb->Dat.Handle, offsetof(DatHeaderRec, InUse), &inUse, 1)) return false;
            }
            fb->Keys[0].HeaderModified = false;
            publish = true;
        }
        // The order matters: files first, then the change bits, then the unlock. Another station
        // could otherwise take its lock and find no bits, or follow them to old headers. A failure
        // up to here returns with the lock still held, and the caller has to deal with it.
        if (publish && !WriteChangeSet(fb, set)) return false;
    }
    if (!DriverUnlock(kDialogSlotsAt, n.AreaSize, fb->Dia.Handle)) {
        IsamSetError(kErrUnlock);
        return false;
    }
    n.Locked = false;
    if (!e.singleUser) fb->Modified = false;
    return true;
}

}  // namespace

// --- Driver selection --------------------------------------------------------------------------

bool InitNetDriver(uint8_t type) {
    Engine& e = engine();
    switch (type) {
        case kNetSingleUser:
            e.driver = {NoNetLock, NoNetUnlock, NetExit};
            e.stationCount = 0;
            break;
        case kNetNetWare:
            // The shell request answers: the file server is the file system.
            e.driver = {NetWareLock, PlainUnlock, NetExit};
            e.stationCount = kStations;
            break;
        case kNetShare:
            // SHARE is present: the DOS layer's locks are always there.
            e.driver = {ShareLock, PlainUnlock, NetExit};
            e.stationCount = kStations;
            break;
        default:
            // An unknown type leaves the engine with the driver it had.
            return false;
    }
    e.networkHandler = true;
    return true;
}

bool DriverLock(int32_t offset, int32_t length, dos::Handle h, uint16_t timeOut, uint16_t retryDelay) {
    const Engine& e = engine();
    // With no driver installed a lock counts as granted.
    if (!e.driver.Lock) return true;
    return e.driver.Lock(offset, length, h, timeOut, retryDelay);
}

bool DriverUnlock(int32_t offset, int32_t length, dos::Handle h) {
    const Engine& e = engine();
    if (!e.driver.Unlock) return true;
    return e.driver.Unlock(offset, length, h);
}

// --- Stations ----------------------------------------------------------------------------------

bool ChooseStation(Fileblock* fb) {
    Engine& e = engine();
    if (!e.stationRandomSeeded) {
        // Seeded once per engine; the process id is mixed in so that processes started in the same
        // millisecond do not all begin at the same station.
        e.stationRandom.seed(uint32_t(tv::clock().LocalMs()) ^ uint32_t(getpid()) * 2654435761u);
        e.stationRandomSeeded = true;
    }
    int start = int(std::uniform_int_distribution<int>(1, kStations)(e.stationRandom));
    int s = start;
    for (int tries = 0; tries < kStations; ++tries) {
        // The lock on the station's byte is what reserves the number; the random start merely cuts
        // down on collisions. The search goes downwards and wraps, for example 2, 1, 250, 249,
        // with one attempt per station.
        if (DriverLock(StationLockByte(s), 1, fb->Dia.Handle, 0, kLockRetryDelay)) {
            fb->Net->Station = uint16_t(s);
            return true;
        }
        s = s == 1 ? kStations : s - 1;
    }
    IsamSetError(kErrStations);
    return false;
}

bool WriteAllChangeBits(Fileblock* fb) {
    ChangeSet all;
    all.SetAll();
    return WriteChangeSet(fb, all, true);
}

bool ReleaseNetLocksAtClose(Fileblock* fb) {
    NetStateRec& n = *fb->Net;
    bool ok = true;
    // Each entry leaves the list before its unlock, so a refused unlock is reported but cannot
    // keep the loop running. The region is the first 4 bytes of the record: reference 3 with
    // 40-byte records is bytes 120..123.
    while (!n.RecordLocks.empty()) {
        int32_t ref = n.RecordLocks.back();
        n.RecordLocks.pop_back();
        if (!DriverUnlock(int32_t(int64_t(ref) * fb->RecLen()), 4, fb->Dat.Handle)) {
            IsamSetError(kErrCloseRecLock);
            ok = false;
        }
    }
    if (n.Locked || n.ReadLocked) {
        // A held write lock goes through the full release, so changes made under it are still
        // written and announced to the other stations.
        bool released = n.Locked ? ReleaseWriteLock(fb) : UnlockOwnSlot(fb);
        n.Locked = n.ReadLocked = false;
        if (!released) {
            IsamSetError(kErrCloseLock);
            ok = false;
        }
    }
    return ok;
}

bool TakeTemporaryReadLock(Fileblock* fb) {
    if (!LockOwnSlot(fb)) {
        IsamSetError(kErrAccess);
        return false;
    }
    if (!Refresh(fb, false)) {
        // Saved before the unlock and set again after it, so the caller gets the refresh's error
        // whatever the unlock does.
        int16_t err = engine().IsamError;
        UnlockOwnSlot(fb);
        IsamSetError(err);
        return false;
    }
    return true;
}

bool ReleaseTemporaryReadLock(Fileblock* fb) { return UnlockOwnSlot(fb); }

// --- Public lock operations --------------------------------------------------------------------

void LockFileBlock(Fileblock* IFB) {
    // The public operations pair EnterIsamCall with LeaveIsamCall on every path, a refused entry
    // included.
    if (!EnterIsamCall(IFB, 0)) return LeaveIsamCall(IFB);
    NetStateRec* n = IFB->Net;
    // Locks do not nest: locking again while Locked changes nothing, and a single UnlockFileBlock
    // ends it.
    if (!n || n->SharedReadOnly || n->Locked) return LeaveIsamCall(IFB);
    if (n->ReadLocked) {
        // The whole area includes the own slot, so the read lock is given up first. Another
        // station may write in the gap; the refresh below picks that up.
        if (!UnlockOwnSlot(IFB)) {
            IsamSetError(kErrUnlock);
            return LeaveIsamCall(IFB);
        }
        n->ReadLocked = false;
    }
    if (!DriverLock(kDialogSlotsAt, n->AreaSize, IFB->Dia.Handle, WholeAreaTimeOut(), kLockRetryDelay)) {
        IsamSetError(kErrLock);
        return LeaveIsamCall(IFB);
    }
    n->Locked = true;  // the refresh runs with the write lock held
    if (!Refresh(IFB, true)) {
        int16_t err = engine().IsamError;
        n->Locked = false;
        DriverUnlock(kDialogSlotsAt, n->AreaSize, IFB->Dia.Handle);
        IsamSetError(err);
        return LeaveIsamCall(IFB);
    }
    // Must follow the refresh, which still needs the slots in the dialog file.
    if (IFB->SaveMode && !CutJournal(IFB)) {
        int16_t err = engine().IsamError;
        n->Locked = false;
        DriverUnlock(kDialogSlotsAt, n->AreaSize, IFB->Dia.Handle);
        IsamSetError(err);
        return LeaveIsamCall(IFB);
    }
    // Starts the record of written headers afresh, so the release names those of this lock period
    // only.
    for (auto& k : IFB->Keys) k.HeaderWritten = false;
    LeaveIsamCall(IFB);
}

void UnlockFileBlock(Fileblock* IFB) {
    if (!EnterIsamCall(IFB, 0)) return LeaveIsamCall(IFB);
    NetStateRec* n = IFB->Net;
    if (!n || n->SharedReadOnly) return LeaveIsamCall(IFB);
    if (n->Locked) {
        // With kErrUnlock the changes are already published and only the unlock was refused;
        // Locked then stays set.
        if (!ReleaseWriteLock(IFB) && engine().IsamError != kErrUnlock) {
            // Publishing failed: the lock is released all the same so no station stays blocked.
            int16_t err = engine().IsamError;
            DriverUnlock(kDialogSlotsAt, n->AreaSize, IFB->Dia.Handle);
            n->Locked = false;
            IsamSetError(err);
        }
    } else if (n->ReadLocked) {
        if (!UnlockOwnSlot(IFB)) IsamSetError(kErrUnlock);
        n->ReadLocked = false;
    }
    LeaveIsamCall(IFB);
}

void ReadLockFileBlock(Fileblock* IFB) {
    if (!EnterIsamCall(IFB, 0)) return LeaveIsamCall(IFB);
    NetStateRec* n = IFB->Net;
    if (!n || n->SharedReadOnly || n->ReadLocked) return LeaveIsamCall(IFB);
    // The write lock is released, changes published, before the own slot is locked, so a writer
    // can get in between; the refresh covers that.
    if (n->Locked && !ReleaseWriteLock(IFB)) {
        IsamSetError(kErrUnlock);
        return LeaveIsamCall(IFB);
    }
    if (!LockOwnSlot(IFB)) {
        IsamSetError(kErrReadLock);
        return LeaveIsamCall(IFB);
    }
    if (!Refresh(IFB, false)) {
        int16_t err = engine().IsamError;
        UnlockOwnSlot(IFB);
        // kErrAccess is what the temporary read lock reports; here it is turned into the error of
        // the explicit read lock.
        IsamSetError(err == kErrAccess ? kErrReadLock : err);
        return LeaveIsamCall(IFB);
    }
    n->ReadLocked = true;
    LeaveIsamCall(IFB);
}

bool IsNetFileBlock(Fileblock* IFB) {
    // A refused entry also yields false, so false alone does not prove the opposite.
    bool r = false;
    if (EnterIsamCall(IFB, 0)) r = IFB->Net != nullptr;
    LeaveIsamCall(IFB);
    return r;
}

bool FileBlockLocked(Fileblock* IFB) {
    bool r = false;
    if (EnterIsamCall(IFB, 0)) r = IFB->Net && IFB->Net->Locked;
    LeaveIsamCall(IFB);
    return r;
}

bool FileBlockReadLocked(Fileblock* IFB) {
    bool r = false;
    if (EnterIsamCall(IFB, 0)) r = IFB->Net && IFB->Net->ReadLocked;
    LeaveIsamCall(IFB);
    return r;
}

bool RecLocked(Fileblock* IFB, int32_t RefNr) {
    bool r = false;
    if (EnterIsamCall(IFB, 0) && IFB->Net) {
        // Searches only this fileblock's own list; a record locked by another station gives false.
        const auto& l = IFB->Net->RecordLocks;
        r = std::find(l.begin(), l.end(), RefNr) != l.end();
    }
    LeaveIsamCall(IFB);
    return r;
}

bool ReleaseRecordLock(Fileblock* IFB, int32_t RefNr) {
    if (!IFB->Net) return true;
    auto& l = IFB->Net->RecordLocks;
    auto it = std::find(l.begin(), l.end(), RefNr);
    // Releasing a record that is not in the list counts as success.
    if (it == l.end()) return true;
    *it = l.back();
    // The last entry fills the gap, so the list keeps no order. The entry is gone even when the
    // unlock below fails.
    l.pop_back();
    if (!DriverUnlock(int32_t(int64_t(RefNr) * IFB->RecLen()), 4, IFB->Dat.Handle)) {
        IsamSetError(kErrRecUnlock);
        return false;
    }
    return true;
}

}  // namespace tv::isam

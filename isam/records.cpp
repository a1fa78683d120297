// Fixed-length data records and the free chain.
#include "isam/records.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tv::isam {

namespace {

// Byte offset of record n, or false when it lies beyond what a DOS file can address.
bool RecordOffset(const Fileblock* fb, int32_t n, uint32_t& at) {
    // The product is formed in 64 bits so that it cannot wrap before the range test. With a record
    // length of 100, record 42949672 starts at 4294967200 and passes, while record 42949673 would
    // start at 4294967300, above UINT32_MAX, and is refused.
    int64_t off = int64_t(n) * fb->RecLen();
    if (off < 0 || off > int64_t(UINT32_MAX)) return false;
    at = uint32_t(off);
    return true;
}

}  // namespace

// Dest must have room for RecLen() bytes. LeaveIsamCall runs even when EnterIsamCall returns
// false, and the other calls below keep the same pairing.
void GetRec(Fileblock* IFB, int32_t RefNr, void* Dest, bool NoReadLock) {
    if (EnterIsamCall(IFB, NoReadLock ? 0 : kReqTempRead)) {
        uint32_t at;
        if (!RecordOffset(IFB, RefNr, at)) IsamSetError(kErrRead);
        else IsamReadAt(IFB->Dat.Handle, at, Dest, uint32_t(IFB->RecLen()));
    }
    LeaveIsamCall(IFB);
}

void PutRec(Fileblock* IFB, int32_t RefNr, const void* Source, bool HoldsRecordLock) {
    if (EnterIsamCall(IFB, kReqWrite | (HoldsRecordLock ? 0 : kReqLock))) {
        uint32_t at;
        // Record 0 would start at offset 0, where the header lies. RecordOffset accepts 0, so this
        // test has to come first.
        if (RefNr <= 0) {
            IsamSetError(kErrRecord0Put);
        } else if (!RecordOffset(IFB, RefNr, at)) {
            // The order of the conditions matters: the file is committed only after the write
            // succeeded, and then only in SaveMode and when LocalCommit agrees.
            IsamSetError(kErrWrite);
        } else if (IsamWriteAt(IFB->Dat.Handle, at, Source, uint32_t(IFB->RecLen())) && IFB->SaveMode &&
                   LocalCommit(IFB)) {
            CommitFile(IFB, IFB->Dat);
        }
    }
    LeaveIsamCall(IFB);
}

void AddRec(Fileblock* IFB, int32_t& RefNr, const void* Source) {
    if (!EnterIsamCall(IFB, kReqWrite | kReqLock)) return LeaveIsamCall(IFB);
    Engine& e = engine();
    Fileblock* fb = IFB;
    KeyInfoRec& d = fb->Keys[0];
    if (!MarkModified(fb)) return LeaveIsamCall(fb);
    const KeyInfoRec before = d;
    if (fb->SaveMode) BeginJournalOp(fb);

    // Take a record number: the head of the free chain, or one past the last.
    int32_t ref;
    // -1 marks the end of the free chain, so it is a valid link as well as the sign that no
    // deleted record is waiting.
    int32_t newFirst = -1;
    bool reused = d.FirstFree != -1;
    if (!reused) {
        // A damaged RecordCount (negative, or no number left) would put the record over the
        // header or past what a record number can hold.
        if (d.Count < 0 || d.Count == INT32_MAX) {
            IsamSetError(kErrConsistency);
            return LeaveIsamCall(fb);
        }
        // Numbers start at 1 and Count is the highest one handed out; DeleteRec leaves it alone.
        // With Count 10 and an empty chain the new record is 11.
        ref = d.Count + 1;
    } else {
        ref = d.FirstFree;
        uint8_t link[4];
        uint32_t at;
        if (ref < 1 || ref > d.Count || !RecordOffset(fb, ref, at)) {
            IsamSetError(kErrConsistency);
            return LeaveIsamCall(fb);
        }
        if (!IsamReadAt(fb->Dat.Handle, at, link, 4)) return LeaveIsamCall(fb);
        newFirst = int32_t(GetLE32(link));
        if (newFirst != -1 && (newFirst < 1 || newFirst > d.Count)) {
            IsamSetError(kErrConsistency);
            return LeaveIsamCall(fb);
        }
    }
    if (fb->SaveMode) {
        // The journal holds the header as it is before this call changes it.
        if (!JournalHeader(fb, 0, reused ? newFirst : kNoChainLink) || !CommitJournal(fb)) {
            // Up to here the counters in d are untouched, so this failure has nothing to restore.
            FinishSaveOp(fb, false, kErrSaveAddRec);
            return LeaveIsamCall(fb);
        }
    }
    if (reused) {
        d.FirstFree = newFirst;
        d.FreeCount = d.FreeCount - 1;
    } else {
        d.Count = ref;
    }
    d.TookFromFree = reused;
    d.HeaderModified = true;

    uint32_t at;
    // A number taken past the end has not had its offset checked yet, so the test is needed here
    // too. It sets no error itself, which is why kErrWrite is filled in below when none is
    // present.
    bool ok = RecordOffset(fb, ref, at) && IsamWriteAt(fb->Dat.Handle, at, Source, uint32_t(fb->RecLen()));
    if (!ok) {
        if (e.IsamSucceeded) IsamSetError(kErrWrite);
        int16_t err = e.IsamError;
        // Give the number back.
        d.FirstFree = before.FirstFree;
        d.FreeCount = before.FreeCount;
        d.Count = before.Count;
        if (fb->SaveMode) FinishSaveOp(fb, false, kErrSaveAddRec);
        else IsamSetError(err);
        return LeaveIsamCall(fb);
    }
    if (fb->SaveMode && !FinishSaveOp(fb, true, kErrSaveAddRec)) return LeaveIsamCall(fb);
    // Assigned only on full success; after a failure the caller's variable keeps its old value.
    RefNr = ref;
    LeaveIsamCall(fb);
}

void DeleteRec(Fileblock* IFB, int32_t RefNr) {
    if (!EnterIsamCall(IFB, kReqWrite | kReqLock)) return LeaveIsamCall(IFB);
    Fileblock* fb = IFB;
    KeyInfoRec& d = fb->Keys[0];
    if (RefNr < 1 || RefNr > d.Count) {
        IsamSetError(kErrRecord0Delete);
        return LeaveIsamCall(fb);
    }
    if (!MarkModified(fb)) return LeaveIsamCall(fb);
    if (fb->SaveMode) {
        BeginJournalOp(fb);
        if (!JournalHeader(fb, 0, kNoChainLink) || !CommitJournal(fb)) {
            FinishSaveOp(fb, false, kErrSaveDeleteRec);
            return LeaveIsamCall(fb);
        }
    }
    // A deleted record's first four bytes hold the number of the next free one, so the chain is
    // last in, first out. Starting from an empty chain, deleting 3 and then 5 stores -1 in record
    // 3 and 3 in record 5, and the next AddRec takes 5.
    uint8_t link[4];
    PutLE32(link, uint32_t(d.FirstFree));
    uint32_t at;
    if (!RecordOffset(fb, RefNr, at) || !IsamWriteAt(fb->Dat.Handle, at, link, 4)) {
        if (engine().IsamSucceeded) IsamSetError(kErrWrite);
        if (fb->SaveMode) FinishSaveOp(fb, false, kErrSaveDeleteRec);
        return LeaveIsamCall(fb);
    }
    // The head moves only after the link is on file, so a failed write leaves the chain in memory
    // as it was.
    d.FirstFree = RefNr;
    d.FreeCount = d.FreeCount + 1;
    d.HeaderModified = true;
    if (fb->SaveMode) FinishSaveOp(fb, true, kErrSaveDeleteRec);
    LeaveIsamCall(fb);
}

void GetRecEvenLocked(Fileblock* IFB, int32_t RefNr, void* Dest) {
    if (EnterIsamCall(IFB, 0)) {
        uint32_t at;
        if (!RecordOffset(IFB, RefNr, at)) {
            IsamSetError(kErrRead);
        } else if (!IsamReadAt(IFB->Dat.Handle, at, Dest, uint32_t(IFB->RecLen())) &&
                   engine().IsamError == kErrAccess) {
            // Another program's record lock covers the first 4 bytes: read the rest.
            IsamClearError();
            // Success here still ends in kErrRecordLocked: the caller has valid data from byte 4
            // on, but must not rely on the first four bytes of Dest. If this read fails too, its
            // own error stands.
            if (IsamReadAt(IFB->Dat.Handle, at + 4, static_cast<uint8_t*>(Dest) + 4, uint32_t(IFB->RecLen() - 4)))
                IsamSetError(kErrRecordLocked);
        }
    }
    LeaveIsamCall(IFB);
}

}  // namespace tv::isam

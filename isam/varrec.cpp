#include "isam/varrec.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "isam/locking.h"
#include "isam/records.h"
#include "platform/memory.h"

namespace tv::isam {

namespace {

constexpr int16_t kErrChain = kErrDefect;  // 10010: a damaged chain, mended by a rebuild

// The section buffer shared by all calls.
struct SectionBuffer {
    uint8_t* data = nullptr;
    size_t size = 0;
};

SectionBuffer& sectionBuffer() {
    static SectionBuffer b;
    return b;
}

// Makes sure the section buffer holds at least `len` bytes (10040 when memory is short).
bool EnsureBuffer(int32_t len) {
    SectionBuffer& b = sectionBuffer();
    if (b.data && b.size >= size_t(len)) return true;
    if (b.data) MemFree(b.data, b.size);
    b.data = static_cast<uint8_t*>(MemAlloc(size_t(len)));
    b.size = b.data ? size_t(len) : 0;
    if (!b.data) IsamSetError(kErrNoMemVarRec);
    return b.data != nullptr;
}

int32_t NextOf(const uint8_t* section, int32_t L) { return int32_t(GetLE32(section + L - 4)); }

// Data bytes held, clamped to what the section has room for.
int32_t HeldOf(const uint8_t* section, int32_t L, bool first) {
    int32_t room = first ? L - 6 : L - 7;
    return std::min<int32_t>(GetLE16(section + L - 6), room);
}

int32_t MaxSections(int32_t L) { return VarRecSections(L, kMaxVarRecLen); }

// Reads the Next field of section `ref`. The offset is computed wide, so that a large number is
// refused as beyond the file instead of wrapping onto another section.
bool ReadNext(Fileblock* fb, int32_t ref, int32_t& next) {
    const int64_t L = fb->RecLen();
    const int64_t at = int64_t(ref) * L + L - 4;
    if (ref < 1 || at > int64_t(UINT32_MAX)) {
        IsamSetError(kErrRead);
        return false;
    }
    uint8_t link[4];
    if (!IsamReadAt(fb->Dat.Handle, uint32_t(at), link, 4)) return false;
    next = int32_t(GetLE32(link));
    return true;
}

// Writes the continuation sections of src[0..len) (last part first) and returns the number of the
// first one in `head`; 0 when len is 0.
bool WriteContinuations(Fileblock* fb, const uint8_t* src, int32_t len, int32_t& head) {
    const int32_t L = fb->RecLen();
    const int32_t part = L - 7;
    head = 0;
    if (len <= 0) return true;
    int32_t count = (len + part - 1) / part;
    uint8_t* buf = sectionBuffer().data;
    for (int32_t i = count - 1; i >= 0; --i) {
        int32_t at = i * part;
        int32_t n = std::min(part, len - at);
        std::memset(buf, 0, size_t(L));
        buf[0] = 1;
        std::memcpy(buf + 1, src + at, size_t(n));
        PutLE16(buf + L - 6, uint16_t(n));
        PutLE32(buf + L - 4, uint32_t(head));
        int32_t ref = 0;
        AddRec(fb, ref, buf);
        if (!engine().IsamSucceeded) return false;
        head = ref;
    }
    return true;
}

// Collects the continuation chain that starts at `next`, refusing a damaged one.
bool CollectChain(Fileblock* fb, int32_t next, std::vector<int32_t>& chain) {
    const int32_t L = fb->RecLen();
    const int32_t limit = MaxSections(L) - 1;
    std::unordered_set<int32_t> seen;
    chain.clear();
    while (next != 0) {
        // a section beyond the last record is damage too, found before anything is freed
        if (next < 0 || next > fb->Data().Count || int32_t(chain.size()) >= limit || !seen.insert(next).second) {
            IsamSetError(kErrChain);
            return false;
        }
        chain.push_back(next);
        if (!ReadNext(fb, next, next)) return false;
    }
    return true;
}

// The checks of the record operations used inside, made before anything is read: an open
// fileblock (a stale pointer is refused without being followed) and, for changes, write access
// and in network mode the fileblock lock, so that the record count read here is current.
bool Usable(Fileblock* fb, unsigned requirements) {
    bool ok = EnterIsamCall(fb, requirements);
    LeaveIsamCall(fb);
    return ok && engine().IsamSucceeded;
}

bool CheckLength(uint16_t len) {
    if (len <= kMaxVarRecLen) return true;
    IsamSetError(10412);  // "Record section length exceeds 64K"
    return false;
}

}  // namespace

int32_t VarRecSections(int32_t recLen, int32_t len) {
    int32_t first = recLen - 6;
    if (len <= first) return 1;
    return 1 + (len - first + recLen - 8) / (recLen - 7);
}

void InitVarRecBuffer(uint16_t Size) {
    IsamClearError();
    SectionBuffer& b = sectionBuffer();
    if (b.data || MaxAvail() < Size) return;
    b.data = static_cast<uint8_t*>(MemAlloc(Size));
    b.size = b.data ? Size : 0;
}

void AddVarRec(Fileblock* IFB, int32_t& RefNr, const void* Source, uint16_t Len) {
    IsamClearError();
    if (!Usable(IFB, kReqWrite | kReqLock) || !CheckLength(Len)) return;
    const int32_t L = IFB->RecLen();
    if (!EnsureBuffer(L)) return;
    const uint8_t* src = static_cast<const uint8_t*>(Source);
    int32_t firstLen = std::min<int32_t>(Len, L - 6);
    int32_t head = 0;
    if (!WriteContinuations(IFB, src + firstLen, Len - firstLen, head)) return;
    uint8_t* buf = sectionBuffer().data;
    std::memset(buf, 0, size_t(L));
    std::memcpy(buf, src, size_t(firstLen));
    PutLE16(buf + L - 6, uint16_t(firstLen));
    PutLE32(buf + L - 4, uint32_t(head));
    int32_t ref = 0;
    AddRec(IFB, ref, buf);
    if (engine().IsamSucceeded) RefNr = ref;
}

void PutVarRec(Fileblock* IFB, int32_t RefNr, const void* Source, uint16_t Len) {
    IsamClearError();
    if (!Usable(IFB, kReqWrite | kReqLock) || !CheckLength(Len)) return;
    const int32_t L = IFB->RecLen();
    if (!EnsureBuffer(L)) return;
    // The old chain is checked first, so that a damaged one changes nothing.
    if (RefNr <= 0) return IsamSetError(kErrRecord0Put);
    int32_t next = 0;
    if (!ReadNext(IFB, RefNr, next)) return;
    std::vector<int32_t> old;
    if (!CollectChain(IFB, next, old)) return;

    const uint8_t* src = static_cast<const uint8_t*>(Source);
    int32_t firstLen = std::min<int32_t>(Len, L - 6);
    int32_t head = 0;
    if (!WriteContinuations(IFB, src + firstLen, Len - firstLen, head)) return;
    // The first section moves to the new chain before the old one is freed: a failing write leaves
    // the record whole, never pointing at freed sections (which a later delete would free again).
    uint8_t* buf = sectionBuffer().data;
    std::memset(buf, 0, size_t(L));
    std::memcpy(buf, src, size_t(firstLen));
    PutLE16(buf + L - 6, uint16_t(firstLen));
    PutLE32(buf + L - 4, uint32_t(head));
    PutRec(IFB, RefNr, buf);
    if (!engine().IsamSucceeded) return;
    for (int32_t ref : old) {
        DeleteRec(IFB, ref);
        if (!engine().IsamSucceeded) return;
    }
}

void DeleteVarRec(Fileblock* IFB, int32_t RefNr) {
    IsamClearError();
    if (!Usable(IFB, kReqWrite | kReqLock)) return;
    if (RefNr <= 0 || RefNr > IFB->Data().Count) return IsamSetError(kErrRecord0Delete);
    int32_t next = 0;
    if (!ReadNext(IFB, RefNr, next)) return;
    std::vector<int32_t> chain;
    if (!CollectChain(IFB, next, chain)) return;
    if (std::find(chain.begin(), chain.end(), RefNr) != chain.end()) return IsamSetError(kErrChain);
    DeleteRec(IFB, RefNr);
    for (int32_t ref : chain) {
        if (!engine().IsamSucceeded) return;
        DeleteRec(IFB, ref);
    }
}

void GetVarRec(Fileblock* IFB, int32_t RefNr, void* Dest, uint16_t& Len, uint16_t room) {
    IsamClearError();
    Len = 0;
    if (!Usable(IFB, 0)) return;
    const int32_t L = IFB->RecLen();
    if (!EnsureBuffer(L)) return;

    // Without any lock of this station, the whole read runs under the read lock.
    bool tookReadLock = false;
    if (IFB->Net && !IFB->Net->SharedReadOnly && !IFB->Net->Locked && !IFB->Net->ReadLocked &&
        std::find(IFB->Net->RecordLocks.begin(), IFB->Net->RecordLocks.end(), RefNr) == IFB->Net->RecordLocks.end()) {
        ReadLockFileBlock(IFB);
        if (!engine().IsamSucceeded) return;
        tookReadLock = true;
    }

    uint8_t* buf = sectionBuffer().data;
    uint8_t* dest = static_cast<uint8_t*>(Dest);
    int16_t error = 0;
    int32_t copied = 0;
    GetRecEvenLocked(IFB, RefNr, buf);
    if (!engine().IsamSucceeded && engine().IsamError != kErrRecordLocked) error = engine().IsamError;
    bool lockedFirst = engine().IsamError == kErrRecordLocked;
    if (error == 0) {
        const int32_t limit = MaxSections(L);
        bool first = true;
        std::unordered_set<int32_t> seen{RefNr};
        for (;;) {
            int32_t n = std::min<int32_t>(HeldOf(buf, L, first), room - copied);
            std::memcpy(dest + copied, buf + (first ? 0 : 1), size_t(n));
            copied += n;
            int32_t next = NextOf(buf, L);
            if (next == 0 || copied >= room) break;
            if (next < 0 || int32_t(seen.size()) >= limit || !seen.insert(next).second) {
                error = kErrChain;
                break;
            }
            GetRec(IFB, next, buf, true);
            if (!engine().IsamSucceeded) {
                error = engine().IsamError;
                break;
            }
            first = false;
        }
    }
    Len = uint16_t(copied);
    if (tookReadLock) UnlockFileBlock(IFB);
    if (error == 0 && !engine().IsamSucceeded) error = engine().IsamError;  // the release failed
    if (error == 0 && lockedFirst) error = kErrRecordLocked;
    IsamClearError();
    if (error) IsamSetError(error);
}

}  // namespace tv::isam

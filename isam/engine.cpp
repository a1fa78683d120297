// The engine frame: state, status, error texts, entry and exit steps, DOS calls, IsamWait and the
// open-file limit.
#include "isam/engine.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "isam/btree.h"
#include "isam/fileblock.h"
#include "isam/locking.h"
#include "platform/clock.h"
#include "platform/memory.h"

namespace tv::isam {

namespace {

// Kept outside Engine, so IsamUnitInit does not reset it.
int lastHandleRequest = 0;

void ExitAtProgramEnd() { IsamExitProc(); }

// Replaces every field, the list of open fileblocks included, without closing anything. Whatever
// is open must be closed first.
void ResetState(Engine& e) {
    e = Engine{};
}

}  // namespace

Engine& engine() {
    // Never destroyed: the exit procedure runs from atexit and still needs it. A new Engine is in
    // the state of the module start.
    static Engine* e = [] {
        auto* p = new Engine;
        // Registered on the first call of engine() and only then, because the initialiser of the
        // static runs once.
        std::atexit(ExitAtProgramEnd);
        return p;
    }();
    return *e;
}

// The order matters: fileblocks are closed while driver and page buffers still exist, then the
// buffers go, then the state. IsamExitProc leaves an empty driver behind, so the separate Exit
// call concerns a driver that is set although the engine is not initialised.
void IsamUnitInit() {
    Engine& e = engine();
    if (e.initialised) IsamExitProc();
    if (e.driver.Exit) e.driver.Exit();
    FreePageBuffers();
    ResetState(e);
}

// May run more than once, for instance by hand and again at program end: the second run finds
// initialised false and no Exit to call. Fileblocks are closed before the driver goes, and an
// error from closing them is cleared.
void IsamExitProc() {
    Engine& e = engine();
    if (e.initialised) {
        CloseAllFileBlocks();
        IsamClearError();
    }
    if (e.driver.Exit) e.driver.Exit();
    e.driver = NetDriver{};
    e.networkHandler = false;
    e.initialised = false;
}

void IsamClearError() {
    Engine& e = engine();
    e.IsamSucceeded = true;
    e.IsamError = 0;
    e.driveFault = 0;
    e.accessFault = 0;
    e.firstDosError = 0;
    e.firstDosFunction = 0;
    // Called only for its effect: critical flags left from earlier would otherwise be charged to
    // the next DOS call by AfterDos.
    dos::TakeCriticalFlags();
}

// Sets the error and the success flag together so that they cannot disagree; 0 means success. The
// recorded DOS error and function are left alone.
void IsamSetError(int16_t error) {
    Engine& e = engine();
    e.IsamError = error;
    e.IsamSucceeded = error == 0;
}

// Sorts errors into classes: 0 for none, 1 for 9903, 10410 and all of 10200 to 10299, 2 for the
// listed numbers, 3 for 10001 to 10009 and 4 for the rest. The range is tested first, so 10205 is
// class 1 although its text speaks of a lock.
int IsamErrorKind(int16_t error) {
    if (error == 0) return 0;
    if (error == 9903 || (error >= 10200 && error <= 10299) || error == 10410) return 1;
    switch (error) {
        case 9900: case 10065: case 10110: case 10306: case 10330: case 10332:
        case 10335: case 10355: case 10397: case 10399:
            return 2;
        default:
            break;
    }
    if (error >= 10001 && error <= 10009) return 3;
    return 4;
}

int IsamErrorKind() { return IsamErrorKind(engine().IsamError); }

// Gives an empty string for a number without a text, and for every number when kMessageLanguage is
// not 2. DOS codes are carried as 9500 plus the code, so 9505 reads "DOS error code <5>".
std::string IsamErrorMessage(int16_t n) {
    if (kMessageLanguage != 2) return {};
    if (n >= 9500 && n <= 9899) return "DOS error code <" + std::to_string(n - 9500) + ">";
    if (n >= 10001 && n <= 10009) return "Serious I/O error occurred while in save mode";
    if (n >= 10340 && n <= 10342) return "Fileblock unlock attempt failed";
    switch (n) {
        case 9900: return "Invalid path name";
        case 9901: return "Too many open files";
        case 9902: return "Current directory is full";
        case 9903: return "File not found";
        case 9904: return "Invalid handle";
        case 9908: return "Invalid access code";
        case 10000: return "Page buffer is smaller than MaxHeight";
        case 10010: return "File defect, that can be corrected by rebuild";
        case 10020: return "Record length less than 22 or more than 2147483647 bytes";
        case 10030: case 10040: return "Insufficient memory";
        case 10050: return "Invalid number of keys specified";
        case 10055: case 10125: return "Key too long";
        case 10060: return "Too many keys, or file read error";
        case 10065: return "Attempt to write to read only Fileblock";
        case 10070: return "File read error";
        case 10075: return "File write error";
        case 10080: return "Fileblock not open";
        case 10090: case 10100: case 10356: return "Insufficient memory to allocate Fileblock";
        case 10110: return "Drive not ready";
        case 10120: return "PageSize incompatible with Fileblock";
        case 10121: return "MaxKeyLen too small";
        case 10130: case 10135: return "Record 0 must not be accessed";
        case 10140: return "Access not possible, undefined error";
        case 10150: return "Insufficient handles for flush of network Fileblock";
        case 10160: return "Fileblock not correctly closed";
        case 10164: return "Invalid key number";
        case 10170: return "Consistency of Fileblock endangered";
        case 10180: return "Attempt to repair Fileblock failed";
        case 10190: return "Extend handle function requires DOS 3.3 or later";
        case 10191: return "Insufficient memory for new file handle table";
        case 10192: return "Unable to initialize new file handle table";
        case 10200: return "No matching key found";
        case 10205: return "Data record is currently locked";
        case 10210: return "No key found and no larger keys available";
        case 10220: return "Key to delete was not found";
        case 10230: return "Cannot add duplicate key";
        case 10240: case 10250: return "No larger key found";
        case 10245: case 10260: return "No smaller key found";
        case 10255: case 10265: return "Sequential access not allowed";
        case 10270: return "No matching key and record number found";
        case 10280: case 10285: return "Index empty";
        case 10306: return "Too many Fileblock accesses";
        case 10310: return "Network initialization error";
        case 10315: return "Network exit error";
        case 10322: case 10323: return "Close of Fileblock not possible because of a non-removeable lock";
        case 10330: return "Fileblock lock attempt failed";
        case 10332: return "Fileblock readlock attempt failed";
        case 10335: return "Record lock attempt failed";
        case 10337: return "Record lock attempt failed because of insufficient memory";
        case 10345: return "Record unlock attempt failed";
        case 10355: case 10397: case 10399: return "A lock prevents the operation";
        case 10398: return "Fileblock must be locked";
        case 10410: return "Data file not found";
        case 10411: return "Insufficient heap space for work buffers";
        case 10412: return "Record section length exceeds 64K";
        case 10415: return "Too much records";
        case 10420: case 10425: return "Relative position or scale invalid";
        case 10430: return "No repair in read only mode";
        case 10435: return "Tree page greater than 16k";
        case 10440: return "No creating of dialog file in read only mode";
        case 10445: return "Invalid Fileblock";
        case 10446: return "Recursive call of the ISAM engine";
        case 10450: return "Initialization already done";
        case 10455: return "Initialization not yet done";
        case 10460: return "Reorganization aborted";
        case 10465: return "Data and save file exist simultaneously";
        default: return {};
    }
}

// Zero and negative times return at once, and a longer wait is cut to one hour.
void IsamWait(int32_t ms) {
    if (ms > 3600000) ms = 3600000;
    if (ms <= 0) return;
    tv::clock().SleepMs(ms);
}

// Returns the number of page buffers obtained, or 0 with the error set. A second call while
// initialised is refused and leaves the running engine as it is.
int32_t BTInitIsam(uint8_t NetType, int32_t BufferHeap, uint16_t /*Reserved*/) {
    Engine& e = engine();
    IsamClearError();
    if (e.initialised) {
        IsamSetError(kErrInitDone);
        return 0;
    }
    e.openFileblocks.clear();
    e.flushOnModify = false;
    if (!InitNetDriver(NetType)) {
        // An error already set by InitNetDriver is more exact and is kept; the general one fills
        // in only when there is none.
        if (e.IsamSucceeded) IsamSetError(kErrNetInit);
        return 0;
    }
    e.singleUser = NetType == kNetSingleUser;
    e.netType = NetType;

    if (BufferHeap < 0) BufferHeap = 0;
    size_t reserve;
    int32_t limit;
    // BufferHeap carries two settings. Below kBufferHeapLimited it is the number of bytes to leave
    // free, and up to 65535 buffers are taken. From there on the excess is the amount to leave
    // free, and no more than kMaxHeight buffers are taken: kBufferHeapLimited + 5000 leaves 5000
    // bytes.
    if (BufferHeap >= kBufferHeapLimited) {
        reserve = size_t(BufferHeap - kBufferHeapLimited);
        limit = kMaxHeight;
    } else {
        reserve = size_t(BufferHeap);
        limit = 65535;
    }
    FreePageBuffers();
    // A buffer is added only while the reserve plus 2784 bytes are free in total and 2746 in one
    // block, so the loop stops before it eats into the reserve. AddPageBuffer can end it earlier
    // by failing.
    int32_t count = 0;
    while (count < limit && MemAvail() >= reserve + 2784 && MaxAvail() >= 2746 && AddPageBuffer()) ++count;
    // kMaxHeight buffers are the least the engine runs with. With fewer, the buffers and the
    // driver are given up again, so that a later call can start afresh.
    if (count < kMaxHeight) {
        FreePageBuffers();
        IsamSetError(kErrPageBuffers);
        if (e.driver.Exit) e.driver.Exit();
        e.driver = NetDriver{};
        e.networkHandler = false;
        return 0;
    }
    // Set last, so none of the failures above leaves an engine that passes for initialised.
    e.initialised = true;
    return count;
}

// --- Entry and exit steps ----------------------------------------------------------------------

bool EnterIsamCall(Fileblock* fb, unsigned req, int keyNr, bool withFileblock) {
    Engine& e = engine();
    // The checks run in a fixed order and the first that fails decides the error: initialised,
    // valid fileblock, writable, locked, key number, temporary read lock. The lock comes last so
    // that a call refused for another reason never holds one.
    IsamClearError();
    if (!e.initialised) {
        IsamSetError(kErrNotInit);
        return false;
    }
    // Calls without a fileblock need only an initialised engine.
    if (!withFileblock) return true;
    // Only fileblocks on the open list are followed, so a stale pointer to a closed one is refused
    // without reading freed memory.
    const auto& open = e.openFileblocks;
    if (!fb || std::find(open.begin(), open.end(), fb) == open.end() || fb->Signature1 != kSignature1 ||
        fb->Signature2 != kSignature2) {
        IsamSetError(kErrInvalidFileblock);
        return false;
    }
    if ((req & kReqWrite) && fb->ReadOnly) {
        IsamSetError(kErrReadOnly);
        return false;
    }
    // Only a networked fileblock must be locked beforehand; for others this requirement is met
    // without a lock.
    if ((req & kReqLock) && Networked(fb) && !fb->Net->Locked) {
        IsamSetError(kErrMustLock);
        return false;
    }
    if ((req & kReqKeyNr) && (keyNr <= 0 || keyNr > fb->NumKeys)) {
        IsamSetError(kErrKeyNr);
        return false;
    }
    if (fb->Net) {
        // Cleared first, so that LeaveIsamCall cannot release a lock this call has not taken.
        fb->Net->TempLock = false;
        // The single-user driver has no stations: its temporary read lock would lock nothing and
        // read slot 0, whose bits nobody sets, so it is left out.
        if ((req & kReqTempRead) && !e.singleUser && !fb->Net->Locked && !fb->Net->ReadLocked &&
            !fb->Net->SharedReadOnly) {
            if (!TakeTemporaryReadLock(fb)) {
                // Refused access while taking the lock means another station is in the way, so it
                // is reported as the lock error. Other errors pass unchanged.
                if (e.IsamError == kErrAccess) IsamSetError(kErrLockedTemp);
                return false;
            }
            fb->Net->TempLock = true;
        }
    }
    return true;
}

// Counterpart of EnterIsamCall, for the same fileblock: it turns an access error into a lock error
// and gives back the temporary read lock.
void LeaveIsamCall(Fileblock* fb, bool withFileblock) {
    Engine& e = engine();
    // This test comes before fb is followed, because after kErrInvalidFileblock the pointer may be
    // stale.
    if (!e.initialised || e.IsamError == kErrInvalidFileblock) return;
    if (!withFileblock || !fb || fb->Signature1 != kSignature1) return;
    if (e.IsamError == kErrAccess && (fb->ReadOnly || fb->Net)) IsamSetError(kErrLockedRead);
    if (fb->Net && fb->Net->TempLock) {
        fb->Net->TempLock = false;
        // Releasing the lock can change IsamError. The result of the call itself is put back
        // afterwards, unless the release failed, which is then what the caller sees.
        int16_t kept = e.IsamError;
        if (!ReleaseTemporaryReadLock(fb)) IsamSetError(kErrUnlockTemp);
        else IsamSetError(kept);
    }
}

// --- Region locks ------------------------------------------------------------------------------

bool IsamLockRegion(int32_t Offset, int32_t Length, dos::Handle Handle, uint16_t TimeOut, uint16_t RetryDelay) {
    // The true returned here does not mean that a region was locked; the caller has to look at
    // IsamSucceeded as well.
    if (!EnterIsamCall(nullptr, 0, 0, false)) return true;  // not initialised: 10455
    bool ok = DriverLock(Offset, Length, Handle, TimeOut, RetryDelay);
    LeaveIsamCall(nullptr, false);
    return ok;
}

bool IsamUnlockRegion(int32_t Offset, int32_t Length, dos::Handle Handle) {
    if (!EnterIsamCall(nullptr, 0, 0, false)) return true;
    bool ok = DriverUnlock(Offset, Length, Handle);
    LeaveIsamCall(nullptr, false);
    return ok;
}

// --- DOS calls ---------------------------------------------------------------------------------

namespace {

// Selects the error table in AfterDos. Transfer also serves close, file size, truncate and commit.
enum class DosOp { Create, Open, Transfer, Delete };

// The function number is overwritten by each call until an error has been recorded. After that it
// stays, so firstDosFunction and firstDosError describe the same call, the first that failed since
// IsamClearError.
void BeforeDos(uint16_t ax) {
    Engine& e = engine();
    if (e.firstDosError == 0) e.firstDosFunction = ax;
}

// Maps the result of a DOS call; true when it succeeded.
bool AfterDos(uint16_t rc, DosOp op) {
    Engine& e = engine();
    // Taken on success too, so that no flag is left over for the next call.
    uint8_t flags = dos::TakeCriticalFlags();
    if (flags & dos::kDriveFault) e.driveFault = 1;
    // An access fault counts only while a network handler is in place.
    if ((flags & dos::kAccessFault) && e.networkHandler) e.accessFault = 1;
    if (e.driveFault || rc == 152) {
        e.driveFault = e.accessFault = 0;
        if (e.firstDosError == 0) e.firstDosError = rc ? rc : dos::kNotReady;
        IsamSetError(kErrDriveNotReady);
        return false;
    }
    if (e.accessFault) {
        e.driveFault = e.accessFault = 0;
        if (e.firstDosError == 0) e.firstDosError = rc ? rc : dos::kLockViolation;
        IsamSetError(kErrAccess);
        return false;
    }
    if (rc == 0) return true;
    if (e.firstDosError == 0) e.firstDosError = rc;
    // Any code the table for op does not name ends as kErrAccess. Code 2, for example, is "file
    // not found" for an open or a delete but kErrAccess for a create.
    int16_t n = kErrAccess;
    switch (op) {
        case DosOp::Create:
            if (rc == 3) n = kErrInvalidPath;
            else if (rc == 4) n = kErrTooManyFiles;
            break;
        case DosOp::Open:
            if (rc == 2) n = kErrFileNotFound;
            else if (rc == 3) n = kErrInvalidPath;
            else if (rc == 4) n = kErrTooManyFiles;
            else if (rc == 12) n = kErrInvalidAccess;
            break;
        case DosOp::Transfer:
            if (rc == 6) n = kErrInvalidHandle;
            break;
        case DosOp::Delete:
            if (rc == 2) n = kErrFileNotFound;
            else if (rc == 3) n = kErrInvalidPath;
            break;
    }
    IsamSetError(n);
    return false;
}

// Create, open and delete all pass their names through here, so a name of more than 64 characters
// is cut alike and leads each of them to the same file.
std::string DosName(const std::string& name) { return name.size() > 64 ? name.substr(0, 64) : name; }

// Most bytes moved by one DOS call; larger transfers are split. 100000 bytes go as 65520 and
// 34480.
constexpr uint32_t kPiece = 65520;

}  // namespace

bool IsamCreate(const std::string& name, dos::Handle& h) {
    BeforeDos(0x3C00);
    h = dos::kNoHandle;
    uint16_t rc = dos::Create(DosName(name), 0, h);
    if (!AfterDos(rc, DosOp::Create)) {
        // The handle is reset even if the call had set it, so after a failure it is always
        // kNoHandle.
        h = dos::kNoHandle;
        return false;
    }
    return true;
}

bool IsamCreateNew(const std::string& name, dos::Handle& h, bool& existed, std::string_view initial) {
    BeforeDos(0x5B00);
    h = dos::kNoHandle;
    uint16_t rc = dos::CreateNew(DosName(name), dos::kReadWrite | dos::kDenyNone, h, initial);
    existed = rc == dos::kFileExists;
    // An existing file is an answer and not an error: false comes back with IsamError untouched,
    // so the caller must look at existed first.
    if (existed) return false;
    // A disk that cannot take the first contents fails them as a write after the create would.
    if (!initial.empty() && rc == dos::kWriteFault) {
        h = dos::kNoHandle;
        // Called to record the DOS error and take the critical flags. The error it chooses is
        // replaced by kErrWrite on the next line.
        AfterDos(rc, DosOp::Transfer);
        IsamSetError(kErrWrite);
        return false;
    }
    if (!AfterDos(rc, DosOp::Create)) {
        h = dos::kNoHandle;
        return false;
    }
    return true;
}

bool IsamOpen(const std::string& name, uint8_t mode, dos::Handle& h) {
    BeforeDos(uint16_t(0x3D00 | mode));
    h = dos::kNoHandle;
    uint16_t rc = dos::Open(DosName(name), mode, h);
    if (!AfterDos(rc, DosOp::Open)) {
        h = dos::kNoHandle;
        return false;
    }
    return true;
}

// The handle is forgotten even when the close fails, so closing again does nothing and returns
// true.
bool IsamClose(dos::Handle& h) {
    if (h == dos::kNoHandle) return true;
    BeforeDos(0x3E00);
    uint16_t rc = dos::Close(h);
    h = dos::kNoHandle;
    return AfterDos(rc, DosOp::Transfer);
}

bool IsamDelete(const std::string& name) {
    BeforeDos(0x4100);
    return AfterDos(dos::Delete(DosName(name)), DosOp::Delete);
}

namespace {
// Reads in pieces and stops at the first short one, normally the end of the file. That counts as
// success, so the caller must compare done with count. After a DOS error done still tells how many
// bytes arrived before it.
bool ReadPieces(dos::Handle h, uint32_t pos, void* buf, uint32_t count, uint32_t& done, bool lockable) {
    done = 0;
    auto* p = static_cast<uint8_t*>(buf);
    while (done < count) {
        uint32_t piece = count - done > kPiece ? kPiece : count - done;
        uint32_t got = 0;
        BeforeDos(0x3F00);
        uint16_t rc = lockable ? dos::ReadAt(h, pos + done, p + done, piece, got)
                               : dos::ReadUnlockedAt(h, pos + done, p + done, piece, got);
        if (!AfterDos(rc, DosOp::Transfer)) return false;
        done += got;
        if (got < piece) break;
    }
    return true;
}

// Exactly `count` bytes; fewer give 10070.
bool ReadExactly(dos::Handle h, uint32_t pos, void* buf, uint32_t count, bool lockable) {
    uint32_t done = 0;
    if (!ReadPieces(h, pos, buf, count, done, lockable)) return false;
    // A short read carries no DOS error, so the error is set here; firstDosError stays 0 in this
    // case.
    if (done < count) {
        IsamSetError(kErrRead);
        return false;
    }
    return true;
}
}  // namespace

bool IsamReadSome(dos::Handle h, uint32_t pos, void* buf, uint32_t count, uint32_t& done) {
    return ReadPieces(h, pos, buf, count, done, true);
}

// Index pages go through dos::ReadUnlockedAt, whereas IsamReadAt uses dos::ReadAt; otherwise the
// two are the same.
bool IsamReadIndexAt(dos::Handle h, uint32_t pos, void* buf, uint32_t count) {
    return ReadExactly(h, pos, buf, count, false);
}

// One single read from the start of the file, not split into pieces. Fewer bytes than asked are no
// error; done tells how many came.
bool IsamReadDialogArea(dos::Handle h, void* buf, uint32_t count, uint32_t& done) {
    done = 0;
    BeforeDos(0x3F00);
    return AfterDos(dos::ReadUnlockedOnceAt(h, 0, buf, count, done), DosOp::Transfer);
}

bool IsamReadAt(dos::Handle h, uint32_t pos, void* buf, uint32_t count) {
    return ReadExactly(h, pos, buf, count, true);
}

// All of count or failure, but pieces written before a failure stay in the file.
bool IsamWriteAt(dos::Handle h, uint32_t pos, const void* buf, uint32_t count) {
    auto* p = static_cast<const uint8_t*>(buf);
    uint32_t done = 0;
    while (done < count) {
        uint32_t piece = count - done > kPiece ? kPiece : count - done;
        uint32_t put = 0;
        BeforeDos(0x4000);
        uint16_t rc = dos::WriteAt(h, pos + done, p + done, piece, put);
        if (!AfterDos(rc, DosOp::Transfer)) return false;
        done += put;
        // DOS reports a full disk as a short write without an error code, so the missing bytes are
        // the only sign of it.
        if (put < piece) {
            IsamSetError(kErrWrite);
            return false;
        }
    }
    return true;
}

// Writes in blocks of 1536 bytes: 4000 bytes go as 1536, 1536 and 928. A count of 0 writes nothing
// and succeeds.
bool IsamZeroFill(dos::Handle h, uint32_t pos, uint32_t count) {
    static const uint8_t zeros[1536] = {};
    while (count > 0) {
        uint32_t n = count > sizeof zeros ? uint32_t(sizeof zeros) : count;
        if (!IsamWriteAt(h, pos, zeros, n)) return false;
        pos += n;
        count -= n;
    }
    return true;
}

bool IsamFileSize(dos::Handle h, uint32_t& size) {
    BeforeDos(0x4202);
    size = 0;
    return AfterDos(dos::FileSize(h, size), DosOp::Transfer);
}

bool IsamTruncate(dos::Handle h, uint32_t size) {
    // The number is that of the write function, because in DOS a write of zero bytes cuts the file
    // at the current position.
    BeforeDos(0x4000);
    return AfterDos(dos::Truncate(h, size), DosOp::Transfer);
}

bool IsamCommit(dos::Handle h) {
    BeforeDos(0x6800);
    return AfterDos(dos::Commit(h), DosOp::Transfer);
}

// --- Open-file limit ---------------------------------------------------------------------------

namespace {
// Only ever raises the soft limit: if it already covers count nothing changes. A hard limit below
// count fails without an attempt. RLIM_INFINITY is tested by itself and not compared as a number.
bool SetHandleCount(int count) {
    lastHandleRequest = count;
    struct rlimit rl {};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return false;
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur >= rlim_t(count)) return true;
    if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < rlim_t(count)) return false;
    rl.rlim_cur = rlim_t(count);
    return setrlimit(RLIMIT_NOFILE, &rl) == 0;
}
}  // namespace

// Counts above 254 are cut to 254. If that limit is refused, one more is tried before
// kErrExtendTable is reported: a request for 300 tries 254 and then 255.
void ExtendHandles(int16_t Count) {
    IsamClearError();
    int count = Count > 254 ? 254 : Count;
    if (SetHandleCount(count)) return;
    IsamClearError();
    if (!SetHandleCount(count + 1)) {
        // The second attempt has stored count + 1, so the number asked for is put back.
        lastHandleRequest = count;
        IsamSetError(kErrExtendTable);
    }
}

// 255 is also the highest count ExtendHandles can reach. A refusal is returned without setting
// IsamError.
bool RaiseHandleLimit() { return SetHandleCount(255); }

int LastHandleRequest() { return lastHandleRequest; }

}  // namespace tv::isam

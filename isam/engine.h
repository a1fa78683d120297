// The ISAM engine's frame: the one-time start (BTInitIsam), the status pair IsamSucceeded /
// IsamError with its classes and texts, the entry and exit steps every public operation runs, the
// mapping of DOS failures to engine numbers, IsamWait, the open-file limit and the byte-range lock
// of any open DOS file (IsamLockRegion / IsamUnlockRegion).
//
// All state lives in one Engine object per program, reached through engine(). Callers test
// engine().IsamSucceeded after every call and retry failures of class 2 (IsamErrorKind).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs.h"

namespace tv::isam {

struct Fileblock;

// Settings that are the same in every program.
constexpr int kMessageLanguage = 2;       // IsamErrorMessage has texts for this language only
constexpr int kStations = 250;            // dialog slots 0..250
constexpr const char* kDataExt = "DAT";
constexpr const char* kIndexExt = "IX";
constexpr const char* kDialogExt = "DIA";
constexpr const char* kSaveExt = "SAV";   // kept for compatibility, unused
constexpr const char* kMsgExt = "MSG";    // kept for compatibility, unused
constexpr uint16_t kLockTimeOut = 768;    // ms, locks of a station's own dialog slot
constexpr uint16_t kWholeAreaFactor = 4;  // time-out multiplier for whole-area locks (3072 ms)
constexpr uint16_t kLockRetryDelay = 64;  // ms between lock attempts
constexpr bool kSeqAccessAfterChanges = true;
constexpr int32_t kBufferHeapLimited = 0x40000000;  // BufferHeap at or above: at most 8 buffers

// Network types given to BTInitIsam.
enum : uint8_t { kNetSingleUser = 0, kNetNetWare = 1, kNetShare = 2 };

// The active network driver's operations (locking.cpp fills them).
struct NetDriver {
    bool (*Lock)(int32_t offset, int32_t length, dos::Handle h, uint16_t timeOut, uint16_t retryDelay) = nullptr;
    bool (*Unlock)(int32_t offset, int32_t length, dos::Handle h) = nullptr;
    bool (*Exit)() = nullptr;
};

// The engine state of one program.
struct Engine {
    bool IsamSucceeded = true;
    int16_t IsamError = 0;
    uint16_t firstDosError = 0;     // DOS code of the first failing DOS call since the last clear
    uint16_t firstDosFunction = 0;  // AX of the call that was about to run when it was kept
    uint8_t driveFault = 0;         // drive not ready seen by the critical-error path
    uint8_t accessFault = 0;        // sharing or lock failure seen by the network handler
    bool initialised = false;
    bool networkHandler = false;    // a network driver started: access faults become 10140
    uint8_t netType = kNetSingleUser;
    bool singleUser = true;
    uint16_t stationCount = 0;
    bool flushOnModify = false;
    bool useDosCommit = true;
    bool testNetPresence = true;
    std::vector<Fileblock*> openFileblocks;  // in opening order
    NetDriver driver;
    // Station numbers are drawn from a generator of the engine's own, seeded once from the clock.
    std::mt19937 stationRandom;
    bool stationRandomSeeded = false;
};

// The program's engine. The first use runs the module start (IsamUnitInit).
Engine& engine();

// Module start: the engine is not initialised, nothing is open; the exit procedure that closes
// every open fileblock at program end is registered once. Tests call it to start afresh (it closes
// what an earlier test left open).
void IsamUnitInit();
// Exit procedure: when initialised, closes every open fileblock and clears the status; ends the
// network driver.
void IsamExitProc();

// Starts the engine once with network driver NetType (0 single user, 1 NetWare, 2 DOS SHARE) and
// the page-buffer pool. Returns the number of page buffers, 0 on failure (10450 already done,
// 10310 driver refused, 10000 fewer than 8 buffers).
int32_t BTInitIsam(uint8_t NetType, int32_t BufferHeap, uint16_t Reserved = 0);

// IsamSucceeded := true, IsamError := 0, fault flags and the first DOS error cleared.
void IsamClearError();
// 0 none, 1 not found, 2 locked or temporary (worth retrying), 3 save-mode failure, 4 other.
int IsamErrorKind();
int IsamErrorKind(int16_t error);
// The text of an engine error number; empty when there is none.
std::string IsamErrorMessage(int16_t Number);
// Sets the status to a failure (IsamSucceeded false); a 0 clears it.
void IsamSetError(int16_t error);

// Sleeps Milliseconds (cut to one hour) on the program's clock.
void IsamWait(int32_t Milliseconds);

// Raise the open-file limit of the process. ExtendHandles reports 10191/10192 on failure.
void ExtendHandles(int16_t Count);
bool RaiseHandleLimit();
// The limit ExtendHandles last asked for (for diagnosis and tests).
int LastHandleRequest();

// Lock and unlock a byte range of any open DOS file through the active network driver. Before
// BTInitIsam they answer true and leave 10455. A lock that the time-out does not win answers false
// with the status still successful; callers retry with their own policy.
bool IsamLockRegion(int32_t Offset, int32_t Length, dos::Handle Handle, uint16_t TimeOut, uint16_t RetryDelay);
bool IsamUnlockRegion(int32_t Offset, int32_t Length, dos::Handle Handle);

// --- Entry and exit steps ---------------------------------------------------------------------

// Requirements of an operation, tested by EnterIsamCall in this order.
constexpr unsigned kReqWrite = 1;     // fileblock not read-only (10065)
constexpr unsigned kReqLock = 2;      // network mode: this station holds the fileblock lock (10398)
constexpr unsigned kReqKeyNr = 4;     // 1 <= keyNr <= NumKeys (10164)
constexpr unsigned kReqTempRead = 8;  // network mode: read under the temporary read lock
// Runs the entry step; true when the operation may do its work. `fb` may be null for the
// operations without a fileblock (pass withFileblock = false).
bool EnterIsamCall(Fileblock* fb, unsigned requirements, int keyNr = 0, bool withFileblock = true);
// Runs the exit step.
void LeaveIsamCall(Fileblock* fb, bool withFileblock = true);

// --- DOS calls with the engine's error mapping ------------------------------------------------
// Each returns true on success; on failure the engine status holds the mapped number and the
// first DOS error and function are kept.

bool IsamCreate(const std::string& name, dos::Handle& h);
// Creates a file only when it is missing (DOS 5Bh); `existed` tells that another program made it
// first, which is no error (the engine status stays clean).
bool IsamCreateNew(const std::string& name, dos::Handle& h, bool& existed, std::string_view initial = {});
bool IsamOpen(const std::string& name, uint8_t mode, dos::Handle& h);
bool IsamClose(dos::Handle& h);  // sets h to kNoHandle
bool IsamDelete(const std::string& name);
// A read of exactly `count` bytes at `pos`; fewer bytes give 10070. Pieces of at most 65520.
bool IsamReadAt(dos::Handle h, uint32_t pos, void* buf, uint32_t count);
// A read of index pages, whose bytes no station ever locks (the locks are in the dialog file and
// on records of the data file): no check against other handles' region locks, one system call
// less for every page a station brings in.
bool IsamReadIndexAt(dos::Handle h, uint32_t pos, void* buf, uint32_t count);
// A read of up to `count` bytes; `done` tells how many came (no error for a short read).
bool IsamReadSome(dos::Handle h, uint32_t pos, void* buf, uint32_t count, uint32_t& done);
// Reads the dialog file from its first byte without the check against other stations' locks: the
// head is never locked, and a station reads the slots only while it holds its own slot, when no
// writer (who needs every slot) can change them. `done` tells how many bytes came.
bool IsamReadDialogArea(dos::Handle h, void* buf, uint32_t count, uint32_t& done);
// A write of exactly `count` bytes at `pos`; fewer bytes (a full disk) give 10075.
bool IsamWriteAt(dos::Handle h, uint32_t pos, const void* buf, uint32_t count);
// Writes `count` zero bytes at `pos` in blocks of 1536.
bool IsamZeroFill(dos::Handle h, uint32_t pos, uint32_t count);
bool IsamFileSize(dos::Handle h, uint32_t& size);
bool IsamTruncate(dos::Handle h, uint32_t size);
bool IsamCommit(dos::Handle h);

// Error numbers used across the engine.
constexpr int16_t kErrInvalidPath = 9900;
constexpr int16_t kErrTooManyFiles = 9901;
constexpr int16_t kErrFileNotFound = 9903;
constexpr int16_t kErrInvalidHandle = 9904;
constexpr int16_t kErrInvalidAccess = 9908;
constexpr int16_t kErrPageBuffers = 10000;
constexpr int16_t kErrSaveAddRec = 10001;
constexpr int16_t kErrSaveDeleteRec = 10002;
constexpr int16_t kErrSaveAddKey = 10003;
constexpr int16_t kErrSaveDeleteKey = 10004;
constexpr int16_t kErrDefect = 10010;
constexpr int16_t kErrRecLen = 10020;
constexpr int16_t kErrNoMemKeyInfo = 10030;
constexpr int16_t kErrNoMemVarRec = 10040;
constexpr int16_t kErrNumKeys = 10050;
constexpr int16_t kErrKeyLenCreate = 10055;
constexpr int16_t kErrTooManyKeys = 10060;
constexpr int16_t kErrReadOnly = 10065;
constexpr int16_t kErrRead = 10070;
constexpr int16_t kErrWrite = 10075;
constexpr int16_t kErrNotOpen = 10080;
constexpr int16_t kErrNoMemFileblock = 10090;
constexpr int16_t kErrNoMemList = 10100;
constexpr int16_t kErrDriveNotReady = 10110;
constexpr int16_t kErrPageSize = 10120;
constexpr int16_t kErrMaxKeyLen = 10121;
constexpr int16_t kErrKeyTooLong = 10125;
constexpr int16_t kErrRecord0Put = 10130;
constexpr int16_t kErrRecord0Delete = 10135;
constexpr int16_t kErrAccess = 10140;
constexpr int16_t kErrFlushHandles = 10150;
constexpr int16_t kErrNotClosed = 10160;
constexpr int16_t kErrKeyNr = 10164;
constexpr int16_t kErrConsistency = 10170;
constexpr int16_t kErrRepair = 10180;
constexpr int16_t kErrExtendDos = 10190;
constexpr int16_t kErrExtendMemory = 10191;
constexpr int16_t kErrExtendTable = 10192;
constexpr int16_t kErrNoKey = 10200;
constexpr int16_t kErrRecordLocked = 10205;
constexpr int16_t kErrSeekNone = 10210;
constexpr int16_t kErrDeleteKeyMissing = 10220;
constexpr int16_t kErrDuplicateKey = 10230;
constexpr int16_t kErrNoLarger = 10250;
constexpr int16_t kErrSeqNext = 10255;
constexpr int16_t kErrNoSmaller = 10260;
constexpr int16_t kErrSeqPrev = 10265;
constexpr int16_t kErrStations = 10306;
constexpr int16_t kErrNetInit = 10310;
constexpr int16_t kErrCloseLock = 10322;
constexpr int16_t kErrCloseRecLock = 10323;
constexpr int16_t kErrLock = 10330;
constexpr int16_t kErrReadLock = 10332;
constexpr int16_t kErrUnlock = 10340;
constexpr int16_t kErrUnlockTemp = 10341;
constexpr int16_t kErrUnlockOpen = 10342;
constexpr int16_t kErrRecUnlock = 10345;
constexpr int16_t kErrDialogLock = 10355;
constexpr int16_t kErrNoMemNetState = 10356;
constexpr int16_t kErrLockedRead = 10397;
constexpr int16_t kErrMustLock = 10398;
constexpr int16_t kErrLockedTemp = 10399;
constexpr int16_t kErrNoRepairReadOnly = 10430;
constexpr int16_t kErrNoDialogReadOnly = 10440;
constexpr int16_t kErrInvalidFileblock = 10445;
constexpr int16_t kErrInitDone = 10450;
constexpr int16_t kErrNotInit = 10455;

}  // namespace tv::isam

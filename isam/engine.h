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
enum : unsigned {
    kReqWrite = 1,        // fileblock not read-only (10065)
    kReqLock = 2,         // network mode: this station holds the fileblock lock (10398)
    kReqKeyNr = 4,        // 1 <= keyNr <= NumKeys (10164)
    kReqTempRead = 8,     // network mode: read under the temporary read lock
};
// Runs the entry step; true when the operation may do its work. `fb` may be null for the
// operations without a fileblock (pass withFileblock = false).
bool EnterIsamCall(Fileblock* fb, unsigned requirements, int keyNr = 0, bool withFileblock = true);
// Runs the exit step.
void LeaveIsamCall(Fileblock* fb, bool withFileblock = true);

// --- DOS calls with the engine's error mapping ------------------------------------------------
// Each returns true on success; on failure the engine status holds the mapped number and the
// first DOS error and function are kept.

bool IsamCreate(const std::string& name, dos::Handle& h);
bool IsamOpen(const std::string& name, uint8_t mode, dos::Handle& h);
bool IsamClose(dos::Handle& h);  // sets h to kNoHandle
bool IsamDelete(const std::string& name);
// A read of exactly `count` bytes at `pos`; fewer bytes give 10070. Pieces of at most 65520.
bool IsamReadAt(dos::Handle h, uint32_t pos, void* buf, uint32_t count);
// A read of up to `count` bytes; `done` tells how many came (no error for a short read).
bool IsamReadSome(dos::Handle h, uint32_t pos, void* buf, uint32_t count, uint32_t& done);
// A write of exactly `count` bytes at `pos`; fewer bytes (a full disk) give 10075.
bool IsamWriteAt(dos::Handle h, uint32_t pos, const void* buf, uint32_t count);
// Writes `count` zero bytes at `pos` in blocks of 1536.
bool IsamZeroFill(dos::Handle h, uint32_t pos, uint32_t count);
bool IsamFileSize(dos::Handle h, uint32_t& size);
bool IsamTruncate(dos::Handle h, uint32_t size);
bool IsamCommit(dos::Handle h);

// Error numbers used across the engine.
enum : int16_t {
    kErrInvalidPath = 9900,
    kErrTooManyFiles = 9901,
    kErrFileNotFound = 9903,
    kErrInvalidHandle = 9904,
    kErrInvalidAccess = 9908,
    kErrPageBuffers = 10000,
    kErrSaveAddRec = 10001,
    kErrSaveDeleteRec = 10002,
    kErrSaveAddKey = 10003,
    kErrSaveDeleteKey = 10004,
    kErrDefect = 10010,
    kErrRecLen = 10020,
    kErrNoMemKeyInfo = 10030,
    kErrNoMemVarRec = 10040,
    kErrNumKeys = 10050,
    kErrKeyLenCreate = 10055,
    kErrTooManyKeys = 10060,
    kErrReadOnly = 10065,
    kErrRead = 10070,
    kErrWrite = 10075,
    kErrNotOpen = 10080,
    kErrNoMemFileblock = 10090,
    kErrNoMemList = 10100,
    kErrDriveNotReady = 10110,
    kErrPageSize = 10120,
    kErrMaxKeyLen = 10121,
    kErrKeyTooLong = 10125,
    kErrRecord0Put = 10130,
    kErrRecord0Delete = 10135,
    kErrAccess = 10140,
    kErrFlushHandles = 10150,
    kErrNotClosed = 10160,
    kErrKeyNr = 10164,
    kErrConsistency = 10170,
    kErrRepair = 10180,
    kErrExtendDos = 10190,
    kErrExtendMemory = 10191,
    kErrExtendTable = 10192,
    kErrNoKey = 10200,
    kErrRecordLocked = 10205,
    kErrSeekNone = 10210,
    kErrDeleteKeyMissing = 10220,
    kErrDuplicateKey = 10230,
    kErrNoLarger = 10250,
    kErrSeqNext = 10255,
    kErrNoSmaller = 10260,
    kErrSeqPrev = 10265,
    kErrStations = 10306,
    kErrNetInit = 10310,
    kErrCloseLock = 10322,
    kErrCloseRecLock = 10323,
    kErrLock = 10330,
    kErrReadLock = 10332,
    kErrUnlock = 10340,
    kErrUnlockTemp = 10341,
    kErrUnlockOpen = 10342,
    kErrRecUnlock = 10345,
    kErrDialogLock = 10355,
    kErrNoMemNetState = 10356,
    kErrLockedRead = 10397,
    kErrMustLock = 10398,
    kErrLockedTemp = 10399,
    kErrNoRepairReadOnly = 10430,
    kErrNoDialogReadOnly = 10440,
    kErrInvalidFileblock = 10445,
    kErrInitDone = 10450,
    kErrNotInit = 10455,
};

}  // namespace tv::isam

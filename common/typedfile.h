// Typed-file access for the shared files that are not databases (NODEINFO.DAT, CHTNAMES.DAT,
// USERCONF.DAT, the chat files): files of fixed-size records opened deny-none by several nodes at
// once, byte-range locks with two retry policies, and a few small file and string routines.
//
// The non-blocking policy (LockRegionRetry) tries up to 50 more times with waits of 5 to 13 ticks
// and then answers false. The blocking policy (LockRetryDone and the typed-file operations) waits
// 500 to 999 ms between tries, shows its count at row 1, column 65, and after 50 tries stops the
// program through the fatal hook.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs.h"
#include "platform/screen.h"

namespace tv {

constexpr int kLockRetries = 50;
constexpr uint8_t kFileModeShared = 66;    // read/write, deny none
constexpr uint8_t kFileModeReadOnly = 64;  // read only, deny none
constexpr uint8_t kRetryAttr = 31;         // white on blue

// How a program stops on a fatal error: the door reports the text and the error number and ends,
// the packer logs and shows its halt box, the node manager prints its message. Each program sets
// its own; the default writes the text and the code on standard error and ends with exit code 1.
// A hook that returns (tests) makes the failing operation return false.
using FatalReportFn = void (*)(std::string_view text, int code);
// Returns the hook in force before; nullptr restores the default.
FatalReportFn SetFatalReport(FatalReportFn fn);
void FatalReport(std::string_view text, int code);

// Per-program state of this layer.
struct TypedFileState {
    uint16_t lastIoError = 0;
    // The blocking policy: retry count and the saved cells of row 1, columns 65 to 80.
    uint16_t retryCount = 0;
    bool cellsSaved = false;
    std::vector<Cell> savedCells;
    std::mt19937 random{std::random_device{}()};
};
TypedFileState& typedFiles();

// Random(n): 0 .. n - 1 from the layer's generator.
uint32_t RetryRandom(uint32_t n);

// --- I/O status and small routines --------------------------------------------------------------

// Stores ioResult as the last I/O error; true when it is not 0.
bool IoFailed(uint16_t ioResult);
void ClearIoError();
uint16_t LastIoError();

void EraseFileQuiet(std::string_view name);
// The size found by a directory search with any attribute; 0 when there is none.
int32_t FileSizeByName(std::string_view name);
bool DirExists(std::string_view path);
// 1-based position of c in s; 0 when absent.
uint8_t CharPos(char c, std::string_view s);
// 1-based position where word n (from 1) of s starts, words separated by any of `delimiters`;
// 0 when s has fewer words.
uint8_t WordStartPos(int n, std::string_view s, std::string_view delimiters);
// The number formed by the decimal digits of s, other characters skipped.
int32_t DigitsValue(std::string_view s);

// --- Region locks ---------------------------------------------------------------------------

// The non-blocking policy, for the chat files: true when the range was locked.
bool LockRegionRetry(dos::Handle h, std::string_view name, int32_t offset, int32_t length);
bool UnlockRegion(dos::Handle h, int32_t offset, int32_t length);

// The blocking policy's decision step: true when the caller is done (not locked, or stopped).
bool LockRetryDone(bool locked, std::string_view name);
// Locked = the engine call failed with an error of class 2.
bool IsamLockRetryDone(std::string_view name);
// Locked = the DOS call failed with access denied (5) or a lock violation (33).
bool DosLockRetryDone(uint16_t code, std::string_view name);

// Locks or unlocks a range under the blocking policy (10335 / 10340 while it fails). False only
// when the retries gave up (after the fatal stop returned).
bool LockRegionWait(dos::Handle h, int32_t offset, int32_t length, std::string_view name);
bool UnlockRegionWait(dos::Handle h, int32_t offset, int32_t length, std::string_view name);

// --- Typed files ----------------------------------------------------------------------------

// A file of fixed-size records.
struct TypedFile {
    dos::Handle handle = dos::kNoHandle;
    std::string name;
    uint16_t recSize = 0;
    bool IsOpen() const { return handle != dos::kNoHandle; }
    // The number of whole records in the file (0 when unknown).
    uint32_t RecordCount() const;
};

// The name of an open file, as it was opened (at most 79 characters).
std::string FileRecName(const TypedFile& f);

// Each operation retries while another node holds the file (DOS code 5) and treats any other
// failure as fatal ("Error opening file " + name and the DOS code). They return false only when
// the fatal hook returned.
bool OpenTypedFile(TypedFile& f, std::string_view name, uint16_t recSize, uint8_t mode = kFileModeShared);
bool CloseTypedFile(TypedFile& f);
// With lock, record n stays locked until the next WriteTypedRec of it.
bool ReadTypedRec(TypedFile& f, int32_t n, void* buf, bool lock);
bool LockTypedRec(TypedFile& f, int32_t n);
// Writes record n and releases its lock.
bool WriteTypedRec(TypedFile& f, int32_t n, const void* buf);

// A file read in records of RecSize at byte positions.
class TRecFile {
public:
    TRecFile() = default;
    ~TRecFile();
    TRecFile(const TRecFile&) = delete;
    TRecFile& operator=(const TRecFile&) = delete;

    bool Init(std::string_view name, uint8_t mode, uint16_t recSize);
    bool Done();
    bool SeekFileRetry(uint32_t pos);
    bool SeekRec(int32_t n) { return SeekFileRetry(uint32_t(n) * recSize_); }
    bool BlockReadRetry(void* buf, uint32_t count);
    bool ReadRecAt(int32_t n, void* buf) { return SeekRec(n) && BlockReadRetry(buf, recSize_); }
    bool FileLockRetryDone(uint16_t code) { return DosLockRetryDone(code, name_); }

    dos::Handle Handle() const { return handle_; }
    const std::string& Name() const { return name_; }
    uint16_t RecSize() const { return recSize_; }

private:
    dos::Handle handle_ = dos::kNoHandle;
    std::string name_;
    uint16_t recSize_ = 0;
    uint32_t pos_ = 0;
};

}  // namespace tv

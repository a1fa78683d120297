#include "common/typedfile.h"

#include <cstdio>
#include <cstdlib>

#include "common/ticktimer.h"
#include "isam/engine.h"
#include "platform/clock.h"

namespace tv {

namespace {

constexpr uint16_t kIoReadError = 100;   // a short read of a record
constexpr uint16_t kIoWriteError = 101;  // a short write (disk full)
constexpr int kRecordLockFailed = 10335;  // the engine's "Record lock attempt failed"

void DefaultFatal(std::string_view text, int code) {
    std::fprintf(stderr, "%.*s (%d)\n", int(text.size()), text.data(), code);
    std::exit(1);
}

FatalReportFn& fatalFn() {
    static FatalReportFn fn = DefaultFatal;
    return fn;
}

std::string Joined(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}

// The blocking policy's screen cells: row 1, columns 65 to 80.
constexpr int kCellsCol = 65, kCellsLen = 16;

void RestoreCells(TypedFileState& st) {
    if (!st.cellsSaved) return;
    screen().Restore(1, kCellsCol, 1, kCellsLen, st.savedCells);
    st.cellsSaved = false;
    st.savedCells.clear();
}

}  // namespace

FatalReportFn SetFatalReport(FatalReportFn fn) {
    FatalReportFn old = fatalFn();
    fatalFn() = fn ? fn : DefaultFatal;
    return old;
}
void FatalReport(std::string_view text, int code) { fatalFn()(text, code); }

TypedFileState& typedFiles() {
    static TypedFileState state;
    return state;
}

uint32_t RetryRandom(uint32_t n) {
    if (n == 0) return 0;
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(typedFiles().random);
}

// --- I/O status and small routines --------------------------------------------------------------

bool IoFailed(uint16_t ioResult) {
    typedFiles().lastIoError = ioResult;
    return ioResult != 0;
}

void ClearIoError() { typedFiles().lastIoError = 0; }
uint16_t LastIoError() { return typedFiles().lastIoError; }

void EraseFileQuiet(std::string_view name) { (void)dos::Delete(name); }

int32_t FileSizeByName(std::string_view name) {
    dos::SearchRec s;
    if (dos::FindFirst(name, dos::kAttrAnyFile, s) != 0) return 0;
    return int32_t(s.Size);
}

bool DirExists(std::string_view path) { return dos::DirExists(path); }

uint8_t CharPos(char c, std::string_view s) {
    size_t p = s.find(c);
    return p == std::string_view::npos || p >= 255 ? 0 : uint8_t(p + 1);
}

uint8_t WordStartPos(int n, std::string_view s, std::string_view delimiters) {
    if (s.size() > 255) s = s.substr(0, 255);
    int word = 0;
    bool inWord = false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool delim = delimiters.find(s[i]) != std::string_view::npos;
        if (!delim && !inWord && ++word == n) return uint8_t(i + 1);
        inWord = !delim;
    }
    return 0;
}

int32_t DigitsValue(std::string_view s) {
    int32_t v = 0;
    for (char c : s)
        if (c >= '0' && c <= '9') v = int32_t(uint32_t(v) * 10 + uint32_t(c - '0'));
    return v;
}

// --- Region locks ---------------------------------------------------------------------------

bool LockRegionRetry(dos::Handle h, std::string_view name, int32_t offset, int32_t length) {
    if (isam::IsamLockRegion(offset, length, h, 10, 10)) return true;
    for (int retry = 1; retry <= kLockRetries; ++retry) {
        WaitTicks(5 + int32_t(RetryRandom(9)));
        screen().PutText(1, 67, "Lock retry:" + std::to_string(retry), kRetryAttr);
        screen().PutText(1, 1, Joined("File:", name), kRetryAttr);
        screen().Flush();
        if (isam::IsamLockRegion(offset, length, h, 10, 10)) return true;
    }
    return false;
}

bool UnlockRegion(dos::Handle h, int32_t offset, int32_t length) {
    return isam::IsamUnlockRegion(offset, length, h);
}

namespace {

// The blocking policy's step; a stop after the last retry reports code.
bool RetryStep(bool locked, std::string_view name, int code) {
    TypedFileState& st = typedFiles();
    if (!locked) {
        st.retryCount = 0;
        RestoreCells(st);
        return true;
    }
    if (st.retryCount >= kLockRetries) {
        // The count stays on the screen while the program stops.
        FatalReport(Joined("Unable to lock file ", name), code);
        st.retryCount = 0;
        RestoreCells(st);
        return true;
    }
    if (!st.cellsSaved) {
        st.savedCells = screen().Save(1, kCellsCol, 1, kCellsLen);
        st.cellsSaved = true;
    }
    screen().PutText(1, kCellsCol, "Lock retry #" + std::to_string(st.retryCount), kRetryAttr);
    screen().Flush();
    ++st.retryCount;
    clock().SleepMs(500 + RetryRandom(500));
    return false;
}

}  // namespace

bool LockRetryDone(bool locked, std::string_view name) { return RetryStep(locked, name, isam::engine().IsamError); }

bool IsamLockRetryDone(std::string_view name) {
    return LockRetryDone(!isam::engine().IsamSucceeded && isam::IsamErrorKind() == 2, name);
}

bool DosLockRetryDone(uint16_t code, std::string_view name) {
    // A DOS call that met another node's lock leaves the engine's number as it was: the stop names
    // the failed lock, as the engine's own lock does.
    return RetryStep(code == dos::kAccessDenied || code == dos::kLockViolation, name, kRecordLockFailed);
}

namespace {

// False when the retries gave up on a lock conflict.
bool NotLockedOut() { return isam::engine().IsamSucceeded || isam::IsamErrorKind() != 2; }

}  // namespace

bool LockRegionWait(dos::Handle h, int32_t offset, int32_t length, std::string_view name) {
    do {
        isam::IsamClearError();
        if (!isam::IsamLockRegion(offset, length, h, 1, 1)) isam::IsamSetError(10335);
    } while (!IsamLockRetryDone(name));
    return NotLockedOut();
}

bool UnlockRegionWait(dos::Handle h, int32_t offset, int32_t length, std::string_view name) {
    do {
        isam::IsamClearError();
        if (!isam::IsamUnlockRegion(offset, length, h)) isam::IsamSetError(10340);
    } while (!IsamLockRetryDone(name));
    return NotLockedOut();
}

// --- Typed files ----------------------------------------------------------------------------

namespace {

// Repeats `step` while another node holds the file; returns the error that remains.
template <class Step>
uint16_t RetriedCode(std::string_view name, Step step) {
    uint16_t code;
    do {
        code = step();
    } while (!DosLockRetryDone(code, name));
    return code;
}

// A remaining error is fatal.
bool Reported(std::string_view text, std::string_view name, uint16_t code) {
    if (IoFailed(code)) {
        FatalReport(Joined(text, name), code);
        return false;
    }
    return true;
}

template <class Step>
bool Retried(std::string_view text, std::string_view name, Step step) {
    return Reported(text, name, RetriedCode(name, step));
}

uint16_t SeekTo(dos::Handle h, uint32_t pos) {
    uint32_t at = 0;
    return dos::Seek(h, pos, dos::kSeekStart, at);
}

// Positioned, so that a retry transfers the same bytes again.
uint16_t ReadAll(dos::Handle h, uint32_t pos, void* buf, uint32_t count) {
    uint32_t done = 0;
    uint16_t e = dos::ReadAt(h, pos, buf, count, done);
    return e ? e : done == count ? 0 : kIoReadError;
}

uint16_t WriteAll(dos::Handle h, uint32_t pos, const void* buf, uint32_t count) {
    uint32_t done = 0;
    uint16_t e = dos::WriteAt(h, pos, buf, count, done);
    return e ? e : done == count ? 0 : kIoWriteError;
}

// Seeks to a record and transfers it, each step retried while another node holds the file;
// returns the error that remains and sets `text` to the failed step's message.
template <class Transfer>
uint16_t SeekAndTransfer(const TypedFile& f, uint32_t pos, const char* transferText, const char*& text,
                         Transfer transfer) {
    text = "Error seeking file ";
    uint16_t code = RetriedCode(f.name, [&] { return SeekTo(f.handle, pos); });
    if (code != 0) return code;
    text = transferText;
    return RetriedCode(f.name, transfer);
}

}  // namespace

uint32_t TypedFile::RecordCount() const {
    uint32_t size = 0;
    if (!IsOpen() || recSize == 0 || dos::FileSize(handle, size) != 0) return 0;
    return size / recSize;
}

std::string FileRecName(const TypedFile& f) { return f.name.substr(0, 79); }

bool OpenTypedFile(TypedFile& f, std::string_view name, uint16_t recSize, uint8_t mode) {
    f.name = std::string(name.substr(0, 79));
    f.recSize = recSize;
    f.handle = dos::kNoHandle;
    return Retried("Error opening file ", f.name, [&] {
        dos::Handle h = dos::kNoHandle;
        uint16_t e = dos::Open(f.name, mode, h);
        if (e == 0) f.handle = h;
        return e;
    });
}

bool CloseTypedFile(TypedFile& f) {
    if (!f.IsOpen()) return true;
    dos::Handle h = f.handle;
    f.handle = dos::kNoHandle;
    return Retried("Error closing file ", f.name, [&] { return dos::Close(h); });
}

bool LockTypedRec(TypedFile& f, int32_t n) {
    return LockRegionWait(f.handle, n * int32_t(f.recSize), f.recSize, f.name);
}

// The record's lock is released before a failure is reported: a fatal stop that does not return
// runs the program's shut-down, which may lock the same record again to put it right.
bool ReadTypedRec(TypedFile& f, int32_t n, void* buf, bool lock) {
    if (lock && !LockTypedRec(f, n)) return false;
    uint32_t pos = uint32_t(n) * f.recSize;
    const char* text = nullptr;
    const uint16_t code = SeekAndTransfer(f, pos, "Error reading file ", text,
                                          [&] { return ReadAll(f.handle, pos, buf, f.recSize); });
    // No write follows a failed read, so the record's lock is released here.
    if (code != 0 && lock) UnlockRegion(f.handle, n * int32_t(f.recSize), f.recSize);
    return Reported(text, f.name, code);
}

bool WriteTypedRec(TypedFile& f, int32_t n, const void* buf) {
    uint32_t pos = uint32_t(n) * f.recSize;
    const char* text = nullptr;
    const uint16_t code = SeekAndTransfer(f, pos, "Error writing file ", text,
                                          [&] { return WriteAll(f.handle, pos, buf, f.recSize); });
    const bool unlocked = UnlockRegionWait(f.handle, n * int32_t(f.recSize), f.recSize, f.name);
    return Reported(text, f.name, code) && unlocked;
}

TRecFile::~TRecFile() {
    if (handle_ != dos::kNoHandle) dos::Close(handle_);
}

bool TRecFile::Init(std::string_view name, uint8_t mode, uint16_t recSize) {
    name_ = std::string(name.substr(0, 79));
    recSize_ = recSize;
    pos_ = 0;
    return Retried("Error opening file ", name_, [&] {
        dos::Handle h = dos::kNoHandle;
        uint16_t e = dos::Open(name_, mode, h);
        if (e == 0) handle_ = h;
        return e;
    });
}

bool TRecFile::Done() {
    if (handle_ == dos::kNoHandle) return true;
    dos::Handle h = handle_;
    handle_ = dos::kNoHandle;
    return Retried("Error closing file ", name_, [&] { return dos::Close(h); });
}

bool TRecFile::SeekFileRetry(uint32_t pos) {
    pos_ = pos;
    return Retried("Error seeking file ", name_, [&] { return SeekTo(handle_, pos); });
}

bool TRecFile::BlockReadRetry(void* buf, uint32_t count) {
    // A retry reads again from the same position.
    return Retried("Error reading file ", name_, [&] {
        uint32_t done = 0;
        uint16_t e = dos::ReadAt(handle_, pos_, buf, count, done);
        if (e == 0 && done != count) e = kIoReadError;
        if (e == 0) pos_ += count;
        return e;
    });
}

}  // namespace tv

#include "chat/ringfile.h"

#include "chat/reports.h"
#include "common/config.h"
#include "common/typedfile.h"
#include "platform/records.h"

namespace tv::chat {

namespace {

constexpr uint16_t kShortRead = 100, kShortWrite = 101;
// How often an open starts again when the file it found was erased before it could be opened.
constexpr int kOpenTries = 100;

}  // namespace

uint32_t ChatRingSize() { return uint32_t(board().Config.ChatRingKB) * 1024; }

uint32_t RingPosition(uint32_t pos, uint32_t maxRecord, uint32_t ringSize) {
    if (pos < kRingStart || uint64_t(pos) + maxRecord > ringSize) return kRingStart;
    return pos;
}

bool NextRecordAt(uint32_t& readPos, uint32_t eofPos, uint32_t maxRecord, uint32_t& pos) {
    if (eofPos == readPos) return false;
    pos = RingPosition(readPos, maxRecord, ChatRingSize());
    if (pos == eofPos) {  // the writer wrapped and wrote nothing since
        readPos = pos;
        return false;
    }
    return true;
}

uint16_t RingFile::Open(std::string_view path) {
    Close();
    path_ = std::string(path);
    const char fresh[4] = {char(kRingStart), 0, 0, 0};
    uint16_t e = 0;
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        e = dos::CreateNew(path_, kFileModeShared, handle_, std::string_view(fresh, sizeof fresh));
        if (e == 0) {
            created_ = true;
            return 0;
        }
        if (e != dos::kFileExists) return e;
        // Another node's file: open it, unless its last user erased it in the meantime.
        e = dos::Open(path_, kFileModeShared, handle_);
        if (e != dos::kFileNotFound) {
            created_ = false;
            return e;
        }
    }
    return e;
}

void RingFile::Close() {
    if (handle_ == dos::kNoHandle) return;
    dos::Close(handle_);
    handle_ = dos::kNoHandle;
    locked_ = false;
}

void RingFile::CloseAndErase() {
    if (handle_ == dos::kNoHandle) return;
    Close();
    // Refused while another node holds the file open; that node erases it when it leaves.
    (void)dos::Delete(path_);
}

bool RingFile::Lock() {
    if (!IsOpen()) return false;
    locked_ = LockRegionRetry(handle_, path_, 0, 1);
    return locked_;
}

void RingFile::Unlock() {
    if (!locked_) return;
    UnlockRegion(handle_, 0, 1);
    locked_ = false;
}

bool RingFile::OpenForReader(std::string_view path, std::string_view kind, uint32_t& eofPos) {
    const std::string quoted = "\"" + std::string(path) + "\"";
    if (uint16_t e = Open(path)) {
        ChatFileReport("Unable to open chat file: " + quoted, e);
        return false;
    }
    RingLock lock(*this);
    if (!lock.Held()) {
        ChatFileReport("Unable to lock chat file: " + quoted, 0);
        CloseAndErase();
        return false;
    }
    eofPos = kRingStart;
    uint16_t e = created_ ? 0 : ReadEofPos(eofPos);
    if (e == kShortRead) {  // an empty file
        eofPos = kRingStart;
        e = WriteEofPos(eofPos);
    }
    if (e) {
        ChatFileReport("Error Reading EofPos in " + std::string(kind) + ": " + quoted, e);
        CloseAndErase();  // the lock goes with the handle
        return false;
    }
    return true;
}

uint16_t RingFile::ReadEofPos(uint32_t& eofPos) {
    uint8_t b[4];
    uint32_t done = 0;
    if (uint16_t e = ReadAt(0, b, sizeof b, done)) return e;
    if (done != sizeof b) return kShortRead;
    eofPos = GetLE32(b);
    return 0;
}

uint16_t RingFile::WriteEofPos(uint32_t eofPos) {
    uint8_t b[4];
    PutLE32(b, eofPos);
    return WriteAt(0, b, sizeof b);
}

uint16_t RingFile::ReadAt(uint32_t pos, void* buf, uint32_t count, uint32_t& done) {
    // Only byte 0 of a ring is ever locked, and by the reader itself: no other node's lock can
    // stand in the way, so the transfer skips the check against them.
    return dos::ReadUnlockedAt(handle_, pos, buf, count, done);
}

uint16_t RingFile::WriteAt(uint32_t pos, const void* buf, uint32_t count) {
    uint32_t done = 0;
    if (uint16_t e = dos::WriteAt(handle_, pos, buf, count, done)) return e;
    return done == count ? 0 : kShortWrite;
}

}  // namespace tv::chat

// The shared ring files of the chat (an area's event file, a personal chat's file): a LongInt
// EofPos at offset 0, the offset at which the next record will be written (4 in a new file), and
// records behind it. A record never starts where a record of the largest size would pass the ring
// size; writing then continues at offset 4 over the oldest records. Every access happens under the
// lock of byte 0; each node keeps its own read position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dosfs.h"

namespace tv::chat {

constexpr uint32_t kRingStart = 4;  // the first record position

// BoardConfigRec.ChatRingKB * 1024.
uint32_t ChatRingSize();

// Where a record is written, or read, that would start at pos: kRingStart when a record of
// maxRecord bytes would pass ringSize there (or pos lies inside the EofPos field).
uint32_t RingPosition(uint32_t pos, uint32_t maxRecord, uint32_t ringSize);

// For a reader at readPos with the writers at eofPos: true and the position of the next record,
// or false when all is read (a reader whose position the writers wrapped past moves to the start).
bool NextRecordAt(uint32_t& readPos, uint32_t eofPos, uint32_t maxRecord, uint32_t& pos);
// True when a record of size bytes read at pos starts before eofPos and ends behind it: the writers
// lapped the reader, and what it read are pieces of newer records.
inline bool RunsPastEof(uint32_t pos, uint32_t size, uint32_t eofPos) { return pos < eofPos && pos + size > eofPos; }

class RingFile {
public:
    RingFile() = default;
    ~RingFile() { Close(); }
    RingFile(const RingFile&) = delete;
    RingFile& operator=(const RingFile&) = delete;

    // Opens path read/write, deny none. A missing file is made in one step, complete with
    // EofPos = 4, so that no node ever sees it without its EofPos; Created() tells which happened.
    // Returns 0 or the DOS error.
    uint16_t Open(std::string_view path);
    // Closes the file (its locks go with it).
    void Close();
    // Closes the file and erases it unless another node still has it open: the last node to leave
    // removes it.
    void CloseAndErase();

    // The lock of byte 0 (the non-blocking retry policy); false when the retries gave up.
    bool Lock();
    void Unlock();

    // Open, then under the lock where a new reader starts: the file's EofPos (4 for a file this
    // node made; an empty file is given EofPos 4). False after a failure, which went to the chat
    // file report ("Unable to open chat file: ", "Unable to lock chat file: " or "Error Reading
    // EofPos in " + kind + ": ", each with the quoted path); the file is closed again then.
    bool OpenForReader(std::string_view path, std::string_view kind, uint32_t& eofPos);
    // Reads or writes EofPos; 100 for a short read, 101 for a short write.
    uint16_t ReadEofPos(uint32_t& eofPos);
    uint16_t WriteEofPos(uint32_t eofPos);
    // Transfers at pos; done counts the bytes read. A write reports 101 when not all was written.
    uint16_t ReadAt(uint32_t pos, void* buf, uint32_t count, uint32_t& done);
    uint16_t WriteAt(uint32_t pos, const void* buf, uint32_t count);

    bool IsOpen() const { return handle_ != dos::kNoHandle; }
    bool Created() const { return created_; }
    dos::Handle Handle() const { return handle_; }
    const std::string& Path() const { return path_; }

private:
    dos::Handle handle_ = dos::kNoHandle;
    std::string path_;
    bool created_ = false;
    bool locked_ = false;
};

// Holds the lock of byte 0 of a ring for a scope; every way out of the scope releases it.
class RingLock {
public:
    explicit RingLock(RingFile& ring) : ring_(ring), held_(ring.Lock()) {}
    ~RingLock() {
        if (held_) ring_.Unlock();
    }
    RingLock(const RingLock&) = delete;
    RingLock& operator=(const RingLock&) = delete;
    bool Held() const { return held_; }

private:
    RingFile& ring_;
    bool held_;
};

}  // namespace tv::chat

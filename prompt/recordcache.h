// RecordCache: reads fixed-size records of a file by number and keeps the most recently read ones
// in memory, so that moving back and forth through a list costs no reads. The editor reads the
// original prompts through it. Each record is taken as a length byte followed by that many
// characters (never more than the record holds).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dosfs.h"

namespace tv::prompt {

class RecordCache {
public:
    // Error codes of Read.
    static constexpr uint16_t kSeekFailed = 2;
    static constexpr uint16_t kReadFailed = 3;

    // Opens `fileName` (read-only, deny none) with room for `capacity` records (10 to 1,000) of
    // `recordSize` bytes. nullptr when the capacity is out of range, the file cannot be opened or
    // the entries cannot all be allocated.
    static std::unique_ptr<RecordCache> Init(std::string_view fileName, uint16_t capacity, uint16_t recordSize);
    ~RecordCache();  // Done
    RecordCache(const RecordCache&) = delete;
    RecordCache& operator=(const RecordCache&) = delete;

    // The text of record `n` (from 1). False after a failed seek (ErrorCode 2) or a read that does
    // not give the whole record (3); the cached records stay as they were.
    bool Read(uint32_t n, std::string& text);
    // The number of whole records the file held when it was opened.
    uint32_t Records() const { return records_; }
    // The code of the last failure, 0 while none failed.
    uint16_t ErrorCode() const { return error_; }
    // Closes the file and frees the entries; Read fails afterwards.
    void Done();

private:
    struct Entry;
    RecordCache() = default;
    void ToFront(uint16_t e);

    dos::Handle file_ = dos::kNoHandle;
    uint16_t recordSize_ = 0;
    uint16_t capacity_ = 0;
    uint16_t error_ = 0;
    uint32_t records_ = 0;
    Entry* entries_ = nullptr;  // a list from head_ (the most recently used) to tail_
    uint16_t head_ = 0, tail_ = 0;
    uint8_t* buffer_ = nullptr; // one record as read
};

}  // namespace tv::prompt

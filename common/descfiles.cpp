/*
 * Reads fixed-length description records by number: a record's position is its index times its
 * size on disk. The single-record readers and ReadAll go through ReadDescRecord, which turns a
 * record that is not all there into error 100. Conference and security records take their size
 * from counts in board().Config, which must be set before they are read. The readers that take a
 * path close the file themselves and report through DescReadStatus; the others leave the handle
 * open for the caller.
 */
#include "common/descfiles.h"

#include <cstring>

#include "common/config.h"
#include "common/errorlog.h"
#include "platform/runtime.h"

namespace tv {

namespace {

constexpr uint16_t kShortRead = 100;

// Reads every whole record of `path` (mode 66). Returns 0, or the error with `opened` telling
// whether the open or the read failed.
template <typename Rec>
uint16_t ReadAll(const std::string& path, std::vector<Rec>& out, bool& opened) {
    out.clear();
    opened = false;
    dos::Handle h = dos::kNoHandle;
    if (uint16_t e = dos::Open(path, dos::kReadWrite | dos::kDenyNone, h)) return e;
    // From here on an error belongs to the read, which is how callers choose between their two
    // texts.
    opened = true;
    uint32_t n = DescRecordCount(h, sizeof(Rec));
    out.resize(n);
    uint16_t e = 0;
    for (uint32_t i = 0; i < n && !e; ++i) e = ReadDescRecord(h, i, sizeof(Rec), &out[i], sizeof(Rec));
    dos::Close(h);
    // A failure part way leaves some records filled in, so the list is emptied rather than
    // returned incomplete.
    if (e) out.clear();
    return e;
}

DescReadStatus Failed(uint16_t io, std::string message) {
    DescReadStatus s;
    s.ok = false;
    s.ioResult = io;
    s.message = std::move(message);
    return s;
}

}  // namespace

// 100 areas give 99 / 8 = 12, so 741 bytes. Signed division truncates toward zero, so 0 areas give
// 729, the same as 1.
uint32_t ConfDescRecSize(uint16_t numFileAreas) { return uint32_t((int32_t(numFileAreas) - 1) / 8 + 729); }

// The 281 is the 279 fixed bytes plus one byte for each set. 250 conferences and 100 areas add 749
// / 8 = 93 and 299 / 8 = 37, making 411.
uint32_t SecLevelRecSize(uint16_t numConferences, uint16_t numFileAreas) {
    return uint32_t((int32_t(numConferences) * 3 - 1) / 8 + (int32_t(numFileAreas) * 3 - 1) / 8 + 281);
}

uint32_t ConfDescRecSize() { return ConfDescRecSize(board().Config.NumFileAreas); }

uint32_t SecLevelRecSize() {
    return SecLevelRecSize(board().Config.NumConferences, board().Config.NumFileAreas);
}

uint16_t ReadDescRecord(dos::Handle h, uint32_t index, uint32_t recSize, void* dest, uint32_t size) {
    // Multiplied in 64 bits because ReadAt takes a 32-bit position; a wrapped product would read a
    // different record.
    uint64_t pos = uint64_t(index) * recSize;
    if (pos > 0xFFFFFFFFu) return kShortRead;
    uint32_t done = 0;
    if (uint16_t e = dos::ReadAt(h, uint32_t(pos), dest, size, done)) return e;
    return done < size ? kShortRead : 0;
}

uint32_t DescRecordCount(dos::Handle h, uint32_t recSize) {
    uint32_t size = 0;
    // A failed size query counts as no records, as does a zero record size, which would otherwise
    // divide by zero.
    if (dos::FileSize(h, size) || recSize == 0) return 0;
    return size / recSize;
}

uint16_t ReadConfDescRec(dos::Handle h, uint32_t n, ConfDescRec& rec) {
    return ReadDescRecord(h, n, ConfDescRecSize(), &rec, sizeof rec);
}

void ReadConfDesc(dos::Handle h, uint32_t n, ConfDescRec& rec) {
    if (ReadConfDescRec(h, n, rec) == 0) return;
    ConsoleWrite(kConfDescReadError + std::to_string(n));
    rt::Halt(1);
}

uint16_t ReadSecLevelRec(dos::Handle h, uint32_t profile, SecLevelRec& rec) {
    return ReadDescRecord(h, profile, SecLevelRecSize(), &rec, sizeof rec);
}

uint16_t ReadLangDescRec(dos::Handle h, uint32_t language, LangDescRec& rec) {
    return ReadDescRecord(h, language, sizeof rec, &rec, sizeof rec);
}

uint16_t ReadFileAreaRec(dos::Handle h, uint16_t area, FileAreaRec& rec) {
    if (area == 0) return kShortRead;  // areas count from 1
    return ReadDescRecord(h, area - 1u, sizeof rec, &rec, sizeof rec);
}

DescReadStatus ReadConfIndex(const std::string& path, std::vector<ConfIndexRec>& out) {
    bool opened = false;
    uint16_t e = ReadAll(path, out, opened);
    if (!e) return {};
    return Failed(e, opened ? kConfIndexReadError : kConfIndexOpenError);
}

DescReadStatus ReadFileAreaIndex(const std::string& path, std::vector<FileAreaIndexRec>& out) {
    bool opened = false;
    uint16_t e = ReadAll(path, out, opened);
    if (!e) return {};
    return Failed(e, opened ? kFileAreaReadError : kFileAreaIndexOpenError);
}

DescReadStatus ReadLanguages(const std::string& path, std::vector<LangDescRec>& out) {
    bool opened = false;
    uint16_t e = ReadAll(path, out, opened);
    if (!e) return {};
    return Failed(e, (opened ? kLangReadError : kLangOpenError) + std::to_string(e));
}

DescReadStatus ReadFileArea(const std::string& path, uint16_t area, FileAreaRec& rec) {
    dos::Handle h = dos::kNoHandle;
    if (uint16_t e = dos::Open(path, dos::kReadWrite | dos::kDenyNone, h)) return Failed(e, kFileAreaOpenError);
    uint16_t e = ReadFileAreaRec(h, area, rec);
    dos::Close(h);
    if (e) return Failed(e, kFileAreaReadError);
    return {};
}

}  // namespace tv

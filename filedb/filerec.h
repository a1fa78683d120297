// The file database ALLFILES: one record per file and file area (FileDataRec), its time stamps and
// its four keys.
//
// A record is built in the whole 1511-byte FileDataRec, zero-filled before every use; what is
// stored is its first RecordLength bytes: the 310 fixed bytes and the extended description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/stamp.h"
#include "platform/records.h"

namespace tv::filedb {

// A date and time of a file record: day number (FFFFh = none), then seconds since midnight.
using FileStamp = Stamp;

constexpr uint16_t kFileDataFixed = 310;   // the stored record without extended description
constexpr uint16_t kMaxExtDesc = 1200;     // extended description bytes at most
constexpr int kKeywords = 6;

// FileDataRec.Flags
constexpr uint16_t kFileOnCdRom = 0x0010;
constexpr uint16_t kFileOffline = 0x0020;

struct FileDataRec {
    le32s       Status;           // 0 in every stored record (the engine's free chain of deleted ones)
    le32s       Size;             // file size in bytes
    PString<12> Name;             // upper case, "NAME.EXT"
    uint8_t     Reserved21[15];   // kept zero
    FileStamp   FileDate;
    FileStamp   UploadDate;
    PString<25> Uploader;
    le32s       UploaderNumber;   // 0 = none or not found
    PString<75> ShortDesc;
    le16        ExtDescLength;    // bytes of ExtDesc in use, 0..1200
    le16        Flags;            // kFileOnCdRom, kFileOffline
    le16        Downloads;
    le16        Reserved160;      // written as 0
    le16        Area;             // file area number
    PString<10> Keywords[kKeywords];
    PString<79> StoredPath;       // the file's directory when it is not its area's own
    uint8_t     ExtDesc[kMaxExtDesc + 1];  // description lines, each ended by CR; the first is line 1
};
static_assert(sizeof(FileDataRec) == 1511);
static_assert(offsetof(FileDataRec, Size) == 4);
static_assert(offsetof(FileDataRec, Name) == 8);
static_assert(offsetof(FileDataRec, Reserved21) == 21);
static_assert(offsetof(FileDataRec, FileDate) == 36);
static_assert(offsetof(FileDataRec, UploadDate) == 42);
static_assert(offsetof(FileDataRec, Uploader) == 48);
static_assert(offsetof(FileDataRec, UploaderNumber) == 74);
static_assert(offsetof(FileDataRec, ShortDesc) == 78);
static_assert(offsetof(FileDataRec, ExtDescLength) == 154);
static_assert(offsetof(FileDataRec, Flags) == 156);
static_assert(offsetof(FileDataRec, Downloads) == 158);
static_assert(offsetof(FileDataRec, Reserved160) == 160);
static_assert(offsetof(FileDataRec, Area) == 162);
static_assert(offsetof(FileDataRec, Keywords) == 164);
static_assert(offsetof(FileDataRec, Keywords) + 5 * sizeof(PString<10>) == 219);
static_assert(offsetof(FileDataRec, StoredPath) == 230);
static_assert(offsetof(FileDataRec, ExtDesc) == kFileDataFixed);

// 310 + the extended length (cut to 1200): the bytes stored for the record.
uint16_t RecordLength(const FileDataRec& rec);
// The extended description as stored (ExtDescLength bytes, at most 1200).
std::string_view ExtDescText(const FileDataRec& rec);
// Sets the extended description and its length; false (nothing changed) beyond 1200 bytes.
bool SetExtDesc(FileDataRec& rec, std::string_view text);

// --- Stamps ---------------------------------------------------------------------------------

// Today and the time of day from the program's clock.
FileStamp StampNow();
// A DOS packed date and time (date in the high word). A date the calendar does not know, or one
// beyond the last day a Word can number (5 June 2079), has no day (FFFFh).
FileStamp StampFromDos(uint32_t dosDateTime);
// Day and both words of the time FFFFh.
FileStamp EmptyStamp();

// --- Keys ----------------------------------------------------------------------------------------

constexpr int kFileKeyAreaName = 1;  // area + name; unique, the primary key
constexpr int kFileKeyNameArea = 2;  // name + area; unique: how a file is found in its area
constexpr int kFileKeyAreaDate = 3;  // area + file date + file time; duplicates
constexpr int kFileKeyUploader = 4;  // uploader + uploader's number; duplicates
constexpr int kFileKeys = 4;

// A Word as 3 key bytes and a LongInt as 5, sorting in numeric order.
std::string KeyFromWord(uint16_t w);
std::string KeyFromLong(int32_t l);
// Key k (1..4) of a record; empty for another number.
std::string FileKey(const FileDataRec& rec, int keyNr);
// Key 2 of a file name in an area, as the programs look a file up.
std::string NameAreaKey(std::string_view name, uint16_t area);

}  // namespace tv::filedb

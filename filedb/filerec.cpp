/*
 * Builds the parts of a file record that follow from others: its stored length, its time stamps
 * and its keys. FileKey makes all four keys by joining fixed-width pieces, so that comparing bytes
 * sorts by each part in turn. NameAreaKey is used both for a record's key 2 and for lookups, which
 * keeps the two alike.
 */
#include "filedb/filerec.h"

#include <algorithm>
#include <cstring>

#include "common/users.h"
#include "isam/keys.h"
#include "platform/clock.h"

namespace tv::filedb {

namespace {

constexpr int32_t kLastWordDay = 0xFFFE;  // day FFFFh means none

// Fills up with blanks, but also cuts a longer string, so the width is exact.
std::string Padded(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

// month must be 1 to 12, as it indexes the table.
int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

uint16_t RecordLength(const FileDataRec& rec) {
    // The length is limited before the addition, so a damaged value such as 5000 gives 1510.
    return uint16_t(kFileDataFixed + std::min<uint16_t>(rec.ExtDescLength, kMaxExtDesc));
}

std::string_view ExtDescText(const FileDataRec& rec) {
    return std::string_view(reinterpret_cast<const char*>(rec.ExtDesc), std::min<uint16_t>(rec.ExtDescLength, kMaxExtDesc));
}

bool SetExtDesc(FileDataRec& rec, std::string_view text) {
    if (text.size() > kMaxExtDesc) return false;
    std::memset(rec.ExtDesc, 0, sizeof rec.ExtDesc);
    std::memcpy(rec.ExtDesc, text.data(), text.size());
    rec.ExtDescLength = uint16_t(text.size());
    return true;
}

FileStamp StampNow() {
    int32_t day, seconds;
    clock().DayAndSeconds(day, seconds);
    FileStamp s;
    s.Day = uint16_t(day);
    s.Seconds = seconds;
    return s;
}

FileStamp StampFromDos(uint32_t dosDateTime) {
    const uint32_t date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
    const int year = 1980 + int(date >> 9), month = int((date >> 5) & 15), day = int(date & 31);
    FileStamp s;
    s.Day = 0xFFFF;
    // The month is checked before DaysInMonth uses it. For 58610000h the parts are 2024, 3 and 1.
    if (month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month)) {
        int32_t n = DayNumberOf(year, month, day);
        if (n <= kLastWordDay) s.Day = uint16_t(n);
    }
    // DOS counts seconds in steps of two. The time is kept even when the date has no day.
    s.Seconds = int32_t((time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2);
    return s;
}

FileStamp EmptyStamp() {
    FileStamp s;
    s.Day = 0xFFFF;
    s.Seconds = -1;
    return s;
}

std::string KeyFromWord(uint16_t w) { return isam::PackStrKey(isam::WordToKey(w)); }
std::string KeyFromLong(int32_t l) { return isam::PackStrKey(isam::LongToKey(l)); }

std::string NameAreaKey(std::string_view name, uint16_t area) {
    return Padded(UpperName(name), 12) + KeyFromWord(area);
}

std::string FileKey(const FileDataRec& rec, int keyNr) {
    std::string key;
    switch (keyNr) {
    case kFileKeyAreaName: key = KeyFromWord(rec.Area) + Padded(UpperName(rec.Name.view()), 12); break;
    case kFileKeyNameArea: key = NameAreaKey(rec.Name.view(), rec.Area); break;
    case kFileKeyAreaDate:
        key = KeyFromWord(rec.Area) + KeyFromWord(rec.FileDate.Day) + KeyFromLong(rec.FileDate.Seconds);
        break;
    case kFileKeyUploader: key = Padded(UpperName(rec.Uploader.view()), 25) + KeyFromLong(rec.UploaderNumber); break;
    default: return {};
    }
    // The longest key is the uploader's with 25 + 5 = 30 bytes, so the limit of 35 leaves room.
    return key.size() > 35 ? key.substr(0, 35) : key;
}

}  // namespace tv::filedb

/*
 * Pins down the byte layout of file records, the form of their index keys and the conversion of
 * date stamps. SampleRecord fills a record by field name and SampleImage writes the same values at
 * fixed offsets, so the first test can compare the two byte by byte; a change to one helper needs
 * the same change in the other. The key and stamp tests then check exact results, the sort order
 * and the values given for bad input.
 */
#include "filedb/filerec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/clock.h"

namespace tv::filedb {
namespace {

// The stored bytes of a record laid out by offset, independently of the struct.
struct Image {
    std::string b;
    explicit Image(size_t n) : b(n, '\0') {}
    // A string is one length byte followed by its characters, with no terminator; the bytes after
    // it stay zero, as in a record that started out zeroed.
    void Str(size_t off, std::string_view s) {
        b[off] = char(s.size());
        std::memcpy(&b[off + 1], s.data(), s.size());
    }
    // Low byte first: 45000 is 0xAFC8, so C8 is stored before AF.
    void Word(size_t off, uint16_t v) {
        b[off] = char(v);
        b[off + 1] = char(v >> 8);
    }
    void Long(size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[off + size_t(i)] = char(v >> (8 * i));
    }
};

FileDataRec SampleRecord() {
    FileDataRec r{};
    r.Size = 123456;
    r.Name = "FILE.ZIP";
    r.FileDate.Day = 45000;
    r.FileDate.Seconds = 3723;
    r.UploadDate.Day = 45001;
    r.UploadDate.Seconds = 86399;
    r.Uploader = "Ann Marie Lee";
    r.UploaderNumber = 7;
    r.ShortDesc = "The best utility";
    r.Flags = kFileOnCdRom | kFileOffline;
    r.Downloads = 12;
    r.Area = 5;
    r.Keywords[0] = "UTILITY";
    r.Keywords[5] = "BEST";
    r.StoredPath = "D:\\CDROM\\UTIL\\";
    return r;
}

Image SampleImage(size_t n) {
    Image g(n);
    g.Long(4, 123456);
    g.Str(8, "FILE.ZIP");
    g.Word(36, 45000);
    g.Long(38, 3723);
    g.Word(42, 45001);
    g.Long(44, 86399);
    g.Str(48, "Ann Marie Lee");
    g.Long(74, 7);
    g.Str(78, "The best utility");
    g.Word(156, 0x30);
    g.Word(158, 12);
    g.Word(162, 5);
    g.Str(164, "UTILITY");
    // Keywords lie 11 bytes apart, so index 5 starts at 164 + 5 * 11 = 219.
    g.Str(219, "BEST");
    g.Str(230, "D:\\CDROM\\UTIL\\");
    return g;
}

TEST(FileDataRec, StoresItsFixedBytesAndTheExtendedDescription) {
    FileDataRec r = SampleRecord();
    ASSERT_EQ(RecordLength(r), 310);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r), 310), SampleImage(310).b);

    // 1199 letters and a carriage return make 1200 characters, which with the 310 fixed bytes give
    // the 1510 expected below.
    const std::string ext = std::string(1199, 'x') + "\r";
    ASSERT_TRUE(SetExtDesc(r, ext));
    ASSERT_EQ(RecordLength(r), 1510);
    Image g = SampleImage(1510);
    g.Word(154, 1200);
    std::memcpy(&g.b[310], ext.data(), ext.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r), 1510), g.b);
    EXPECT_EQ(ExtDescText(r), ext);

    EXPECT_FALSE(SetExtDesc(r, std::string(1201, 'y')));
    EXPECT_EQ(RecordLength(r), 1510);
    // A damaged length never reaches beyond the buffer.
    r.ExtDescLength = 5000;
    EXPECT_EQ(RecordLength(r), 1510);
}

TEST(FileKeys, AreaNameDateAndUploader) {
    FileDataRec r = SampleRecord();
    r.Name = "file.zip";
    r.Uploader = "Ann Marie Lee";
    const std::string area5 = "\x80\x81\xA0";  // Word 5 packed into 7-bit bytes
    // The 16 bits of 5 are cut from the top into 0000000, 0000001 and 01; the last group is filled
    // up with zeros to 0100000, and 0x80 is set in each byte, giving 80 81 A0.
    EXPECT_EQ(KeyFromWord(5), area5);
    EXPECT_EQ(FileKey(r, kFileKeyAreaName), area5 + "FILE.ZIP    ");
    EXPECT_EQ(FileKey(r, kFileKeyNameArea), "FILE.ZIP    " + area5);
    EXPECT_EQ(NameAreaKey("File.Zip", 5), FileKey(r, kFileKeyNameArea));
    EXPECT_EQ(FileKey(r, kFileKeyAreaDate), area5 + KeyFromWord(45000) + KeyFromLong(3723));
    EXPECT_EQ(FileKey(r, kFileKeyUploader), "ANN MARIE LEE            " + KeyFromLong(7));
    // Index 0 is a filler because keys count from 1. A packed Word takes 3 bytes and a packed long
    // 5, so the third key has 3 + 3 + 5 = 11 bytes and the fourth 25 + 5 = 30.
    const size_t lengths[] = {0, 15, 15, 11, 30};
    for (int k = 1; k <= kFileKeys; ++k) EXPECT_EQ(FileKey(r, k).size(), lengths[k]) << k;
    EXPECT_EQ(FileKey(r, 0), "");
    EXPECT_EQ(FileKey(r, 5), "");

    // The packed numbers sort as the numbers do, negative ones first.
    const int32_t longs[] = {-70000, -1, 0, 1, 127, 128, 86399, 1 << 24, INT32_MAX};
    // std::string compares bytes as unsigned values, so packed bytes with the top bit set still
    // sort in the right order.
    for (size_t i = 0; i + 1 < std::size(longs); ++i)
        EXPECT_LT(KeyFromLong(longs[i]), KeyFromLong(longs[i + 1])) << longs[i];
    const uint16_t words[] = {0, 1, 127, 128, 255, 256, 45000, 0xFFFF};
    for (size_t i = 0; i + 1 < std::size(words); ++i)
        EXPECT_LT(KeyFromWord(words[i]), KeyFromWord(words[i + 1])) << words[i];
}

// DOS keeps seconds in steps of two, so 58 is stored as 29 and only even seconds come back
// exactly.
uint32_t Dos(int y, int mo, int d, int h, int mi, int s) {
    return uint32_t((y - 1980) << 9 | mo << 5 | d) << 16 | uint32_t(h << 11 | mi << 5 | s / 2);
}

TEST(FileStamp, FromDosDateAndTime) {
    const struct { uint32_t dos; int day; int32_t seconds; } cases[] = {
        {Dos(1980, 1, 1, 0, 0, 0), DayNumberOf(1980, 1, 1), 0},
        {Dos(1996, 2, 29, 23, 59, 58), DayNumberOf(1996, 2, 29), 86398},
        {Dos(2024, 3, 1, 12, 0, 2), DayNumberOf(2024, 3, 1), 43202},
        {Dos(2079, 6, 5, 1, 2, 4), 0xFFFE, 3724},    // the last day a Word numbers
        {Dos(2079, 6, 6, 1, 2, 4), 0xFFFF, 3724},    // beyond it: no day
        {Dos(1995, 2, 29, 8, 0, 0), 0xFFFF, 28800},  // not a leap year
        {Dos(1995, 13, 1, 8, 0, 0), 0xFFFF, 28800},
        {Dos(1995, 0, 10, 8, 0, 0), 0xFFFF, 28800},
        {Dos(1995, 4, 31, 8, 0, 0), 0xFFFF, 28800},
        {Dos(1995, 4, 0, 8, 0, 0), 0xFFFF, 28800},
    };
    // A date that can't exist costs only the day: the seconds are still decoded, so 8:00 gives 8 *
    // 3600 = 28800 beside 0xFFFF.
    for (auto c : cases) {
        FileStamp s = StampFromDos(c.dos);
        EXPECT_EQ(s.Day, c.day) << std::hex << c.dos;
        EXPECT_EQ(s.Seconds, c.seconds) << std::hex << c.dos;
    }
    EXPECT_EQ(DayNumberOf(1900, 1, 1), 0);

    FileStamp e = EmptyStamp();
    const uint8_t ff[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(&e, ff, 6), 0);

    FakeClock clock(LocalMsOf(2024, 3, 1, 13, 14, 15, 900));
    ScopedClock scoped(clock);
    FileStamp now = StampNow();
    EXPECT_EQ(now.Day, DayNumberOf(2024, 3, 1));
    EXPECT_EQ(now.Seconds, 13 * 3600 + 14 * 60 + 15);

    // at midnight, day and time are one moment (the clock moves on between two readings)
    SteppingClock midnight(LocalMsOf(2024, 2, 29, 23, 59, 59, 999), 1);
    ScopedClock atMidnight(midnight);
    now = StampNow();
    // A second reading would already be 1 March 00:00:00, so mixing the two could pair 29 February
    // with 0 seconds.
    EXPECT_EQ(now.Day, DayNumberOf(2024, 2, 29));
    EXPECT_EQ(now.Seconds, 86399);
}

}  // namespace
}  // namespace tv::filedb

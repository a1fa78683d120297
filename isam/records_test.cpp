/*
 * Exercises adding, reading, rewriting and deleting of 32-byte records in a file without indexes.
 * SetUp creates the file and opens it single-user; the tests then make calls through the small
 * helpers and compare status numbers, the counts in Keys[0] and the raw bytes of R.DAT. Record 0
 * is the file header, so record n starts at byte n * 32, and a test can damage a header field or a
 * free record's link directly. The file is altered from outside only while the fileblock is
 * closed, and Reopen then picks up the change.
 */
#include "isam/records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "isam/test_support.h"

namespace tv::isam {
namespace {

class RecordsTest : public testing::EngineTest {
protected:
    void SetUp() override {
        Start();
        CreateFileBlock("C:\\R", kLen, 0, KeyDescrSet{});
        ASSERT_TRUE(engine().IsamSucceeded);
        Reopen();
    }
    // Save mode and read-only are chosen on opening, so a test switches to them by reopening the
    // same file, which keeps its records.
    void Reopen(bool saveMode = false, bool readOnly = false) {
        if (fb) CloseFileBlock(fb);
        OpenFileBlock(fb, "C:\\R", readOnly, false, saveMode, false);
        ASSERT_TRUE(fb) << Error();
    }
    int32_t Add(char fill) {
        std::string r(kLen, fill);
        // -7 is no record number, so a call that leaves RefNr alone cannot pass for a good one.
        int32_t ref = -7;
        AddRec(fb, ref, r.data());
        EXPECT_TRUE(engine().IsamSucceeded) << Error();
        return ref;
    }
    std::string Get(int32_t ref) {
        std::string r(kLen, '?');
        GetRec(fb, ref, r.data());
        return r;
    }
    static constexpr int kLen = 32;
    Fileblock* fb = nullptr;
};

TEST_F(RecordsTest, LastFreedIsReusedFirst) {
    EXPECT_EQ(Add('a'), 1);
    EXPECT_EQ(Add('b'), 2);
    DeleteRec(fb, 1);
    EXPECT_EQ(fb->Keys[0].FreeCount, 1);
    EXPECT_EQ(Add('c'), 1);
    EXPECT_EQ(fb->Keys[0].FreeCount, 0);
    for (char c : {'d', 'e', 'f'}) Add(c);  // 3, 4, 5
    // Freed in the order 3, 5, the chain runs 5, then 3: 'g' gets 5, 'h' gets 3, and 'i' finds the
    // chain empty and extends the file to 6.
    DeleteRec(fb, 3);
    DeleteRec(fb, 5);
    EXPECT_EQ(Add('g'), 5);
    EXPECT_EQ(Add('h'), 3);
    EXPECT_EQ(Add('i'), 6);
    EXPECT_EQ(Get(3), std::string(kLen, 'h'));
    EXPECT_EQ(Get(1), std::string(kLen, 'c'));
}

TEST_F(RecordsTest, RefusedChainChangesNothing) {
    for (char c : {'a', 'b', 'c'}) Add(c);
    DeleteRec(fb, 2);
    CloseFileBlock(fb);
    // The free record's link is overwritten with 0, then with a number beyond the file.
    for (int32_t bad : {0, 4, -5}) {
        std::string dat = dir.ReadFile("R.DAT");
        // Record 2 starts at byte 64, and a free record keeps its link in its first 4 bytes. With
        // three records in the file, 4 is the first number outside.
        PutLE32(dat.data() + 2 * kLen, uint32_t(bad));
        dir.WriteFile("R.DAT", dat);
        Reopen();
        int32_t ref = 99;
        AddRec(fb, ref, std::string(kLen, 'x').data());
        EXPECT_EQ(Error(), 10170) << bad;
        EXPECT_EQ(ref, 99);
        EXPECT_EQ(fb->Keys[0].FirstFree, 2);
        CloseFileBlock(fb);
        EXPECT_EQ(dir.ReadFile("R.DAT"), dat) << bad;
    }
    // A head outside the file.
    std::string dat = dir.ReadFile("R.DAT");
    // The header's first 4 bytes hold the head of the free chain; 9 is beyond the three records.
    PutLE32(dat.data(), 9);
    dir.WriteFile("R.DAT", dat);
    Reopen();
    int32_t ref = 0;
    AddRec(fb, ref, std::string(kLen, 'x').data());
    EXPECT_EQ(Error(), 10170);
    CloseFileBlock(fb);
    // No free record and a damaged record count: the header is not overwritten.
    for (int32_t bad : {-1, INT32_MAX}) {
        dat = dir.ReadFile("R.DAT");
        // A head of -1 means no free record, so the new number has to come from the count at byte
        // 8. One more than -1 would be 0, the header itself, and one more than INT32_MAX would
        // overflow.
        PutLE32(dat.data(), uint32_t(-1));
        PutLE32(dat.data() + 8, uint32_t(bad));
        dir.WriteFile("R.DAT", dat);
        Reopen();
        AddRec(fb, ref, std::string(kLen, 'x').data());
        EXPECT_EQ(Error(), 10170) << bad;
        CloseFileBlock(fb);
        EXPECT_EQ(dir.ReadFile("R.DAT"), dat) << bad;
    }
}

TEST_F(RecordsTest, RangeChecksAndRecordZero) {
    Add('a');
    const std::string header = dir.ReadFile("R.DAT").substr(0, kLen);
    EXPECT_EQ(Get(0), header);
    // The temporary buffer lives until the call returns; only the status matters here.
    GetRec(fb, 2, std::string(kLen, ' ').data());
    EXPECT_EQ(Error(), 10070);
    GetRec(fb, -1, std::string(kLen, ' ').data());
    EXPECT_EQ(Error(), 10070);
    PutRec(fb, 0, std::string(kLen, 'p').data());
    EXPECT_EQ(Error(), 10130);
    for (int32_t ref : {0, -1, 2}) {
        DeleteRec(fb, ref);
        EXPECT_EQ(Error(), 10135) << ref;
    }
    // PutRec beyond the last record extends the file but not the header.
    PutRec(fb, 3, std::string(kLen, 'p').data());
    EXPECT_TRUE(engine().IsamSucceeded);
    EXPECT_EQ(Get(3), std::string(kLen, 'p'));
    // The header still counts one record, so the next number is 2 although the file already
    // reaches record 3.
    EXPECT_EQ(Add('b'), 2);
}

TEST_F(RecordsTest, ReadOnlyRefusesWrites) {
    Add('a');
    Reopen(false, true);
    int32_t ref = 0;
    AddRec(fb, ref, std::string(kLen, 'x').data());
    EXPECT_EQ(Error(), 10065);
    PutRec(fb, 1, std::string(kLen, 'x').data());
    EXPECT_EQ(Error(), 10065);
    DeleteRec(fb, 1);
    EXPECT_EQ(Error(), 10065);
    EXPECT_EQ(Get(1), std::string(kLen, 'a'));
}

TEST_F(RecordsTest, FullDiskGivesBackTheRecordNumber) {
    Add('a');
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
        // Cuts a write of exactly one record to 3 bytes, which is how a full disk shows itself.
        if (op == dos::Op::Write && count == kLen) count = 3;
        return 0;
    });
    int32_t ref = 0;
    AddRec(fb, ref, std::string(kLen, 'x').data());
    EXPECT_EQ(Error(), 10075);
    dos::SetFaultHook({});
    EXPECT_EQ(fb->Keys[0].Count, 1);
    EXPECT_EQ(Add('b'), 2);
}

TEST_F(RecordsTest, SaveModeKeepsTheFileConsistentAfterEveryCall) {
    Reopen(true);
    Add('a');
    Add('b');
    DeleteRec(fb, 1);
    // Without closing, the header on disk already says what memory says.
    std::string dat = dir.ReadFile("R.DAT");
    // The head of the chain is record 1, one record is free, and two numbers have been given out.
    EXPECT_EQ(GetLE32(dat.data()), 1u);
    EXPECT_EQ(GetLE32(dat.data() + 4), 1u);
    EXPECT_EQ(GetLE32(dat.data() + 8), 2u);
    EXPECT_EQ(dat[20], 0);
    EXPECT_EQ(dir.ReadFile("R.DIA"), std::string(1, '\0'));
    CloseFileBlock(fb);
    EXPECT_TRUE(dir.Exists("R.DIA"));  // the journal stays beside the data file
}

TEST_F(RecordsTest, GetRecEvenLockedReadsAroundARecordLock) {
    IsamUnitInit();
    Start(kNetShare);
    // The pointer dates from before IsamUnitInit; clearing it keeps Reopen from closing it.
    fb = nullptr;
    Reopen();
    Add('a');
    Add('b');
    dos::Handle other = dos::kNoHandle;
    ASSERT_EQ(dos::Open("C:\\R.DAT", dos::kReadWrite | dos::kDenyNone, other), 0);
    // Locks bytes 64 to 67, the first 4 of record 2, through a second handle. Those are the bytes
    // that stay "----" in the buffer below.
    ASSERT_TRUE(IsamLockRegion(2 * kLen, 4, other, 0, 0));
    std::string r(kLen, '-');
    GetRecEvenLocked(fb, 2, r.data());
    EXPECT_EQ(Error(), 10205);
    EXPECT_EQ(IsamErrorKind(), 1);
    EXPECT_EQ(r, "----" + std::string(kLen - 4, 'b'));
    GetRec(fb, 2, r.data());
    EXPECT_EQ(Error(), 10140);  // not a network fileblock: the DOS error stands
    GetRecEvenLocked(fb, 1, r.data());
    EXPECT_TRUE(engine().IsamSucceeded);
    EXPECT_EQ(r, std::string(kLen, 'a'));
    IsamUnlockRegion(2 * kLen, 4, other);
    dos::Close(other);
}

}  // namespace
}  // namespace tv::isam

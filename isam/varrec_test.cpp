#include "isam/varrec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "isam/engine.h"
#include "isam/fileblock.h"
#include "isam/records.h"
#include "platform/dosfs.h"
#include "platform/records.h"
#include "tools/testing/temp_dir.h"

namespace tv::isam {
namespace {

// A data file of 100-byte sections (94 data bytes in a first section, 93 in a continuation).
class VarRecTest : public ::testing::Test {
protected:
    void SetUp() override {
        IsamUnitInit();
        ASSERT_GT(BTInitIsam(kNetSingleUser, kBufferHeapLimited), 0);
        KeyDescrSet keys{};
        CreateFileBlock("C:\\VAR", 100, 0, keys);
        ASSERT_TRUE(engine().IsamSucceeded) << engine().IsamError;
        OpenFileBlock(fb_, "C:\\VAR", false, false, false, false);
        ASSERT_NE(fb_, nullptr);
    }
    void TearDown() override {
        if (fb_) CloseFileBlock(fb_);
        IsamUnitInit();
    }
    static std::string Pattern(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = char('A' + i % 26);
        return s;
    }
    int32_t Used() { return fb_->Data().Count - fb_->Data().FreeCount; }
    std::string Section(int32_t ref) {
        std::string s(100, '\0');
        GetRec(fb_, ref, s.data());
        return s;
    }
    std::string Read(int32_t ref) {
        std::string s(kMaxVarRecLen, '\0');
        uint16_t len = 0;
        GetVarRec(fb_, ref, s.data(), len);
        s.resize(len);
        return s;
    }

    testing::TempDir dir_;
    Fileblock* fb_ = nullptr;
};

TEST_F(VarRecTest, SectionsPerLength) {
    const struct { int len, sections; } cases[] = {{0, 1}, {94, 1}, {95, 2}, {187, 2}, {188, 3}, {300, 4}};
    for (auto c : cases) {
        EXPECT_EQ(VarRecSections(100, c.len), c.sections) << c.len;
        int32_t before = Used(), ref = 0;
        std::string data = Pattern(size_t(c.len));
        AddVarRec(fb_, ref, data.data(), uint16_t(c.len));
        ASSERT_TRUE(engine().IsamSucceeded) << engine().IsamError;
        EXPECT_EQ(Used() - before, c.sections) << c.len;
        EXPECT_EQ(Read(ref), data) << c.len;
    }
}

TEST_F(VarRecTest, LayoutOfAChain) {
    std::string data = Pattern(300);
    int32_t ref = 0;
    AddVarRec(fb_, ref, data.data(), 300);
    ASSERT_TRUE(engine().IsamSucceeded);
    // The continuations are written last part first, so the first section is record 4.
    EXPECT_EQ(ref, 4);
    std::string first = Section(4);
    EXPECT_EQ(first.substr(0, 94), data.substr(0, 94));
    EXPECT_EQ(GetLE16(&first[94]), 94);
    int32_t next = int32_t(GetLE32(&first[96]));
    EXPECT_EQ(next, 3);
    const struct { int32_t ref; int held; int32_t next; size_t from; } parts[] = {
        {3, 93, 2, 94}, {2, 93, 1, 187}, {1, 20, 0, 280},
    };
    for (auto p : parts) {
        std::string s = Section(p.ref);
        EXPECT_EQ(s[0], 1);
        EXPECT_EQ(s.substr(1, size_t(p.held)), data.substr(p.from, size_t(p.held)));
        EXPECT_EQ(GetLE16(&s[94]), p.held);
        EXPECT_EQ(int32_t(GetLE32(&s[96])), p.next);
    }
}

TEST_F(VarRecTest, ShrinkingFreesContinuationsForReuse) {
    std::string big = Pattern(300), small = Pattern(50);
    int32_t ref = 0;
    AddVarRec(fb_, ref, big.data(), 300);
    PutVarRec(fb_, ref, small.data(), 50);
    ASSERT_TRUE(engine().IsamSucceeded) << engine().IsamError;
    EXPECT_EQ(Used(), 1);
    EXPECT_EQ(fb_->Data().FreeCount, 3);
    EXPECT_EQ(Read(ref), small);
    // Chain 3 -> 2 -> 1 was freed in that order: 1 is reused first.
    int32_t again = 0;
    char rec[100] = {};
    AddRec(fb_, again, rec);
    EXPECT_EQ(again, 1);

    // Growing again builds the new chain before the old one goes.
    PutVarRec(fb_, ref, big.data(), 300);
    ASSERT_TRUE(engine().IsamSucceeded);
    EXPECT_EQ(Read(ref), big);
    DeleteVarRec(fb_, ref);
    ASSERT_TRUE(engine().IsamSucceeded);
    EXPECT_EQ(Used(), 1);  // the plain record added above
}

TEST_F(VarRecTest, AFailedRewriteLeavesTheOldRecordWhole) {
    std::string big = Pattern(300), small(50, 'z');
    int32_t ref = 0;
    AddVarRec(fb_, ref, big.data(), 300);
    ASSERT_TRUE(engine().IsamSucceeded);
    // The write of the first section (the only whole-section write of this rewrite) fails.
    dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
        return op == dos::Op::Write && count == 100 ? dos::kWriteFault : 0;
    });
    PutVarRec(fb_, ref, small.data(), 50);
    dos::SetFaultHook({});
    EXPECT_FALSE(engine().IsamSucceeded);
    EXPECT_EQ(fb_->Data().FreeCount, 0);  // the old chain is still the record's
    EXPECT_EQ(Read(ref), big);
    DeleteVarRec(fb_, ref);
    ASSERT_TRUE(engine().IsamSucceeded) << engine().IsamError;
    EXPECT_EQ(Used(), 0);
}

TEST_F(VarRecTest, DamagedChainIsAnErrorNeverALoop) {
    std::string data = Pattern(300);
    int32_t ref = 0;
    AddVarRec(fb_, ref, data.data(), 300);
    // The last continuation (record 1) points back at the second one (record 3), and its length
    // field claims more than a section holds.
    std::string last = Section(1);
    PutLE32(&last[96], 3);
    PutLE16(&last[94], 0xFFFF);
    PutRec(fb_, 1, last.data());
    std::string out(kMaxVarRecLen, '\0');
    uint16_t len = 0;
    GetVarRec(fb_, ref, out.data(), len);
    EXPECT_EQ(engine().IsamError, kErrDefect);
    EXPECT_EQ(len, 94 + 93 + 93 + 93);  // the clamped lengths, each section once

    int32_t freeBefore = fb_->Data().FreeCount;
    DeleteVarRec(fb_, ref);
    EXPECT_EQ(engine().IsamError, kErrDefect);
    EXPECT_EQ(fb_->Data().FreeCount, freeBefore);  // nothing freed twice, nothing freed at all
    PutVarRec(fb_, ref, data.data(), 10);
    EXPECT_EQ(engine().IsamError, kErrDefect);

    // A next number below zero is refused too.
    PutLE32(&last[96], uint32_t(-5));
    PutRec(fb_, 1, last.data());
    GetVarRec(fb_, ref, out.data(), len);
    EXPECT_EQ(engine().IsamError, kErrDefect);
}

TEST_F(VarRecTest, NumbersBeyondTheFileAndStalePointersAreRefused) {
    std::string data = Pattern(300);
    int32_t ref = 0;
    AddVarRec(fb_, ref, data.data(), 300);  // first section 4 over 3 -> 2 -> 1
    int32_t plain = 0;
    char zeros[100] = {};
    AddRec(fb_, plain, zeros);
    ASSERT_EQ(plain, 5);
    // 42949677 x 100 passes 2^32 and would land on record 5 if the offset were cut to 32 bits.
    const int32_t kWraps = 42949677;
    std::string first = Section(ref);
    for (int32_t next : {6, kWraps}) {
        PutLE32(&first[96], uint32_t(next));
        PutRec(fb_, ref, first.data());
        int32_t used = Used();
        DeleteVarRec(fb_, ref);
        EXPECT_EQ(engine().IsamError, kErrDefect) << next;
        PutVarRec(fb_, ref, data.data(), 300);
        EXPECT_EQ(engine().IsamError, kErrDefect) << next;
        EXPECT_EQ(Used(), used) << next;  // nothing freed, no new sections left behind
    }
    int32_t used = Used();
    PutVarRec(fb_, kWraps, data.data(), 300);
    EXPECT_EQ(engine().IsamError, kErrRead);
    DeleteVarRec(fb_, kWraps);
    EXPECT_EQ(engine().IsamError, kErrRecord0Delete);
    EXPECT_EQ(Used(), used);

    // A pointer to a closed fileblock is refused without being followed.
    Fileblock* stale = fb_;
    CloseFileBlock(fb_);
    uint16_t len = 0;
    char out[10];
    GetVarRec(stale, 1, out, len, sizeof out);
    EXPECT_EQ(engine().IsamError, kErrInvalidFileblock);
    DeleteVarRec(stale, 1);
    EXPECT_EQ(engine().IsamError, kErrInvalidFileblock);
    AddVarRec(stale, ref, data.data(), 10);
    EXPECT_EQ(engine().IsamError, kErrInvalidFileblock);
}

TEST_F(VarRecTest, AFirstSectionLockedElsewhereIsReadAroundTheLock) {
    std::string data = Pattern(300);
    int32_t ref = 0;
    AddVarRec(fb_, ref, data.data(), 300);
    ASSERT_TRUE(engine().IsamSucceeded);
    // Another program's record lock covers the first 4 bytes: the first whole-section read fails.
    int reads = 0;
    dos::SetFaultHook([&](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
        return op == dos::Op::Read && count == 100 && reads++ == 0 ? dos::kLockViolation : 0;
    });
    std::string out(kMaxVarRecLen, '\0');
    uint16_t len = 0;
    GetVarRec(fb_, ref, out.data(), len);
    dos::SetFaultHook({});
    EXPECT_EQ(engine().IsamError, kErrRecordLocked);
    ASSERT_EQ(len, 300);
    EXPECT_EQ(out.substr(4, 296), data.substr(4, 296));
}

TEST_F(VarRecTest, LongestRecordAndRoomLimit) {
    std::string data = Pattern(kMaxVarRecLen);
    int32_t ref = 0;
    AddVarRec(fb_, ref, data.data(), kMaxVarRecLen);
    ASSERT_TRUE(engine().IsamSucceeded);
    EXPECT_EQ(Read(ref), data);
    std::string part(100, '\0');
    uint16_t len = 0;
    GetVarRec(fb_, ref, part.data(), len, 100);
    EXPECT_TRUE(engine().IsamSucceeded);
    EXPECT_EQ(len, 100);
    EXPECT_EQ(part, data.substr(0, 100));
    AddVarRec(fb_, ref, data.data(), 65535);
    EXPECT_EQ(engine().IsamError, 10412);
}

}  // namespace
}  // namespace tv::isam

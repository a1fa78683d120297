#include "prompt/recordcache.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dosfs.h"
#include "platform/memory.h"
#include "tools/testing/temp_dir.h"

namespace tv::prompt {
namespace {

// A file of `count` records of 161 bytes: record n holds "Prompt n" and a tail of 'x' after the
// text, which the cache must not take.
std::string PromptFile(int count) {
    std::string data;
    for (int n = 1; n <= count; ++n) {
        std::string rec(161, 'x');
        std::string text = "Prompt " + std::to_string(n);
        rec[0] = char(text.size());
        rec.replace(1, text.size(), text);
        data += rec;
    }
    return data;
}

struct Cache : ::testing::Test {
    testing::TempDir dir;
    int reads = 0;
    void SetUp() override {
        dir.WriteFile("TEST.DEF", PromptFile(20));
        dos::SetFaultHook([this](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
            reads += op == dos::Op::Read;
            return 0;
        });
    }
    void TearDown() override { dos::SetFaultHook(nullptr); }
    // Reads record n and checks its text; returns the file reads it took.
    int ReadsFor(RecordCache& c, uint16_t n) {
        int before = reads;
        std::string text;
        EXPECT_TRUE(c.Read(n, text)) << n;
        EXPECT_EQ(text, "Prompt " + std::to_string(n));
        return reads - before;
    }
};

TEST_F(Cache, KeepsTheMostRecentlyReadRecords) {
    auto c = RecordCache::Init("TEST.DEF", 10, 161);
    ASSERT_TRUE(c);
    EXPECT_EQ(ReadsFor(*c, 3), 1);
    EXPECT_EQ(ReadsFor(*c, 3), 0);  // one read for two look-ups
    // Records 1 to 11 through a cache of 10: 3 is still there, 11 pushes out the oldest, 1.
    for (uint16_t n = 1; n <= 11; ++n) EXPECT_EQ(ReadsFor(*c, n), n == 3 ? 0 : 1) << n;
    EXPECT_EQ(ReadsFor(*c, 11), 0);
    EXPECT_EQ(ReadsFor(*c, 2), 0);
    EXPECT_EQ(ReadsFor(*c, 1), 1);
    // 2 was used again and stays; 3, now the oldest, made room for 1.
    EXPECT_EQ(ReadsFor(*c, 2), 0);
    EXPECT_EQ(ReadsFor(*c, 3), 1);
    EXPECT_EQ(c->ErrorCode(), 0);
}

TEST_F(Cache, FailedReadsKeepTheCache) {
    dir.WriteFile("SHORT.DEF", PromptFile(2) + std::string(100, 'y'));  // a cut third record
    auto c = RecordCache::Init("SHORT.DEF", 10, 161);
    ASSERT_TRUE(c);
    EXPECT_EQ(ReadsFor(*c, 1), 1);
    const struct { uint16_t n, code; } cases[] = {{3, 3}, {4, 3}, {60000, 3}, {0, 2}};
    for (auto k : cases) {
        std::string text = "unchanged";
        EXPECT_FALSE(c->Read(k.n, text)) << k.n;
        EXPECT_EQ(c->ErrorCode(), k.code) << k.n;
    }
    EXPECT_EQ(ReadsFor(*c, 1), 0);
    EXPECT_EQ(ReadsFor(*c, 2), 1);
    EXPECT_EQ(c->ErrorCode(), 2);  // the last failure's code, until the next failure
}

TEST_F(Cache, TheLengthByteNeverReachesPastTheRecord) {
    std::string rec(161, 'z');
    rec[0] = char(200);
    dir.WriteFile("LONG.DEF", rec + PromptFile(1));
    auto c = RecordCache::Init("LONG.DEF", 10, 161);
    ASSERT_TRUE(c);
    std::string text;
    ASSERT_TRUE(c->Read(1, text));
    EXPECT_EQ(text, std::string(160, 'z'));
    ASSERT_TRUE(c->Read(1, text));
    EXPECT_EQ(text, std::string(160, 'z'));
}

TEST_F(Cache, InitRefuses) {
    EXPECT_FALSE(RecordCache::Init("TEST.DEF", 9, 161));
    EXPECT_FALSE(RecordCache::Init("TEST.DEF", 1001, 161));
    EXPECT_FALSE(RecordCache::Init("MISSING.DEF", 10, 161));
    {
        ScopedMemBudget budget(1000 * 200);  // not 1,000 entries of a 256-byte text
        EXPECT_FALSE(RecordCache::Init("TEST.DEF", 1000, 161));
        EXPECT_EQ(MemAvail(), 1000u * 200) << "what was had is given back";
    }
    EXPECT_TRUE(RecordCache::Init("TEST.DEF", 10, 161));
    EXPECT_TRUE(RecordCache::Init("TEST.DEF", 1000, 161));
    // The file stays open to others for reading and writing.
    auto c = RecordCache::Init("TEST.DEF", 10, 161);
    dos::Handle h;
    ASSERT_EQ(dos::Open("TEST.DEF", dos::kReadWrite | dos::kDenyNone, h), 0);
    dos::Close(h);
}

}  // namespace
}  // namespace tv::prompt

/*
 * Pins the on-disk format of a message base byte by byte and checks the code that scans, links,
 * builds and reads it. The layout tests look at raw memory, so a moved field or a changed byte
 * order fails even where writer and reader still agree with each other. The file tests work in a
 * temporary directory, comparing the builder's output with offsets worked out by hand and then
 * reading it back through the index.
 */
#include "pack/msgbase.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tools/testing/temp_dir.h"

namespace tv::msg {
namespace {

using tv::testing::TempDir;

// Leaves the signature zero, so the header is neither live nor dead until MarkLive, MarkDead or
// the builder's Add sets it.
MsgHeaderRec Header(uint16_t number, uint16_t flags = 0, int32_t toUser = 0) {
    MsgHeaderRec h{};
    h.Number = number;
    h.FromName = "Ann Sender";
    h.ToName = "Bob Reader";
    h.ToUser = toUser;
    h.Subject = "Subject " + std::to_string(number);
    h.Flags = flags;
    return h;
}

// The values have distinct bytes where order matters: 1234h must be stored as 34h, 12h.
TEST(MsgBaseLayout, HeaderBytesLieAtTheirOffsets) {
    MsgHeaderRec h{};
    MarkLive(h);
    h.Number = 0x1234;
    h.ToUser = 0x01020304;
    h.Date = 0xFFFF;
    h.Time = -1;
    h.Flags = kMsgDeleted | kMsgPrivate;
    h.TextLength = 0xFFF0;
    h.ChainPrev = 7;
    h.ChainNext = 9;
    h.Origin = "UTI";
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&h);
    const uint8_t sig[] = {0x1B, 0x1A, 0x1A, 0x00};
    EXPECT_EQ(std::memcmp(b, sig, 4), 0);
    EXPECT_EQ(b[4], 0x34);
    EXPECT_EQ(b[5], 0x12);
    EXPECT_EQ(b[174], 0x04);
    EXPECT_EQ(b[177], 0x01);
    // A PString starts with its length byte, so the characters of "UTI" begin at 250.
    EXPECT_EQ(b[249], 3);
    EXPECT_EQ(std::memcmp(b + 250, "UTI", 3), 0);
    EXPECT_EQ(b[258], 0xFF);
    EXPECT_EQ(b[259], 0xFF);
    EXPECT_EQ(GetLE32(b + 260), 0xFFFFFFFFu);
    // Deleted 0200h and private 0001h together make 0201h.
    EXPECT_EQ(GetLE16(b + 270), 0x0201);
    EXPECT_EQ(GetLE16(b + 290), 0xFFF0);
    EXPECT_EQ(GetLE16(b + 318), 7);
    EXPECT_EQ(GetLE16(b + 320), 9);
}

TEST(MsgBaseLayout, SignaturesAndNames) {
    MsgHeaderRec h{};
    EXPECT_FALSE(IsLiveHeader(h));
    MarkDead(h);
    EXPECT_TRUE(IsDeadHeader(h));
    EXPECT_FALSE(IsLiveHeader(h));
    MarkLive(h);
    EXPECT_TRUE(IsLiveHeader(h));
    EXPECT_EQ(MsgBaseName("C:\\BBS\\MSGS", 3), "C:\\BBS\\MSGS\\MSG3");
    EXPECT_EQ(MsgBaseName("C:\\BBS\\MSGS\\", 12), "C:\\BBS\\MSGS\\MSG12");
    EXPECT_EQ(MsgBaseName("", 0), "MSG0");
    h.TextLength = 65535;
    EXPECT_EQ(TextLengthOf(h), 65520);
}

// The cases cover a signature behind other bytes, both kinds in one buffer, one cut off after
// three bytes, a false start on a doubled 1Bh, and an empty buffer. Lengths are given explicitly
// because a plain literal would end at the zero byte of a live signature.
TEST(MsgBaseLayout, FindSignaturesInABuffer) {
    const struct {
        std::string bytes;
        size_t live, dead;
    } cases[] = {
        {std::string("ab\x1B\x1A\x1A\0xy", 8), 2, std::string::npos},
        {std::string("\x1B\x1A\x1A\x01\x1B\x1A\x1A\0", 8), 4, 0},
        {std::string("\x1B\x1A\x1A", 3), std::string::npos, std::string::npos},
        {std::string("\x1B\x1B\x1A\x1A\x01", 5), std::string::npos, 1},
        {"", std::string::npos, std::string::npos},
    };
    for (const auto& c : cases) {
        size_t live, dead;
        FindSignatures(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), live, dead);
        EXPECT_EQ(live, c.live) << c.bytes.size();
        EXPECT_EQ(dead, c.dead) << c.bytes.size();
        bool isLive = false;
        size_t first = FindFirstSignature(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), isLive);
        // npos is the largest size_t, so the minimum is the nearer hit, the only hit, or npos when
        // there is none.
        EXPECT_EQ(first, std::min(c.live, c.dead)) << c.bytes.size();
        if (first != std::string::npos) {
            EXPECT_EQ(isLive, first == c.live) << c.bytes.size();
        }
    }
}

TEST(MsgBaseChains, MembershipAndCircularLinks) {
    EXPECT_TRUE(InMailChain(Header(1, kMsgAddressed, 5)));
    // Each of the three refusals breaks one condition: already received, no addressee, not
    // addressed.
    EXPECT_FALSE(InMailChain(Header(1, kMsgAddressed | kMsgReceived, 5)));
    EXPECT_FALSE(InMailChain(Header(1, kMsgAddressed, 0)));
    EXPECT_FALSE(InMailChain(Header(1, kMsgPrivate, 5)));

    MsgHeaderRec a = Header(3), b = Header(8), c = Header(20);
    LinkMailChain({&a, &b, &c});
    EXPECT_EQ(a.ChainNext, 8);
    EXPECT_EQ(b.ChainNext, 20);
    EXPECT_EQ(c.ChainNext, 3);
    EXPECT_EQ(a.ChainPrev, 20);
    EXPECT_EQ(b.ChainPrev, 3);
    EXPECT_EQ(c.ChainPrev, 8);
    MsgHeaderRec single = Header(42);
    LinkMailChain({&single});
    EXPECT_EQ(single.ChainNext, 42);
    EXPECT_EQ(single.ChainPrev, 42);
}

TEST(MsgBaseFiles, BuilderWritesTheLayoutAndReadsBack) {
    TempDir dir;
    MsgBaseBuilder b;
    ASSERT_EQ(b.Create("MSG1"), 0);
    ASSERT_EQ(b.Add(Header(1), "0123456789"), 0);
    MsgHeaderRec dead = Header(2);
    MarkDead(dead);
    // Add keeps the dead signature and stores the message's bytes, but lists no entry for it.
    ASSERT_EQ(b.Add(dead, "gone"), 0);
    ASSERT_EQ(b.Add(Header(5, kMsgPrivate), ""), 0);
    ASSERT_EQ(b.Finish(), 0);

    std::string ix = dir.ReadFile("MSG1.IX"), dat = dir.ReadFile("MSG1.DAT");
    // The status record and two entries, 3 * 6 bytes.
    ASSERT_EQ(ix.size(), 18u);
    EXPECT_EQ(GetLE16(ix.data()), 6);
    EXPECT_EQ(GetLE16(ix.data() + 2), 2);
    // NextNumber is the highest live number, 5, plus 1.
    EXPECT_EQ(GetLE16(ix.data() + 4), 6);
    EXPECT_EQ(GetLE16(ix.data() + 6), 1);
    EXPECT_EQ(GetLE32(ix.data() + 8), 0u);
    // header 1 at 0 with 10 bytes of text: the next header (the dead one) at 358
    EXPECT_EQ(GetLE16(ix.data() + 12), 5);
    // The dead message takes 348 + 4 bytes from 358 on, which puts message 5 at 710.
    EXPECT_EQ(GetLE32(ix.data() + 14), 358u + 348 + 4);
    EXPECT_EQ(dat.size(), 358u + 352 + 348);
    EXPECT_EQ(uint8_t(dat[358 + 3]), 0x01);

    MsgStatusRec s;
    std::vector<MsgIndexRec> entries;
    std::vector<Message> messages;
    ASSERT_EQ(ReadMsgBase("MSG1", s, entries, messages), 0);
    // Reading follows the index, so the dead message does not appear.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "0123456789");
    EXPECT_EQ(messages[0].header.TextLength, 10);
    EXPECT_EQ(messages[1].header.Number, 5);
    EXPECT_EQ(messages[1].text, "");
}

TEST(MsgBaseFiles, EmptyIndexAndShortReads) {
    TempDir dir;
    MsgStatusRec s = NewMsgStatus();
    dir.WriteFile("MSG2.IX", std::string(reinterpret_cast<const char*>(&s), 6));
    dir.WriteFile("MSG2.DAT", std::string(100, 'x'));
    dos::Handle ix, dat;
    ASSERT_EQ(dos::Open("MSG2.IX", 0x42, ix), 0);
    ASSERT_EQ(dos::Open("MSG2.DAT", 0x42, dat), 0);
    // Starts at a wrong value to show that the call sets it to 0.
    uint32_t count = 99;
    ASSERT_EQ(MsgEntryCount(ix, count), 0);
    EXPECT_EQ(count, 0u);
    MsgStatusRec r;
    ASSERT_EQ(ReadMsgStatus(ix, r), 0);
    EXPECT_EQ(r.NextNumber - 1, 0);
    MsgIndexRec e;
    // Entry 1 would begin at byte 6, just where this file ends.
    EXPECT_EQ(ReadMsgEntry(ix, 1, e), kMsgShortRead);
    MsgHeaderRec h;
    // A header needs 348 bytes and the file has 100.
    EXPECT_EQ(ReadMsgHeaderAt(dat, 0, h), kMsgShortRead);
    char buf[8];
    EXPECT_EQ(ReadMsgTextAt(dat, 0, 0, buf, 8), kMsgShortRead);
    // The text would start past the end of the file, yet asking for nothing succeeds.
    EXPECT_EQ(ReadMsgTextAt(dat, 0, 0, buf, 0), 0);
    dos::Close(ix);
    dos::Close(dat);
}

TEST(MsgBaseFiles, OpenOrCreateNeverTruncates) {
    TempDir dir;
    dir.WriteFile("MSG3.IX", "keep me");
    dos::Handle h;
    // Starts true, so the check below proves that opening an existing file clears it.
    bool created = true;
    ASSERT_EQ(OpenOrCreate("MSG3.IX", 0x42, h, created), 0);
    EXPECT_FALSE(created);
    dos::Close(h);
    EXPECT_EQ(dir.ReadFile("MSG3.IX"), "keep me");

    ASSERT_EQ(OpenOrCreate("MSG4.IX", 0x42, h, created), 0);
    EXPECT_TRUE(created);
    dos::Close(h);
    EXPECT_TRUE(dir.Exists("MSG4.IX"));

    // a directory where the file is expected: an error, never a create over it
    dir.WriteFile("MSG5.IX/x", "");
    EXPECT_NE(OpenOrCreate("MSG5.IX", 0x42, h, created), 0);
    // The flag was still true from MSG4.IX, so a failed call must clear it too.
    EXPECT_FALSE(created);
    // a missing folder: the create fails as well
    EXPECT_NE(OpenOrCreate("NODIR\\MSG6.IX", 0x42, h, created), 0);
}

}  // namespace
}  // namespace tv::msg

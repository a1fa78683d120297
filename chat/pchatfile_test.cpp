/*
 * Tests the chat file at three levels: the name checksum against a second implementation, the
 * splitting of long text, and the ring file as two or more open handles share it. The file tests
 * compare raw bytes as well as the records read back, so they pin the stored format and not just
 * the round trip. Several handles in one process play the partners, and the positions expected
 * follow from the record lengths, so changing a text shifts the numbers after it.
 */
#include "chat/pchatfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "chat/chatfile.h"
#include "chat/test_support.h"
#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

namespace tv::chat {
namespace {

using testing::ChatNode;
using testing::ChatTest;

// Cleared first, so that the bytes behind a short text are defined.
PrivateRec Rec(uint16_t node, std::string_view text) {
    PrivateRec r;
    std::memset(&r, 0, sizeof r);
    r.Node = node;
    r.Text = text;
    return r;
}

TEST(NameCrc, IsTheReflectedCrc32FromZeroWithoutInversion) {
    // The customary check input for CRCs, which pins the table and the start value without needing
    // Python.
    EXPECT_EQ(NameCrc("123456789"), 0x2DFD2D88u);
    EXPECT_EQ(NameCrc(""), 0u);
    // Python's zlib computes the standard CRC-32 (from all ones, inverted at the end); started
    // at all ones it runs from a register of 0, and its inverted result is ours.
    const std::vector<std::string> names = {"Ann Lee", "ANN LEE", "Bob", "a", "Ren\xE9" " Dubois", std::string(25, 'z'),
                                            std::string("\x00\xFF\x80", 3)};
    std::string input;
    for (const auto& n : names) {
        // Bytes travel as decimal numbers, since zero and the values above 127 might not survive
        // as text on the script's input.
        for (unsigned char c : n) input += std::to_string(c) + " ";
        input += "\n";
    }
    const char* script =
        "import sys, zlib\n"
        "for line in sys.stdin:\n"
        "    data = bytes(int(x) for x in line.split())\n"
        "    print(~zlib.crc32(data, 0xFFFFFFFF) & 0xFFFFFFFF)\n";
    auto r = tv::testing::RunProgram({"/usr/bin/env", "python3", "-c", script}, ".", {}, input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream out(r.out);
    for (const auto& n : names) {
        // Wider than 32 bits, so if the script printed too few lines the value left here cannot
        // equal a CRC.
        uint64_t expected = 1ull << 40;
        out >> expected;
        EXPECT_EQ(NameCrc(n), expected) << n;
    }
}

TEST(RecordTexts, CutsAPasteIntoRecordsWithoutBreakingAColourCode) {
    EXPECT_TRUE(RecordTexts("").empty());
    EXPECT_EQ(RecordTexts(std::string(255, 'a')), std::vector<std::string>{std::string(255, 'a')});
    const std::string paste(600, 'p');
    EXPECT_EQ(RecordTexts(paste),
              (std::vector<std::string>{std::string(255, 'p'), std::string(255, 'p'), std::string(90, 'p')}));
    // "@1F@" at 253 to 256 (from 1) would straddle the cut: it goes whole into the second record.
    const std::string coloured = std::string(252, 'c') + "@1F@" + "tail";
    EXPECT_EQ(RecordTexts(coloured), (std::vector<std::string>{std::string(252, 'c'), "@1F@tail"}));
    const std::string ending = std::string(251, 'c') + "@1F@" + "tail";  // ends at 255: stays
    EXPECT_EQ(RecordTexts(ending), (std::vector<std::string>{std::string(251, 'c') + "@1F@", "tail"}));
}

class PChatFileTest : public ChatTest {
protected:
    std::string Bytes() { return home_.ReadFile(ChatFile("PVT7.DAT")); }
    // The first four bytes of the file hold the end position, low byte first.
    uint32_t EofPos() { return GetLE32(Bytes().data()); }
};

TEST_F(PChatFileTest, RecordsAreStoredShortAndBothSidesReadEachOthers) {
    auto a = OpenPChatFile("PVT7"), b = OpenPChatFile("PVT7");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Bytes(), std::string("\x04\0\0\0", 4));
    ASSERT_TRUE(a->PutRec(Rec(3, "hello")));
    ASSERT_TRUE(a->PutRec(Rec(3, "")));  // not written
    ASSERT_TRUE(b->PutRec(Rec(7, "hi")));
    // The end is 4 for the position itself, 8 for "hello" with its head and 5 for "hi" with its
    // head: 17, or 11h. The empty record between them left no trace.
    EXPECT_EQ(Bytes(), std::string("\x11\0\0\0" "\x03\0\x05hello" "\x07\0\x02hi", 17));
    PrivateRec got;
    ASSERT_TRUE(b->GetRec(got));
    EXPECT_EQ(got.Node, 3);
    EXPECT_EQ(got.Text.str(), "hello");
    ASSERT_TRUE(b->GetRec(got));  // its own record too: the reader skips those
    EXPECT_EQ(got.Node, 7);
    EXPECT_FALSE(b->GetRec(got));

    // A late opener starts behind the newest record.
    auto c = OpenPChatFile("PVT7");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ReadPos(), 17u);
    EXPECT_FALSE(c->GetRec(got));

    ASSERT_TRUE(b->PutRec(Rec(kEndMarkerNode, kEndMarkerText)));
    // This handle has read nothing yet, so it passes its own "hello" and the partner's "hi" before
    // the marker, the third record.
    ASSERT_TRUE(a->GetRec(got) && a->GetRec(got) && a->GetRec(got));
    EXPECT_EQ(got.Node, 999);
    EXPECT_TRUE(IsEndMarker(got));
    // E7h 03h is 999 with the low byte first, and 0Ah is the length of the ten-character text: 13
    // bytes in all.
    EXPECT_EQ(Bytes().substr(17), std::string("\xE7\x03\x0A\xCC\xCD\xB9" "DONE" "\xCC\xCD\xB9", 13));
    // The right text from an ordinary node is no end marker, so a caller cannot end the chat by
    // typing it.
    EXPECT_FALSE(IsEndMarker(Rec(7, kEndMarkerText)));

    // The file goes with the last of its users.
    ClosePChatFile(a);
    ClosePChatFile(c);
    EXPECT_TRUE(home_.Exists(ChatFile("PVT7.DAT")));
    ClosePChatFile(b);
    EXPECT_FALSE(home_.Exists(ChatFile("PVT7.DAT")));
}

TEST_F(PChatFileTest, WritingWrapsWhereTheLargestRecordWouldPassTheRing) {
    // A 1 KB ring: 4 + 3 * 254 = 766, where a record of 258 just fits; after one more it wraps.
    auto a = OpenPChatFile("PVT7"), b = OpenPChatFile("PVT7");
    ASSERT_TRUE(a && b);
    // With the 3 bytes of head each record takes 254, which brings three of them to 766.
    const std::string text(251, 't');
    PrivateRec got;
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(a->PutRec(Rec(1, text)));
    EXPECT_EQ(EofPos(), 766u);
    // 766 + 258 is exactly 1024, so this record still goes behind the others, and its 4 bytes move
    // the end to 770.
    ASSERT_TRUE(a->PutRec(Rec(1, "x")));
    EXPECT_EQ(EofPos(), 770u);
    while (b->GetRec(got)) seen.push_back(got.Text.str());
    ASSERT_TRUE(a->PutRec(Rec(1, "wrapped")));  // 770 + 258 > 1024
    EXPECT_EQ(EofPos(), 4u + 10);
    EXPECT_EQ(Bytes().substr(4, 10), std::string("\x01\0\x07wrapped", 10));
    while (b->GetRec(got)) seen.push_back(got.Text.str());
    EXPECT_EQ(seen, (std::vector<std::string>{text, text, text, "x", "wrapped"}));

    // A reader lapped by its partner finds pieces of newer records: it goes on from the newest
    // record and shows nothing false.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(a->PutRec(Rec(1, text)));
    // The three long records ended at 776, too near the ring's end, so this one wraps to 4 and the
    // late reader opens at 12.
    ASSERT_TRUE(a->PutRec(Rec(1, "after")));
    auto late = OpenPChatFile("PVT7");
    ASSERT_TRUE(late);
    // Each takes 203 bytes. Four run from 12 to 824, and the fifth wraps to 4 and ends at 207,
    // covering the place where the late reader stands.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(a->PutRec(Rec(1, std::string(200, char('0' + i)))));
    while (late->GetRec(got)) {
        const std::string t = got.Text.str();
        // The reader at 12 now sees the middle of a text of "4"s: the node reads as 3434h, or
        // 13364, which is no node. GetRec therefore moves to the end and returns false, and this
        // body need not run at all.
        EXPECT_TRUE(t.size() == 200 && t == std::string(200, t[0])) << t.substr(0, 20);
    }
    ASSERT_TRUE(a->PutRec(Rec(1, "newest")));
    ASSERT_TRUE(late->GetRec(got));
    EXPECT_EQ(got.Text.str(), "newest");
}

TEST_F(PChatFileTest, ALockHeldElsewhereGivesUpAndIsReported) {
    auto a = OpenPChatFile("PVT7");
    ASSERT_TRUE(a);
    dos::Handle other;
    ASSERT_EQ(dos::Open(ChatDir() + "PVT7.DAT", kFileModeShared, other), 0);
    // The same byte that PutRec and GetRec lock, taken through a separate handle as a partner
    // would.
    ASSERT_EQ(dos::Lock(other, 0, 1), 0);
    ChatNode node(1, "Ann");
    // The reports reach this node's screen, which is how the lines below can be checked: one for
    // each of the three failures, in order.
    ScopedChat use(node.session);
    EXPECT_FALSE(a->PutRec(Rec(1, "lost")));
    PrivateRec got;
    EXPECT_FALSE(a->GetRec(got));
    EXPECT_FALSE(OpenPChatFile("PVT7"));
    ASSERT_EQ(node.door.lines.size(), 3u);
    EXPECT_EQ(node.door.lines[0], "Error Locking PChatFile: \"" + ChatDir() + "PVT7.DAT\"");
    EXPECT_EQ(node.door.lines[1], "Error locking file!");
    EXPECT_EQ(node.door.lines[2], "Unable to lock chat file: \"" + ChatDir() + "PVT7.DAT\"");
    dos::Unlock(other, 0, 1);
    dos::Close(other);
    // The failed attempts left the handle usable, so once the lock is free the same object writes
    // again.
    EXPECT_TRUE(a->PutRec(Rec(1, "sent")));
}

}  // namespace
}  // namespace tv::chat

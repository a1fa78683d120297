/*
 * Tests the keyword index from its two plain functions, the bucket number and the packed list
 * element, up to whole index files shared by several processes. Words go in through the adding
 * calls, and the outcome is then read from two sides: through Find, and from the bytes on disk,
 * which are compared with worked-out offsets or walked by the separate checker. The fixture runs
 * under the share driver, where a lock's writes are in the file once it is released, so the file
 * can be read right after an add. Under the single-user driver that holds only after a flush, a
 * close or the program's end.
 */
#include "filedb/quickindex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "isam/engine.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/qxcheck/qxcheck.h"
#include "tools/testing/lock_wait.h"
#include "tools/testing/temp_dir.h"

namespace tv::filedb {
namespace {

constexpr const char* kQx = "C:\\ALLFILES.QX";

std::string Hex(std::string_view s) {
    static const char h[] = "0123456789ABCDEF";
    std::string r;
    for (char c : s) {
        if (!r.empty()) r += ' ';
        // The cast keeps characters from 80h up positive; where char is signed they would
        // otherwise index in front of the table.
        r += h[uint8_t(c) >> 4];
        r += h[uint8_t(c) & 15];
    }
    return r;
}

// The four bytes of a LongInt as the file stores them, lowest first: 16384 gives 00 40 00 00. The
// braces make a string of exactly four characters, so zero bytes are kept when several are joined
// with +.
std::string Le(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A fresh directory and an open index for each test. Members are destroyed in reverse order, so
// lost goes before qx although the report set on qx writes into it; TearDown therefore closes the
// index while both still exist.
class QuickIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        isam::IsamUnitInit();
        ASSERT_GT(isam::BTInitIsam(isam::kNetShare, isam::kBufferHeapLimited), 0);
        ASSERT_TRUE(qx.Init(kQx));
        // Turns each report into one line such as "ZIP 3 index locked", so that a test can compare
        // words, record numbers, reasons and their order in one go.
        qx.SetLostWordReport([this](std::string_view w, int32_t n, QxResult why) {
            lost.push_back(std::string(w) + " " + std::to_string(n) + " " + QxResultText(why));
        });
    }
    void TearDown() override {
        qx.Done();
        // A test that stops at a failed ASSERT may leave its fault hook set; clearing it here
        // keeps the hook out of the next test.
        dos::SetFaultHook({});
        isam::IsamUnitInit();
    }
    // The bytes on disk, not the copy the index keeps in memory: words still waiting for a flush
    // do not show here.
    std::string File() const { return dir.ReadFile("ALLFILES.QX"); }
    qxcheck::QxReport Check() const { return qxcheck::CheckQx(File()); }
    // An unknown word gives an empty list, so callers can test for absence. Any other result than
    // Done or NotFound fails the test, with its text, instead of passing for "no records".
    std::vector<int32_t> Records(std::string_view word) {
        std::vector<int32_t> r;
        QxResult res = qx.Find(word, r);
        EXPECT_TRUE(res == QxResult::Done || res == QxResult::NotFound) << QxResultText(res);
        return r;
    }

    tv::testing::TempDir dir;
    TQuickIndex qx;
    std::vector<std::string> lost;
};

TEST(QxBucket, MatchesTheCcittCrcOfPython) {
    // The bucket is the CRC register after the characters were shifted in; Python's crc_hqx
    // computes the remainder of the message times x^16, so the oracle is the register of all but
    // the last two bytes of FF FF + word, with those two bytes added.
    const std::vector<std::string> words = {"A", "B", "Z", "AB", "ABC", "ABCD", "FIL", "FILE", "FILES", "ZIP", "1",
                                            "$$$", "!#$", "\x80\x81\xA5", "\xFF\xFE\xFD", "Q\x9A", "README", "X"};
    // Worked for "A": b is FF FF 41, the CRC of the single byte FF is 1EF0h, and 1EF0h xor FF41h
    // is E1B1h; its low 12 bits, 1B1h, are the 433 expected below. The slice [:3] takes the first
    // three characters as QxBucket does.
    std::string script =
        "import binascii,sys\n"
        "for h in sys.stdin.read().split():\n"
        "  b=b'\\xff\\xff'+bytes.fromhex(h)[:3]\n"
        "  print((binascii.crc_hqx(b[:-2],0)^int.from_bytes(b[-2:],'big'))&0xfff)\n";
    // The words travel as hex, one to a line, so bytes above 7Fh and characters such as $ or #
    // reach the script unchanged, and split() finds exactly one item for each word.
    std::string input;
    for (const std::string& w : words) {
        for (char c : w) {
            char buf[3];
            std::snprintf(buf, sizeof buf, "%02x", uint8_t(c));
            input += buf;
        }
        input += '\n';
    }
    auto r = tv::testing::RunProgram({"/usr/bin/env", "python3", "-c", script}, ".", {}, input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    for (const std::string& w : words) {
        // Stays -1 when the script printed too few lines, because reading at the end of the stream
        // leaves the variable alone; no bucket number can equal it.
        int expected = -1;
        in >> expected;
        EXPECT_EQ(QxBucket(w), expected) << Hex(w);
    }
    EXPECT_EQ(QxBucket("A"), 433);
    EXPECT_EQ(QxBucket("ABC"), 1594);
    EXPECT_EQ(QxBucket("FILE"), QxBucket("FILES"));  // only the first three characters count
}

TEST(QxElement, PacksBothNumbersWithTheirLeadingBits) {
    // b is 1 and a is 15, so the two length fields take bits 0 to 9 and the 14 low bits of D take
    // bits 10 to 23. The leading bit would be bit 24, just past the (1 + 15 + 7) / 8 + 1 = 3
    // bytes. This happens whenever b + a is a multiple of 8; the length a still tells the decoder
    // that the bit is there.
    EXPECT_EQ(Hex(QxPackElement(1, 16384)), "E1 01 00");  // D's leading bit falls outside
    // b is 3, the two low bits of 7 are 11, a is 4 and the three low bits of 9 are 001. That fills
    // bits 0 to 14 and leaves bit 15 of the two bytes for D's leading 1: 9263h, low byte first.
    EXPECT_EQ(Hex(QxPackElement(7, 9)), "63 92");         // inside: bit 15 set
    // The sizes follow (b + a + 7) / 8 + 1. For 255 and 256 that is (8 + 9 + 7) / 8 + 1 = 4. Two
    // numbers of 31 bits, the longest a five-bit length can state, give (31 + 31 + 7) / 8 + 1 = 9,
    // the size the caller's buffer must have.
    const struct { uint32_t R, D; size_t bytes; } cases[] = {
        {1, 1, 2}, {1, 16384, 3}, {7, 9, 2}, {2, 3, 2}, {255, 256, 4}, {100000, 16384, 5},
        {0x7FFFFFFF, 0x7FFFFFFF, 9}, {1, 0x7FFFFFFF, 5}, {0x7FFFFFFF, 1, 5},
    };
    for (auto c : cases) {
        const std::string e = QxPackElement(c.R, c.D);
        EXPECT_EQ(e.size(), c.bytes) << c.R << " " << c.D;
        uint32_t R = 0, D = 0;
        size_t len = 0;
        ASSERT_TRUE(QxUnpackElement(reinterpret_cast<const uint8_t*>(e.data()), e.size(), R, D, len));
        EXPECT_EQ(R, c.R);
        EXPECT_EQ(D, c.D);
        EXPECT_EQ(len, e.size());
        // Cut short, it does not decode.
        EXPECT_FALSE(QxUnpackElement(reinterpret_cast<const uint8_t*>(e.data()), e.size() - 1, R, D, len));
    }
    const uint8_t zero[2] = {0, 0};
    uint32_t R, D;
    size_t len;
    EXPECT_FALSE(QxUnpackElement(zero, 2, R, D, len));  // no bits in R
}

TEST_F(QuickIndexTest, ANewIndexIsItsHeadOfZeroBytes) {
    EXPECT_EQ(File(), std::string(16384, '\0'));
    qx.Done();
    // Opened again it is kept as it is.
    dir.WriteFile("ALLFILES.QX", std::string(16384, '\0') + "x");
    // The odd byte after the head tells the two cases apart: a file made anew would be 16384 bytes
    // long again.
    ASSERT_TRUE(qx.Init(kQx));
    EXPECT_EQ(File().size(), 16385u);
    // A directory that does not exist: no index.
    TQuickIndex other;
    EXPECT_FALSE(other.Init("C:\\NONE\\ALLFILES.QX"));
    EXPECT_NE(other.LastDosError(), 0);
}

TEST_F(QuickIndexTest, AWordThatExtendsAnotherSharesItsCharacters) {
    ASSERT_EQ(qx.QxAddWord("FILE", 1), QxResult::Done);
    ASSERT_EQ(qx.QxAddWord("FILES", 1), QxResult::Done);
    ASSERT_EQ(qx.QxAddWord("FILA", 2), QxResult::Done);
    const std::string f = File();
    // FILE, FILES and FILA have the same first three characters, so all three hang from this one
    // head. The nodes follow in the order of the calls: 21 bytes at 16384, 18 at 16405 and 18 at
    // 16423.
    const uint32_t head = 4 * QxBucket("FIL");
    EXPECT_EQ(f.substr(head, 4), Le(16384));
    // FILE: left FILA, right FILES, record 1, no list, p 0 n 4.
    EXPECT_EQ(f.substr(16384, 21), Le(16384 + 21 + 18) + Le(16384 + 21) + Le(1) + Le(0) + "\x04" "FILE");
    // FILES: p 4, n 1; FILA: p 3 (FIL shared with FILE), n 1.
    EXPECT_EQ(f.substr(16384 + 21, 18), Le(0) + Le(0) + Le(1) + Le(0) + "\x41" "S");
    // The byte p * 16 + n is 3 * 16 + 1 = 31h. The literal is split because A is a hex digit and
    // would otherwise be read as part of the escape.
    EXPECT_EQ(f.substr(16384 + 39, 18), Le(0) + Le(0) + Le(2) + Le(0) + "\x31" "A");
    EXPECT_EQ(f.size(), 16384u + 21 + 18 + 18);
    // The search turns its word to upper case first, so lower case finds FILE's longer neighbour
    // too.
    EXPECT_EQ(Records("files"), std::vector<int32_t>{1});
    EXPECT_EQ(Records("FILA"), std::vector<int32_t>{2});
    // Only whole words match: neither the beginning of a stored word nor a stored word with one
    // more character is found.
    EXPECT_TRUE(Records("FI").empty());
    EXPECT_TRUE(Records("FILESX").empty());
}

TEST_F(QuickIndexTest, RecordListsGrowNewestFirst) {
    ASSERT_EQ(qx.QxAddWord("ZIP", 7), QxResult::Done);
    const size_t size = File().size();
    // Only the node's most recent number is compared. The second 7 is dropped here, but after the
    // 9 a 7 is taken again, which is why the list comes out as 7, 9, 7.
    ASSERT_EQ(qx.QxAddWord("ZIP", 7), QxResult::Done);
    EXPECT_EQ(File().size(), size);  // the same record again changes nothing
    ASSERT_EQ(qx.QxAddWord("ZIP", 9), QxResult::Done);
    ASSERT_EQ(qx.QxAddWord("ZIP", 7), QxResult::Done);
    EXPECT_EQ(Records("ZIP"), (std::vector<int32_t>{7, 9, 7}));
    // The node holds 7 and the list at the last element (R 9, D back to the first); the first
    // (R 7, D its own offset) ends the list.
    const std::string f = File(), first = QxPackElement(7, uint32_t(size)), second = QxPackElement(9, 4);
    EXPECT_EQ(Hex(first), "E3 47 01 04");  // b 3, a 15: (3 + 15 + 7) / 8 + 1 bytes
    // A new record number goes into the node, and the one it displaces moves to a list element.
    // Adding 9 therefore appends the element for the first 7 (4 bytes at size), and adding 7
    // appends the one for 9 (2 bytes at size + 4), whose D is the distance 4 back to the first.
    EXPECT_EQ(f.size(), size + 4 + 2);
    EXPECT_EQ(f.substr(16384 + 8, 8), Le(7) + Le(uint32_t(size + 4)));
    EXPECT_EQ(Hex(f.substr(size, 4)), Hex(first));
    EXPECT_EQ(Hex(f.substr(size + 4, 2)), Hex(second));
    auto report = Check();
    EXPECT_TRUE(report.Sound()) << report.faults[0];
    EXPECT_EQ(report.RecordsOf("ZIP"), (std::vector<int32_t>{7, 9, 7}));
}

TEST_F(QuickIndexTest, LongWordsAreCutAndEmptyOnesIgnored) {
    ASSERT_EQ(qx.QxAddWord("ABCDEFGHIJKLMNOPQRST", 3), QxResult::Done);
    EXPECT_EQ(Records("ABCDEFGHIJKLMNO"), std::vector<int32_t>{3});
    EXPECT_EQ(Records("ABCDEFGHIJKLMNOXYZ"), std::vector<int32_t>{3});  // the search cuts the same way
    // The first node of a tree has no parent to share characters with, so all 15 are stored after
    // the 17 fixed bytes.
    EXPECT_EQ(File().size(), 16384u + 17 + 15);
    // An empty word counts as done: the file does not grow and nothing is reported as lost.
    EXPECT_EQ(qx.QxAddWord("", 3), QxResult::Done);
    EXPECT_EQ(File().size(), 16384u + 17 + 15);
    EXPECT_TRUE(lost.empty());
}

TEST_F(QuickIndexTest, TheLastBucketIsUsed) {
    std::string word;
    // The word.empty() in each loop condition ends all three loops at the first hit.
    for (int a = 'A'; a <= 'Z' && word.empty(); ++a)
        for (int b = 'A'; b <= 'Z' && word.empty(); ++b)
            for (int c = 'A'; c <= 'Z' && word.empty(); ++c)
                if (QxBucket(std::string{char(a), char(b), char(c)}) == 4095) word = {char(a), char(b), char(c)};
    ASSERT_FALSE(word.empty());
    ASSERT_EQ(qx.QxAddWord(word, 5), QxResult::Done);
    // Bucket 4095 has its head at 4 * 4095 = 16380, the last four bytes before the first node, so
    // a head table one entry short would show here.
    EXPECT_EQ(File().substr(16380, 4), Le(16384));
    EXPECT_EQ(Records(word), std::vector<int32_t>{5});
}

TEST_F(QuickIndexTest, TreesGrowAndEveryWordIsFound) {
    // With a fixed seed the standard generator gives the same words on each run, so a failure can
    // be repeated.
    std::mt19937 random(7);
    std::map<std::string, std::vector<int32_t>> expected;
    std::vector<std::string> words;
    for (int i = 0; i < 600; ++i) {
        std::string w;
        const int len = 1 + int(random() % 15);
        // The first character comes from only 13 of the 21, which crowds the words into fewer
        // buckets and makes the trees deeper.
        for (int k = 0; k < len; ++k) w += char("ABCDEFGHIJ0123!#$'-.@"[k == 0 ? random() % 13 : random() % 21]);
        words.push_back(w);
    }
    words.push_back("SAMEPREFIXA");
    // Below the node of SAMEPREFIXA this word shares all ten of its characters and has none of its
    // own to store, the n = 0 case; SAMEPREFIXAB then extends both.
    words.push_back("SAMEPREFIX");
    words.push_back("SAMEPREFIXAB");
    // Each word misses the rounds in which its index plus the record number is a multiple of 3, so
    // the lists differ: word 0 misses round 3 and ends as 5, 4, 2, 1.
    for (int32_t rec = 1; rec <= 5; ++rec)
        for (size_t i = 0; i < words.size(); ++i)
            if ((i + size_t(rec)) % 3 != 0) {
                ASSERT_EQ(qx.QxAddWord(words[i], rec), QxResult::Done) << words[i];
                // Short random words can be drawn twice and then come up twice in one round. The
                // model skips a number equal to its newest, as the index does, and inserts at the
                // front to keep the newest first.
                auto& v = expected[words[i]];
                if (v.empty() || v.front() != rec) v.insert(v.begin(), rec);
            }
    auto report = Check();
    ASSERT_TRUE(report.Sound()) << report.faults[0];
    EXPECT_EQ(report.words.size(), expected.size());
    for (const auto& [w, recs] : expected) {
        EXPECT_EQ(report.RecordsOf(w), recs) << w;
        EXPECT_EQ(Records(w), recs) << w;
    }
    // Some trees hold many words: the buckets of the first three characters are few here.
    std::map<uint16_t, int> perBucket;
    for (const auto& w : report.words) ++perBucket[w.bucket];
    EXPECT_GT(std::max_element(perBucket.begin(), perBucket.end(), [](auto& a, auto& b) { return a.second < b.second; })
                  ->second,
              3);
}

TEST_F(QuickIndexTest, WordsInOrderGrowTheSameTreeAlongTheSortedTable) {
    // names numbered in order share their bucket and make its tree a list: the sorted table must
    // find the very places the walk finds
    TQuickIndex walked;
    // This index takes the plain walk down the tree for each word and serves as the yardstick for
    // qx, which keeps the sorted table switched on.
    walked.sortedLookup = false;
    ASSERT_TRUE(walked.Init("C:\\WALKED.QX"));
    std::vector<std::string> words;
    // The numbers all have six digits, so the order of the text is the order of the numbers and
    // each word becomes the right child of the one before.
    for (int i = 1; i <= 1500; ++i) words.push_back("IMG" + std::to_string(100000 + i) + ".GIF");
    for (int i = 1500; i >= 1; --i) words.push_back("PIC" + std::to_string(100000 + i));  // descending
    // 7919 and 3000 have no common factor, so the 300 numbers are all different and land scattered
    // among the IMG words and beyond them. The word count checked at the end relies on no word
    // being repeated in the list.
    for (int i = 0; i < 300; ++i) words.push_back("IMG" + std::to_string(100000 + (i * 7919) % 3000) + "X");
    int32_t rec = 0;
    for (const std::string& w : words) {
        ++rec;
        ASSERT_EQ(qx.QxAddWord(w, rec), QxResult::Done) << w;
        ASSERT_EQ(walked.QxAddWord(w, rec), QxResult::Done) << w;
        if (rec % 5 == 0) {  // a word met again gets the record too
            // The index rec / 2 is always below rec, so this word is already in the tree: at rec
            // 10 it is words[5], first added as record 6.
            ASSERT_EQ(qx.QxAddWord(words[size_t(rec / 2)], rec), QxResult::Done);
            ASSERT_EQ(walked.QxAddWord(words[size_t(rec / 2)], rec), QxResult::Done);
        }
    }
    // Both words would be met again only at a rec whose half is their index (1499 or 2999). Those
    // are 2998 and 2999, not multiples of 5, and 5998 and 5999, beyond the 3300 words, so each
    // keeps a single record.
    EXPECT_EQ(Records("IMG101500.GIF"), (std::vector<int32_t>{1500}));
    EXPECT_EQ(Records("PIC100001"), (std::vector<int32_t>{3000}));
    // Both are closed before the files are compared, so nothing can still be waiting in memory.
    // Equal bytes mean that each node, link and list element went to the same place in the same
    // order.
    qx.Done();
    walked.Done();
    const std::string sorted = File(), plain = dir.ReadFile("WALKED.QX");
    EXPECT_TRUE(sorted == plain) << sorted.size() << " " << plain.size();
    auto report = Check();
    ASSERT_TRUE(report.Sound()) << report.faults[0];
    EXPECT_EQ(report.words.size(), words.size());
    ASSERT_TRUE(qx.Init(kQx));
}

TEST_F(QuickIndexTest, TwoNodesAddingInTurnSeeEachOther) {
    TQuickIndex other;
    ASSERT_TRUE(other.Init(kQx));
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(qx.QxAddWord("WORD" + std::to_string(i), i + 1), QxResult::Done);
        // The second node works on words the first one added earlier: WORD0 gets 100 and 101 in
        // the first two rounds, WORD19 gets 138 and 139 in the last two. WORD20 and up are never
        // touched by it.
        ASSERT_EQ(other.QxAddWord("WORD" + std::to_string(i / 2), 100 + i), QxResult::Done);
        std::vector<int32_t> recs;
        ASSERT_EQ(other.Find("WORD" + std::to_string(i), recs), QxResult::Done);
        // The list is newest first, so its last entry is the number the first node gave. In round
        // 0 the list is 100, 1.
        EXPECT_EQ(recs.back(), i + 1);
    }
    auto report = Check();
    ASSERT_TRUE(report.Sound()) << report.faults[0];
    EXPECT_EQ(Records("WORD0"), (std::vector<int32_t>{101, 100, 1}));
    EXPECT_EQ(report.RecordsOf("WORD39"), (std::vector<int32_t>{40}));
    EXPECT_EQ(report.RecordsOf("WORD19"), (std::vector<int32_t>{139, 138, 20}));
}

TEST_F(QuickIndexTest, ALockedIndexLosesTheWordAfterItsTriesAndSaysSo) {
    // The waits between tries run on this clock, so they are counted and added up without taking
    // real time.
    FakeClock clock;
    ScopedClock scoped(clock);
    dos::Handle h;
    ASSERT_EQ(dos::Open(kQx, 66, h), 0);
    ASSERT_EQ(dos::Lock(h, 0, 1), 0);  // another node in the middle of an insertion
    EXPECT_EQ(qx.QxAddWord("ZIP", 3), QxResult::LockFailed);
    // There is no wait after the last try, so 101 tries make 100 waits; each is 99 ms at the most.
    EXPECT_EQ(clock.Sleeps(), kQxLockTries - 1);
    EXPECT_LE(clock.SleptMs(), 99 * (kQxLockTries - 1));
    qx.QxAddWords({"ONE", "TWO"}, 4);  // one record's words share their tries
    EXPECT_EQ(clock.Sleeps(), 2 * (kQxLockTries - 1));
    // Words that fail under one shared lock are still reported one by one.
    EXPECT_EQ(lost, (std::vector<std::string>{"ZIP 3 index locked", "ONE 4 index locked", "TWO 4 index locked"}));
    EXPECT_EQ(qx.LostWords(), 3u);
    std::vector<int32_t> recs;
    EXPECT_EQ(qx.Find("ZIP", recs), QxResult::LockFailed);
    dos::Unlock(h, 0, 1);
    dos::Close(h);
    EXPECT_EQ(File(), std::string(16384, '\0'));
    EXPECT_EQ(qx.QxAddWord("ZIP", 3), QxResult::Done);
    EXPECT_EQ(Records("ZIP"), std::vector<int32_t>{3});
}

TEST_F(QuickIndexTest, DamagedLinksAndFailedWritesLeaveTheWordOutAndSaySo) {
    ASSERT_EQ(qx.QxAddWord("FILE", 1), QxResult::Done);
    // Closed before the file is altered, so that the next Init has to take the damage from the
    // disk.
    qx.Done();
    std::string f = File();
    const uint32_t zipHead = 4 * QxBucket("ZIP");
    // Offsets in use are below the file size, so a link equal to it is the smallest one that is
    // out of range.
    f.replace(zipHead, 4, Le(uint32_t(f.size())));  // a bucket head at the end of the file
    f.replace(16384 + 4, 4, Le(100));              // FILE's right link into the head
    dir.WriteFile("ALLFILES.QX", f);
    ASSERT_TRUE(qx.Init(kQx));
    EXPECT_EQ(qx.QxAddWord("ZIP", 2), QxResult::Damaged);
    EXPECT_EQ(qx.QxAddWord("FILES", 2), QxResult::Damaged);
    EXPECT_EQ(qx.QxAddWord("FILA", 2), QxResult::Done);  // the left side is sound
    std::vector<int32_t> recs;
    EXPECT_EQ(qx.Find("ZIP", recs), QxResult::Damaged);
    EXPECT_EQ(qx.Find("FILES", recs), QxResult::Damaged);
    // The two failed searches add nothing here: the report is for insertions only.
    EXPECT_EQ(lost, (std::vector<std::string>{"ZIP 2 index damaged", "FILES 2 index damaged"}));
    auto report = Check();
    EXPECT_EQ(report.faults.size(), 2u);

    // A full disk: nothing points at what did not reach the file.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        // A count of zero with no error code is how DOS answers a write to a full disk, so a check
        // of the error code alone would miss it.
        if (op == dos::Op::Write && path.ends_with("ALLFILES.QX")) count = 0;
        return 0;
    });
    const size_t before = File().size();
    // The result is not compared, because the write itself is only tried when the lock is
    // released; the lost-word report below is what tells of the failure.
    qx.QxAddWord("README", 2);
    dos::SetFaultHook({});
    EXPECT_EQ(File().size(), before);
    EXPECT_EQ(lost.back(), "README 2 I/O error");
    EXPECT_EQ(qx.QxAddWord("README", 2), QxResult::Done);
    EXPECT_EQ(Records("README"), std::vector<int32_t>{2});
}

TEST_F(QuickIndexTest, UnderTheSingleUserDriverWritesGoOutTogether) {
    qx.Done();
    // The fixture has already started the share driver, so the engine is reset before the
    // single-user one is chosen, with the index closed across the change.
    isam::IsamUnitInit();
    ASSERT_GT(isam::BTInitIsam(isam::kNetSingleUser, isam::kBufferHeapLimited), 0);
    ASSERT_TRUE(qx.Init(kQx));
    ASSERT_EQ(qx.QxAddWord("FILE", 1), QxResult::Done);
    ASSERT_EQ(qx.QxAddWord("FILE", 2), QxResult::Done);
    ASSERT_EQ(qx.QxAddWord("ZIP", 2), QxResult::Done);
    EXPECT_EQ(File(), std::string(16384, '\0'));  // nothing written yet
    // Answered from the copy in memory, since the file still holds nothing but its empty head.
    EXPECT_EQ(Records("FILE"), (std::vector<int32_t>{2, 1}));
    ASSERT_TRUE(qx.Flush());
    auto report = Check();
    ASSERT_TRUE(report.Sound()) << report.faults[0];
    EXPECT_EQ(report.RecordsOf("FILE"), (std::vector<int32_t>{2, 1}));
    const size_t flushed = File().size();

    // What the disk refuses at the close is reported word by word, and the file stays sound.
    ASSERT_EQ(qx.QxAddWord("FILE", 3), QxResult::Done);
    ASSERT_EQ(qx.QxAddWord("README", 3), QxResult::Done);
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && path.ends_with("ALLFILES.QX")) count = 0;
        return 0;
    });
    qx.Done();
    dos::SetFaultHook({});
    // Both calls had returned Done, so the report is the only sign of the loss. It names just the
    // words added since the last flush; FILE 1, FILE 2 and ZIP 2 are already on disk.
    EXPECT_EQ(lost, (std::vector<std::string>{"FILE 3 I/O error", "README 3 I/O error"}));
    // The appended bytes go out before the links, so when they fail no link has been changed to
    // point at them.
    EXPECT_EQ(File().size(), flushed);
    EXPECT_TRUE(Check().Sound());

    // A program that stops without closing the index (a fatal stop) still writes it out.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TQuickIndex* mine = new TQuickIndex;  // never closed
        if (!mine->Init(kQx) || mine->QxAddWord("STOPPED", 9) != QxResult::Done) _exit(2);
        // std::exit runs the exit handlers but does not destroy an object left on the heap, so the
        // pending word can reach the file only through the write at program end. _exit above skips
        // the handlers, and its code 2 keeps a failed set-up apart from the expected 1.
        std::exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    report = Check();
    ASSERT_TRUE(report.Sound()) << report.faults[0];
    EXPECT_EQ(report.RecordsOf("STOPPED"), std::vector<int32_t>{9});
}

TEST_F(QuickIndexTest, FourWritersAndACheckingReaderFindEveryPair) {
    // Word 4 of writer 2 is "ABB4W2". The third character takes only three values, so the 480
    // words share at most three buckets.
    constexpr int kWriters = 4, kWords = 120;
    // Disjoint words that share their first characters, so the writers meet in the same trees.
    auto word = [](int w, int i) { return std::string("AB") + char('A' + i % 3) + std::to_string(i) + "W" + std::to_string(w); };
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            tv::testing::LockWaitClock waits(dir.Root());
            SetClock(&waits);
            TQuickIndex mine;
            int rc = mine.Init(kQx) ? 0 : 2;
            mine.SetLostWordReport([](std::string_view w, int32_t n, QxResult why) {  // why, for the failure
                std::fprintf(stderr, "lost %.*s %d: %s\n", int(w.size()), w.data(), n, QxResultText(why));
            });
            for (int i = 0; i < kWords && rc == 0; ++i) {
                mine.QxAddWords({word(w, i)}, 1000 * w + i + 1);
                // The second word is one of the writer's own, sometimes not yet added: 7 and 120
                // have no common factor, so each word is the partner once. For i = 0, 20, 40 and
                // so on both words are the same. Numbers from 500 up stay clear of the 1 to 120 of
                // the first call.
                mine.QxAddWords({word(w, i), word(w, (i * 7) % kWords)}, 1000 * w + 500 + i);
            }
            if (mine.LostWords() != 0) rc = 1;
            // _exit runs neither destructors nor exit handlers, so the index is closed by hand.
            // The exit code is 2 for a failed open and 1 for a lost word.
            mine.Done();
            _exit(rc);
        }
        pids.push_back(pid);
    }
    int checks = 0, running = kWriters;
    std::vector<int> codes;
    while (running > 0) {
        // A consistent picture under the lock: every link inside the file, every list decoding.
        ASSERT_TRUE(qx.QxLock());
        // Size and contents are read under one lock, so no writer can append or change a link
        // between the two reads. The check runs after the release and does not hold the writers
        // up.
        uint32_t size = 0, done = 0;
        ASSERT_EQ(dos::FileSize(qx.Handle(), size), 0);
        std::string image(size, '\0');
        ASSERT_EQ(dos::ReadAt(qx.Handle(), 0, image.data(), size, done), 0);
        qx.QxUnlock();
        auto report = qxcheck::CheckQx(image);
        ASSERT_TRUE(report.Sound()) << report.faults[0];
        ++checks;
        for (pid_t& pid : pids) {
            int status = 0;
            // A finished writer's entry is set to 0 and must then be passed over, because waitpid
            // with 0 would wait for any child of the process group.
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                // A writer ended by a signal has no exit code; 128 makes it differ from the zeros
                // expected below.
                codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128);
                pid = 0;
                --running;
            }
        }
    }
    EXPECT_EQ(codes, std::vector<int>(kWriters, 0));
    EXPECT_GT(checks, 0);
    auto report = Check();
    ASSERT_TRUE(report.Sound()) << report.faults[0];
    EXPECT_EQ(report.words.size(), size_t(kWriters * kWords));
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kWords; ++i) {
            // A word's numbers may come in either order, since it can be added as a partner before
            // its own turn: word 7 gets 501 in round 1 and 8 in round 7. Hence the search through
            // the list instead of a comparison with a fixed one.
            std::vector<int32_t> recs = report.RecordsOf(word(w, i));
            EXPECT_NE(std::find(recs.begin(), recs.end(), 1000 * w + i + 1), recs.end()) << word(w, i);
            EXPECT_NE(std::find(recs.begin(), recs.end(), 1000 * w + 500 + i), recs.end()) << word(w, i);
            // The checker's reading of the file and the index's own search must give the same list
            // in the same order.
            EXPECT_EQ(Records(word(w, i)), recs);
        }
}

}  // namespace
}  // namespace tv::filedb

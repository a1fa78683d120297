/*
 * Checks how fileblocks are named, created, opened, closed and recovered, mostly by comparing file
 * bytes in a test directory with the layouts in formats.h. CreateTest calls CreateFileBlock and
 * reads the DAT and IX files back. OpenTest makes fileblocks, often damages them on disk, and
 * looks at the handle or error that OpenFileBlock gives. JournalTest leaves a DIA journal behind,
 * written by hand or by a forked child that dies in mid-operation, and opens again to trigger the
 * replay. Fault hooks stay set until they are replaced, so the tests clear them once the operation
 * they are meant for is over.
 */
#include "isam/fileblock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "isam/btree.h"
#include "isam/records.h"
#include "isam/test_support.h"

namespace tv::isam {
namespace {

using testing::EngineTest;

// Negative values pass through the cast to uint32_t, so -1, the end mark of a free chain, becomes
// four FF bytes.
std::string Le32(int32_t v) {
    std::string s(4, '\0');
    PutLE32(s.data(), uint32_t(v));
    return s;
}
std::string Le16(uint16_t v) {
    std::string s(2, '\0');
    PutLE16(s.data(), v);
    return s;
}

TEST(FileblockNames, SplitsAndReplacesExtensions) {
    // An extension counts only after the last backslash, so the dot in B.B stays. A semicolon
    // separates the data path from the index path, the dialog file follows the data path, a third
    // part is ignored and spaces are dropped.
    const struct { const char* name; const char* dat; const char* ix; const char* dia; } cases[] = {
        {"C:\\BBS\\USERS", "C:\\BBS\\USERS.DAT", "C:\\BBS\\USERS.IX", "C:\\BBS\\USERS.DIA"},
        {"C:\\BBS\\USERS.XYZ", "C:\\BBS\\USERS.DAT", "C:\\BBS\\USERS.IX", "C:\\BBS\\USERS.DIA"},
        {"C:\\B.B\\USERS", "C:\\B.B\\USERS.DAT", "C:\\B.B\\USERS.IX", "C:\\B.B\\USERS.DIA"},
        {"A;B", "A.DAT", "B.IX", "A.DIA"},
        {"C:\\D\\A ; C:\\E\\B;junk", "C:\\D\\A.DAT", "C:\\E\\B.IX", "C:\\D\\A.DIA"},
        {"MY FILE", "MYFILE.DAT", "MYFILE.IX", "MYFILE.DIA"},
    };
    for (auto c : cases) {
        FileblockNames n = MakeFileblockNames(c.name);
        EXPECT_EQ(n.dat, c.dat) << c.name;
        EXPECT_EQ(n.ix, c.ix) << c.name;
        EXPECT_EQ(n.dia, c.dia) << c.name;
    }
    // 70 characters plus an extension would pass kMaxFileNameLen, so the result is held to exactly
    // 64.
    EXPECT_EQ(WithExtension(std::string(70, 'N'), "DAT").size(), 64u);
}

using CreateTest = EngineTest;

TEST_F(CreateTest, LaysOutEmptyDataAndIndexFiles) {
    Start();
    // Index 1 has keys of 35 bytes, index 2 keys of 3 bytes with duplicates allowed. That gives
    // pages of 62 * 44 + 6 = 2734 and 62 * 12 + 6 = 750 bytes.
    KeyDescrSet keys = Keys({{35, 0}, {3, 1}});
    CreateFileBlock("C:\\TWO", 100, 2, keys);
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    std::string dat = dir.ReadFile("TWO.DAT");
    std::string expectDat = Le32(-1) + Le32(0) + Le32(0) + Le32(100) + Le32(2) + std::string(1, '\0');
    // The 21 header bytes take up a whole record, number 0, so an empty file is one record long
    // and the rest of it is zero.
    expectDat.resize(100, '\0');
    EXPECT_EQ(dat, expectDat);

    std::string ix = dir.ReadFile("TWO.IX");
    ASSERT_EQ(ix.size(), 3484u);  // one row: 2734 + 750
    // Each index header is 26 bytes: five numbers, the duplicates flag, a zero byte and the key
    // count. It sits at the start of that index's slice of row 0, so the header of index 2 begins
    // where the 2734-byte page of index 1 ends.
    std::string h1 = Le32(-1) + Le32(0) + Le32(0) + Le32(2734) + Le32(0) + '\0' + '\0' + Le32(0);
    std::string h2 = Le32(-1) + Le32(0) + Le32(0) + Le32(750) + Le32(0) + '\x01' + '\0' + Le32(0);
    EXPECT_EQ(ix.substr(0, 26), h1);
    EXPECT_EQ(ix.substr(2734, 26), h2);
    EXPECT_EQ(ix.substr(26, 2734 - 26), std::string(2734 - 26, '\0'));
    EXPECT_FALSE(dir.Exists("TWO.DIA"));

    // No keys: no index file.
    CreateFileBlock("C:\\NOKEYS", 30, 0, keys);
    ASSERT_TRUE(engine().IsamSucceeded);
    EXPECT_TRUE(dir.Exists("NOKEYS.DAT"));
    EXPECT_FALSE(dir.Exists("NOKEYS.IX"));
}

TEST_F(CreateTest, RefusesBadArgumentsBeforeTouchingAnyFile) {
    Start();
    dir.WriteFile("OLD.DAT", "keep me");
    // The values lie just outside the limits: 20 is one below kMinRecLen, 101 one above kMaxKeys
    // and 36 one above kMaxKeyLen. A key length of 0 is refused as well.
    const struct { int32_t recLen; int numKeys; uint8_t keyLen2; int16_t error; } cases[] = {
        {20, 1, 5, 10020}, {-1, 1, 5, 10020}, {30, 101, 5, 10050}, {30, -1, 5, 10050},
        {30, 2, 36, 10055}, {30, 2, 0, 10055},
    };
    for (auto c : cases) {
        KeyDescrSet keys{};
        for (int k = 1; k <= 100; ++k) keys[k] = {10, 0};
        // Only the rows with two keys depend on this length; in the others the record length or
        // the key count is the wrong value.
        keys[2].KeyLen = c.keyLen2;
        CreateFileBlock("C:\\OLD", c.recLen, c.numKeys, keys);
        EXPECT_EQ(Error(), c.error) << c.recLen << " " << c.numKeys;
        EXPECT_EQ(dir.ReadFile("OLD.DAT"), "keep me");
        EXPECT_FALSE(dir.Exists("OLD.IX"));
    }
    // 21 is the smallest legal record length. This call also shows that an existing file is
    // replaced once the arguments are valid: the 7 old bytes become one 21-byte header record.
    CreateFileBlock("C:\\OLD", 21, 0, KeyDescrSet{});
    EXPECT_TRUE(engine().IsamSucceeded);
    EXPECT_EQ(dir.ReadFile("OLD.DAT").size(), 21u);
}

// A disk that fills up while the files are made: what was made goes again, so that the next
// start makes the database anew instead of finding a half-made one it can only refuse.
TEST_F(CreateTest, AFileblockThatCannotBeMadeWholeLeavesNoFile) {
    Start();
    for (const char* failing : {"NEW.DAT", "NEW.IX"}) {
        // Setting count to 0 while returning 0 makes the write succeed without storing a byte,
        // which is how DOS reports a full disk.
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
            if (op == dos::Op::Write && path.ends_with(failing)) count = 0;
            return 0;
        });
        KeyDescrSet keys{};
        keys[1] = {10, 0};
        CreateFileBlock("C:\\NEW", 30, 1, keys);
        EXPECT_EQ(Error(), kErrWrite) << failing;
        // The hook refers to the loop variable, so it has to be gone before this pass of the loop
        // ends.
        dos::SetFaultHook({});
        EXPECT_FALSE(dir.Exists("NEW.DAT")) << failing;
        EXPECT_FALSE(dir.Exists("NEW.IX")) << failing;
    }
}

// Two nodes that find the database missing make it at the same moment: the one whose data file
// comes second finds the other's there, and both then open one whole fileblock.
TEST_F(CreateTest, AFileblockAnotherProgramMakesMeanwhileIsKeptWhole) {
    Start();
    KeyDescrSet keys{};
    keys[1] = {10, 0};
    CreateFileBlock("C:\\OTHER", 30, 1, keys);
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    // A fileblock does not contain its own name, so files made with the same arguments under
    // another name are byte for byte what the other node would produce.
    const std::string otherDat = dir.ReadFile("OTHER.DAT"), otherIx = dir.ReadFile("OTHER.IX");
    bool made = false;
    dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        if (op == dos::Op::Create && path.ends_with("NEW.DAT") && !made) {
            made = true;  // the other node's data file, made just before this one's
            dir.WriteFile("NEW.DAT", otherDat);
        }
        return 0;
    });
    CreateFileBlock("C:\\NEW", 30, 1, keys);
    dos::SetFaultHook({});
    // Without this check the test could pass even if the hook had never met the create of NEW.DAT.
    ASSERT_TRUE(made);
    EXPECT_TRUE(engine().IsamSucceeded) << Error();
    ASSERT_TRUE(dir.Exists("NEW.IX"));
    // The other node has supplied only the data file so far, so the index must come from this
    // call, and it has to match that data file.
    EXPECT_EQ(dir.ReadFile("NEW.IX"), otherIx);
    Fileblock* fb = nullptr;
    OpenFileBlock(fb, "C:\\NEW", false, false, false, false);
    ASSERT_TRUE(fb) << Error();
    // Adding a key uses both files together, which shows that the mixed pair works as one
    // fileblock.
    AddKey(fb, 1, 1, "ONE");
    EXPECT_TRUE(engine().IsamSucceeded) << Error();
    CloseFileBlock(fb);
}

TEST_F(CreateTest, RefusesToReplaceAFileblockThatIsOpen) {
    Start();
    CreateFileBlock("C:\\BUSY", 30, 0, KeyDescrSet{});
    Fileblock* fb = nullptr;
    OpenFileBlock(fb, "C:\\BUSY", false, false, false, false);
    ASSERT_TRUE(fb);
    // The different record length makes a replacement visible: the file would then be 40 bytes
    // long instead of 30.
    CreateFileBlock("C:\\BUSY", 40, 0, KeyDescrSet{});
    EXPECT_FALSE(engine().IsamSucceeded);
    EXPECT_EQ(dir.ReadFile("BUSY.DAT").size(), 30u);
    CloseFileBlock(fb);
}

// Fixture for tests that open a fileblock. JournalTest derives from it and uses the same helpers.
class OpenTest : public EngineTest {
protected:
    // Makes a fileblock with 40-byte records and numKeys indexes of key length 10, replacing an
    // earlier one of that name. The ASSERT inside ends only this helper, not the test that called
    // it.
    void Make(const char* name = "C:\\F", int numKeys = 1) {
        KeyDescrSet keys{};
        for (int k = 1; k <= numKeys; ++k) keys[k] = {10, 0};
        CreateFileBlock(name, 40, numKeys, keys);
        ASSERT_TRUE(engine().IsamSucceeded);
    }
    // Overwrites bytes in place, so the file keeps its size as long as at + bytes.size() lies
    // within it. An offset beyond the end makes std::string::replace throw.
    void Patch(const char* file, size_t at, const std::string& bytes) {
        std::string s = dir.ReadFile(file);
        s.replace(at, bytes.size(), bytes);
        dir.WriteFile(file, s);
    }
    // Shared by the steps of one test. A failed open leaves it null, and so does CloseFileBlock.
    Fileblock* fb = nullptr;
};

TEST_F(OpenTest, RefusesDamagedFiles) {
    Start();
    // Offsets 20 and 16 of the data file are InUse and NumKeys; offset 12 of the index file is
    // PageSize. 2735 fits no key length, since 2735 - 6 is not a multiple of 62, while 62 * 45 + 6
    // fits the length 36, one above the limit.
    const struct { const char* file; size_t at; std::string bytes; int16_t error; } cases[] = {
        {"F.DAT", 20, std::string(1, '\x01'), 10010},  // in use: a program ended without closing
        {"F.DAT", 16, Le32(101), 10060},
        {"F.IX", 12, Le32(2735), 10120},
        {"F.IX", 12, Le32(62 * 45 + 6), 10121},  // key length 36
    };
    for (auto& c : cases) {
        // Each case starts from fresh files, so the damage of the case before does not decide the
        // error.
        Make();
        Patch(c.file, c.at, c.bytes);
        OpenFileBlock(fb, "C:\\F", false, false, false, false);
        EXPECT_EQ(Error(), c.error) << c.file << " " << c.at;
        EXPECT_EQ(fb, nullptr);
        EXPECT_TRUE(engine().openFileblocks.empty());
    }
    OpenFileBlock(fb, "C:\\NONE", false, false, false, false);
    EXPECT_EQ(Error(), 9903);
    Make();
    // An index file that is there but empty gives another error than one that is missing, which is
    // checked next.
    dir.WriteFile("F.IX", "");
    OpenFileBlock(fb, "C:\\F", false, false, false, false);
    EXPECT_EQ(Error(), 10070);
    std::remove(dir.Linux("F.IX").c_str());
    OpenFileBlock(fb, "C:\\F", false, false, false, false);
    EXPECT_EQ(Error(), 10010);
}

TEST_F(OpenTest, ReadOnlyNeverCreatesADialogFile) {
    Start(kNetShare);
    Make();
    for (bool shared : {false, true})
        for (bool net : {false, true}) {
            // The flags are read-only, shared, save mode and net, in that order. Save mode is
            // asked for throughout, yet the opens that succeed make no dialog file.
            OpenFileBlock(fb, "C:\\F", true, shared, true, net);
            if (net && !shared) {
                EXPECT_EQ(Error(), 10440);  // the dialog file would be needed
                continue;
            }
            ASSERT_TRUE(fb) << Error();
            EXPECT_FALSE(dir.Exists("F.DIA"));
            int32_t ref = 0;
            AddRec(fb, ref, "x");
            EXPECT_EQ(Error(), 10065);
            CloseFileBlock(fb);
            EXPECT_TRUE(engine().IsamSucceeded);
        }
    // A half-written journal cannot be repaired read-only.
    dir.WriteFile("F.DIA", std::string(1, '\0') + Le16(1000) + std::string(10, '\0'));
    // The journal breaks off early: a header entry needs 32 bytes after its code, and only 10 are
    // there.
    OpenFileBlock(fb, "C:\\F", true, false, false, true);
    EXPECT_EQ(Error(), 10440);
    EXPECT_EQ(fb, nullptr);
}

TEST_F(OpenTest, DialogFileSizesFollowTheKeyCount) {
    Start(kNetShare);
    // A slot takes (keys + 1) / 8 + 1 bytes, and there are 251 slots after 3 leading bytes. 6 keys
    // give 3 + 251 * 1 = 254, 14 give 3 + 251 * 2 = 505, and 15 start a third byte: 3 + 251 * 3 =
    // 756.
    for (auto [keys, size] : {std::pair{6, 254u}, {8, 505u}, {0, 254u}, {14, 505u}, {15, 756u}}) {
        Make("C:\\N", keys);
        OpenFileBlock(fb, "C:\\N", false, false, false, true);
        ASSERT_TRUE(fb) << Error();
        std::string dia = dir.ReadFile("N.DIA");
        EXPECT_EQ(dia.size(), size) << keys;
        EXPECT_EQ(dia.substr(1, 2), Le16(2000));
        CloseFileBlock(fb);
        // The next key count needs another slot size, so the area must be built anew.
        std::remove(dir.Linux("N.DIA").c_str());
    }
}

TEST_F(OpenTest, PlainOpenDeletesAStaleDialogFileUnlessItIsHeldOpen) {
    Start(kNetShare);
    Make();
    dir.WriteFile("F.DIA", std::string(1, '\0'));
    OpenFileBlock(fb, "C:\\F", false, false, false, false);
    ASSERT_TRUE(fb);
    EXPECT_FALSE(dir.Exists("F.DIA"));
    CloseFileBlock(fb);

    // Another program holds the dialog file: the open fails instead of removing it.
    Fileblock* net = nullptr;
    // This second handle, opened with the net flag, plays the other program and keeps the dialog
    // file open.
    OpenFileBlock(net, "C:\\F", false, false, false, true);
    ASSERT_TRUE(net);
    OpenFileBlock(fb, "C:\\F", false, false, false, false);
    EXPECT_EQ(Error(), 10140);
    EXPECT_EQ(fb, nullptr);
    EXPECT_TRUE(dir.Exists("F.DIA"));
    CloseFileBlock(net);
}

TEST_F(OpenTest, CloseTwiceAndThroughAStaleCopy) {
    Start();
    Make();
    OpenFileBlock(fb, "C:\\F", false, false, false, false);
    ASSERT_TRUE(fb);
    // CloseFileBlock clears only the variable it is given, so this copy keeps the old pointer.
    Fileblock* copy = fb;
    CloseFileBlock(fb);
    EXPECT_TRUE(engine().IsamSucceeded);
    EXPECT_EQ(fb, nullptr);
    // A null handle and a stale one give different errors: 10445 here, 10080 for the copy below.
    CloseFileBlock(fb);
    EXPECT_EQ(Error(), 10445);
    CloseFileBlock(copy);
    EXPECT_EQ(Error(), 10080);
}

TEST_F(OpenTest, InUseByteIsSetByTheFirstChangeAndClearedByClose) {
    Start();
    Make();
    OpenFileBlock(fb, "C:\\F", false, false, false, false);
    ASSERT_TRUE(fb);
    EXPECT_EQ(dir.ReadFile("F.DAT")[20], 0);
    int32_t ref = 0;
    // AddRec is given no length, so the buffer has to be as long as a record.
    char rec[40] = "first";
    AddRec(fb, ref, rec);
    // The byte must be on disk before the close; otherwise a program that dies in between would
    // leave no trace of its unsaved changes.
    EXPECT_EQ(dir.ReadFile("F.DAT")[20], 1);
    CloseFileBlock(fb);
    std::string dat = dir.ReadFile("F.DAT");
    EXPECT_EQ(dat[20], 0);
    // Offset 8 is RecordCount. The size of 80 is the header record plus one record of 40 bytes.
    EXPECT_EQ(dat.substr(8, 4), Le32(1));
    EXPECT_EQ(dat.size(), 80u);
}

// Index pages that cannot be written back at the close (a full disk) leave the file marked in use,
// so that the next open asks for a rebuild instead of trusting records the index does not hold.
TEST_F(OpenTest, ACloseThatCannotWriteTheIndexLeavesTheFileInUse) {
    Start();
    Make();
    OpenFileBlock(fb, "C:\\F", false, false, false, false);
    ASSERT_TRUE(fb);
    char rec[40] = "first";
    int32_t ref = 0;
    AddRec(fb, ref, rec);
    AddKey(fb, 1, ref, "FIRST");
    ASSERT_TRUE(engine().IsamSucceeded);
    // Only index writes fail here. The data file could still be written, so an InUse byte of 1
    // after the close means that it was kept on purpose.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && path.ends_with("F.IX")) count = 0;
        return 0;
    });
    CloseFileBlock(fb);
    EXPECT_EQ(Error(), 10160);
    dos::SetFaultHook({});
    EXPECT_EQ(dir.ReadFile("F.DAT")[20], 1);
    OpenFileBlock(fb, "C:\\F", false, false, false, false);
    EXPECT_FALSE(fb);
    EXPECT_EQ(Error(), 10010);
}

TEST_F(OpenTest, SevenRecordsOfOneHundredBytesMakeAnEightHundredByteFile) {
    Start();
    CreateFileBlock("C:\\H", 100, 0, KeyDescrSet{});
    OpenFileBlock(fb, "C:\\H", false, false, false, false);
    ASSERT_TRUE(fb);
    for (int i = 1; i <= 7; ++i) {
        int32_t ref = 0;
        // The temporary string lives until the end of this full expression, so its data stays
        // valid during the call.
        AddRec(fb, ref, std::string(100, char('0' + i)).data());
        EXPECT_EQ(ref, i);
    }
    CloseFileBlock(fb);
    std::string dat = dir.ReadFile("H.DAT");
    EXPECT_EQ(dat.size(), 800u);
    EXPECT_EQ(dat.substr(0, 21), Le32(-1) + Le32(0) + Le32(7) + Le32(100) + Le32(0) + '\0');
    // Record n starts at n * RecLen, so record 7 is the last 100 bytes.
    EXPECT_EQ(dat.substr(700), std::string(100, '7'));
}

// A fileblock laid out by hand, byte by byte, from the file format (not by the engine): two user
// records, two free ones on the chain 2 -> 4, one empty index of key length 10.
TEST_F(OpenTest, OpensAFileLaidOutByHand) {
    Start();
    const int recLen = 30;
    // FirstFree 2, FreeCount 2, RecordCount 4, RecLen 30 and NumKeys 1, then InUse 0.
    std::string dat = Le32(2) + Le32(2) + Le32(4) + Le32(recLen) + Le32(1) + std::string(1, '\0');
    dat.resize(recLen, '\0');
    auto rec = [&](const std::string& head) {
        std::string r = head;
        r.resize(recLen, '.');
        return r;
    };
    // A free record holds the number of the next free one in its first four bytes: record 2 points
    // to 4, and record 4 ends the chain with -1. What was in the rest of the record stays.
    dat += rec("ONE") + rec(Le32(4) + "old two") + rec("THREE") + rec(Le32(-1) + "old four");
    dir.WriteFile("HAND.DAT", dat);
    // Key length 10 gives items of 19 bytes, so a page has 1184 bytes. With a single index that is
    // also the size of a row.
    const int pageSize = 62 * 19 + 6;
    std::string ix = Le32(-1) + Le32(0) + Le32(0) + Le32(pageSize) + Le32(0) + '\0' + '\0' + Le32(0);
    ix.resize(pageSize, '\0');
    dir.WriteFile("HAND.IX", ix);

    OpenFileBlock(fb, "C:\\HAND", false, false, false, false);
    ASSERT_TRUE(fb) << Error();
    EXPECT_EQ(fb->NumKeys, 1);
    EXPECT_EQ(fb->Keys[1].KeyLen, 10);
    EXPECT_EQ(fb->RowSize, pageSize);
    char buf[recLen];
    GetRec(fb, 3, buf);
    EXPECT_EQ(std::string(buf, recLen), rec("THREE"));
    int32_t a = 0, b = 0, c = 0;
    // New records take the free chain from its head, 2 and then 4. Only when the chain is empty
    // does the file grow, by record 5.
    AddRec(fb, a, rec("NEW A").data());
    AddRec(fb, b, rec("NEW B").data());
    AddRec(fb, c, rec("NEW C").data());
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(c, 5);
    CloseFileBlock(fb);
    ASSERT_TRUE(engine().IsamSucceeded);
    std::string after = dir.ReadFile("HAND.DAT");
    std::string head = Le32(-1) + Le32(0) + Le32(5) + Le32(recLen) + Le32(1) + std::string(1, '\0');
    EXPECT_EQ(after.substr(0, 21), head);
    EXPECT_EQ(after.size(), size_t(6 * recLen));
    EXPECT_EQ(after.substr(2 * recLen, recLen), rec("NEW A"));
    EXPECT_EQ(after.substr(5 * recLen, recLen), rec("NEW C"));
    // No key was added, so the index file must come through the open and close unchanged.
    EXPECT_EQ(dir.ReadFile("HAND.IX"), ix);
}

// --- Save journal ------------------------------------------------------------------------------

class JournalTest : public OpenTest {};

// A journal laid out by hand: a page entry for page 5 of index 2 (keys of 35 and 3) and a header
// entry of the data file with a chain link. Replay at open writes both back.
TEST_F(JournalTest, ReplayWritesPageImagesAndHeadersBack) {
    Start();
    KeyDescrSet keys = Keys({{35, 0}, {3, 1}});
    CreateFileBlock("C:\\J", 50, 2, keys);
    ASSERT_TRUE(engine().IsamSucceeded);
    // Three records, the data header says none.
    std::string dat = dir.ReadFile("J.DAT");
    dat += std::string(150, 'r');
    dir.WriteFile("J.DAT", dat);

    std::string items;
    // Each item is 12 bytes, KeyLen + 9: record number, child page, length byte and the three key
    // bytes.
    for (int i = 0; i < 2; ++i) items += Le32(10 + i) + Le32(0) + '\x03' + std::string("K") + char('0' + i) + 'x';
    std::string journal = std::string(1, '\0');
    // The code 2 is also the page's ItemCount. The Word 0x1234 is the upper half of LeftChild,
    // whose full value follows after the items and the page number 5.
    journal += Le16(2) + Le16(2) + Le16(0x1234) + items + Le32(5) + Le32(0x12340077);
    // The image is 26 bytes for data file and index alike, so the 20 bytes of data header numbers
    // are padded with 6 zeros.
    std::string image = Le32(2) + Le32(1) + Le32(3) + Le32(50) + Le32(2) + std::string(6, '\0');
    // KeyNr 0 means the data file. The chain link -1 goes back into the first free record, number
    // 2 by the image.
    journal += Le16(1000) + Le16(0) + image + Le32(-1);
    journal += Le16(2000) + "trailing bytes after the end";
    dir.WriteFile("J.DIA", journal);

    OpenFileBlock(fb, "C:\\J", false, false, true, false);
    ASSERT_TRUE(fb) << Error();
    // After the replay one zero byte remains, so the same journal cannot be applied a second time.
    EXPECT_EQ(dir.ReadFile("J.DIA"), std::string(1, '\0'));
    std::string ix = dir.ReadFile("J.IX");
    ASSERT_GE(ix.size(), 20154u + 6 + items.size());
    // A row is 2734 + 750 = 3484 bytes, so page 5 of index 2 starts at 5 * 3484 + 2734 = 20154. On
    // disk LeftChild stands whole before the items, unlike in the journal entry.
    EXPECT_EQ(ix.substr(20154, 6 + items.size()), Le16(2) + Le32(0x12340077) + items);
    std::string d = dir.ReadFile("J.DAT");
    EXPECT_EQ(d.substr(0, 21), Le32(2) + Le32(1) + Le32(3) + Le32(50) + Le32(2) + '\0');
    EXPECT_EQ(d.substr(100, 4), Le32(-1));  // the chain link of record 2
    int32_t ref = 0;
    AddRec(fb, ref, std::string(50, 'n').data());
    EXPECT_EQ(ref, 2);
    CloseFileBlock(fb);

    // Damaged journals cannot be replayed: an unknown entry code, a page far beyond what the index
    // file can address, a header image of another record length or page size. The index file is
    // not written.
    const std::string ixBefore = dir.ReadFile("J.IX");
    // The records here are 50 bytes long and index 1 has pages of 2734, so the images with 60 and
    // 750 belong to some other fileblock. Each journal has a single entry and no end code.
    const std::string damaged[] = {
        Le16(777),
        Le16(2) + Le16(2) + Le16(0) + items + Le32(0x7FFFFFFF) + Le32(0),
        Le16(1000) + Le16(0) + Le32(2) + Le32(1) + Le32(3) + Le32(60) + Le32(2) + std::string(6, '\0') + Le32(-1),
        Le16(1000) + Le16(1) + Le32(-1) + Le32(0) + Le32(0) + Le32(750) + Le32(0) + std::string(6, '\0') + Le32(-2),
    };
    for (const std::string& entry : damaged) {
        dir.WriteFile("J.DIA", std::string(1, '\0') + entry);
        OpenFileBlock(fb, "C:\\J", false, false, true, false);
        EXPECT_EQ(Error(), 10180) << GetLE16(entry.data());
        EXPECT_EQ(fb, nullptr);
        // The size is compared first and ends the test on a mismatch: a write at the huge page
        // number would stretch the file far beyond what should be read into memory.
        ASSERT_EQ(std::filesystem::file_size(dir.Linux("J.IX")), ixBefore.size());
        EXPECT_EQ(dir.ReadFile("J.IX"), ixBefore);
    }
}

// A journal left by a program in save mode is replayed also by a plain open, before that open
// deletes the dialog file it does not need.
TEST_F(JournalTest, PlainOpenReplaysAJournalBeforeDeletingIt) {
    Start();
    Make("C:\\P", 0);
    std::string dat = dir.ReadFile("P.DAT") + std::string(80, 'r');
    // The file holds two records while its header now claims three; the journal image below brings
    // back 2, with record 2 free.
    dat.replace(0, 12, Le32(-1) + Le32(0) + Le32(3));  // a half-done add: RecordCount 3
    dir.WriteFile("P.DAT", dat);
    std::string image = Le32(2) + Le32(1) + Le32(2) + Le32(40) + Le32(0) + std::string(6, '\0');
    dir.WriteFile("P.DIA", std::string(1, '\0') + Le16(1000) + Le16(0) + image + Le32(-1) + Le16(2000));

    OpenFileBlock(fb, "C:\\P", false, false, false, false);
    ASSERT_TRUE(fb) << Error();
    EXPECT_FALSE(dir.Exists("P.DIA"));
    std::string d = dir.ReadFile("P.DAT");
    EXPECT_EQ(d.substr(0, 21), Le32(2) + Le32(1) + Le32(2) + Le32(40) + Le32(0) + '\0');
    EXPECT_EQ(d.substr(80, 4), Le32(-1));  // the chain link of record 2
    int32_t ref = 0;
    AddRec(fb, ref, std::string(40, 'n').data());
    EXPECT_EQ(ref, 2);
    CloseFileBlock(fb);
}

// A writer killed between the journal commit and the data writes: the next open replays the
// journal and the files equal what they were before the operation, byte for byte.
TEST_F(JournalTest, CrashBetweenJournalAndDataIsUndoneAtNextOpen) {
    Start();
    Make("C:\\CRASH", 0);
    OpenFileBlock(fb, "C:\\CRASH", false, false, true, false);
    ASSERT_TRUE(fb);
    std::string rec(40, 'a');
    for (int i = 0; i < 5; ++i) {
        int32_t ref = 0;
        rec[0] = char('1' + i);
        AddRec(fb, ref, rec.data());
        ASSERT_EQ(ref, i + 1);
    }
    // A freed record goes to the head of the chain, so these two deletes leave 4 -> 2 and the next
    // add takes record 4.
    DeleteRec(fb, 2);
    DeleteRec(fb, 4);
    CloseFileBlock(fb);
    ASSERT_TRUE(engine().IsamSucceeded);
    const std::string before = dir.ReadFile("CRASH.DAT");

    for (int op = 0; op < 3; ++op) {
        // The crash needs a process of its own, since the engine state in memory has to vanish
        // with it while the files stay.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Fileblock* child = nullptr;
            OpenFileBlock(child, "C:\\CRASH", false, false, true, false);
            if (!child) _exit(3);
            // The child ends as soon as the engine calls this hook. Exit code 9 sets that apart
            // from 3, a failed open, and 0, operations that ran through. _exit skips destructors
            // and exit handlers, so nothing is closed or flushed on the way out.
            SetSaveModeHook([](Fileblock*) { _exit(9); });
            int32_t ref = 0;
            std::string r(40, 'z');
            if (op == 0) AddRec(child, ref, r.data());   // reuses record 4
            if (op == 1) DeleteRec(child, 3);
            if (op == 2) {
                AddRec(child, ref, r.data());
                AddRec(child, ref, r.data());
                AddRec(child, ref, r.data());             // appends record 6
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 9) << op;
        // More than the single idle byte means that the child left a journal behind.
        EXPECT_GT(dir.ReadFile("CRASH.DIA").size(), 1u);
        OpenFileBlock(fb, "C:\\CRASH", false, false, true, false);
        ASSERT_TRUE(fb) << Error();
        CloseFileBlock(fb);
        EXPECT_EQ(dir.ReadFile("CRASH.DAT"), before) << op;
        EXPECT_EQ(dir.ReadFile("CRASH.DIA"), std::string(1, '\0'));
    }
}

// A dialog file last used by network stations still holds their area when a program opens the
// fileblock in save mode only: a crash leaves a journal written over the area, which still replays.
TEST_F(JournalTest, CrashOverAnOldDialogAreaIsUndone) {
    Start(kNetShare);
    Make("C:\\AREA", 0);
    OpenFileBlock(fb, "C:\\AREA", false, false, false, true);
    ASSERT_TRUE(fb) << Error();
    CloseFileBlock(fb);
    // With no keys a slot is one byte: 3 + 251 = 254. The area has its Word 2000 at offset 1,
    // where a journal has its first entry code, and 2000 is also the code that ends a journal.
    ASSERT_EQ(dir.ReadFile("AREA.DIA").size(), 254u);
    const std::string before = dir.ReadFile("AREA.DAT");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Fileblock* child = nullptr;
        OpenFileBlock(child, "C:\\AREA", false, false, true, false);
        if (!child) _exit(3);
        SetSaveModeHook([](Fileblock*) { _exit(9); });
        int32_t ref = 0;
        AddRec(child, ref, std::string(40, 'z').data());
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);
    OpenFileBlock(fb, "C:\\AREA", false, false, true, false);
    ASSERT_TRUE(fb) << Error();
    CloseFileBlock(fb);
    EXPECT_EQ(dir.ReadFile("AREA.DAT"), before);
    EXPECT_EQ(dir.ReadFile("AREA.DIA"), std::string(1, '\0'));
}

// A save-mode operation whose data write fails is undone and reported as 10001.
TEST_F(JournalTest, FailedWriteIsUndoneAndReported) {
    Start();
    Make("C:\\S", 0);
    OpenFileBlock(fb, "C:\\S", false, false, true, false);
    ASSERT_TRUE(fb);
    int32_t ref = 0;
    AddRec(fb, ref, std::string(40, 'a').data());
    const std::string before = dir.ReadFile("S.DAT");
    // Only writes of a whole 40-byte record are cut, to 10 bytes; writes of other lengths to this
    // file still go through.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && path.ends_with("S.DAT") && count == 40) count = 10;
        return 0;
    });
    AddRec(fb, ref, std::string(40, 'b').data());
    EXPECT_EQ(Error(), 10001);
    EXPECT_EQ(IsamErrorKind(), 3);
    dos::SetFaultHook({});
    // Keys[0] stands for the data file. Its count in memory must be taken back too, not only the
    // bytes on disk.
    EXPECT_EQ(fb->Keys[0].Count, 1);
    std::string after = dir.ReadFile("S.DAT");
    // Only the 80 bytes that existed before are compared, since the cut write may have left a tail
    // behind them.
    EXPECT_EQ(after.substr(0, 80), before);
    // The failed add must not have used up its number, so the next record is 2 again.
    AddRec(fb, ref, std::string(40, 'c').data());
    EXPECT_EQ(ref, 2);
    CloseFileBlock(fb);
}

}  // namespace
}  // namespace tv::isam

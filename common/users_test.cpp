/*
 * Checks the users database and the per-user conference file against real files: keys, numbering
 * of new users, record layout, damaged or half-made files, and two processes adding users at once.
 * The first two tests are plain calculations; the others use a fixture that readies the ISAM
 * engine, the board configuration and the node info, after which a test sets what it needs and
 * then calls Init, since the conference file is made for the configured count. Fatal reports are
 * collected in a global list, so a test can assert both that a call failed and what it reported.
 * USERCONF.DAT is also compared byte by byte, independently of the code that wrote it.
 */
#include "common/users.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "isam/engine.h"
#include "isam/keys.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/testing/lock_wait.h"
#include "tools/testing/temp_dir.h"

namespace tv {
namespace {

// Filled by RecordFatal with text and code. A test that provokes a failure clears it before the
// next phase, so that a size of 1 means exactly one report since then. A forked child fills its
// own copy, which the parent never sees.
std::vector<std::pair<std::string, int>> g_fatal;
void RecordFatal(std::string_view text, int code) { g_fatal.emplace_back(std::string(text), code); }

// UserNumber stays 0, as AddUser assigns it. Expiry day 45000 is above 32767, so it fits the
// 16-bit field only as an unsigned value.
UsersRec User(const char* name, const char* alias = "") {
    UsersRec r{};
    r.UserName = name;
    r.Alias = alias;
    r.SecProfile = "NEWUSER";
    r.ExpiryDate = 45000;
    return r;
}

TEST(UserKeys, NamesAndNumbers) {
    EXPECT_EQ(LastFirstName("Ann Marie Lee"), "Lee Ann Marie");
    EXPECT_EQ(LastFirstName("Sysop"), "Sysop");
    UsersRec r = User("Ann Marie Lee", "annie");
    r.UserNumber = 42;
    const std::string num = isam::PackStrKey(isam::LongToKey(42));
    ASSERT_EQ(num.size(), 5u);
    // The name has 13 characters and is padded with 12 blanks to 25; the 5 packed bytes of the
    // number make it 30. LastFirstName keeps the case, but the name in the key is upper-cased.
    EXPECT_EQ(UserKey(r, kUserKeyName), "LEE ANN MARIE            " + num);
    EXPECT_EQ(UserKey(r, kUserKeyName).size(), 30u);
    EXPECT_EQ(UserKey(r, kUserKeyProfile), "NEWUSER   LEE ANN MARIE");
    EXPECT_EQ(UserKey(r, kUserKeyExpiry), isam::PackStrKey(isam::WordToKey(45000)));
    EXPECT_EQ(UserKey(r, kUserKeyAlias), "ANNIE");
    EXPECT_EQ(UserKey(r, kUserKeyNumber), num);
    EXPECT_EQ(UserKey(r, kUserKeyUpName), "ANN MARIE LEE");
    // An empty alias must give an empty key: key 4 is unique, and users without an alias would
    // otherwise collide with each other.
    r.Alias = "";
    EXPECT_EQ(UserKey(r, kUserKeyAlias), "");
}

TEST(UserConfLayout, BlocksFollowTheConferenceCount) {
    // Conferences are spread evenly over the blocks instead of filling the first one. 1025
    // conferences need (1025 + 1023) / 1024 = 2 blocks, so each holds 513 (1025 / 2 rounded up);
    // the index takes 3 + 4 * 2 = 11 bytes and a block 13 + 5 * 513 = 2578.
    const struct { uint16_t confs, blocks, perBlock, indexSize, blockSize; } cases[] = {
        {100, 1, 100, 7, 513}, {1024, 1, 1024, 7, 5133}, {1025, 2, 513, 11, 2578}, {2000, 2, 1000, 11, 5013},
    };
    for (auto c : cases) {
        UserConfLayout l = UserConfLayoutFor(c.confs);
        EXPECT_EQ(l.blocks, c.blocks) << c.confs;
        EXPECT_EQ(l.confsPerBlock, c.perBlock) << c.confs;
        EXPECT_EQ(l.indexSize, c.indexSize) << c.confs;
        EXPECT_EQ(l.blockSize, c.blockSize) << c.confs;
    }
}

class UsersTest : public ::testing::Test {
protected:
    // The order matters: the engine is initialised and the paths are set before OpenNodeInfo. db_
    // is left closed, so that a test can still change the configuration or the files before its
    // own Init.
    void SetUp() override {
        isam::IsamUnitInit();
        ASSERT_GT(isam::BTInitIsam(isam::kNetShare, isam::kBufferHeapLimited), 0);
        board().Config = BoardConfigRec{};
        board().Config.UserDbPath = "C:\\";
        board().Config.NodeInfoPath = "C:\\";
        board().Config.NumConferences = 100;
        board().Config.NetworkType = isam::kNetShare;
        g_fatal.clear();
        SetFatalReport(RecordFatal);
        ASSERT_EQ(OpenNodeInfo(), 252);
    }
    // The database is closed while the node info is still open, and the recorder is removed after
    // both, so a fatal report during closing still reaches g_fatal.
    void TearDown() override {
        db_.Done();
        CloseNodeInfo();
        SetFatalReport(nullptr);
        isam::IsamUnitInit();
    }
    // Returns the number AddUser put into the record, or 0 when the user was refused. The filled
    // record is dropped here; a test that needs UserConfPos fetches the stored one with Find.
    int32_t Add(const char* name, const char* alias = "") {
        UsersRec r = User(name, alias);
        int32_t ref = 0;
        return db_.AddUser(ref, r) ? int32_t(r.UserNumber) : 0;
    }
    // Looks the number up in key 5, then reads the record by the reference found. When the number
    // is missing, rec is left untouched.
    bool Find(int32_t number, UsersRec& rec) {
        int32_t ref = 0;
        if (!db_.FindKey(kUserKeyNumber, ref, UserNumKey(number))) return false;
        db_.GetRec(ref, &rec);
        return true;
    }
    // A board of 2000 conferences, two blocks a user, and its first user, found again.
    UsersRec FirstUserOfTwoBlocks() {
        // Must precede Init, which fixes the file's head and the layout by this count. The checks
        // below are EXPECTs because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        board().Config.NumConferences = 2000;
        UsersRec ann{};
        EXPECT_TRUE(db_.Init());
        EXPECT_EQ(Add("Ann Marie Lee"), 1);
        EXPECT_TRUE(Find(1, ann));
        return ann;
    }

    // Declaration order counts: use_ needs clock_ to exist, and db_, declared last, is destroyed
    // first, while the clock and the directory are still there.
    testing::TempDir dir_;
    FakeClock clock_;
    ScopedClock use_{clock_};
    TUsersDatabase db_;
};

TEST_F(UsersTest, NumbersContinueFromTheMasterRecord) {
    ASSERT_TRUE(ReadNodeInfoMaster(true));
    nodeInfo().master.HighUserNumber = 57;
    ASSERT_TRUE(WriteNodeInfoMaster());
    ASSERT_TRUE(db_.Init());
    EXPECT_TRUE(UsersDatabaseOpen());
    // The database is empty, so the master record's 57 decides: 57 + 1 = 58. AddUser also writes
    // the new highest number back, which the master record read below shows as 59.
    EXPECT_EQ(Add("Ann Marie Lee"), 58);
    EXPECT_EQ(Add("Bob Stone"), 59);
    ASSERT_TRUE(ReadNodeInfoMaster(false));
    EXPECT_EQ(nodeInfo().master.HighUserNumber, 59);

    // A master record behind the database: the database's highest number wins.
    ASSERT_TRUE(ReadNodeInfoMaster(true));
    nodeInfo().master.HighUserNumber = 3;
    ASSERT_TRUE(WriteNodeInfoMaster());
    // The database holds 59 and the master record says 3; the larger one plus 1 gives 60, so a
    // stale master record cannot cause a number to be given twice.
    EXPECT_EQ(Add("Cid Moss"), 60);

    UsersRec rec{};
    ASSERT_TRUE(Find(58, rec));
    EXPECT_EQ(rec.UserName.str(), "Ann Marie Lee");
    int32_t ref = 0;
    EXPECT_TRUE(db_.FindKey(kUserKeyName, ref, UserNameKey("Ann Marie Lee", 58)));
    EXPECT_TRUE(db_.FindKey(kUserKeyUpName, ref, "ANN MARIE LEE"));
    EXPECT_TRUE(g_fatal.empty());
}

TEST_F(UsersTest, DuplicateNamesRefusedUnlessAllowed) {
    ASSERT_TRUE(db_.Init());
    EXPECT_EQ(Add("Ann Marie Lee", "annie"), 1);
    // Names are compared without regard to case, so this is the same name as the first. The key
    // counts below show that a refused user leaves no keys behind.
    EXPECT_EQ(Add("ann marie lee"), 0);
    EXPECT_EQ(Add("Other Person", "ANNIE"), 0);  // the alias is unique too
    EXPECT_EQ(db_.KeyCount(kUserKeyNumber), 1);
    EXPECT_EQ(db_.KeyCount(kUserKeyUpName), 1);
    board().Config.NoDupNameCheck = 2;
    // Checked only to be above 1, which leaves open whether refused attempts use up numbers. Key 1
    // stays unique with equal names because it ends in the user number.
    EXPECT_GT(Add("Ann Marie Lee"), 1);
    EXPECT_EQ(db_.KeyCount(kUserKeyUpName), 2);
}

TEST_F(UsersTest, ConferenceDataIsMadeLazilyAndBoundedByTheConferences) {
    ASSERT_TRUE(db_.Init());
    ASSERT_EQ(Add("Ann Marie Lee"), 1);
    UsersRec ann{};
    ASSERT_TRUE(Find(1, ann));
    EXPECT_EQ(ann.UserConfPos, 2);  // the index record follows the 2-byte head
    std::string file = dir_.ReadFile("USERCONF.DAT");
    // Head 2, index record 3 + 4 * 1 = 7, block record 13 + 5 * 100 = 513: AddUser has already
    // made block 0, at position 2 + 7 = 9.
    ASSERT_EQ(file.size(), 2u + 7 + 513);
    EXPECT_EQ(GetLE16(&file[0]), 100);
    EXPECT_EQ(GetLE16(&file[2]), 7);    // index record: size, type 0, block 0 at 9
    EXPECT_EQ(file[4], 0);
    EXPECT_EQ(GetLE32(&file[5]), 9u);
    EXPECT_EQ(GetLE16(&file[9]), 513);  // block record: size, type 1, user, block, own position
    EXPECT_EQ(file[11], 1);
    EXPECT_EQ(GetLE32(&file[12]), 1u);
    EXPECT_EQ(GetLE16(&file[16]), 0);
    EXPECT_EQ(GetLE32(&file[18]), 9u);

    TUserWrapper w;
    ASSERT_TRUE(w.Init(db_, ann));
    // Conferences count from 0, so 99 is the last of 100.
    ASSERT_TRUE(w.LoadBlock(99, false));
    // Entry points into the wrapper's cached block; the change reaches the file only with
    // FlushBlock. SetMailChainHead below needs no flush of its own.
    w.Entry(99)->LastRead = 1234;
    ASSERT_TRUE(w.FlushBlock());
    ASSERT_TRUE(w.SetMailChainHead(5, 77));
    EXPECT_FALSE(w.LoadBlock(100, false));   // beyond the conferences
    EXPECT_FALSE(w.SetMailChainHead(100, 1));
    EXPECT_EQ(w.Entry(100), nullptr);
    file = dir_.ReadFile("USERCONF.DAT");
    ASSERT_EQ(file.size(), 2u + 7 + 513);  // nothing was written past the block
    // Block position 9, 13 bytes before the entries, 5 bytes per entry, then LastRead at offset 1
    // of the entry: 518. MailChain is at offset 3, which for conference 5 gives 9 + 13 + 25 + 3 =
    // 50.
    EXPECT_EQ(GetLE16(&file[9 + 13 + 99 * 5 + 1]), 1234);
    EXPECT_EQ(GetLE16(&file[9 + 13 + 5 * 5 + 3]), 77);

    TUserWrapper none;
    EXPECT_FALSE(none.LoadBlock(0, false));
    // A single report, from the wrapper that was never initialised: refusing conference 100 above
    // returned false without being fatal.
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0].first, "TUserWrapper routine called for nil object");
}

TEST_F(UsersTest, TwoBlocksForTwoThousandConferences) {
    UsersRec ann = FirstUserOfTwoBlocks();
    TUserWrapper w;
    w.Init(db_, ann);
    // With 1000 conferences per block, 1500 / 1000 = block 1. AddUser made block 0, so this call
    // appends the second block of 5013 bytes.
    ASSERT_TRUE(w.LoadBlock(1500, false));
    EXPECT_EQ(w.CurrentBlock(), 1);
    EXPECT_EQ(w.Block().BlockNumber, 1);
    EXPECT_EQ(dir_.ReadFile("USERCONF.DAT").size(), 2u + 11 + 5013 * 2);
}

// The disk fills up as a block is added at the end of USERCONF.DAT: the part of it that was
// written goes again, so the next record is added where the file really ends and nothing reads
// the half-written block as the user's.
TEST_F(UsersTest, ABlockTheDiskCouldNotTakeWholeLeavesTheFileAsItWas) {
    UsersRec ann = FirstUserOfTwoBlocks();
    TUserWrapper w;
    w.Init(db_, ann);
    ASSERT_TRUE(w.LoadBlock(0, false));
    const std::string before = dir_.ReadFile("USERCONF.DAT");
    // The hook shortens the write but returns 0, no error, so the failure shows only in the number
    // of bytes written. Writes of up to 100 bytes pass, so the 5013-byte block is what gets cut.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && path.ends_with("USERCONF.DAT") && count > 100) count = 100;
        return 0;
    });
    EXPECT_FALSE(w.LoadBlock(1500, false));
    dos::SetFaultHook(nullptr);
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0].first, "I/O Error writing USERCONF.DAT");
    // Compared inside EXPECT_TRUE so that a failure does not print two binary files of thousands
    // of bytes.
    EXPECT_TRUE(dir_.ReadFile("USERCONF.DAT") == before) << "the half-written block stayed";

    g_fatal.clear();
    TUserWrapper again;
    again.Init(db_, ann);
    ASSERT_TRUE(again.LoadBlock(1500, false));  // with room again
    // The block starts at the old end, 2 + 11 + 5013 = 5026, so no stray bytes were left in
    // between.
    EXPECT_EQ(again.Block().OwnPos, int32_t(before.size()));
    EXPECT_TRUE(g_fatal.empty());
}

TEST_F(UsersTest, BoardWithoutConferencesStillAddsUsers) {
    // No conferences give (0 + 1023) / 1024 = 0 blocks. The user then gets no index record either,
    // and the file stays at its 2-byte head.
    board().Config.NumConferences = 0;
    ASSERT_TRUE(db_.Init());
    EXPECT_EQ(Add("Ann Marie Lee"), 1);
    EXPECT_EQ(Add("Ann Marie Lee"), 0);  // the first one is there
    EXPECT_EQ(db_.KeyCount(kUserKeyNumber), 1);
    EXPECT_EQ(dir_.ReadFile("USERCONF.DAT").size(), 2u);
    EXPECT_TRUE(g_fatal.empty());
}

TEST_F(UsersTest, AConfFileWhoseHeadCouldNotBeWrittenIsMadeAgainNextTime) {
    // The disk is full when the first start writes the conference file's head.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && path.find("USERCONF.DAT") != std::string::npos) count = 0;
        return 0;
    });
    EXPECT_FALSE(db_.Init());
    dos::SetFaultHook(nullptr);
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0].first, "Error opening USERCONF.DAT");
    EXPECT_FALSE(dir_.Exists("USERCONF.DAT"));  // no empty file for every later start to refuse

    g_fatal.clear();
    ASSERT_TRUE(db_.Init());
    EXPECT_TRUE(g_fatal.empty());
    // 0x64 is 100, low byte first. The length is passed because the zero byte would otherwise end
    // the literal.
    EXPECT_EQ(dir_.ReadFile("USERCONF.DAT"), std::string("\x64\x00", 2));
}

// The first start stopped at any moment of making the users database and the conference file
// (the power goes, the node is killed): the next start makes what is missing and opens both.
TEST_F(UsersTest, FilesMadeWhenAStopComesAreMadeAgainNextTime) {
    auto start = [] {
        TUsersDatabase db;
        const bool ok = db.Init();
        db.Done();
        return ok ? 0 : 1;
    };
    int moments = 0;
    // Stop 0 lets the start run through and counts the moments at which it could be stopped; the
    // loop then stops it at each of them, which RunStoppedAt reports as 99.
    ASSERT_EQ(tv::testing::RunStoppedAt(0, start, &moments), 0);
    ASSERT_GE(moments, 3);
    for (int stop = 1; stop <= moments; ++stop) {
        // Both the counting run and the previous round leave finished files, and with those in
        // place the start would have nothing to make.
        for (auto& e : std::filesystem::directory_iterator(dir_.Root()))
            if (e.path().stem() == "ALLUSERS" || e.path().filename() == "USERCONF.DAT") std::filesystem::remove(e.path());
        ASSERT_EQ(tv::testing::RunStoppedAt(stop, start), 99) << stop;
        g_fatal.clear();
        ASSERT_TRUE(db_.Init()) << stop << ": " << (g_fatal.empty() ? "" : g_fatal[0].first);
        EXPECT_GT(Add("Ann Marie Lee"), 0) << stop;
        db_.Done();
        // Only the head is compared, as Add has already appended the user's records behind it.
        EXPECT_EQ(dir_.ReadFile("USERCONF.DAT").substr(0, 2), std::string("\x64\x00", 2)) << stop;
    }
}

TEST_F(UsersTest, ConfFileOfAnotherSizeOrADamagedBlockIsRefused) {
    dir_.WriteFile("USERCONF.DAT", std::string("\x32\x00", 2));  // made for 50 conferences
    EXPECT_FALSE(db_.Init());
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0].first, "Error opening USERCONF.DAT");
    EXPECT_EQ(g_fatal[0].second, 9907);
    EXPECT_FALSE(UsersDatabaseOpen());
    EXPECT_EQ(dir_.ReadFile("USERCONF.DAT").size(), 2u);  // never made again

    // An open that fails for another reason than a missing file is an error, not a re-create.
    const std::string kept = std::string("\x64\x00", 2) + "kept";
    dir_.WriteFile("USERCONF.DAT", kept);
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        return op == dos::Op::Open && path.find("USERCONF.DAT") != std::string::npos ? 4 : 0;
    });
    g_fatal.clear();
    EXPECT_FALSE(db_.Init());
    dos::SetFaultHook(nullptr);
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0].first, "Error opening USERCONF.DAT");
    EXPECT_EQ(g_fatal[0].second, 10070);
    EXPECT_EQ(dir_.ReadFile("USERCONF.DAT"), kept);

    dos::Delete("C:\\USERCONF.DAT");
    g_fatal.clear();
    ASSERT_TRUE(db_.Init());
    ASSERT_EQ(Add("Ann Marie Lee"), 1);
    const std::string sound = dir_.ReadFile("USERCONF.DAT");
    UsersRec ann{};
    ASSERT_TRUE(Find(1, ann));
    // Offsets follow from the index at 2 and the block at 9: 9 + 7 = 16 is BlockNumber, 9 + 9 = 18
    // is OwnPos, 2 + 2 = 4 is the index record's Type.
    const struct { size_t at; uint32_t value; const char* what; } damages[] = {
        {16, 3, "the block claims to be block 3"},
        {18, 0, "the block names the file's head as its own position"},
        {18, 2, "the block names the index record as its own position"},
        {4, 1, "the index record has the type of a block"},
    };
    for (auto d : damages) {
        std::string file = sound;
        // Each value is written at its field's own width. Four bytes at 16 would run into OwnPos
        // at 18, and the test would no longer show which check caught the damage.
        if (d.at == 16)
            PutLE16(&file[d.at], uint16_t(d.value));
        else if (d.at == 4)
            file[d.at] = char(d.value);
        else
            PutLE32(&file[d.at], d.value);
        dir_.WriteFile("USERCONF.DAT", file);
        g_fatal.clear();
        TUserWrapper w;
        w.Init(db_, ann);
        EXPECT_FALSE(w.LoadBlock(0, false)) << d.what;
        ASSERT_EQ(g_fatal.size(), 1u) << d.what;
        EXPECT_EQ(g_fatal[0].first, "USERCONF.DAT needs repair - run TVREPAIR") << d.what;
        // After a failed load, either the flush is refused or no block is current; a damaged block
        // must not count as loaded.
        EXPECT_FALSE(w.FlushBlock() && w.CurrentBlock() >= 0) << d.what;
        EXPECT_EQ(dir_.ReadFile("USERCONF.DAT"), file) << d.what;  // nothing written over
    }
    // A user whose index position points into the file's head.
    dir_.WriteFile("USERCONF.DAT", sound);
    g_fatal.clear();
    // Position 1 is inside the 2-byte head. It must not be 0, which means no index record yet and
    // would have one made instead of being refused.
    ann.UserConfPos = 1;
    UserConfBlockRec block;
    EXPECT_FALSE(db_.ReadUserConfBlock(ann, 0, block));
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0].first, "USERCONF.DAT needs repair - run TVREPAIR");
    EXPECT_EQ(dir_.ReadFile("USERCONF.DAT"), sound);
}

TEST_F(UsersTest, TwoProcessesAddingUsersGetUniqueNumbersAndSeparateRecords) {
    ASSERT_TRUE(db_.Init());
    // Closed before the fork so that the children do not share the parent's open handles; each
    // opens its own, as separate nodes do. The Init above has already made the files.
    db_.Done();
    CloseNodeInfo();
    // Both nodes have the database open before either adds a user: the second one's open waits
    // while the first is busy adding, and would otherwise begin only when the first is done.
    int opened[2], start[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(start), 0);
    pid_t pids[2];
    for (int p = 0; p < 2; ++p) {
        pids[p] = fork();
        ASSERT_GE(pids[p], 0);
        if (pids[p] == 0) {
            // The child must drop its copy of start's write end: read reports the end of a pipe
            // only when no process holds a write end, so the child would otherwise wait for
            // itself.
            close(opened[0]);
            close(start[1]);
            testing::LockWaitClock waits(dir_.Root());
            SetClock(&waits);
            TUsersDatabase db;
            bool ok = OpenNodeInfo() == 252 && db.Init();
            const bool told = write(opened[1], "o", 1) == 1;
            close(opened[1]);
            char go = 0;
            // The parent sends no byte; read returns 0 once it closes its end, which releases both
            // children together. ok stands last so that a child whose open failed still waits for
            // the start.
            ok = told && read(start[0], &go, 1) == 0 && ok;  // the end of the pipe is the start
            for (int i = 0; ok && i < 100; ++i) {
                // Names such as "User 0x7" and "User 1x7" differ between the processes, so the
                // check for duplicate names has no reason to refuse one.
                UsersRec r = User(("User " + std::to_string(p) + "x" + std::to_string(i)).c_str());
                int32_t ref = 0;
                ok = db.AddUser(ref, r) && g_fatal.empty();
            }
            db.Done();
            CloseNodeInfo();
            for (const auto& f : g_fatal) std::fprintf(stderr, "%s (%d)\n", f.first.c_str(), f.second);  // why, for the failure
            // _exit leaves without the fixture's TearDown and destructors, which belong to the
            // parent.
            _exit(ok ? 0 : 1);
        }
    }
    // Without this the loop below would hang when a child dies before telling, as the parent's own
    // write end would keep the pipe open.
    close(opened[1]);
    close(start[0]);
    char o[2];
    for (size_t got = 0; got < 2;) {  // both are open, or a child ended without telling
        const ssize_t n = read(opened[0], o + got, 2 - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    close(opened[0]);
    close(start[1]);  // the start
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(OpenNodeInfo(), 252);
    ASSERT_TRUE(db_.Init());
    EXPECT_EQ(db_.KeyCount(kUserKeyNumber), 200);
    // Numbers 1..200, each user's index and block records apart from every other record.
    std::vector<std::pair<int32_t, int32_t>> ranges;  // [from, to) in USERCONF.DAT
    std::string file = dir_.ReadFile("USERCONF.DAT");
    for (int32_t n = 1; n <= 200; ++n) {
        UsersRec rec{};
        ASSERT_TRUE(Find(n, rec)) << n;
        int32_t pos = rec.UserConfPos;
        ASSERT_GT(pos, 0);
        ASSERT_LE(size_t(pos) + 7, file.size());
        int32_t block = int32_t(GetLE32(&file[size_t(pos) + 3]));
        ASSERT_LE(size_t(block) + 513, file.size());
        // The user number in the block, at offset 3, must be that of the user whose index led
        // here; a mismatch would mean that two users share a block.
        EXPECT_EQ(GetLE32(&file[size_t(block) + 3]), uint32_t(n));
        ranges.push_back({pos, pos + 7});
        ranges.push_back({block, block + 513});
    }
    std::sort(ranges.begin(), ranges.end());
    // Walks the sorted ranges from the end of the head. Each must begin where the last one ended
    // and the final one must end with the file: 2 + 200 * (7 + 513) = 104002 bytes. That also
    // rules out records that belong to no user.
    int32_t at = 2;
    for (auto r : ranges) {
        EXPECT_EQ(r.first, at);  // no overlap, no gap
        at = r.second;
    }
    EXPECT_EQ(size_t(at), file.size());
}

}  // namespace
}  // namespace tv

#include "isam/locking.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "isam/btree.h"
#include "isam/records.h"
#include "isam/test_support.h"
#include "platform/clock.h"

namespace tv::isam {
namespace {

constexpr int kLen = 40;

class LockingTest : public testing::EngineTest {
protected:
    void Make(int numKeys = 1) {
        KeyDescrSet keys{};
        for (int k = 1; k <= numKeys; ++k) keys[k] = {12, 0};
        CreateFileBlock("C:\\NET", kLen, numKeys, keys);
        ASSERT_TRUE(engine().IsamSucceeded);
    }
    Fileblock* Open(bool sharedReadOnly = false, bool saveMode = false) {
        Fileblock* fb = nullptr;
        OpenFileBlock(fb, "C:\\NET", sharedReadOnly, sharedReadOnly, saveMode, true);
        EXPECT_TRUE(fb) << Error();
        return fb;
    }
    static std::string Rec(const std::string& s) {
        std::string r = s;
        r.resize(kLen, ' ');
        return r;
    }
    // True when no process holds any lock on the file.
    bool NoLocks(const char* rel) {
        int fd = ::open(dir.Linux(rel).c_str(), O_RDWR);
        if (fd < 0) return false;
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        fl.l_len = 0;
        bool none = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK;
        ::close(fd);
        return none;
    }
    // True when some handle holds a lock on part of [start, start + len) of the file.
    bool Locked(const char* rel, off_t start, off_t len) {
        int fd = ::open(dir.Linux(rel).c_str(), O_RDWR);
        if (fd < 0) return false;
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = len;
        bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
        ::close(fd);
        return held;
    }
};

TEST_F(LockingTest, SingleUserDriverHasNoStationsAndGrantsEveryLock) {
    Start(kNetSingleUser);
    Make();
    Fileblock* a = Open();
    Fileblock* b = Open();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Net->Station, 0);
    EXPECT_EQ(b->Net->Station, 0);
    int32_t ref = 0;
    AddRec(a, ref, Rec("x").data());
    EXPECT_EQ(Error(), 10398);  // network mode needs the fileblock lock
    LockFileBlock(a);
    LockFileBlock(b);
    EXPECT_TRUE(engine().IsamSucceeded);
    EXPECT_TRUE(FileBlockLocked(a));
    AddRec(a, ref, Rec("x").data());
    AddKey(a, 1, ref, "KEY");
    EXPECT_TRUE(engine().IsamSucceeded) << Error();
    UnlockFileBlock(a);
    UnlockFileBlock(b);
    EXPECT_FALSE(FileBlockLocked(a));
    CloseFileBlock(a);
    CloseFileBlock(b);
    EXPECT_TRUE(engine().IsamSucceeded);
}

// Two fileblocks of one process are two stations: the reader sees the writer's record and key
// after the unlock, and is kept out while the writer holds the lock.
TEST_F(LockingTest, ReaderSeesTheWritersChangesAfterUnlock) {
    FakeClock fake;
    ScopedClock scope(fake);
    Start(kNetShare);
    Make();
    Fileblock* a = Open();
    Fileblock* b = Open();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->Net->Station, b->Net->Station);
    EXPECT_GE(a->Net->Station, 1);

    LockFileBlock(a);
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    int32_t ref = 0;
    AddRec(a, ref, Rec("hello").data());
    AddKey(a, 1, ref, "HELLO");
    ASSERT_TRUE(engine().IsamSucceeded) << Error();

    int32_t found = 0;
    FindKey(b, 1, found, "HELLO");
    EXPECT_EQ(Error(), 10399);  // the temporary read lock waits out 768 ms and gives up
    EXPECT_EQ(IsamErrorKind(), 2);
    LockFileBlock(b);
    EXPECT_EQ(Error(), 10330);

    UnlockFileBlock(a);
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    FindKey(b, 1, found, "HELLO");
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    EXPECT_EQ(found, ref);
    EXPECT_EQ(KeyCount(b, 1), 1);
    EXPECT_EQ(b->Keys[0].Count, 1);
    std::string r(kLen, '?');
    GetRec(b, found, r.data());
    EXPECT_EQ(r, Rec("hello"));

    // And back: B deletes, A sees it.
    LockFileBlock(b);
    DeleteKey(b, 1, found, "HELLO");
    DeleteRec(b, found);
    UnlockFileBlock(b);
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    EXPECT_EQ(KeyCount(a, 1), 0);
    FindKey(a, 1, found, "HELLO");
    EXPECT_EQ(Error(), 10200);
    LockFileBlock(a);
    AddRec(a, ref, Rec("again").data());
    EXPECT_EQ(ref, 1);  // the freed record, known through the refreshed header
    UnlockFileBlock(a);

    CloseFileBlock(a);
    CloseFileBlock(b);
    EXPECT_TRUE(engine().IsamSucceeded);
    EXPECT_TRUE(NoLocks("NET.DIA"));
    EXPECT_TRUE(NoLocks("NET.DAT"));
    EXPECT_TRUE(NoLocks("NET.IX"));
}

// The read system calls this process has made so far (its "syscr" count), -1 where the system
// keeps none. The read of the count is one more.
long SystemReads() {
    const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[512] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    const char* at = n > 0 ? std::strstr(text, "syscr: ") : nullptr;
    return at ? std::strtol(at + 7, nullptr, 10) : -1;
}

TEST_F(LockingTest, ALookupReadsTheDialogFileOnce) {
    Start(kNetShare);
    Make(2);
    Fileblock* a = Open();
    Fileblock* b = Open();
    ASSERT_TRUE(a && b);
    LockFileBlock(a);
    int32_t ref = 0;
    AddRec(a, ref, Rec("hello").data());
    AddKey(a, 1, ref, "HELLO");
    UnlockFileBlock(a);
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    // The temporary read lock is its lock, one read of the dialog file and its unlock; the
    // headers that A changed are read as well the first time.
    for (int round = 0; round < 2; ++round) {
        int reads = 0, dialogReads = 0;
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
            if (op == dos::Op::Read) ++reads;
            if (op == dos::Op::Read && path.size() > 4 && path.compare(path.size() - 4, 4, ".DIA") == 0) ++dialogReads;
            return 0;
        });
        int32_t found = 0;
        const long before = SystemReads();
        FindKey(b, 1, found, "HELLO");
        const long after = SystemReads();
        dos::SetFaultHook({});
        ASSERT_TRUE(engine().IsamSucceeded) << Error();
        EXPECT_EQ(found, ref);
        EXPECT_EQ(dialogReads, 1) << round;
        if (round == 1) {
            EXPECT_EQ(reads, 1);  // nothing changed since: the dialog file alone
            // and that read, one byte past the area to see the file's size, is one system call:
            // its short read is the end of the file
            if (before >= 0 && after >= 0) {
                EXPECT_EQ(after - before - 1, 1);
            }
        }
    }
    CloseFileBlock(a);
    CloseFileBlock(b);
}

TEST_F(LockingTest, ReadLockKeepsWritersOutUntilReleased) {
    FakeClock fake;
    ScopedClock scope(fake);
    Start(kNetShare);
    Make();
    Fileblock* a = Open();
    Fileblock* b = Open();
    ReadLockFileBlock(b);
    EXPECT_TRUE(FileBlockReadLocked(b));
    LockFileBlock(a);
    EXPECT_EQ(Error(), 10330);
    // A's temporary read lock reads the dialog head and its own slot, never B's locked slot.
    std::string head(kLen, '?');
    GetRec(a, 0, head.data());
    EXPECT_TRUE(engine().IsamSucceeded) << Error();
    int32_t found = 0;
    FindKey(b, 1, found, "NONE");  // no temporary lock needed under the read lock
    EXPECT_EQ(Error(), 10200);
    UnlockFileBlock(b);
    EXPECT_FALSE(FileBlockReadLocked(b));
    LockFileBlock(a);
    EXPECT_TRUE(engine().IsamSucceeded);
    // A read lock taken while holding the write lock gives the write lock up first.
    ReadLockFileBlock(a);
    EXPECT_TRUE(FileBlockReadLocked(a));
    EXPECT_FALSE(FileBlockLocked(a));
    CloseFileBlock(a);
    CloseFileBlock(b);
    EXPECT_TRUE(NoLocks("NET.DIA"));
}

TEST_F(LockingTest, SharedReadOnlyTakesNoLocksAndNoDialogFile) {
    Start(kNetShare);
    Make();
    Fileblock* a = Open(true);
    ASSERT_TRUE(a);
    EXPECT_FALSE(dir.Exists("NET.DIA"));
    EXPECT_EQ(a->Net->Station, 0);
    LockFileBlock(a);
    EXPECT_TRUE(engine().IsamSucceeded);
    EXPECT_FALSE(FileBlockLocked(a));
    EXPECT_TRUE(IsNetFileBlock(a));
    CloseFileBlock(a);
}

// Two processes add 40 records and keys each under the fileblock lock; every one is there after.
TEST_F(LockingTest, TwoProcessesAddUnderTheLock) {
    Start(kNetShare);
    Make();
    auto work = [&](char tag) {
        Fileblock* fb = nullptr;
        OpenFileBlock(fb, "C:\\NET", false, false, false, true);
        if (!fb) return false;
        for (int i = 0; i < 40; ++i) {
            do LockFileBlock(fb);
            while (!engine().IsamSucceeded && IsamErrorKind() == 2);
            if (!engine().IsamSucceeded) return false;
            std::string key = std::string(1, tag) + std::to_string(i);
            int32_t ref = 0;
            AddRec(fb, ref, Rec(key).data());
            if (engine().IsamSucceeded) AddKey(fb, 1, ref, key);
            if (!engine().IsamSucceeded) return false;
            UnlockFileBlock(fb);
            if (!engine().IsamSucceeded) return false;
        }
        CloseFileBlock(fb);
        return engine().IsamSucceeded;
    };
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(work('C') ? 0 : 1);
    bool mine = work('P');
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(mine) << Error();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Fileblock* fb = Open();
    ASSERT_TRUE(fb);
    EXPECT_EQ(KeyCount(fb, 1), 80);
    EXPECT_EQ(fb->Keys[0].Count, 80);
    for (char tag : {'C', 'P'})
        for (int i = 0; i < 40; ++i) {
            std::string key = std::string(1, tag) + std::to_string(i);
            int32_t ref = 0;
            FindKey(fb, 1, ref, key);
            ASSERT_TRUE(engine().IsamSucceeded) << key;
            std::string r(kLen, '?');
            GetRec(fb, ref, r.data());
            EXPECT_EQ(r, Rec(key));
        }
    CloseFileBlock(fb);
    EXPECT_TRUE(NoLocks("NET.DIA"));
    EXPECT_TRUE(NoLocks("NET.DAT"));
}

TEST_F(LockingTest, The251stOpenFindsNoStation) {
    Start(kNetShare);
    Make(0);
    std::vector<Fileblock*> open;
    for (int i = 0; i < 250; ++i) {
        Fileblock* fb = Open();
        ASSERT_TRUE(fb) << i;
        open.push_back(fb);
    }
    Fileblock* extra = nullptr;
    OpenFileBlock(extra, "C:\\NET", false, false, false, true);
    EXPECT_EQ(Error(), 10306);
    EXPECT_EQ(IsamErrorKind(), 2);
    EXPECT_EQ(extra, nullptr);
    int freed = open.back()->Net->Station;
    CloseFileBlock(open.back());
    open.pop_back();
    OpenFileBlock(extra, "C:\\NET", false, false, false, true);
    ASSERT_TRUE(extra) << Error();
    EXPECT_EQ(extra->Net->Station, freed);
    open.push_back(extra);
    for (Fileblock*& fb : open) CloseFileBlock(fb);
    EXPECT_TRUE(NoLocks("NET.DIA"));
}

// A dialog file cut short (a station died while rewriting it) is repaired by the next lock, and
// every other station re-reads every header.
TEST_F(LockingTest, TruncatedDialogFileIsRepaired) {
    Start(kNetShare);
    Make(8);
    Fileblock* a = Open();
    Fileblock* b = Open();
    ASSERT_TRUE(a && b);
    const std::string valid = dir.ReadFile("NET.DIA");
    ASSERT_EQ(valid.size(), 505u);
    for (bool byWriter : {true, false}) {
        dos::Handle h = dos::kNoHandle;
        ASSERT_EQ(dos::Open("C:\\NET.DIA", dos::kReadWrite | dos::kDenyNone, h), 0);
        ASSERT_EQ(dos::Truncate(h, 100), 0);
        dos::Close(h);
        if (byWriter) {
            LockFileBlock(a);
            ASSERT_TRUE(engine().IsamSucceeded) << Error();
            int32_t ref = 0;
            AddRec(a, ref, Rec("after repair").data());
            UnlockFileBlock(a);
        } else {
            std::string r(kLen, '?');
            GetRec(a, 1, r.data());  // the temporary read lock repairs it
            ASSERT_TRUE(engine().IsamSucceeded) << Error();
        }
        std::string dia = dir.ReadFile("NET.DIA");
        EXPECT_EQ(dia.size(), 505u);
        EXPECT_EQ(GetLE16(dia.data() + 1), 2000);
        // B's slot carries every bit: its next read re-reads the headers.
        const int s = b->Net->Station;
        EXPECT_EQ(uint8_t(dia[size_t(3 + 2 * s)]), 0xFF);
        std::string r(kLen, '?');
        GetRec(b, 1, r.data());
        ASSERT_TRUE(engine().IsamSucceeded) << Error();
        EXPECT_EQ(r, Rec("after repair"));
        EXPECT_EQ(b->Keys[0].Count, 1);
    }
    CloseFileBlock(a);
    CloseFileBlock(b);
}

TEST_F(LockingTest, SaveModeUnderTheLockPublishesEveryBit) {
    Start(kNetShare);
    Make();
    Fileblock* a = Open(false, true);
    Fileblock* b = Open();
    ASSERT_TRUE(a && b);
    LockFileBlock(a);
    EXPECT_EQ(dir.ReadFile("NET.DIA").size(), 1u);  // the journal while the lock is held
    int32_t ref = 0;
    AddRec(a, ref, Rec("saved").data());
    AddKey(a, 1, ref, "SAVED");
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    UnlockFileBlock(a);
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    EXPECT_EQ(dir.ReadFile("NET.DIA").size(), 254u);
    int32_t found = 0;
    FindKey(b, 1, found, "SAVED");
    EXPECT_TRUE(engine().IsamSucceeded) << Error();
    EXPECT_EQ(found, ref);
    CloseFileBlock(a);
    CloseFileBlock(b);
}

// A station in save mode dies holding the lock, its journal in the dialog file: the next station
// that locks replays the journal, so the data file is as before, and repairs the dialog area.
TEST_F(LockingTest, PartnersJournalIsReplayedByTheNextStation) {
    Start(kNetShare);
    Make(0);
    Fileblock* b = Open();
    ASSERT_TRUE(b);
    LockFileBlock(b);
    for (int i = 0; i < 4; ++i) {
        int32_t ref = 0;
        AddRec(b, ref, Rec("rec " + std::to_string(i)).data());
    }
    DeleteRec(b, 2);
    UnlockFileBlock(b);
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    const std::string before = dir.ReadFile("NET.DAT");

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Fileblock* a = nullptr;
        OpenFileBlock(a, "C:\\NET", false, false, true, true);
        if (!a) _exit(3);
        LockFileBlock(a);
        if (!engine().IsamSucceeded) _exit(4);
        SetSaveModeHook([](Fileblock*) { _exit(9); });
        int32_t ref = 0;
        AddRec(a, ref, Rec("never").data());
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);
    EXPECT_NE(dir.ReadFile("NET.DIA").size(), 254u);

    LockFileBlock(b);
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    EXPECT_EQ(dir.ReadFile("NET.DAT"), before);
    int32_t ref = 0;
    AddRec(b, ref, Rec("next").data());
    EXPECT_EQ(ref, 2);
    UnlockFileBlock(b);
    EXPECT_EQ(dir.ReadFile("NET.DIA").size(), 254u);
    CloseFileBlock(b);
    EXPECT_TRUE(NoLocks("NET.DIA"));
}

// A station that closes its fileblock while it still holds the lock (a program that ends without
// the unlock) writes its changes and tells the other stations of them, as the unlock would.
TEST_F(LockingTest, AStationClosedUnderItsLockLeavesItsChangesToTheOthers) {
    FakeClock fake;
    ScopedClock scope(fake);
    Start(kNetShare);
    Make();
    Fileblock* b = Open();
    ASSERT_TRUE(b);
    int32_t found = 0;
    FindKey(b, 1, found, "LEFT");  // B has the empty index in its buffers
    EXPECT_EQ(Error(), 10200);
    Fileblock* a = Open();
    ASSERT_TRUE(a);
    LockFileBlock(a);
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    int32_t ref = 0;
    AddRec(a, ref, Rec("left locked").data());
    AddKey(a, 1, ref, "LEFT");
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    CloseFileBlock(a);
    EXPECT_TRUE(engine().IsamSucceeded) << Error();
    FindKey(b, 1, found, "LEFT");
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    EXPECT_EQ(found, ref);
    std::string r(kLen, '?');
    GetRec(b, found, r.data());
    EXPECT_EQ(r, Rec("left locked"));
    CloseFileBlock(b);
    Fileblock* c = Open();  // and the file is whole for the next open
    ASSERT_TRUE(c);
    EXPECT_EQ(KeyCount(c, 1), 1);
    CloseFileBlock(c);
}

// A step that fails half way gives back the dialog locks it took: a station left holding them
// would keep the other stations waiting out their time-outs for as long as it runs.
TEST_F(LockingTest, AFailedStepGivesBackTheDialogLocksItTook) {
    FakeClock fake;
    ScopedClock scope(fake);
    Start(kNetShare);
    Make(8);
    {
        SCOPED_TRACE("a repair of the dialog area that meets another station's read lock");
        Fileblock* a = Open();
        // a station with slots on both sides of its own
        for (int i = 0; i < 20 && a && (a->Net->Station < 2 || a->Net->Station >= kStations); ++i) {
            CloseFileBlock(a);
            a = Open();
        }
        ASSERT_TRUE(a && a->Net->Station >= 2 && a->Net->Station < kStations);
        const int s = a->Net->Station, slot = a->Net->SlotSize;
        dos::Handle other = dos::kNoHandle;
        ASSERT_EQ(dos::Open("C:\\NET.DIA", dos::kReadWrite | dos::kDenyNone, other), 0);
        ASSERT_EQ(dos::Lock(other, uint32_t(SlotOffset(*a->Net, kStations)), uint32_t(slot)), 0);
        ASSERT_EQ(dos::Truncate(other, 100), 0);
        std::string r(kLen, '?');
        GetRec(a, 0, r.data());
        EXPECT_FALSE(engine().IsamSucceeded);
        EXPECT_FALSE(Locked("NET.DIA", SlotOffset(*a->Net, 1), off_t(s - 1) * slot));
        dos::Unlock(other, uint32_t(SlotOffset(*a->Net, kStations)), uint32_t(slot));
        dos::Close(other);
        GetRec(a, 0, r.data());  // the repair goes through once the other station has read
        EXPECT_TRUE(engine().IsamSucceeded) << Error();
        EXPECT_EQ(dir.ReadFile("NET.DIA").size(), 505u);
        CloseFileBlock(a);
    }
    // A lock whose refresh cannot read the files.
    const struct { const char* what; void (*take)(Fileblock*); } takers[] = {
        {"fileblock lock", [](Fileblock* fb) { LockFileBlock(fb); }},
        {"read lock", [](Fileblock* fb) { ReadLockFileBlock(fb); }},
        {"temporary read lock", [](Fileblock* fb) {
             std::string r(kLen, '?');
             GetRec(fb, 0, r.data());
         }},
    };
    for (const auto& t : takers) {
        SCOPED_TRACE(t.what);
        Fileblock* a = Open();
        ASSERT_TRUE(a);
        dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
            return op == dos::Op::Read ? dos::kReadFault : 0;
        });
        t.take(a);
        dos::SetFaultHook({});
        EXPECT_FALSE(engine().IsamSucceeded);
        EXPECT_FALSE(FileBlockLocked(a) || FileBlockReadLocked(a));
        EXPECT_FALSE(Locked("NET.DIA", kDialogSlotsAt, a->Net->AreaSize));
        t.take(a);
        EXPECT_TRUE(engine().IsamSucceeded) << Error();
        UnlockFileBlock(a);
        CloseFileBlock(a);
    }
    {
        // last: the data file stays marked in use, to be rebuilt
        SCOPED_TRACE("an unlock whose changes cannot be written");
        Fileblock* a = Open();
        ASSERT_TRUE(a);
        LockFileBlock(a);
        ASSERT_TRUE(engine().IsamSucceeded) << Error();
        int32_t ref = 0;
        AddRec(a, ref, Rec("not written").data());
        ASSERT_TRUE(engine().IsamSucceeded) << Error();
        dos::SetFaultHook([](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
            return op == dos::Op::Write ? dos::kWriteFault : 0;
        });
        UnlockFileBlock(a);
        dos::SetFaultHook({});
        EXPECT_FALSE(engine().IsamSucceeded);
        EXPECT_FALSE(FileBlockLocked(a));
        EXPECT_FALSE(Locked("NET.DIA", kDialogSlotsAt, a->Net->AreaSize));
        CloseFileBlock(a);
    }
}

}  // namespace
}  // namespace tv::isam

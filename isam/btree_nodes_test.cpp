// The B-tree across processes and stations: a save-mode writer killed in the middle of AddKey, and
// readers that see a writer's changes once it unlocks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "isam/btree.h"
#include "isam/btree_check.h"
#include "isam/locking.h"
#include "isam/test_support.h"
#include "platform/clock.h"

namespace tv::isam {
namespace {

std::string K(int i) { return "K" + std::to_string(10000 + i); }

class Nodes : public testing::EngineTest {
protected:
    Fileblock* Open(bool save, bool net) {
        Fileblock* fb = nullptr;
        OpenFileBlock(fb, "N", false, false, save, net);
        EXPECT_TRUE(engine().IsamSucceeded) << Error();
        return fb;
    }
    void Create() {
        CreateFileBlock("N", 30, 1, Keys({{10, 0}}));
        ASSERT_TRUE(engine().IsamSucceeded) << Error();
    }
    static int32_t Walked(Fileblock* fb) {
        ResetKeyPosition(fb, 1);
        int32_t n = 0, ref = 0;
        std::string key;
        for (;;) {
            NextKey(fb, 1, ref, key);
            if (!engine().IsamSucceeded) break;
            ++n;
        }
        return engine().IsamError == kErrNoLarger ? n : -1;
    }
    static std::string Problem(Fileblock* fb) {
        std::string problem;
        CheckAllIndexes(fb, problem);
        return problem;
    }
};

// The child dies at its n-th write (to any file) inside a save-mode AddKey that splits the full
// root page, or a DeleteKey that merges two leaves of 31 and collapses the root; the next open
// replays the journal, and the tree holds the change either wholly or not at all.
TEST_F(Nodes, ASaveModeWriterKilledInTheMiddleLeavesARepairableTree) {
    Start();
    const struct { const char* what; int keys; bool add; int32_t ref; int key; } cases[] = {
        {"AddKey splitting the root", 62, true, 999, 5},
        {"DeleteKey merging into the root", 63, false, 1, 0},
    };
    for (auto c : cases) {
        const int32_t before = c.keys, after = c.add ? c.keys + 1 : c.keys - 1;
        bool completed = false;
        int dies = 0;
        for (int die = 1; !completed && die < 40; ++die) {
            Create();
            Fileblock* fb = Open(false, false);
            for (int i = 0; i < c.keys; ++i) AddKey(fb, 1, i + 1, K(i * 10));
            ASSERT_TRUE(engine().IsamSucceeded) << Error();
            CloseFileBlock(fb);
            fb = Open(true, false);
            dies = die;
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                int writes = 0;
                dos::SetFaultHook([&](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
                    if (op == dos::Op::Write && ++writes == die) _exit(0);
                    return 0;
                });
                if (c.add) AddKey(fb, 1, c.ref, K(c.key));
                else DeleteKey(fb, 1, c.ref, K(c.key));
                _exit(engine().IsamSucceeded ? 3 : 4);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(WEXITSTATUS(status), 4) << c.what << ", died at write " << die;
            completed = WEXITSTATUS(status) == 3;
            CloseFileBlock(fb);  // save mode: nothing of this process's view is written
            fb = Open(true, false);
            ASSERT_NE(fb, nullptr) << c.what << ", died at write " << die;
            EXPECT_EQ(Problem(fb), "") << c.what << ", died at write " << die;
            int32_t ref = 0;
            FindKey(fb, 1, ref, K(c.key));
            bool done = engine().IsamSucceeded == c.add;
            EXPECT_EQ(KeyCount(fb, 1), done ? after : before) << c.what << ", died at write " << die;
            EXPECT_EQ(Walked(fb), done ? after : before) << c.what << ", died at write " << die;
            EXPECT_TRUE(done || !completed) << c.what;
            CloseFileBlock(fb);
        }
        EXPECT_TRUE(completed) << c.what;
        EXPECT_GE(dies, 5) << c.what;  // the journal, the page writes and the header were cut short
    }
}

// The power fails at the n-th write of a save-mode AddKey that splits the root, or a DeleteKey that
// collapses it. Of what was written to a file since its last commit the disk may have kept any
// part: each file is tried with what it held at its last commit and after each write since, the
// other two as they were last committed or as last written. Whichever it is, the next open
// replays the journal and the tree holds the change wholly or not at all.
TEST_F(Nodes, ASaveModeWriterCutOffByAPowerFailureLeavesARepairableTree) {
    Start();
    const std::string files[] = {"N.DAT", "N.IX", "N.DIA"};
    const struct { const char* what; int keys; bool add; int32_t ref; int key; } cases[] = {
        {"AddKey splitting the root", 62, true, 999, 5},
        {"DeleteKey merging into the root", 63, false, 1, 0},
    };
    // The file's images since its last commit, oldest first: "name.0" is what the commit left,
    // "name.k" what the k-th write after it left.
    auto image = [&](const std::string& f, int k) { return f + "." + std::to_string(k); };
    for (auto c : cases) {
        const int32_t before = c.keys, after = c.add ? c.keys + 1 : c.keys - 1;
        bool completed = false;
        int cuts = 0;
        for (int cut = 1; !completed && cut < 60; ++cut) {
            for (const std::string& f : files)
                for (int k = 0; dir.Exists(image(f, k)); ++k) std::filesystem::remove(dir.Linux(image(f, k)));
            Create();
            Fileblock* fb = Open(false, false);
            for (int i = 0; i < c.keys; ++i) AddKey(fb, 1, i + 1, K(i * 10));
            ASSERT_TRUE(engine().IsamSucceeded) << Error();
            CloseFileBlock(fb);
            fb = Open(true, false);  // the dialog file the save-mode writer finds
            CloseFileBlock(fb);
            for (const std::string& f : files) dir.WriteFile(image(f, 0), dir.ReadFile(f));  // long on the disk
            cuts = cut;
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                int writes = 0;
                std::map<std::string, int> since;  // writes to each file since its last commit
                dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
                    namespace fs = std::filesystem;
                    if (op == dos::Op::Write) {
                        if (++writes == cut) _exit(0);
                        // the image the write before this one left
                        if (int& n = since[path]; n++ > 0)
                            fs::copy_file(path, image(path, n - 1), fs::copy_options::overwrite_existing);
                    }
                    if (op == dos::Op::Commit) {
                        for (int k = 1; fs::exists(image(path, k)); ++k) fs::remove(image(path, k));
                        fs::copy_file(path, image(path, 0), fs::copy_options::overwrite_existing);
                        since[path] = 0;
                    }
                    return 0;
                });
                Fileblock* child = nullptr;
                OpenFileBlock(child, "N", false, false, true, false);
                if (!child) _exit(5);
                if (c.add) AddKey(child, 1, c.ref, K(c.key));
                else DeleteKey(child, 1, c.ref, K(c.key));
                _exit(engine().IsamSucceeded ? 3 : 4);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            const int code = WEXITSTATUS(status);
            ASSERT_TRUE(code == 0 || code == 3) << c.what << ", cut at write " << cut << ": " << code;
            completed = code == 3;
            std::vector<std::string> images[3];  // last committed first, last written last
            for (int i = 0; i < 3; ++i) {
                for (int k = 0; dir.Exists(image(files[i], k)); ++k) images[i].push_back(dir.ReadFile(image(files[i], k)));
                images[i].push_back(dir.ReadFile(files[i]));
            }
            std::set<std::vector<std::string>> tried;
            for (int i = 0; i < 3; ++i)
                for (size_t k = 0; k < images[i].size(); ++k)
                    for (bool othersCommitted : {false, true}) {
                        std::vector<std::string> disk(3);
                        for (int j = 0; j < 3; ++j)
                            disk[size_t(j)] = j == i ? images[i][k] : othersCommitted ? images[j].front() : images[j].back();
                        if (!tried.insert(disk).second) continue;
                        const std::string at = std::string(c.what) + ", cut at write " + std::to_string(cut) + ", " +
                                               files[i] + " after " + std::to_string(k) + " writes since its commit, " +
                                               (othersCommitted ? "the others as committed" : "the others as written");
                        for (int j = 0; j < 3; ++j) dir.WriteFile(files[j], disk[size_t(j)]);
                        fb = Open(true, false);
                        ASSERT_NE(fb, nullptr) << at;
                        EXPECT_EQ(Problem(fb), "") << at;
                        int32_t ref = 0;
                        FindKey(fb, 1, ref, K(c.key));
                        const bool done = engine().IsamSucceeded == c.add;
                        EXPECT_EQ(KeyCount(fb, 1), done ? after : before) << at;
                        EXPECT_EQ(Walked(fb), done ? after : before) << at;
                        CloseFileBlock(fb);
                    }
        }
        EXPECT_TRUE(completed) << c.what;
        EXPECT_GE(cuts, 5) << c.what;
    }
}

// A program that ends without closing its fileblock: the exit procedure writes the pages back.
TEST_F(Nodes, PagesOfAFileblockLeftOpenAreWrittenAtProgramEnd) {
    Start();
    Create();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Fileblock* fb = nullptr;
        OpenFileBlock(fb, "N", false, false, false, false);
        for (int i = 0; i < 500 && engine().IsamSucceeded; ++i) AddKey(fb, 1, i + 1, K(i));
        std::exit(engine().IsamSucceeded ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    Fileblock* fb = Open(false, false);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(KeyCount(fb, 1), 500);
    EXPECT_EQ(Walked(fb), 500);
    EXPECT_EQ(Problem(fb), "");
    CloseFileBlock(fb);
}

// Two stations of one process: the reader's lookups refresh from the change bits after the
// writer unlocks, and wait out (class 2) while the writer holds the lock.
TEST_F(Nodes, AReaderInTheSameProcessSeesEveryChangeAfterUnlock) {
    FakeClock clock;
    ScopedClock useClock(clock);
    Start(kNetShare);
    Create();
    Fileblock* writer = Open(false, true);
    Fileblock* reader = Open(false, true);
    ASSERT_TRUE(writer && reader);
    EXPECT_EQ(KeyCount(reader, 1), 0);
    LockFileBlock(writer);
    for (int i = 0; i < 200; ++i) AddKey(writer, 1, i + 1, K(i));
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    int32_t ref = 0;
    FindKey(reader, 1, ref, K(10));
    EXPECT_EQ(IsamErrorKind(), 2) << Error();  // locked out while the writer holds the lock
    UnlockFileBlock(writer);
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    EXPECT_EQ(KeyCount(reader, 1), 200);
    FindKey(reader, 1, ref, K(150));
    EXPECT_EQ(ref, 151);

    LockFileBlock(writer);
    for (int i = 0; i < 200; i += 4) DeleteKey(writer, 1, i + 1, K(i));
    for (int i = 200; i < 500; ++i) AddKey(writer, 1, i + 1, K(i));
    ASSERT_TRUE(engine().IsamSucceeded) << Error();
    UnlockFileBlock(writer);
    EXPECT_EQ(KeyCount(reader, 1), 450);
    EXPECT_EQ(Walked(reader), 450);
    FindKey(reader, 1, ref, K(0));
    EXPECT_EQ(Error(), kErrNoKey);
    FindKey(reader, 1, ref, K(499));
    EXPECT_EQ(ref, 500);
    EXPECT_EQ(Problem(reader), "");
    CloseFileBlock(reader);
    CloseFileBlock(writer);
}

bool Await(int fd, char want) {
    char c = 0;
    return read(fd, &c, 1) == 1 && c == want;
}

// Two processes: a child station adds and deletes under the fileblock lock; the parent station
// sees each change once the child has unlocked.
TEST_F(Nodes, AnotherProcessSeesTheWritersChangesAfterUnlock) {
    Start(kNetShare);
    Create();
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Fileblock* fb = nullptr;
        OpenFileBlock(fb, "N", false, false, false, true);
        bool ok = engine().IsamSucceeded;
        LockFileBlock(fb);
        for (int i = 0; i < 300 && ok; ++i) {
            AddKey(fb, 1, i + 1, K(i));
            ok = engine().IsamSucceeded;
        }
        UnlockFileBlock(fb);
        ok = ok && engine().IsamSucceeded;
        if (write(toParent[1], "a", 1) != 1 || !Await(toChild[0], 'b')) _exit(5);
        LockFileBlock(fb);
        for (int i = 0; i < 300 && ok; i += 3) {
            DeleteKey(fb, 1, i + 1, K(i));
            ok = engine().IsamSucceeded;
        }
        UnlockFileBlock(fb);
        ok = ok && engine().IsamSucceeded;
        CloseFileBlock(fb);
        if (write(toParent[1], "c", 1) != 1) _exit(5);
        _exit(ok ? 0 : 6);
    }
    Fileblock* fb = Open(false, true);
    ASSERT_TRUE(Await(toParent[0], 'a'));
    EXPECT_EQ(KeyCount(fb, 1), 300);
    int32_t ref = 0;
    FindKey(fb, 1, ref, K(150));
    EXPECT_EQ(ref, 151);
    ASSERT_EQ(write(toChild[1], "b", 1), 1);
    ASSERT_TRUE(Await(toParent[0], 'c'));
    EXPECT_EQ(KeyCount(fb, 1), 200);
    FindKey(fb, 1, ref, K(150));
    EXPECT_EQ(Error(), kErrNoKey);
    EXPECT_EQ(Walked(fb), 200);
    EXPECT_EQ(Problem(fb), "");
    CloseFileBlock(fb);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

}  // namespace
}  // namespace tv::isam

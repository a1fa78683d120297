// Save mode against a model, with stops: a fixed random run of record and key calls goes on in a
// child process that ends at once at a random write (as a power cut or a kill would end it), again
// and again; after each stop the file, reopened single-user or seen by a station that stayed open
// beside the child, holds exactly the calls before the stopped one, or those and the stopped one,
// and the run goes on from there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "isam/btree.h"
#include "isam/btree_check.h"
#include "isam/locking.h"
#include "isam/records.h"
#include "isam/test_support.h"

namespace tv::isam {
namespace {

constexpr int kRecLen = 24;
constexpr int kNumKeys = 2;  // 1: unique keys of up to 35 bytes, 2: duplicates of up to 2 bytes

using Entry = std::pair<std::string, int32_t>;

struct State {
    std::map<int32_t, std::string> recs;
    std::set<Entry> index[kNumKeys + 1];
    std::vector<int32_t> freed;
    int32_t count = 0;
    std::map<int32_t, std::string> keysOf[kNumKeys + 1];  // the keys each record has in each index
};

enum class CallKind { AddRec, PutRec, DeleteRec, AddKey, DeleteKey };
struct Call {
    CallKind kind;
    int keyNr = 0;
    int32_t ref = 0;
    std::string key, bytes;
};

// What a state looks like from outside: every index walked, every record, the counts.
std::string Describe(const State& s) {
    std::string d;
    for (int k = 1; k <= kNumKeys; ++k) {
        d += "index " + std::to_string(k) + " (" + std::to_string(s.index[k].size()) + "):";
        for (const Entry& e : s.index[k]) d += " " + e.first + "/" + std::to_string(e.second);
        d += "\n";
    }
    for (const auto& [ref, bytes] : s.recs) d += "rec " + std::to_string(ref) + " " + bytes + "\n";
    d += "count " + std::to_string(s.count) + " free " + std::to_string(s.freed.size()) + "\n";
    return d;
}

std::string Describe(Fileblock* fb, const State& like) {
    std::string d;
    for (int k = 1; k <= kNumKeys; ++k) {
        std::string walk;
        int n = 0;
        ResetKeyPosition(fb, k);
        int32_t ref = 0;
        std::string key;
        for (;;) {
            NextKey(fb, k, ref, key);
            if (!engine().IsamSucceeded) break;
            walk += " " + key + "/" + std::to_string(ref);
            ++n;
        }
        if (engine().IsamError != kErrNoLarger) walk += " error " + std::to_string(engine().IsamError);
        d += "index " + std::to_string(k) + " (" + std::to_string(KeyCount(fb, k)) + "):" + walk + "\n";
        if (n != KeyCount(fb, k)) d += "walked " + std::to_string(n) + "\n";
    }
    // the records the model knows of, and any other one that the file holds as live
    for (const auto& [ref, bytes] : like.recs) {
        std::string got(kRecLen, '\0');
        GetRec(fb, ref, got.data());
        d += "rec " + std::to_string(ref) + " " + (engine().IsamSucceeded ? got : "error") + "\n";
    }
    d += "count " + std::to_string(fb->Data().Count) + " free " + std::to_string(fb->Data().FreeCount) + "\n";
    return d;
}

class StopModel : public testing::EngineTest {
protected:
    std::mt19937 rng;
    int Pick(int n) { return int(rng() % uint32_t(n)); }

    std::string Key1() {
        std::string s(size_t(28 + Pick(8)), 'M');
        for (size_t i = 24; i < s.size(); ++i) s[i] = "ABCD"[Pick(4)];
        return s;
    }
    std::string Key2() { return std::string(size_t(1 + Pick(2)), "xy"[Pick(2)]); }

    // Calls that keep the model's rules, and the state after each of them.
    void Plan(int calls, std::vector<Call>& plan, std::vector<State>& states) {
        State s;
        states.push_back(s);
        uint32_t serial = 0;
        while (int(plan.size()) < calls) {
            const int what = s.recs.empty() ? 0 : s.recs.size() < 80 ? Pick(70) : Pick(100);
            auto apply = [&](const Call& c) {
                switch (c.kind) {
                case CallKind::AddRec:
                    if (!s.freed.empty()) s.freed.pop_back();
                    else s.count = c.ref;
                    s.recs[c.ref] = c.bytes;
                    break;
                case CallKind::PutRec: s.recs[c.ref] = c.bytes; break;
                case CallKind::DeleteRec:
                    s.recs.erase(c.ref);
                    s.freed.push_back(c.ref);
                    break;
                case CallKind::AddKey:
                    s.index[c.keyNr].insert({c.key, c.ref});
                    s.keysOf[c.keyNr][c.ref] = c.key;
                    break;
                case CallKind::DeleteKey:
                    s.index[c.keyNr].erase({c.key, c.ref});
                    s.keysOf[c.keyNr].erase(c.ref);
                    break;
                }
                plan.push_back(c);
                states.push_back(s);
            };
            auto bytes = [&] {
                std::string b = "R" + std::to_string(++serial);
                b.resize(kRecLen, '.');
                return b;
            };
            if (what < 50) {
                const int32_t ref = s.freed.empty() ? s.count + 1 : s.freed.back();
                apply({CallKind::AddRec, 0, ref, "", bytes()});
                std::string k1 = Key1();
                auto it = s.index[1].lower_bound({k1, INT32_MIN});
                if (it == s.index[1].end() || it->first != k1) apply({CallKind::AddKey, 1, ref, k1, ""});
                apply({CallKind::AddKey, 2, ref, Key2(), ""});
            } else {
                auto it = s.recs.begin();
                std::advance(it, Pick(int(s.recs.size())));
                const int32_t ref = it->first;
                if (what < 80) {
                    for (int k = 1; k <= kNumKeys; ++k)
                        if (s.keysOf[k].count(ref)) apply({CallKind::DeleteKey, k, ref, s.keysOf[k][ref], ""});
                    apply({CallKind::DeleteRec, 0, ref, "", ""});
                } else {
                    if (s.keysOf[2].count(ref)) apply({CallKind::DeleteKey, 2, ref, s.keysOf[2][ref], ""});
                    apply({CallKind::AddKey, 2, ref, Key2(), ""});
                    apply({CallKind::PutRec, 0, ref, "", bytes()});
                }
            }
        }
    }

    // Runs plan[from..] on fb; tells the parent through `fd` after each call that succeeded.
    static int Perform(Fileblock* fb, const std::vector<Call>& plan, size_t from, int fd) {
        if (IsNetFileBlock(fb)) LockFileBlock(fb);
        for (size_t i = from; i < plan.size(); ++i) {
            const Call& c = plan[i];
            int32_t ref = 0;
            switch (c.kind) {
            case CallKind::AddRec:
                AddRec(fb, ref, c.bytes.data());
                if (engine().IsamSucceeded && ref != c.ref) return 5;
                break;
            case CallKind::PutRec: PutRec(fb, c.ref, c.bytes.data()); break;
            case CallKind::DeleteRec: DeleteRec(fb, c.ref); break;
            case CallKind::AddKey: AddKey(fb, c.keyNr, c.ref, c.key); break;
            case CallKind::DeleteKey: DeleteKey(fb, c.keyNr, c.ref, c.key); break;
            }
            if (!engine().IsamSucceeded) return 4;
            if (write(fd, "x", 1) != 1) return 6;
        }
        if (IsNetFileBlock(fb)) UnlockFileBlock(fb);
        return engine().IsamSucceeded ? 0 : 7;
    }

    void Run(uint32_t seed, bool beside, int calls) {
        rng.seed(seed);
        Start(beside ? kNetShare : kNetSingleUser);
        KeyDescrSet keys{};
        keys[1] = {35, 0};
        keys[2] = {2, 1};
        CreateFileBlock("C:\\STOP", kRecLen, kNumKeys, keys);
        ASSERT_TRUE(engine().IsamSucceeded) << Error();
        std::vector<Call> plan;
        std::vector<State> states;
        Plan(calls, plan, states);
        Fileblock* stayed = nullptr;  // the station beside the child
        if (beside) {
            OpenFileBlock(stayed, "C:\\STOP", false, false, true, true);
            ASSERT_NE(stayed, nullptr) << Error();
        }
        size_t done = 0;
        int stops = 0;
        while (done < plan.size() && !HasFatalFailure()) {
            const int stopAt = 1 + Pick(60);
            int pipeFd[2];
            ASSERT_EQ(pipe(pipeFd), 0);
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(pipeFd[0]);
                Fileblock* fb = nullptr;
                OpenFileBlock(fb, "C:\\STOP", false, false, true, beside);
                if (!fb) _exit(3);
                int writes = 0;
                dos::SetFaultHook([&](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
                    if (op == dos::Op::Write && ++writes == stopAt) _exit(99);
                    return 0;
                });
                _exit(Perform(fb, plan, done, pipeFd[1]));
            }
            close(pipeFd[1]);
            size_t ran = 0;
            char c;
            while (read(pipeFd[0], &c, 1) == 1) ++ran;
            close(pipeFd[0]);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status)) << status;
            const int code = WEXITSTATUS(status);
            ASSERT_TRUE(code == 0 || code == 99) << "seed " << seed << " call " << done + ran << ": child " << code;
            const std::string where = "seed " + std::to_string(seed) + " stop at write " + std::to_string(stopAt) +
                                      " in call " + std::to_string(done + ran);
            Fileblock* fb = stayed;
            if (!beside) {
                OpenFileBlock(fb, "C:\\STOP", false, false, true, false);
                ASSERT_NE(fb, nullptr) << where << ": " << Error();
            } else {
                LockFileBlock(fb);  // the stopped station's journal is replayed here
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": " << Error();
            }
            done += ran;
            // A delete undone leaves the record off the free chain but its first bytes may hold the
            // link it was given: it has no keys left by then, and the delete made again frees it.
            State before = states[done];
            if (code == 99 && done < plan.size() && plan[done].kind == CallKind::DeleteRec)
                before.recs.erase(plan[done].ref);
            const std::string got = Describe(fb, before);
            if (code == 99 && done < plan.size() && got != Describe(before)) {
                ++done;  // the stopped call got in whole
                ASSERT_EQ(Describe(fb, states[done]), Describe(states[done])) << where;
            } else {
                ASSERT_EQ(got, Describe(before)) << where;
            }
            std::string problem;
            ASSERT_TRUE(CheckAllIndexes(fb, problem)) << where << ": " << problem;
            if (beside) UnlockFileBlock(fb);
            else CloseFileBlock(fb);
            ASSERT_TRUE(engine().IsamSucceeded) << where << ": " << Error();
            stops += code == 99;
        }
        if (stayed) CloseFileBlock(stayed);
        EXPECT_GE(stops, 5);
    }
};

TEST_F(StopModel, ReopenedSingleUserHoldsTheCallsBeforeTheStop) { Run(21, false, 50); }

TEST_F(StopModel, AStationBesideTheStoppedOneHoldsTheCallsBeforeTheStop) { Run(22, true, 300); }

}  // namespace
}  // namespace tv::isam

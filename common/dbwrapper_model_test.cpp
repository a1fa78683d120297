// The database wrapper against an in-memory model: random adds (refused when a unique key is
// taken, keys cut to 35 bytes), rewrites that move keys, deletes and lookups, through two handles
// of one database in network mode as two nodes would use it; and the same adds and rewrites
// stopped at a random moment in a child process, then made again as the program does when it runs
// again, after which the database is what the model says.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/dbwrapper.h"
#include "common/typedfile.h"
#include "isam/engine.h"
#include "isam/keys.h"
#include "platform/clock.h"
#include "platform/records.h"
#include "platform/screen.h"
#include "tools/testing/temp_dir.h"

namespace tv {
namespace {

struct PartRec {
    le32s Id;          // key 1, the primary key
    PString<12> Code;  // key 2, unique
    PString<4> Bin;    // key 3, duplicates allowed
    PString<40> Name;  // key 4, unique, cut to 35; empty = no key
    le32s Serial;
};
static_assert(sizeof(PartRec) == 4 + 13 + 5 + 41 + 4);

class PartDb : public TDbWrapper {
public:
    void GetKeyDefs(uint16_t& RecSize, int& KeyCount, isam::KeyDescrSet& Keys) override {
        RecSize = sizeof(PartRec);
        KeyCount = 4;
        Keys[1] = {5, 0};
        Keys[2] = {12, 0};
        Keys[3] = {4, 1};
        Keys[4] = {35, 0};
    }
    void BuildKey(std::string& Key, const void* Rec, int KeyNr) override {
        const PartRec& r = *static_cast<const PartRec*>(Rec);
        switch (KeyNr) {
        case 1: Key = isam::PackStrKey(isam::LongToKey(r.Id)); break;
        case 2: Key = r.Code.str(); break;
        case 3: Key = r.Bin.str(); break;
        case 4: Key = r.Name.str(); break;
        default: Key.clear();
        }
    }
};

std::vector<std::string> g_fatal;
void RecordFatal(std::string_view text, int code) { g_fatal.push_back(std::string(text) + " " + std::to_string(code)); }

constexpr int kKeys = 4;
const bool kUnique[kKeys + 1] = {false, true, true, false, true};

std::string KeyOf(const PartRec& r, int k) {
    std::string key;
    PartDb().BuildKey(key, &r, k);
    return key.substr(0, kDbMaxKeyLen);
}
std::string Bytes(const PartRec& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

using Entry = std::pair<std::string, int32_t>;

struct Model {
    std::map<int32_t, PartRec> recs;  // by record number
    std::set<Entry> Index(int k) const {
        std::set<Entry> s;
        for (const auto& [ref, r] : recs)
            if (std::string key = KeyOf(r, k); !key.empty()) s.insert({key, ref});
        return s;
    }
    // The record that holds unique key `key` in index k, 0 when none.
    int32_t Holder(int k, const std::string& key, int32_t except = 0) const {
        for (const auto& [ref, r] : recs)
            if (ref != except && !key.empty() && KeyOf(r, k) == key) return ref;
        return 0;
    }
    bool Takes(const PartRec& r, int32_t except = 0) const {
        for (int k = 1; k <= kKeys; ++k)
            if (kUnique[k] && Holder(k, KeyOf(r, k), except)) return true;
        return false;
    }
};

class DbWrapperModel : public ::testing::Test {
protected:
    void SetUp() override {
        isam::IsamUnitInit();
        ASSERT_GT(isam::BTInitIsam(isam::kNetShare, isam::kBufferHeapLimited), 0);
        g_fatal.clear();
        SetFatalReport(RecordFatal);
        screen().Clear();
    }
    void TearDown() override {
        SetFatalReport(nullptr);
        isam::IsamUnitInit();
    }

    std::mt19937 rng;
    int Pick(int n) { return int(rng() % uint32_t(n)); }
    uint32_t serial = 0;

    // Fields drawn from small sets, so that keys meet; names are long and differ late, some only
    // past the 35 bytes a key keeps.
    PartRec Make(int32_t id) {
        PartRec r{};
        r.Id = id;
        // as in the programs' databases, every record has a unique key besides the primary one
        r.Code = "C" + std::to_string(Pick(400));
        r.Bin = std::string(1, "ABC"[Pick(3)]);
        if (Pick(4)) {
            std::string name = "THE LONG NAME OF A PART, NUMBER " + std::to_string(10 + Pick(80));
            if (Pick(2)) name += " REV " + std::to_string(Pick(3));  // past what the key keeps
            r.Name = name;
        }
        r.Serial = int32_t(++serial);
        return r;
    }

    // Every index of db walked, and every record read, against the model.
    void ExpectModel(PartDb& db, const Model& m, const std::string& where) {
        for (int k = 1; k <= kKeys; ++k) {
            const std::set<Entry> want = m.Index(k);
            std::vector<Entry> got;
            db.ResetKeyPosition(k);
            int32_t ref = 0;
            std::string key;
            while (db.NextKey(k, ref, key)) got.push_back({key, ref});
            isam::IsamClearError();
            ASSERT_EQ(got, std::vector<Entry>(want.begin(), want.end())) << where << ": index " << k;
            ASSERT_EQ(db.KeyCount(k), int32_t(want.size())) << where << ": index " << k;
        }
        for (const auto& [ref, r] : m.recs) {
            PartRec stored{};
            db.GetRec(ref, &stored);
            ASSERT_EQ(Bytes(stored), Bytes(r)) << where << ": record " << ref;
        }
    }

    // One random change through db; the model follows.
    void Change(PartDb& db, Model& m, const std::string& where) {
        const int what = m.recs.empty() ? 0 : Pick(100);
        if (what < 50) {
            PartRec r = Make(1 + Pick(150));
            int32_t ref = 0;
            const bool want = !m.Takes(r);
            ASSERT_EQ(db.AddRecord(ref, &r), want) << where << ": AddRecord " << int32_t(r.Id);
            if (want) {
                ASSERT_EQ(m.recs.count(ref), 0u) << where << ": AddRecord gave record " << ref;
                m.recs[ref] = r;
            }
        } else if (what < 85) {
            auto it = m.recs.begin();
            std::advance(it, Pick(int(m.recs.size())));
            PartRec next = Make(Pick(3) ? int32_t(it->second.Id) : 1 + Pick(150));
            if (m.Takes(next, it->first)) return;  // the programs change only to free keys
            PartRec old{};
            old.Id = it->second.Id;
            ASSERT_TRUE(db.RewriteRecord(&old, &next)) << where << ": RewriteRecord";
            ASSERT_EQ(Bytes(old), Bytes(it->second)) << where << ": RewriteRecord read";
            it->second = next;
        } else {
            auto it = m.recs.begin();
            std::advance(it, Pick(int(m.recs.size())));
            db.DeleteRecord(it->first, &it->second);
            m.recs.erase(it);
        }
        ASSERT_TRUE(g_fatal.empty()) << where << ": " << g_fatal.front();
    }

    void Look(PartDb& db, const Model& m, const std::string& where) {
        const int k = 1 + Pick(kKeys);
        const std::set<Entry> index = m.Index(k);
        std::string key = KeyOf(Make(1 + Pick(150)), k);
        if (!index.empty() && Pick(2)) {
            auto it = index.begin();
            std::advance(it, Pick(int(index.size())));
            key = it->first;
        }
        auto at = index.lower_bound({key, INT32_MIN});
        int32_t ref = 0;
        if (Pick(2)) {
            const bool there = at != index.end() && at->first == key;
            ASSERT_EQ(db.FindKey(k, ref, key), there) << where << ": FindKey " << k << " " << key;
            if (there) {
                ASSERT_EQ(ref, at->second) << where << ": FindKey " << k;
            }
        } else {
            std::string got = key;
            ASSERT_EQ(db.SeekKey(k, ref, got), at != index.end()) << where << ": SeekKey " << k << " " << key;
            for (int step = 0; at != index.end() && step < 6; ++step, ++at) {
                ASSERT_EQ(Entry(got, ref), *at) << where << ": SeekKey and NextKey " << k;
                if (std::next(at) != index.end()) {
                    ASSERT_TRUE(db.NextKey(k, ref, got)) << where << ": NextKey " << k;
                }
            }
        }
        isam::IsamClearError();
    }

    testing::TempDir dir_;
    FakeClock clock_;
    ScopedClock use_{clock_};
};

TEST_F(DbWrapperModel, TwoNodesInterleavingMatchTheModel) {
    rng.seed(41);
    PartDb a, b;
    ASSERT_TRUE(a.Init("C:\\PARTS", kDbNetMode, 1, sizeof(PartRec)));
    ASSERT_TRUE(b.Init("C:\\PARTS", kDbNetMode, 1, sizeof(PartRec)));
    Model m;
    for (int op = 1; op <= 1200 && !HasFatalFailure(); ++op) {
        PartDb& db = Pick(2) ? a : b;
        const std::string where = "op " + std::to_string(op);
        if (Pick(2)) Change(db, m, where);
        else Look(db, m, where);
        if (op % 300 == 0) {
            ExpectModel(a, m, where + " node a");
            ExpectModel(b, m, where + " node b");
        }
    }
    a.Done();
    b.Done();
    EXPECT_TRUE(g_fatal.empty());
    EXPECT_GE(m.recs.size(), 40u);
}

// An add or rewrite stopped at a random moment, made again: the database is what the model says.
TEST_F(DbWrapperModel, ChangesStoppedAtRandomMomentsAreFinishedWhenMadeAgain) {
    rng.seed(42);
    Model m;
    const uint8_t flags = kDbSaveMode | kDbNetMode;
    {
        PartDb db;
        ASSERT_TRUE(db.Init("C:\\PARTS", flags, 1, sizeof(PartRec)));
        for (int i = 0; i < 30; ++i) Change(db, m, "fill");
        db.Done();
    }
    int stops = 0;
    for (int op = 1; op <= 40 && !HasFatalFailure(); ++op) {
        const std::string where = "op " + std::to_string(op);
        // the change is drawn once, made by a child that stops, then made again here
        const bool add = m.recs.empty() || Pick(2);
        PartRec next = Make(1 + Pick(150));
        int32_t id = 0;
        if (!add) {
            auto it = m.recs.begin();
            std::advance(it, Pick(int(m.recs.size())));
            next.Id = it->second.Id;  // the programs keep a record's primary key
            if (m.Takes(next, it->first)) continue;
            id = it->second.Id;
        }
        auto change = [&] {
            PartDb db;
            if (!db.Init("C:\\PARTS", flags, 1, sizeof(PartRec))) return 1;
            int32_t ref = 0;
            PartRec old{};
            old.Id = id;
            if (add) db.AddRecord(ref, &next);
            else db.RewriteRecord(&old, &next);
            db.Done();
            return 0;
        };
        const int stopAt = 1 + Pick(30);
        const int code = tv::testing::RunStoppedAt(stopAt, change);
        ASSERT_TRUE(code == 0 || code == 99) << where << ": child " << code;
        stops += code == 99;
        ASSERT_EQ(tv::testing::RunStoppedAt(0, change), 0) << where;
        if (add) {
            if (!m.Takes(next)) {
                int32_t ref = 0;
                PartDb db;
                ASSERT_TRUE(db.Init("C:\\PARTS", flags, 1, sizeof(PartRec)));
                ASSERT_TRUE(db.FindKey(1, ref, KeyOf(next, 1))) << where << ": the add is not there";
                m.recs[ref] = next;
                db.Done();
            }
        } else {
            for (auto& [ref, r] : m.recs)
                if (r.Id == id) {
                    r = next;
                    break;
                }
        }
        PartDb db;
        ASSERT_TRUE(db.Init("C:\\PARTS", flags, 1, sizeof(PartRec))) << where;
        ExpectModel(db, m, where + (code == 99 ? ", stopped at " + std::to_string(stopAt) : ", not stopped"));
        db.Done();
        ASSERT_TRUE(g_fatal.empty()) << where << ": " << g_fatal.front();
    }
    EXPECT_GE(stops, 10);
}

}  // namespace
}  // namespace tv

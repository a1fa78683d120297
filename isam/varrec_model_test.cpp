// Variable-length records against an in-memory model: random adds, rewrites that grow and shrink
// the chains, deletes and reads (also into a short buffer), single-user and by two stations of one
// file, with the count of sections in use and free checked against what the records need.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "isam/locking.h"
#include "isam/records.h"
#include "isam/test_support.h"
#include "isam/varrec.h"
#include "platform/clock.h"

namespace tv::isam {
namespace {

// With 40-byte sections a first section holds 34 data bytes and a continuation 33, so even short
// texts make chains.
constexpr int kLen = 40;

class VarRecModel : public testing::EngineTest {
protected:
    std::mt19937 rng;
    // Takes the raw generator output modulo n; the standard fixes that sequence, so a seed repeats
    // the same choices with any library. n must be above zero.
    int Pick(int n) { return int(rng() % uint32_t(n)); }

    std::string Text(uint32_t serial) {
        // lengths around the section edges, now and then a long one and the longest
        static const int edges[] = {0, 1, kLen - 7, kLen - 6, kLen - 5, 2 * kLen - 14, 2 * kLen - 13, 2 * kLen - 12};
        // One length in four is an edge: 34 bytes fit one section, 35 need two, 67 fill two and 68
        // need three. About one in 200 is 65519 or 65520 bytes, the latter taking 1986 sections;
        // the others stay below 700.
        int len = Pick(4) == 0 ? edges[Pick(8)] : Pick(150) == 0 ? kMaxVarRecLen - Pick(2) : Pick(700);
        std::string s(size_t(len), '\0');
        // The bytes repeat only after 256 positions and the serial shifts their start, so
        // neighbouring parts of a chain differ and a swapped or stale one fails the comparison.
        for (size_t i = 0; i < s.size(); ++i) s[i] = char((serial * 131 + i * 7) & 0xFF);
        return s;
    }

    void Run(uint32_t seed, bool twoStations, int ops) {
        FakeClock clock;
        ScopedClock useClock(clock);
        rng.seed(seed);
        Start(twoStations ? kNetShare : kNetSingleUser);
        CreateFileBlock("C:\\VAR", kLen, 0, KeyDescrSet{});
        ASSERT_TRUE(engine().IsamSucceeded) << Error();
        Fileblock* st[2] = {nullptr, nullptr};
        for (int i = 0; i < (twoStations ? 2 : 1); ++i) {
            OpenFileBlock(st[i], "C:\\VAR", false, false, false, twoStations);
            ASSERT_NE(st[i], nullptr) << Error();
        }
        // Keyed by the first section's number, which a rewrite keeps, so PutVarRec changes only
        // the text stored here.
        std::map<int32_t, std::string> model;
        std::string got(kMaxVarRecLen, '\0');
        for (int op = 1; op <= ops && !HasFatalFailure(); ++op) {
            Fileblock* fb = st[twoStations ? Pick(2) : 0];
            const std::string where = "seed " + std::to_string(seed) + " op " + std::to_string(op);
            // An empty model forces an add, because some() needs at least one record to pick from.
            const int what = model.empty() ? 0 : Pick(100);
            auto some = [&] {
                auto it = model.begin();
                std::advance(it, Pick(int(model.size())));
                return it;
            };
            // Of 100 draws 30 add, 18 rewrite, 12 delete and 40 read, so the file tends to grow
            // while freed sections keep being reused.
            if (what < 60) {
                // In network mode the changing calls require the fileblock lock to be held
                // already; they do not take it themselves.
                if (twoStations) LockFileBlock(fb);
                if (what < 30) {
                    std::string t = Text(uint32_t(op));
                    int32_t ref = 0;
                    AddVarRec(fb, ref, t.data(), uint16_t(t.size()));
                    ASSERT_TRUE(engine().IsamSucceeded) << where << ": AddVarRec " << Error();
                    ASSERT_EQ(model.count(ref), 0u) << where << ": AddVarRec gave a record in use " << ref;
                    model[ref] = t;
                } else if (what < 48) {
                    auto it = some();
                    std::string t = Text(uint32_t(op));
                    PutVarRec(fb, it->first, t.data(), uint16_t(t.size()));
                    ASSERT_TRUE(engine().IsamSucceeded) << where << ": PutVarRec " << Error();
                    it->second = t;
                } else {
                    auto it = some();
                    DeleteVarRec(fb, it->first);
                    ASSERT_TRUE(engine().IsamSucceeded) << where << ": DeleteVarRec " << Error();
                    // Erased last, since the iterator still supplies the record number for the
                    // delete.
                    model.erase(it);
                }
                if (twoStations) UnlockFileBlock(fb);
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": unlock " << Error();
            } else {
                auto it = some();
                // A quarter of the reads get 0 to 199 bytes of room. Stopping there is a success,
                // and len is then the shorter of text and room.
                const uint16_t room = Pick(4) == 0 ? uint16_t(Pick(200)) : kMaxVarRecLen;
                uint16_t len = 0;
                GetVarRec(fb, it->first, got.data(), len, room);
                ASSERT_TRUE(engine().IsamSucceeded) << where << ": GetVarRec " << Error();
                const std::string want = it->second.substr(0, room);
                ASSERT_EQ(len, want.size()) << where << ": GetVarRec " << it->first;
                ASSERT_EQ(got.substr(0, len), want) << where << ": GetVarRec " << it->first;
            }
            if (op % 200 == 0 || op == ops) {
                // every section is in a record or on the free chain
                if (twoStations) LockFileBlock(fb);
                int32_t sections = 0;
                for (const auto& [ref, t] : model) sections += VarRecSections(kLen, int32_t(t.size()));
                // Count includes free sections. A 35-byte record cut to 1 byte leaves Count at 2,
                // one used and one free; a continuation left behind by a rewrite would break the
                // sum.
                ASSERT_EQ(fb->Data().Count, sections + fb->Data().FreeCount) << where;
                if (twoStations) UnlockFileBlock(fb);
            }
        }
        for (auto& f : st)
            if (f) CloseFileBlock(f);
        Fileblock* fb = nullptr;
        // A newly opened fileblock, so the last comparison rests on what the closed stations left
        // in the file.
        OpenFileBlock(fb, "C:\\VAR", false, false, false, false);
        ASSERT_NE(fb, nullptr) << Error();
        for (const auto& [ref, t] : model) {
            uint16_t len = 0;
            GetVarRec(fb, ref, got.data(), len);
            ASSERT_TRUE(engine().IsamSucceeded) << "reopened: GetVarRec " << Error();
            ASSERT_EQ(got.substr(0, len), t) << "reopened: GetVarRec " << ref;
        }
        CloseFileBlock(fb);
    }
};

TEST_F(VarRecModel, SingleUserMatchesTheModel) { Run(7, false, 2000); }

// Each operation picks its station at random, so one station also reads, rewrites and deletes
// records the other added.
TEST_F(VarRecModel, TwoStationsMatchTheModel) { Run(8, true, 1500); }

}  // namespace
}  // namespace tv::isam

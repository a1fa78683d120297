// The file database against an in-memory model: random adds (refused for a name already in its
// area), updates that grow and shrink the extended description and move the keys, and lookups by
// every key and by keyword, through two nodes' handles of one database in network mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/typedfile.h"
#include "filedb/filedb.h"
#include "filedb/words.h"
#include "isam/engine.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"
#include "tools/qxcheck/qxcheck.h"

namespace tv::filedb {
namespace {

// Each entry is the report's text, a space and its code. The test loop looks here after every
// operation, so a fatal report is tied to the operation that raised it.
std::vector<std::string> g_fatal;
void RecordFatal(std::string_view text, int code) { g_fatal.push_back(std::string(text) + " " + std::to_string(code)); }

// Comparing raw bytes also covers the unused tails of the strings and of the extended description.
// That works because Make starts from a zero-filled record.
std::string Bytes(const FileDataRec& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

class FileDbModel : public ::testing::Test {
protected:
    // The network type is set before the engine starts and is the same one the engine is given.
    // The three files are deleted so that the database starts as empty as the model.
    void SetUp() override {
        isam::IsamUnitInit();
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        board().Config.NetworkType = isam::kNetShare;
        // The model collects words with RecordWords(r, true), which takes in the extended
        // description. The option has to be on, or the index would hold fewer words than the
        // model.
        board().Config.OptionFlags = board().Config.OptionFlags | kOptExtDescKeywords;
        ASSERT_GT(isam::BTInitIsam(isam::kNetShare, isam::kBufferHeapLimited), 0);
        g_fatal.clear();
        SetFatalReport(RecordFatal);
        for (const char* f : {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.QX"}) dos::Delete(home.Dos("FILEDB\\") + f);
    }
    void TearDown() override {
        SetFatalReport(nullptr);
        isam::IsamUnitInit();
    }

    std::mt19937 rng;
    // Gives 0 to n - 1. n must be above zero, so the callers that pick from a map first check that
    // it isn't empty.
    int Pick(int n) { return int(rng() % uint32_t(n)); }
    std::string Words(int n) {
        static const char* vocab[] = {"Archive", "tool", "game", "Doors", "utility", "ZIP", "editor",
                                      "network", "mail", "reader", "ANSI", "graphics", "sound", "BBS"};
        std::string s;
        // About one word in five gets a digit from 0 to 8, as in "game7", which widens the
        // vocabulary beyond its 14 words.
        for (int i = 0; i < n; ++i) s += std::string(i ? " " : "") + vocab[Pick(14)] + (Pick(5) ? "" : std::to_string(Pick(9)));
        return s;
    }
    // 40 names in 3 areas make 120 possible files, so repeats soon become common and AddRecord has
    // duplicates to refuse.
    FileDataRec Make() {
        FileDataRec r{};
        r.Name = "F" + std::to_string(Pick(40)) + ".ZIP";
        r.Area = uint16_t(1 + Pick(3));
        r.Size = Pick(100000);
        // The date word starts at 1 March 2024 and moves on by 0 to 59. A step of 31 gives day 0
        // of April, which StampFromDos turns into a stamp without a day, so that case gets stored
        // and looked up too.
        r.FileDate = StampFromDos(uint32_t(0x58610000 + Pick(60) * 0x10000));
        r.UploadDate = r.FileDate;
        r.Uploader = Pick(2) ? "Ann Lee" : "Bob Keller";
        // With two uploaders in all, key 4 has long runs of duplicates.
        r.UploaderNumber = r.Uploader.str() == "Ann Lee" ? 3 : 4;
        r.ShortDesc = Words(1 + Pick(5));
        if (Pick(2)) GenerateKeywords(r.ShortDesc.view(), r);
        std::string ext;
        // Two records in three have no extended description, the others up to 39 lines. An update
        // can therefore change the stored length a lot in either direction.
        for (int n = Pick(3) ? 0 : Pick(40); n > 0; --n) ext += Words(4) + "\r";
        // SetExtDesc refuses a longer text, so it is cut first.
        if (ext.size() > kMaxExtDesc) ext.resize(kMaxExtDesc);
        EXPECT_TRUE(SetExtDesc(r, ext));
        return r;
    }
    // Appends ref to the list of each word. Comparing with the last entry is enough to skip a word
    // that occurs twice in one list, because a call adds a single ref.
    static void AddWords(std::map<std::string, std::vector<int32_t>>& words, const std::vector<std::string>& list,
                         int32_t ref) {
        for (const std::string& w : list) {
            std::vector<int32_t>& refs = words[w];
            if (refs.empty() || refs.back() != ref) refs.push_back(ref);
        }
    }

    mkhome::TempHome home;
    FakeClock clock;
    // Declared after clock because it is built from it.
    ScopedClock useClock{clock};
};

TEST_F(FileDbModel, TwoNodesMatchTheModel) {
    rng.seed(71);
    FileDB nodes[2];
    for (FileDB& db : nodes) ASSERT_TRUE(db.Init()) << isam::engine().IsamError;
    std::map<int32_t, FileDataRec> recs;
    std::map<std::string, std::vector<int32_t>> words;  // oldest first
    // Returns the reference of the record with this name and area, or 0 for none. The plain string
    // comparison suffices because the names made here are all upper case.
    auto holder = [&](const FileDataRec& r) -> int32_t {
        for (const auto& [ref, s] : recs)
            if (s.Area == r.Area && s.Name.str() == r.Name.str()) return ref;
        return 0;
    };
    for (int op = 1; op <= 700 && !HasFatalFailure(); ++op) {
        // The node is drawn anew for each operation, so what one handle wrote must be visible
        // through the other.
        FileDB& db = nodes[Pick(2)];
        const std::string where = "op " + std::to_string(op);
        // Out of 100 operations about 40 add, 25 update, 20 look up keys and 15 look up a word.
        // While there are no records, 40 and above do nothing, since there are no words either.
        const int what = Pick(100);
        if (what < 40) {
            FileDataRec r = Make();
            const bool want = holder(r) == 0;
            int32_t ref = 0;
            ASSERT_EQ(db.AddRecord(ref, &r), want) << where << ": AddRecord " << r.Name.str() << " " << r.Area;
            if (want) {
                ASSERT_EQ(recs.count(ref), 0u) << where;
                recs[ref] = r;
                AddWords(words, RecordWords(r, true), ref);
            }
        } else if (what < 65 && !recs.empty()) {
            // an update: new dates, description and uploader for a file in its area
            auto it = std::next(recs.begin(), Pick(int(recs.size())));
            FileDataRec neu = Make();
            // Name and area are the primary key by which RewriteRecord finds the record, so they
            // stay as they are.
            neu.Name = it->second.Name.str();
            neu.Area = it->second.Area;
            FileDataRec old = FileDataRec{};
            old.Name = neu.Name.str();
            old.Area = neu.Area;
            ASSERT_TRUE(db.RewriteRecord(&old, &neu)) << where;
            ASSERT_EQ(Bytes(old), Bytes(it->second)) << where << ": the stored record";
            // The binary search needs the words of RecordWords in sorted order. Words the update
            // drops stay in the model, as the index keeps them. If record 5 loses a word, record 9
            // gains it and 5 gets it back, the list is 5, 9, 5.
            std::vector<std::string> before = RecordWords(it->second, true), added;
            for (const std::string& w : RecordWords(neu, true))
                if (!std::binary_search(before.begin(), before.end(), w)) added.push_back(w);
            AddWords(words, added, it->first);
            it->second = neu;
        } else if (what < 85 && !recs.empty()) {
            auto it = std::next(recs.begin(), Pick(int(recs.size())));
            for (int k = 1; k <= kFileKeys; ++k) {
                // the entries of this key, each in key order, lead to the records that have it
                const std::string key = FileKey(it->second, k);
                int32_t ref = 0;
                std::string found = key;
                ASSERT_TRUE(db.SeekKey(k, ref, found)) << where << ": key " << k;
                // Keys 3 and 4 can have duplicates, so the walk goes on until it meets this
                // record. It also ends at a different key or at the last entry, and the checks
                // below then fail.
                while (found == key && ref != it->first && db.NextKey(k, ref, found)) {
                }
                ASSERT_EQ(found, key) << where << ": key " << k;
                ASSERT_EQ(ref, it->first) << where << ": key " << k;
            }
            FileDataRec back;
            db.GetRec(it->first, &back);
            ASSERT_EQ(Bytes(back), Bytes(it->second)) << where << ": GetRec " << it->first;
        } else if (!words.empty()) {
            auto it = std::next(words.begin(), Pick(int(words.size())));
            std::vector<int32_t> got;
            ASSERT_EQ(db.QuickIndex().Find(it->first, got), QxResult::Done) << where << ": " << it->first;
            // The index gives the newest record first, the model keeps the oldest first, hence the
            // reversed copy.
            ASSERT_EQ(got, std::vector<int32_t>(it->second.rbegin(), it->second.rend())) << where << ": " << it->first;
        }
        // An expected failure, such as a refused add, must not leave its error for the next
        // operation.
        isam::IsamClearError();
        ASSERT_TRUE(g_fatal.empty()) << where << ": " << g_fatal.front();
    }
    // A full walk finds stray or lost entries that the random lookups may have missed. The
    // multisets keep duplicates, so a key entered twice shows as well.
    for (int k = 1; k <= kFileKeys; ++k) {
        std::multiset<std::string> want;
        for (const auto& [ref, r] : recs) want.insert(FileKey(r, k));
        std::multiset<std::string> got;
        nodes[0].ResetKeyPosition(k);
        int32_t ref = 0;
        std::string key;
        while (nodes[0].NextKey(k, ref, key)) got.insert(key);
        EXPECT_EQ(got, want) << "key " << k;
    }
    // Both nodes close the database before the index file is checked directly on disk.
    for (FileDB& db : nodes) db.Done();
    qxcheck::QxReport r;
    std::string error;
    ASSERT_TRUE(qxcheck::CheckQxFile(home.Dos("FILEDB\\ALLFILES.QX"), r, error)) << error;
    EXPECT_TRUE(r.Sound()) << r.faults[0];
    EXPECT_EQ(r.words.size(), words.size());
    // Makes sure the run built up a database of some size, at least half of the 120 possible
    // files.
    EXPECT_GE(recs.size(), 60u);
}

}  // namespace
}  // namespace tv::filedb

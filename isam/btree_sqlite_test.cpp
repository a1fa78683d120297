// The B-tree against SQLite: the same random adds, deletes, finds, seeks and walks on a unique and
// a duplicates index, with SQLite tables ordered the same way (BLOB keys compare by bytes, then by
// length; duplicates by RefNr) as the oracle. The tree's invariants are checked after each batch.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "isam/btree.h"
#include "isam/btree_check.h"
#include "isam/test_support.h"

namespace tv::isam {
namespace {

// Owns the in-memory database and the statements prepared on it. Oracle keeps plain pointers to
// those statements, so it must not be used after this object is gone.
class Sql {
public:
    Sql() {
        sqlite3_open(":memory:", &db_);
        // The primary keys mirror the two kinds of index: t1 refuses a second entry with the same
        // key whatever its r, t2 only a repeated pair of key and r.
        Exec("CREATE TABLE t1(k BLOB PRIMARY KEY, r INTEGER);"
             "CREATE TABLE t2(k BLOB, r INTEGER, PRIMARY KEY(k, r));");
    }
    ~Sql() {
        // Statements go first, because sqlite3_close refuses to close a database that still has
        // unfinalized ones. Finalizing the null left by a failed prepare does nothing.
        for (auto* s : stmts_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_); }
    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_) << sql;
        stmts_.push_back(s);
        return s;
    }
    // Runs a statement with blob/integer arguments; true when it gave a row (k, r).
    template <class... A>
    bool Row(sqlite3_stmt* s, std::string* k, int64_t* r, const A&... args) {
        // A statement that has been stepped must be reset before SQLite accepts new bindings. Row
        // leaves it on its row, so the reset is done at the start of the next use.
        sqlite3_reset(s);
        // The comma fold runs left to right, so the first argument binds to ?1 and the second to
        // ?2.
        int i = 1;
        (Bind(s, i++, args), ...);
        int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) return false;
        // SQLite returns a null pointer for an empty blob, hence the "" in its place; the empty
        // key is a legal key here.
        if (k) k->assign(static_cast<const char*>(sqlite3_column_blob(s, 0)) ?: "", size_t(sqlite3_column_bytes(s, 0)));
        // Taking the last column serves both the (k, r) queries and count(*), which has one
        // column.
        if (r) *r = sqlite3_column_int64(s, sqlite3_column_count(s) - 1);
        return true;
    }
    template <class... A>
    int Change(sqlite3_stmt* s, const A&... args) {
        sqlite3_reset(s);
        int i = 1;
        (Bind(s, i++, args), ...);
        sqlite3_step(s);
        // An ignored insert or a delete that matches nothing counts 0 rows, so 1 means that the
        // entry was really added or removed.
        return sqlite3_changes(db_);
    }

private:
    static void Bind(sqlite3_stmt* s, int i, const std::string& k) {
        // The pointer must not be null, or SQLite would bind NULL, which equals no key.
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may change afterwards.
        sqlite3_bind_blob(s, i, k.empty() ? "" : k.data(), int(k.size()), SQLITE_TRANSIENT);
    }
    static void Bind(sqlite3_stmt* s, int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> stmts_;
};

// Statements of one table: t1 unique, t2 with duplicates.
struct Oracle {
    Oracle(Sql& sql, const std::string& t, bool dups) {
        insert = sql.Prepare("INSERT OR IGNORE INTO " + t + " VALUES(?1, ?2)");
        // In the unique table r plays no part, as in DeleteKey; "?2 = ?2" is true for any number
        // and lets both forms take the same two arguments.
        erase = dups ? sql.Prepare("DELETE FROM " + t + " WHERE k = ?1 AND r = ?2")
                     : sql.Prepare("DELETE FROM " + t + " WHERE k = ?1 AND ?2 = ?2");
        find = sql.Prepare("SELECT k, r FROM " + t + " WHERE k = ?1 ORDER BY r LIMIT 1");
        seek = sql.Prepare("SELECT k, r FROM " + t + " WHERE k >= ?1 ORDER BY k, r LIMIT 1");
        // The successor is found by value, so it is right even when the entry (?1, ?2) has been
        // deleted since. With duplicates ("a", 5) is followed by ("a", 7) before ("aa", 1).
        next = dups ? sql.Prepare("SELECT k, r FROM " + t + " WHERE k > ?1 OR (k = ?1 AND r > ?2) ORDER BY k, r LIMIT 1")
                    : sql.Prepare("SELECT k, r FROM " + t + " WHERE k > ?1 AND ?2 = ?2 ORDER BY k LIMIT 1");
        prev = dups ? sql.Prepare("SELECT k, r FROM " + t + " WHERE k < ?1 OR (k = ?1 AND r < ?2) ORDER BY k DESC, r DESC LIMIT 1")
                    : sql.Prepare("SELECT k, r FROM " + t + " WHERE k < ?1 AND ?2 = ?2 ORDER BY k DESC LIMIT 1");
        first = sql.Prepare("SELECT k, r FROM " + t + " ORDER BY k, r LIMIT 1");
        last = sql.Prepare("SELECT k, r FROM " + t + " ORDER BY k DESC, r DESC LIMIT 1");
        count = sql.Prepare("SELECT count(*) FROM " + t);
        all = sql.Prepare("SELECT k, r FROM " + t + " ORDER BY k, r");
    }
    sqlite3_stmt *insert, *erase, *find, *seek, *next, *prev, *first, *last, *count, *all;
};

// Ties one index of the fileblock to its table and remembers where its walk stands, so the oracle
// can work out the next step by itself.
struct Index {
    int keyNr;
    int keyLen;
    bool dups;
    std::string alphabet;
    Oracle oracle;
    // the entry last returned by this index's walk (empty key with ref 0 = none)
    bool positioned = false;
    std::string key;
    int32_t ref = 0;
};

class Differential : public testing::EngineTest {
protected:
    // Of 100 draws 45 add, 25 delete, 8 find, 8 seek, 8 walk forward and 6 walk back, each on one
    // of the two indexes at random.
    void Run(bool saveMode, int32_t poolLimit, int ops, int batch, uint32_t seed) {
        Start();
        KeyDescrSet keys = Keys({{8, 0}, {3, 1}});
        CreateFileBlock("DIFF", 40, 2, keys);
        ASSERT_TRUE(engine().IsamSucceeded) << Error();
        OpenFileBlock(fb, "DIFF", false, false, saveMode, false);
        ASSERT_TRUE(engine().IsamSucceeded) << Error();
        // The pool is shared by the whole engine, so the limit changed for this run is put back at
        // its end.
        const int32_t usualLimit = PageBufferLimit();
        SetPageBufferLimit(poolLimit);
        // The alphabets hold 0x00, 0x80 and 0xFF to test byte order, and the explicit length keeps
        // the zero byte in the string. Two letters and up to 3 bytes give only 1 + 2 + 4 + 8 = 15
        // keys, so the second index is full of duplicates.
        Index ix[2] = {{1, 8, false, std::string("AB\x00\xff", 4), Oracle(sql, "t1", false), false, "", 0},
                       {2, 3, true, std::string("a\x80", 2), Oracle(sql, "t2", true), false, "", 0}};
        // The seed fixes the whole sequence of operations, so the op number in a failure message
        // can be reached again.
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        auto makeKey = [&](const Index& x) {
            // Lengths run from 0 to keyLen inclusive, so empty and full-length keys both occur.
            std::string k(size_t(pick(x.keyLen + 1)), ' ');
            for (char& c : k) c = x.alphabet[size_t(pick(int(x.alphabet.size())))];
            return k;
        };
        // A fatal assertion inside CheckBatch returns only from CheckBatch, so the loop has to ask
        // whether one failed.
        for (int op = 1; op <= ops && !HasFatalFailure(); ++op) {
            Index& x = ix[pick(2)];
            std::string k = makeKey(x);
            int32_t r = 1 + pick(x.dups ? 300 : 100000);
            int what = pick(100);
            int32_t gotRef = 0;
            std::string gotKey;
            std::string wantKey;
            int64_t wantRef = 0;
            if (what < 45) {
                AddKey(fb, x.keyNr, r, k);
                bool added = sql.Change(x.oracle.insert, k, int64_t(r)) == 1;
                ASSERT_EQ(Error(), added ? 0 : kErrDuplicateKey) << "op " << op;
            } else if (what < 70) {
                if (pick(3) && sql.Row(x.oracle.seek, &wantKey, &wantRef, k)) {
                    k = wantKey;  // mostly delete entries that are there
                    // In the unique index r stays random, which also tests that DeleteKey goes by
                    // the key alone there.
                    if (x.dups) r = int32_t(wantRef);
                }
                DeleteKey(fb, x.keyNr, r, k);
                bool deleted = sql.Change(x.oracle.erase, k, int64_t(r)) == 1;
                ASSERT_EQ(Error(), deleted ? 0 : kErrDeleteKeyMissing) << "op " << op;
            } else if (what < 78) {
                FindKey(fb, x.keyNr, gotRef, k);
                bool there = sql.Row(x.oracle.find, nullptr, &wantRef, k);
                ASSERT_EQ(Error(), there ? 0 : kErrNoKey) << "op " << op;
                if (there) {
                    ASSERT_EQ(gotRef, wantRef) << "op " << op;
                }
                // FindKey moved the index's position but the oracle did not follow, so the next
                // walk must start from a reset.
                x.positioned = false;
            } else if (what < 86) {
                // SeekKey overwrites its key with the one found; k keeps the searched key for the
                // oracle.
                gotKey = k;
                SeekKey(fb, x.keyNr, gotRef, gotKey);
                bool there = sql.Row(x.oracle.seek, &wantKey, &wantRef, k);
                ASSERT_EQ(Error(), there ? 0 : kErrSeekNone) << "op " << op;
                if (there) {
                    ASSERT_EQ(gotKey, wantKey) << "op " << op;
                    ASSERT_EQ(gotRef, wantRef) << "op " << op;
                    x.positioned = true;
                    x.key = gotKey;
                    x.ref = gotRef;
                } else {
                    x.positioned = false;
                }
            } else {
                // a few steps of a walk from where this index stands (possibly after changes)
                bool forward = what < 94;
                // Otherwise the walk goes on from an entry that adds and deletes may since have
                // moved or removed.
                if (!x.positioned || pick(4) == 0) {
                    ResetKeyPosition(fb, x.keyNr);
                    x.positioned = false;
                }
                for (int step = pick(5) + 1; step > 0; --step) {
                    // The entry last returned is handed in, since NextKey and PrevKey need it to
                    // find their place after a change.
                    gotKey = x.key;
                    gotRef = x.ref;
                    if (forward) NextKey(fb, x.keyNr, gotRef, gotKey);
                    else PrevKey(fb, x.keyNr, gotRef, gotKey);
                    bool there = x.positioned
                                     ? sql.Row(forward ? x.oracle.next : x.oracle.prev, &wantKey, &wantRef, x.key, int64_t(x.ref))
                                     : sql.Row(forward ? x.oracle.first : x.oracle.last, &wantKey, &wantRef);
                    ASSERT_EQ(Error(), there ? 0 : forward ? kErrNoLarger : kErrNoSmaller) << "op " << op;
                    if (!there) {
                        x.positioned = false;  // the position wrapped to "none"
                        x.key.clear();
                        x.ref = 0;
                        break;
                    }
                    ASSERT_EQ(gotKey, wantKey) << "op " << op;
                    ASSERT_EQ(gotRef, wantRef) << "op " << op;
                    x.positioned = true;
                    x.key = gotKey;
                    x.ref = gotRef;
                }
            }
            // With 24000 operations and a batch of 2000 the trees are checked 12 times and the
            // fileblock is reopened after 8000, 16000 and 24000.
            if (op % batch == 0) {
                CheckBatch(ix);
                if (op % (batch * 4) == 0) {  // the files alone hold the trees
                    CloseFileBlock(fb);
                    OpenFileBlock(fb, "DIFF", false, false, saveMode, false);
                    ASSERT_TRUE(engine().IsamSucceeded) << Error();
                    // The reopened fileblock does not carry on the old walks, so the remembered
                    // positions are dropped.
                    for (Index& i : ix) i.positioned = false;
                }
            }
        }
        CheckBatch(ix);
        SetPageBufferLimit(usualLimit);
        CloseFileBlock(fb);
    }

    void CheckBatch(Index* ix) {
        std::string problem;
        ASSERT_TRUE(CheckAllIndexes(fb, problem)) << problem;
        for (int i = 0; i < 2; ++i) {
            int64_t n = 0;
            sql.Row(ix[i].oracle.count, nullptr, &n);
            ASSERT_EQ(KeyCount(fb, ix[i].keyNr), n);
            IndexShape shape;
            // Walked again for its shape, because CheckAllIndexes hands back only a problem text.
            CheckIndex(fb, ix[i].keyNr, shape);
            ASSERT_LE(shape.height, kMaxHeight);
            FullWalkMatches(ix[i]);
            // The full walk moved the index's position away from the remembered entry.
            ix[i].positioned = false;
        }
    }

    // SQLite's rows drive the loop, so an entry lacking in the tree shows up as a mismatch or an
    // early end.
    void FullWalkMatches(Index& x) {
        sqlite3_stmt* s = x.oracle.all;
        sqlite3_reset(s);
        ResetKeyPosition(fb, x.keyNr);
        int32_t ref = 0;
        std::string key;
        while (sqlite3_step(s) == SQLITE_ROW) {
            NextKey(fb, x.keyNr, ref, key);
            ASSERT_TRUE(engine().IsamSucceeded) << Error();
            ASSERT_EQ(key, std::string(static_cast<const char*>(sqlite3_column_blob(s, 0)) ?: "",
                                       size_t(sqlite3_column_bytes(s, 0))));
            ASSERT_EQ(ref, sqlite3_column_int64(s, 1));
        }
        // One step past the last row must hit the end; a surplus entry at the tail of the index
        // would be returned here.
        NextKey(fb, x.keyNr, ref, key);
        EXPECT_EQ(Error(), kErrNoLarger);
    }

    // gtest builds a new fixture for each test, so the tables start empty, like the newly created
    // index file.
    Sql sql;
    Fileblock* fb = nullptr;
};

// Passing the current limit leaves the pool's growth as it is.
TEST_F(Differential, MatchesSqliteWithAGrowingPool) { Run(false, PageBufferLimit(), 24000, 2000, 1); }

TEST_F(Differential, MatchesSqliteWithEightBuffers) { Run(false, 8, 12000, 1500, 2); }

TEST_F(Differential, MatchesSqliteInSaveMode) { Run(true, 8, 600, 200, 3); }

}  // namespace
}  // namespace tv::isam

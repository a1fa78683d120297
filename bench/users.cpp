// The users database against SQLite: adding users with all six keys (through the database
// wrapper, every unique key checked first) and random lookups by name (key 6 and the record),
// against one SQLite table with the same six key columns and indexes, in one transaction with
// prepared statements, synchronous=OFF and journal_mode=OFF. Single-user mode. Also shows the full
// AddUser path (next user number under the node-information lock, USERCONF.DAT records) for
// information. Prints operations per second and the ratio users database / SQLite.
//
//   bench_users [users] [lookups]     (default 50000 and 100000)
#include <sqlite3.h>

#include "bench/bench_util.h"
#include "bench/sqlite_peer.h"
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "common/users.h"
#include "isam/engine.h"
#include "platform/dosfs.h"

namespace {

using namespace tv;
using tv::bench::Clock;
using tv::bench::Fail;
using tv::bench::Mix;
using tv::bench::Seconds;

// MakeUser picks from these with h % 16, so the count here and that modulus must stay equal.
const char* const kFirst[] = {"Ann", "Bob", "Carla", "Dmitri", "Elena", "Frank", "Grace", "Hiro",
                              "Ines", "Jamal", "Kirsten", "Luis", "Maya", "Nils", "Olga", "Pedro"};

// User i: a unique name in a hashed order, so the adds come in random key order.
UsersRec MakeUser(int64_t i) {
    UsersRec u{};
    uint64_t h = Mix(uint64_t(i));
    std::string last;
    // Writes i + 676 in base 26, lowest digit first. The offset gives even i = 0 three letters:
    // 676 yields a, a, b, so "Aab", and i = 1 yields "Bab". Different i give different last names,
    // so the full name is unique whichever first name the hash picks.
    for (int64_t v = i + 26 * 26; v > 0; v /= 26) last += char('a' + v % 26);
    last[0] = char(last[0] - 'a' + 'A');
    u.UserName = std::string(kFirst[h % 16]) + " " + last;
    u.Location = "Springfield, ST";
    u.SecProfile = (h >> 8) % 3 == 0 ? "NEWUSER" : "REGULAR";
    // About one user in four has an alias, made unique by i; for the rest it stays empty, which
    // exercises the case of a record without that key.
    if ((h >> 16) % 4 == 0) u.Alias = "Nick" + std::to_string(i);
    // Ranges from 45000 to 45699, which fits 16 bits.
    u.ExpiryDate = uint16_t(45000 + (h >> 24) % 700);
    // Numbers start at 1 and differ for each user, so the lookups can tell from this field alone
    // whether they got the right record.
    u.UserNumber = int32_t(i + 1);
    return u;
}

// Rates in operations per second. RunSqlite leaves addUsers at 0, since only the users database
// has that path.
struct Figures {
    double adds = 0, lookups = 0, addUsers = 0;
};

// Maps drive C to the scratch directory first, because the database and node-information paths set
// below are both the root of that drive.
void Setup(const std::string& dir) {
    dos::SetDrives("C=" + dir);
    board().Config = BoardConfigRec{};
    board().Config.UserDbPath = "C:\\";
    board().Config.NodeInfoPath = "C:\\";
    board().Config.NumConferences = 100;
    board().Config.NetworkType = 0;
    isam::IsamUnitInit();
    if (isam::BTInitIsam(isam::kNetSingleUser, isam::kBufferHeapLimited) < 8) Fail("BTInitIsam");
}

// Times three passes: plain adds, lookups on the reopened database, then AddUser on new files. Any
// failure ends the program, so a returned figure comes from a complete pass.
Figures RunUsers(const std::string& dir, int64_t n, int64_t lookups) {
    Figures f;
    Setup(dir);
    {
        TUsersDatabase db;
        if (!db.Init()) Fail("Init");
        auto t0 = Clock::now();
        for (int64_t i = 0; i < n; ++i) {
            UsersRec u = MakeUser(i);
            int32_t ref = 0;
            if (!db.AddRecord(ref, &u)) Fail("AddRecord");
        }
        db.Done();  // writes back every page, as the transaction's end does for SQLite
        auto t1 = Clock::now();
        f.adds = double(n) / Seconds(t0, t1);

        // The reopening falls between the two timed spans and counts in neither.
        if (!db.Init()) Fail("Init");
        // RunSqlite starts from the same seed and steps it the same way, so both sides look up the
        // same users in the same order.
        uint64_t seed = 42;
        auto a = Clock::now();
        for (int64_t j = 0; j < lookups; ++j) {
            seed = Mix(seed);
            // Stays within 0 to n - 1, so the user was added and a miss is an error. It needs n to
            // be at least 1, which main ensures.
            int64_t i = int64_t(seed % uint64_t(n));
            UsersRec want = MakeUser(i), got;
            int32_t ref = 0;
            if (!db.FindKey(kUserKeyUpName, ref, UpperName(want.UserName.view()))) Fail("FindKey");
            db.GetRec(ref, &got);
            if (got.UserNumber != want.UserNumber) Fail("GetRec");
        }
        auto b = Clock::now();
        f.lookups = double(lookups) / Seconds(a, b);
        db.Done();
    }

    // The whole AddUser path on a fresh database, a tenth of the users.
    dos::Delete("C:\\ALLUSERS.DAT");
    dos::Delete("C:\\ALLUSERS.IX");
    dos::Delete("C:\\USERCONF.DAT");
    if (OpenNodeInfo() == 0 && !nodeInfo().file.IsOpen()) Fail("OpenNodeInfo");
    TUsersDatabase db;
    if (!db.Init()) Fail("Init");
    // Keeps at least one user when the division gives 0: n = 50000 gives 5000, n = 5 gives 1.
    int64_t m = n / 10 > 0 ? n / 10 : 1;
    auto a = Clock::now();
    for (int64_t i = 0; i < m; ++i) {
        UsersRec u = MakeUser(i);
        int32_t ref = 0;
        if (!db.AddUser(ref, u)) Fail("AddUser");
    }
    // Done comes before the clock is read, so closing the database counts in this rate as it does
    // in the plain adds.
    db.Done();
    auto b = Clock::now();
    f.addUsers = double(m) / Seconds(a, b);
    CloseNodeInfo();
    isam::IsamUnitInit();
    return f;
}

using tv::bench::Check;

// Creates the table and all six indexes before the clock starts, so the adds pay for index upkeep
// row by row. The timed span runs from BEGIN through COMMIT.
Figures RunSqlite(const std::string& dir, int64_t n, int64_t lookups) {
    Figures f;
    sqlite3* db = tv::bench::OpenPeer(dir + "/users.sqlite");
    Check(db, sqlite3_exec(db, "CREATE TABLE u(id INTEGER PRIMARY KEY, k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB,"
                               " k5 BLOB, k6 BLOB, rec BLOB);"
                               "CREATE UNIQUE INDEX u_k1 ON u(k1); CREATE INDEX u_k2 ON u(k2);"
                               "CREATE INDEX u_k3 ON u(k3); CREATE UNIQUE INDEX u_k4 ON u(k4);"
                               "CREATE UNIQUE INDEX u_k5 ON u(k5); CREATE INDEX u_k6 ON u(k6);",
                           nullptr, nullptr, nullptr),
          "schema");
    sqlite3_stmt* ins = nullptr;
    Check(db, sqlite3_prepare_v2(db, "INSERT INTO u(k1, k2, k3, k4, k5, k6, rec) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                                 -1, &ins, nullptr),
          "prepare");
    auto t0 = Clock::now();
    Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
    for (int64_t i = 0; i < n; ++i) {
        UsersRec u = MakeUser(i);
        // Slot 0 is unused, so key k goes to parameter ?k. The strings must live until
        // sqlite3_step returns, because SQLITE_STATIC makes SQLite use the caller's bytes without
        // copying them.
        std::string keys[kUserKeys + 1];
        for (int k = 1; k <= kUserKeys; ++k) keys[k] = UserKey(u, k);
        sqlite3_reset(ins);
        for (int k = 1; k <= kUserKeys; ++k) {
            // A unique index accepts many NULLs but would refuse a second empty blob. Binding NULL
            // also clears the previous user's key, since sqlite3_reset keeps old bindings.
            if (keys[k].empty())
                sqlite3_bind_null(ins, k);  // no key, as an empty alias has none
            else
                sqlite3_bind_blob(ins, k, keys[k].data(), int(keys[k].size()), SQLITE_STATIC);
        }
        // The record follows the keys as parameter 7, which relies on kUserKeys being 6.
        sqlite3_bind_blob(ins, 7, &u, sizeof u, SQLITE_STATIC);
        Check(db, sqlite3_step(ins), "insert");
    }
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    auto t1 = Clock::now();
    f.adds = double(n) / Seconds(t0, t1);
    sqlite3_finalize(ins);

    sqlite3_stmt* sel = nullptr;
    // The index on k6 is not unique, so the order and limit settle on the earliest row should
    // names ever repeat.
    Check(db, sqlite3_prepare_v2(db, "SELECT rec FROM u WHERE k6 = ?1 ORDER BY id LIMIT 1", -1, &sel, nullptr),
          "prepare");
    uint64_t seed = 42;
    auto a = Clock::now();
    for (int64_t j = 0; j < lookups; ++j) {
        seed = Mix(seed);
        int64_t i = int64_t(seed % uint64_t(n));
        UsersRec want = MakeUser(i), got;
        std::string key = UserKey(want, kUserKeyUpName);
        // The previous lookup stopped on a row, and SQLite refuses new bindings until the
        // statement is reset.
        sqlite3_reset(sel);
        sqlite3_bind_blob(sel, 1, key.data(), int(key.size()), SQLITE_STATIC);
        // The size is checked before the copy below, which writes exactly sizeof got bytes.
        // Passing SQLITE_ERROR makes Check end the program even where SQLite itself reported no
        // error, as with a missing row.
        if (sqlite3_step(sel) != SQLITE_ROW || sqlite3_column_bytes(sel, 0) != int(sizeof got))
            Check(db, SQLITE_ERROR, "lookup");
        std::memcpy(&got, sqlite3_column_blob(sel, 0), sizeof got);
        if (got.UserNumber != want.UserNumber) Check(db, SQLITE_ERROR, "lookup");
    }
    auto b = Clock::now();
    f.lookups = double(lookups) / Seconds(a, b);
    sqlite3_finalize(sel);
    sqlite3_close(db);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t n = argc > 1 ? std::atoll(argv[1]) : 50000;
    int64_t lookups = argc > 2 ? std::atoll(argv[2]) : 100000;
    // atoll gives 0 for text that is not a number, and n = 0 would make the lookups take a
    // remainder by zero.
    if (n < 1) n = 1;
    tv::bench::ScratchDir scratch("usersbench");
    const std::string& dir = scratch.path();
    SetFatalReport(tv::bench::FatalStop);

    Figures e = RunUsers(dir, n, lookups);
    Figures s = RunSqlite(dir, n, lookups);

    std::printf("%lld users of 733 bytes with six keys; %lld lookups by name; single user\n", (long long)n,
                (long long)lookups);
    tv::bench::TableHead("users op/s");
    tv::bench::TableLine("add user, six keys", e.adds, s.adds);
    tv::bench::TableLine("lookup by name + record", e.lookups, s.lookups);
    // SQLite has no counterpart to the full path, so its plain add rate stands in as the peer and
    // the ratio does not compare equal work.
    tv::bench::TableLine("AddUser, full path (information)", e.addUsers, s.adds);
    return 0;
}

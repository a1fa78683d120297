// The ISAM engine against SQLite on the same generated data: adds of 100-byte records with a
// 20-byte unique key and a 4-byte duplicate key, random lookups on the unique key, a full walk of
// it, and the same lookups with the fileblock in network mode (DOS SHARE driver). SQLite runs with
// prepared statements, the adds in one transaction and the reads in another, synchronous=OFF,
// journal_mode=OFF and an index on the same key bytes. Prints operations per second and the ratio engine / SQLite;
// the lookups, single-user and in network mode, are medians of several runs taken in turn.
//
//   bench_isam_vs_sqlite [records] [lookups]     (default 1000000 each)
#include <sqlite3.h>

#include "bench/bench_util.h"
#include "bench/run_program.h"
#include "bench/sqlite_peer.h"
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "isam/btree.h"
#include "isam/engine.h"
#include "isam/fileblock.h"
#include "isam/records.h"

namespace {

using namespace tv::isam;
constexpr int kLookupRuns = 5;
using tv::bench::Clock;
using tv::bench::Fail;
using tv::bench::Mix;
using tv::bench::Seconds;

// Record i: its unique key (20 bytes from a hash of i, so the adds come in random key order), its
// duplicate key (4 bytes, one of 5000 values) and filler; the record holds both keys.
struct Data {
    static constexpr int kRecLen = 100;
    static void UniqueKey(int64_t i, char* k) {
        for (int w = 0; w < 3; ++w) {
            uint64_t h = Mix(uint64_t(i) * 3 + uint64_t(w));
            std::memcpy(k + w * 8, &h, w == 2 ? 4 : 8);
        }
    }
    static void DupKey(int64_t i, char* k) {
        uint32_t v = uint32_t(Mix(uint64_t(i) ^ 0x5555) % 5000);
        k[0] = char(v >> 24);
        k[1] = char(v >> 16);
        k[2] = char(v >> 8);
        k[3] = char(v);
    }
    static void Record(int64_t i, char* r) {
        UniqueKey(i, r);
        DupKey(i, r + 20);
        std::memset(r + 24, 'a' + int(i % 26), kRecLen - 24);
    }
};

struct Figures {
    double adds = 0, lookups = 0, walk = 0, netLookups = 0;
};

Figures RunEngine(const std::string& dir, int64_t n, int64_t lookups) {
    Figures f;
    IsamUnitInit();
    if (BTInitIsam(kNetSingleUser, kBufferHeapLimited) < 8) Fail("BTInitIsam");
    std::string name = dir + "/BENCH";
    KeyDescrSet keys{};
    keys[1] = {20, 0};
    keys[2] = {4, 1};
    CreateFileBlock(name, Data::kRecLen, 2, keys);
    if (!engine().IsamSucceeded) Fail("CreateFileBlock");
    Fileblock* fb = nullptr;
    OpenFileBlock(fb, name, false, false, false, false);
    if (!engine().IsamSucceeded) Fail("OpenFileBlock");

    char rec[Data::kRecLen];
    auto t0 = Clock::now();
    for (int64_t i = 0; i < n; ++i) {
        Data::Record(i, rec);
        int32_t ref = 0;
        AddRec(fb, ref, rec);
        if (!engine().IsamSucceeded) Fail("AddRec");
        AddKey(fb, 1, ref, std::string_view(rec, 20));
        if (!engine().IsamSucceeded) Fail("AddKey 1");
        AddKey(fb, 2, ref, std::string_view(rec + 20, 4));
        if (!engine().IsamSucceeded) Fail("AddKey 2");
    }
    CloseFileBlock(fb);  // writes back every page, as the transaction's end does for SQLite
    auto t1 = Clock::now();
    f.adds = double(n) / Seconds(t0, t1);

    auto lookupRun = [&](bool net) {
        OpenFileBlock(fb, name, false, false, false, net);
        if (!engine().IsamSucceeded) Fail("OpenFileBlock");
        char key[20];
        uint64_t seed = 42;
        auto a = Clock::now();
        for (int64_t j = 0; j < lookups; ++j) {
            seed = Mix(seed);
            int64_t i = int64_t(seed % uint64_t(n));
            Data::UniqueKey(i, key);
            int32_t ref = 0;
            FindKey(fb, 1, ref, std::string_view(key, 20));
            if (!engine().IsamSucceeded || ref != i + 1) Fail("FindKey");
        }
        auto b = Clock::now();
        return double(lookups) / Seconds(a, b);
    };
    // The single-user and network lookups are run in turn, five times each, and the medians
    // taken: the machine's speed swings between runs.
    std::vector<double> single, network;
    for (int run = 0; run < kLookupRuns; ++run) {
        single.push_back(lookupRun(false));
        CloseFileBlock(fb);
        IsamUnitInit();
        if (BTInitIsam(kNetShare, kBufferHeapLimited) < 8) Fail("BTInitIsam network");
        network.push_back(lookupRun(true));
        CloseFileBlock(fb);
        IsamUnitInit();
        if (BTInitIsam(kNetSingleUser, kBufferHeapLimited) < 8) Fail("BTInitIsam");
    }
    f.lookups = tv::bench::Median(single);
    f.netLookups = tv::bench::Median(network);
    OpenFileBlock(fb, name, false, false, false, false);
    if (!engine().IsamSucceeded) Fail("OpenFileBlock");

    int64_t seen = 0;
    auto a = Clock::now();
    ResetKeyPosition(fb, 1);
    int32_t ref = 0;
    std::string key;
    for (;;) {
        NextKey(fb, 1, ref, key);
        if (!engine().IsamSucceeded) break;
        ++seen;
    }
    auto b = Clock::now();
    if (seen != n) Fail("NextKey walk");
    f.walk = double(n) / Seconds(a, b);
    CloseFileBlock(fb);
    IsamUnitInit();
    return f;
}

using tv::bench::Check;

Figures RunSqlite(const std::string& dir, int64_t n, int64_t lookups) {
    Figures f;
    sqlite3* db = tv::bench::OpenPeer(dir + "/bench.sqlite");
    Check(db, sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, k1 BLOB, k2 BLOB, rest BLOB);"
                               "CREATE UNIQUE INDEX t_k1 ON t(k1); CREATE INDEX t_k2 ON t(k2);",
                           nullptr, nullptr, nullptr),
          "schema");
    sqlite3_stmt* ins = nullptr;
    Check(db, sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?1, ?2, ?3, ?4)", -1, &ins, nullptr), "prepare");
    char rec[Data::kRecLen];
    auto t0 = Clock::now();
    Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
    for (int64_t i = 0; i < n; ++i) {
        Data::Record(i, rec);
        sqlite3_reset(ins);
        sqlite3_bind_int64(ins, 1, i + 1);
        sqlite3_bind_blob(ins, 2, rec, 20, SQLITE_STATIC);
        sqlite3_bind_blob(ins, 3, rec + 20, 4, SQLITE_STATIC);
        sqlite3_bind_blob(ins, 4, rec + 24, Data::kRecLen - 24, SQLITE_STATIC);
        Check(db, sqlite3_step(ins), "insert");
    }
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    auto t1 = Clock::now();
    f.adds = double(n) / Seconds(t0, t1);
    sqlite3_finalize(ins);

    // the reads run in one transaction too, so that SQLite takes its file locks once
    Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
    sqlite3_stmt* sel = nullptr;
    Check(db, sqlite3_prepare_v2(db, "SELECT id FROM t WHERE k1 = ?1", -1, &sel, nullptr), "prepare");
    char key[20];
    uint64_t seed = 42;
    auto a = Clock::now();
    for (int64_t j = 0; j < lookups; ++j) {
        seed = Mix(seed);
        int64_t i = int64_t(seed % uint64_t(n));
        Data::UniqueKey(i, key);
        sqlite3_reset(sel);
        sqlite3_bind_blob(sel, 1, key, 20, SQLITE_STATIC);
        if (sqlite3_step(sel) != SQLITE_ROW || sqlite3_column_int64(sel, 0) != i + 1) Check(db, SQLITE_ERROR, "lookup");
    }
    auto b = Clock::now();
    f.lookups = double(lookups) / Seconds(a, b);
    sqlite3_finalize(sel);

    sqlite3_stmt* walk = nullptr;
    Check(db, sqlite3_prepare_v2(db, "SELECT k1, id FROM t ORDER BY k1", -1, &walk, nullptr), "prepare");
    int64_t seen = 0;
    a = Clock::now();
    while (sqlite3_step(walk) == SQLITE_ROW) ++seen;
    b = Clock::now();
    if (seen != n) Check(db, SQLITE_ERROR, "walk");
    f.walk = double(n) / Seconds(a, b);
    sqlite3_finalize(walk);
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    sqlite3_close(db);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t n = argc > 1 ? std::atoll(argv[1]) : 1000000;
    int64_t lookups = argc > 2 ? std::atoll(argv[2]) : 1000000;
    if (n < 1) n = 1;
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "isambench.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    std::string dir = tmpl;

    Figures e = RunEngine(dir, n, lookups);
    Figures s = RunSqlite(dir, n, lookups);
    std::error_code ec;
    fs::remove_all(dir, ec);

    std::printf("%lld records of 100 bytes, keys of 20 (unique) and 4 (duplicates) bytes; %lld lookups\n",
                (long long)n, (long long)lookups);
    std::printf("%-34s %14s %14s %8s\n", "operation", "engine op/s", "SQLite op/s", "ratio");
    auto line = [](const char* what, double a, double b) { std::printf("%-34s %14.0f %14.0f %8.2f\n", what, a, b, a / b); };
    line("add record + 2 keys", e.adds, s.adds);
    line("FindKey, unique key", e.lookups, s.lookups);
    line("NextKey walk, unique key", e.walk, s.walk);
    line("FindKey, network mode (SHARE)", e.netLookups, s.lookups);
    std::printf("%-34s %14.0f %14.0f %8.2f (goal at least 0.5; medians of %d runs)\n", "network mode / single user",
                e.netLookups, e.lookups, e.netLookups / e.lookups, kLookupRuns);
    std::printf("peak resident size %ld KB\n", tv::bench::OwnPeakKb());
    return 0;
}

// tvPROMPT's paged store on its swap file against SQLite in a temporary file and against a
// std::unordered_map in memory: one million records of 32 bytes are stored, then read and
// rewritten at random, half reads and half writes. The store gets as many 4,096-byte frames as
// SQLite gets cache (2 MiB); its handles live in an array, as the prompt editor keeps them. SQLite
// runs with prepared statements, each phase in one transaction, synchronous=OFF and
// journal_mode=OFF. Prints operations per second and the ratios store / SQLite and store / map.
//
//   bench_virtmem [records] [operations] [frames]     (default 1000000 1000000 512)
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/sqlite_peer.h"
#include "prompt/virtmem.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecLen = 32;
using Rec = std::array<char, kRecLen>;

// Each step can be undone modulo 2^64, so different inputs never give the same result.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Word w of the record is Mix(seed * 4 + w), so neighbouring seeds share no input: seed 3 uses 12
// to 15, seed 4 uses 16 to 19. The same seed gives the same record in each store, which the
// comparison of the sums in main rests on.
void MakeRec(uint64_t seed, char* r) {
    for (int w = 0; w < kRecLen / 8; ++w) {
        uint64_t h = Mix(seed * 4 + uint64_t(w));
        std::memcpy(r + w * 8, &h, 8);
    }
}

// The operation sequence: record number, and whether it is a write.
struct Op {
    uint32_t rec;
    bool write;
};
// Builds the sequence before a clock runs, so its cost is in no figure and the stores all replay
// the same list. The start value is fixed, so equal arguments repeat a run. n must be at least 1
// for the modulo; main raises it to that.
std::vector<Op> Ops(int64_t n, int64_t count) {
    std::vector<Op> ops(static_cast<size_t>(count));
    uint64_t seed = 7;
    for (Op& o : ops) {
        seed = Mix(seed);
        o.rec = uint32_t(seed % uint64_t(n));
        o.write = (seed >> 40) & 1;
    }
    return ops;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Figures {
    double load = 0, mixed = 0;
    uint64_t sum = 0;  // of the bytes read, so that no read is optimised away and all agree
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
}

Figures RunStore(const std::string& dir, int64_t n, const std::vector<Op>& ops, uint16_t frames) {
    using namespace tv::prompt;
    Figures f;
    VirtMem vm;
    if (uint16_t e = vm.SetupDisk(dir + "/TVPROMPT.$$$", frames, 4096, 1000)) {
        std::fprintf(stderr, "swap file set-up: error %u\n", unsigned(e));
        std::exit(1);
    }
    std::vector<VmHandle> handles(static_cast<size_t>(n));
    char rec[kRecLen];
    auto t0 = Clock::now();
    for (int64_t i = 0; i < n; ++i) {
        if (!vm.Alloc(handles[size_t(i)], kRecLen)) Fail("Alloc");
        MakeRec(uint64_t(i), rec);
        std::memcpy(vm.Deref(handles[size_t(i)]), rec, kRecLen);
        vm.MarkDirty(handles[size_t(i)]);
    }
    auto t1 = Clock::now();
    for (size_t j = 0; j < ops.size(); ++j) {
        VmHandle h = handles[ops[j].rec];
        // Taken afresh for each operation and not used past it, since the pages share a limited
        // number of frames.
        char* p = static_cast<char*>(vm.Deref(h));
        if (ops[j].write) {
            // Loading used the seeds 0 to n - 1, so n + j gives each rewrite contents of its own:
            // with n = 1000000, operation 5 writes the record of seed 1000005.
            MakeRec(uint64_t(n) + j, p);
            vm.MarkDirty(h);
        } else {
            // The casts keep a byte such as 0xF0 at 240 where char is signed; RunSqlite adds
            // uint8_t values, and the sums must agree.
            f.sum += uint8_t(p[0]) + uint8_t(p[kRecLen - 1]);
        }
    }
    auto t2 = Clock::now();
    f.load = double(n) / Seconds(t0, t1);
    f.mixed = double(ops.size()) / Seconds(t1, t2);
    return f;
}

Figures RunMap(int64_t n, const std::vector<Op>& ops) {
    Figures f;
    std::unordered_map<uint32_t, Rec> map;
    Rec rec;
    auto t0 = Clock::now();
    for (int64_t i = 0; i < n; ++i) {
        MakeRec(uint64_t(i), rec.data());
        map.emplace(uint32_t(i), rec);
    }
    auto t1 = Clock::now();
    for (size_t j = 0; j < ops.size(); ++j) {
        // No test for end() is needed: the load put in every key from 0 to n - 1, and Ops takes
        // its numbers modulo n.
        Rec& r = map.find(ops[j].rec)->second;
        if (ops[j].write) MakeRec(uint64_t(n) + j, r.data());
        else f.sum += uint8_t(r[0]) + uint8_t(r[kRecLen - 1]);
    }
    auto t2 = Clock::now();
    f.load = double(n) / Seconds(t0, t1);
    f.mixed = double(ops.size()) / Seconds(t1, t2);
    return f;
}

using tv::bench::Check;

Figures RunSqlite(const std::string& dir, int64_t n, const std::vector<Op>& ops) {
    Figures f;
    sqlite3* db = tv::bench::OpenPeer(dir + "/bench.sqlite");
    // A negative cache_size counts KiB: 2,048 KiB equal the default 512 frames of 4,096 bytes. It
    // stays the same when another frame count is given.
    Check(db, sqlite3_exec(db, "PRAGMA cache_size=-2048; CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);", nullptr,
                           nullptr, nullptr),
          "schema");
    sqlite3_stmt *ins = nullptr, *sel = nullptr, *upd = nullptr;
    Check(db, sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?1, ?2)", -1, &ins, nullptr), "prepare");
    Check(db, sqlite3_prepare_v2(db, "SELECT v FROM t WHERE id = ?1", -1, &sel, nullptr), "prepare");
    Check(db, sqlite3_prepare_v2(db, "UPDATE t SET v = ?2 WHERE id = ?1", -1, &upd, nullptr), "prepare");
    char rec[kRecLen];
    auto t0 = Clock::now();
    Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
    for (int64_t i = 0; i < n; ++i) {
        MakeRec(uint64_t(i), rec);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(ins);
        sqlite3_bind_int64(ins, 1, i);
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so rec must stay unchanged
        // until the step below has run.
        sqlite3_bind_blob(ins, 2, rec, kRecLen, SQLITE_STATIC);
        Check(db, sqlite3_step(ins), "insert");
    }
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    auto t1 = Clock::now();
    Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
    for (size_t j = 0; j < ops.size(); ++j) {
        if (ops[j].write) {
            MakeRec(uint64_t(n) + j, rec);
            sqlite3_reset(upd);
            sqlite3_bind_int64(upd, 1, ops[j].rec);
            sqlite3_bind_blob(upd, 2, rec, kRecLen, SQLITE_STATIC);
            Check(db, sqlite3_step(upd), "update");
        } else {
            sqlite3_reset(sel);
            sqlite3_bind_int64(sel, 1, ops[j].rec);
            // A missing row and a blob of the wrong length are no SQLite errors, so an error code
            // is passed to Check by hand.
            if (sqlite3_step(sel) != SQLITE_ROW || sqlite3_column_bytes(sel, 0) != kRecLen) Check(db, SQLITE_ERROR, "select");
            auto p = static_cast<const uint8_t*>(sqlite3_column_blob(sel, 0));
            f.sum += p[0] + p[kRecLen - 1];
        }
    }
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    auto t2 = Clock::now();
    f.load = double(n) / Seconds(t0, t1);
    f.mixed = double(ops.size()) / Seconds(t1, t2);
    // sqlite3_close refuses a connection that still has unfinalized statements.
    sqlite3_finalize(ins);
    sqlite3_finalize(sel);
    sqlite3_finalize(upd);
    sqlite3_close(db);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t n = argc > 1 ? std::atoll(argv[1]) : 1000000;
    int64_t count = argc > 2 ? std::atoll(argv[2]) : 1000000;
    int frames = argc > 3 ? std::atoi(argv[3]) : 512;
    if (n < 1) n = 1;
    // 65,535 pages are 268,431,360 bytes, at most 8,388,480 records; 7,000,000 records take
    // 224,000,000 bytes and stay below that.
    if (n > 1000000 * 7) n = 1000000 * 7;  // what 65,535 pages of 4,096 bytes hold
    // RunStore takes a uint16_t, hence the upper bound. A value out of range gives the default and
    // not the nearest bound: 70000 becomes 512.
    if (frames < 2 || frames > 65535) frames = 512;
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "vmbench.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    std::string dir = tmpl;

    std::vector<Op> ops = Ops(n, count);
    Figures v = RunStore(dir, n, ops, uint16_t(frames));
    // One million records fill at least 7,813 pages, so with 5 frames a random operation finds its
    // page in memory less than once in a thousand times.
    Figures small = RunStore(dir, n, ops, 5);
    Figures s = RunSqlite(dir, n, ops);
    Figures m = RunMap(n, ops);
    std::error_code ec;
    // Removed before the comparison, so a mismatch leaves no directory behind; with ec a failed
    // removal does not throw and the results are still printed.
    fs::remove_all(dir, ec);
    if (v.sum != s.sum || v.sum != m.sum || small.sum != v.sum) Fail("the three stores disagree; comparison");

    std::printf("%lld records of %d bytes; %lld random operations, half reads and half writes\n", (long long)n,
                kRecLen, (long long)count);
    std::printf("%-30s %12s %12s %12s %8s %8s\n", "operation", "store op/s", "SQLite op/s", "map op/s", "/SQLite",
                "/map");
    auto line = [](const char* what, double a, double b, double c) {
        // A ratio above 1 means that the store is the faster one.
        std::printf("%-30s %12.0f %12.0f %12.0f %8.2f %8.2f\n", what, a, b, c, a / b, a / c);
    };
    char what[64];
    std::snprintf(what, sizeof what, "store records, %d frames", frames);
    line(what, v.load, s.load, m.load);
    std::snprintf(what, sizeof what, "read or write, %d frames", frames);
    line(what, v.mixed, s.mixed, m.mixed);
    line("read or write, 5 frames", small.mixed, s.mixed, m.mixed);
    return 0;
}

// The file database against SQLite: adding 100,000 files (their records with the four keys to
// ALLFILES and their words to ALLFILES.QX, through FileDB), then 100,000 keyword look-ups in the
// quick index; against one SQLite table with the same four key columns and indexes and an FTS5
// table over the name and the words of each file, in one transaction with prepared statements,
// synchronous=OFF and journal_mode=OFF. Single-user mode. Both sides must find the same number of
// records. Prints operations per second and the ratio file database / SQLite; and, for
// information, the adds of a tenth of the files under the DOS SHARE driver.
//
//   bench_filedb [files] [lookups]     (default 100000 and 100000)
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/sqlite_peer.h"
#include "common/config.h"
#include "common/typedfile.h"
#include "filedb/filedb.h"
#include "filedb/words.h"
#include "isam/engine.h"
#include "isam/varrec.h"
#include "platform/dosfs.h"

namespace {

using namespace tv;
using namespace tv::filedb;
using tv::bench::Clock;
using tv::bench::Fail;
using tv::bench::Mix;
using tv::bench::Seconds;
using tv::bench::VocabWord;

// A vocabulary of made-up words; descriptions draw from it with a skew, as real ones do.
constexpr int kVocabulary = 6000;
uint64_t SkewedWord(uint64_t h) {
    uint64_t a = h % kVocabulary, b = (h >> 20) % kVocabulary;
    return a < b ? a : b;
}

const char* const kUploaders[] = {"Alice Martin", "Bob Keller", "Carol Dunn", "Dave Ortiz", "Erin Walsh",
                                  "Ann Marie Lee", "Sam Sysop", "Frank Stone"};

FileDataRec MakeFile(int64_t i) {
    FileDataRec r{};
    const uint64_t h = Mix(uint64_t(i));
    // Names as sysops' files have them: letters of their own, then a number (unique per file).
    std::string name;
    for (uint64_t v = h % (26 * 26 * 26), k = 0; k < 3; ++k, v /= 26) name += char('A' + v % 26);
    for (int64_t v = i; v > 0 || name.size() == 3; v /= 36) name += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[v % 36];
    r.Name = name + (h % 3 ? ".ZIP" : ".EXE");
    r.Area = uint16_t(1 + h % 50);
    r.Size = int32_t(1000 + h % 900000);
    r.FileDate.Day = uint16_t(30000 + (h >> 8) % 15000);
    r.FileDate.Seconds = int32_t((h >> 24) % 86400);
    r.UploadDate = r.FileDate;
    r.Uploader = kUploaders[(h >> 32) % 8];
    r.UploaderNumber = int32_t(1 + (h >> 32) % 8);
    std::string desc;
    const int words = 4 + int((h >> 40) % 6);
    for (int k = 0; k < words; ++k) {
        if (k) desc += ' ';
        desc += VocabWord(SkewedWord(Mix(h + uint64_t(k))));
    }
    r.ShortDesc = desc;
    GenerateKeywords(r.ShortDesc.view(), r);
    return r;
}

// The text FTS5 holds for a file: the same words the quick index gets.
std::string FtsWords(const FileDataRec& r) {
    std::string s = r.Uploader.str() + " " + r.ShortDesc.str();
    for (const auto& k : r.Keywords) s += " " + k.str();
    return s;
}

std::string LookupWord(uint64_t seed) { return VocabWord(SkewedWord(Mix(seed)) + (seed % 10 == 0 ? kVocabulary : 0)); }

struct Figures {
    double adds = 0, lookups = 0;
    uint64_t found = 0;
    uint64_t indexBytes = 0;
};

Figures RunFileDb(const std::string& dir, int64_t n, int64_t lookups, uint8_t net = isam::kNetSingleUser) {
    Figures f;
    dos::SetDrives("C=" + dir);
    board().Config = BoardConfigRec{};
    board().Config.FileDbPath = "C:\\";
    board().Config.NetworkType = net;
    isam::IsamUnitInit();
    if (isam::BTInitIsam(net, isam::kBufferHeapLimited) < 8) Fail("BTInitIsam");
    isam::InitVarRecBuffer(512);
    FileDB db;
    if (!db.Init()) Fail("Init");
    auto t0 = Clock::now();
    for (int64_t i = 0; i < n; ++i) {
        FileDataRec r = MakeFile(i);
        int32_t ref = 0;
        if (!db.AddRecord(ref, &r)) Fail("AddRecord");
    }
    db.Done();  // writes back every page, as the transaction's end does for SQLite
    auto t1 = Clock::now();
    f.adds = double(n) / Seconds(t0, t1);
    if (db.QuickIndex().LostWords()) Fail("words lost");

    if (!db.Init()) Fail("Init");
    std::vector<int32_t> recs;
    if (lookups == 0) {
        db.Done();
        isam::IsamUnitInit();
        return f;
    }
    auto a = Clock::now();
    for (int64_t j = 0; j < lookups; ++j) {
        QxResult r = db.QuickIndex().Find(LookupWord(uint64_t(j)), recs);
        if (r != QxResult::Done && r != QxResult::NotFound) Fail("Find");
        f.found += recs.size();
    }
    auto b = Clock::now();
    f.lookups = double(lookups) / Seconds(a, b);
    uint32_t size = 0;
    dos::FileSize(db.QuickIndex().Handle(), size);
    f.indexBytes = size;
    db.Done();
    isam::IsamUnitInit();
    return f;
}

using tv::bench::Check;

Figures RunSqlite(const std::string& dir, int64_t n, int64_t lookups) {
    Figures f;
    sqlite3* db = tv::bench::OpenPeer(dir + "/files.sqlite");
    Check(db, sqlite3_exec(db, "CREATE TABLE f(id INTEGER PRIMARY KEY, k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB, rec BLOB);"
                               "CREATE UNIQUE INDEX f_k1 ON f(k1); CREATE UNIQUE INDEX f_k2 ON f(k2);"
                               "CREATE INDEX f_k3 ON f(k3); CREATE INDEX f_k4 ON f(k4);"
                               "CREATE VIRTUAL TABLE w USING fts5(name, words);",
                           nullptr, nullptr, nullptr),
          "schema");
    sqlite3_stmt *ins = nullptr, *fts = nullptr;
    Check(db, sqlite3_prepare_v2(db, "INSERT INTO f(k1, k2, k3, k4, rec) VALUES(?1, ?2, ?3, ?4, ?5)", -1, &ins, nullptr),
          "prepare");
    Check(db, sqlite3_prepare_v2(db, "INSERT INTO w(rowid, name, words) VALUES(?1, ?2, ?3)", -1, &fts, nullptr),
          "prepare");
    auto t0 = Clock::now();
    Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
    for (int64_t i = 0; i < n; ++i) {
        FileDataRec r = MakeFile(i);
        std::string keys[kFileKeys + 1];
        for (int k = 1; k <= kFileKeys; ++k) keys[k] = FileKey(r, k);
        sqlite3_reset(ins);
        for (int k = 1; k <= kFileKeys; ++k) sqlite3_bind_blob(ins, k, keys[k].data(), int(keys[k].size()), SQLITE_STATIC);
        sqlite3_bind_blob(ins, 5, &r, RecordLength(r), SQLITE_STATIC);
        Check(db, sqlite3_step(ins), "insert");
        const std::string name = r.Name.str(), words = FtsWords(r);
        sqlite3_reset(fts);
        sqlite3_bind_int64(fts, 1, sqlite3_last_insert_rowid(db));
        sqlite3_bind_text(fts, 2, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(fts, 3, words.data(), int(words.size()), SQLITE_STATIC);
        Check(db, sqlite3_step(fts), "insert fts");
    }
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    auto t1 = Clock::now();
    f.adds = double(n) / Seconds(t0, t1);
    sqlite3_finalize(ins);
    sqlite3_finalize(fts);

    sqlite3_stmt* sel = nullptr;
    Check(db, sqlite3_prepare_v2(db, "SELECT rowid FROM w WHERE w MATCH ?1", -1, &sel, nullptr), "prepare");
    auto a = Clock::now();
    for (int64_t j = 0; j < lookups; ++j) {
        const std::string q = "\"" + LookupWord(uint64_t(j)) + "\"";
        sqlite3_reset(sel);
        sqlite3_bind_text(sel, 1, q.data(), int(q.size()), SQLITE_STATIC);
        int rc;
        while ((rc = sqlite3_step(sel)) == SQLITE_ROW) ++f.found;
        Check(db, rc, "lookup");
    }
    auto b = Clock::now();
    f.lookups = double(lookups) / Seconds(a, b);
    sqlite3_finalize(sel);
    sqlite3_close(db);
    f.indexBytes = std::filesystem::file_size(dir + "/files.sqlite");
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t n = argc > 1 ? std::atoll(argv[1]) : 100000;
    int64_t lookups = argc > 2 ? std::atoll(argv[2]) : 100000;
    if (n < 1) n = 1;
    tv::bench::ScratchDir scratch("filedbbench");
    const std::string& dir = scratch.path();
    SetFatalReport(tv::bench::FatalStop);

    Figures e = RunFileDb(dir, n, lookups);
    Figures s = RunSqlite(dir, n, lookups);
    // The same under DOS SHARE locks, as on a multi-node board: every file under the database
    // lock and every word under the index lock (information).
    std::filesystem::create_directory(dir + "/net");
    Figures net = RunFileDb(dir + "/net", n / 10 > 0 ? n / 10 : 1, 0, isam::kNetShare);
    if (e.found != s.found) {
        std::fprintf(stderr, "the look-ups disagree: %llu records found, SQLite %llu\n", (unsigned long long)e.found,
                     (unsigned long long)s.found);
        return 1;
    }

    std::printf("%lld files with four keys and their words; %lld keyword look-ups (%llu records found); single user\n",
                (long long)n, (long long)lookups, (unsigned long long)e.found);
    std::printf("ALLFILES.QX %llu bytes; SQLite file %llu bytes\n", (unsigned long long)e.indexBytes,
                (unsigned long long)s.indexBytes);
    tv::bench::TableHead("file db op/s");
    tv::bench::TableLine("add file, four keys and words", e.adds, s.adds);
    tv::bench::TableLine("keyword look-up", e.lookups, s.lookups);
    tv::bench::TableLine("add file, DOS SHARE locks (info)", net.adds, s.adds);
    return 0;
}

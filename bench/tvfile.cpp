// tvFILE's add pass over a generated file area against two peers, in one run:
//  - the floor: a `find` walk of the area's directory plus reading its description file, the
//    least any program that looks at the same files and lines must do;
//  - SQLite: walking the directory (name, size and date of every file), reading the description
//    file and loading the same rows, with the four key columns indexed and an FTS5 table over the
//    name and the description, in one transaction (synchronous=OFF, journal_mode=OFF).
// tvFILE's pass is the whole slot as the program runs it: the drive scan into SCANFILE, every
// description line, a record with its four keys and its words in ALLFILES.QX for each file, a log
// line per file and the NODEINFO total. The same is run at twice the files, whose time must stay
// within 2.2 times the first. Single-user mode; for information also under the DOS SHARE driver.
//
//   bench_tvfile [files]     (default 20000)
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/sqlite_peer.h"
#include "common/config.h"
#include "common/descfiles.h"
#include "common/typedfile.h"
#include "common/users.h"
#include "filedb/filedb.h"
#include "filedb/filelog.h"
#include "filedb/process.h"
#include "filedb/words.h"
#include "isam/engine.h"
#include "isam/fileblock.h"
#include "isam/varrec.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace {

using namespace tv;
using namespace tv::filedb;
using tv::bench::Clock;
using tv::bench::Fail;
using tv::bench::Mix;
using tv::bench::Seconds;

std::string Word(uint64_t h) { return tv::bench::VocabWord(h % 4000); }

std::string FileName(int64_t i) {
    std::string digits = std::to_string(i % 10000000);
    return "F" + std::string(7 - digits.size(), '0') + digits + (i % 3 ? ".ZIP" : ".EXE");
}

// The area: n files in `dir` (Linux path) and their description file, a FILES.BBS listing with
// names in columns 1 to 12 and descriptions from column 36; every fourth file has a second line.
void MakeArea(const std::string& dir, const std::string& listing, int64_t n) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string text;
    for (int64_t i = 0; i < n; ++i) {
        const uint64_t h = Mix(uint64_t(i));
        std::string name = FileName(i);
        std::ofstream(dir + "/" + name) << std::string(size_t(1 + h % 200), 'x');
        std::string line = name;
        line.resize(35, ' ');
        for (int k = 0; k < 5; ++k) line += (k ? " " : "") + Word(Mix(h + uint64_t(k)));
        text += line + "\r\n";
        if (i % 4 == 0) text += std::string(35, ' ') + "| " + Word(h >> 7) + " " + Word(h >> 19) + "\r\n";
    }
    std::ofstream(listing, std::ios::binary) << text;
}

struct Setup {
    std::string root, areaDir, listing;
};

Setup MakeHome(const std::string& root, int64_t n) {
    mkhome::Home h;
    h.driveRoot = root;
    dos::SetDrives("C=" + root);
    std::ostringstream log;
    if (mkhome::LayOut(h, log) != 0) Fail("mkhome");
    Setup s{root, root + "/BBS/FILES/UPLOADS", root + "/BBS/BENCH.BBS"};
    MakeArea(s.areaDir, s.listing, n);
    return s;
}

double RunTvFile(const Setup& s, uint8_t net, int64_t n) {
    dos::SetDrives("C=" + s.root);
    std::filesystem::current_path(s.root + "/BBS");
    for (const char* f : {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.QX"}) std::filesystem::remove(s.root + "/BBS/FILEDB/" + f);
    std::filesystem::remove(s.root + "/BBS/TVFILE.LOG");
    ConfigLoadResult r = ReadBoardConfig(ConfigProgram::File, board().Config);
    if (!r.ok) Fail("config");
    board().Config.NetworkType = net;
    isam::IsamUnitInit();
    if (isam::BTInitIsam(net, isam::kBufferHeapLimited) < 8) Fail("BTInitIsam");
    isam::InitVarRecBuffer(512);
    isam::SetFlushOnModify(false);
    SetFatalReport(tv::bench::FatalStop);
    fileLog().InteractiveMode = false;
    if (OpenLog() != 0) Fail("log");

    auto t0 = Clock::now();
    FileDB db;
    TUsersDatabase users;
    if (!db.Init() || !users.Init()) Fail("Init");
    dos::Handle areas = dos::kNoHandle;
    if (dos::Open("FILEAREA.DAT", kFileModeShared, areas) != 0) Fail("FILEAREA.DAT");
    FileOptionsRec slot{};
    ResetOptions(slot);
    slot.InUse = 1;
    slot.FileArea = 1;
    slot.DescFile = "BENCH.BBS";
    slot.DescType = kDescFromFile;
    slot.Uploader = "SYSOP";
    {
        TFileProcessor p(db, users, areas);
        p.ProcessSlot(slot);
        if (p.pass.Added != n) {
            std::fprintf(stderr, "tvFILE added %d of %lld files\n", p.pass.Added, static_cast<long long>(n));
            std::exit(1);
        }
    }
    dos::Close(areas);
    users.Done();
    db.Done();  // every page and pending word on disk
    auto t1 = Clock::now();
    CloseLog();
    isam::IsamUnitInit();
    return Seconds(t0, t1);
}

double RunFloor(const Setup& s, int64_t n) {
    auto t0 = Clock::now();
    int64_t files = 0, lines = 0;
    FILE* p = popen(("find '" + s.areaDir + "' -type f").c_str(), "r");
    if (!p) Fail("find");
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) ++files;
    pclose(p);
    std::ifstream in(s.listing, std::ios::binary);
    for (std::string l; std::getline(in, l);) ++lines;
    auto t1 = Clock::now();
    if (files != n || lines < n) Fail("floor");
    return Seconds(t0, t1);
}

using tv::bench::Check;

double RunSqlite(const Setup& s, int64_t n) {
    const std::string path = s.root + "/files.sqlite";
    std::filesystem::remove(path);
    auto t0 = Clock::now();
    struct OnDisk {
        int64_t size = -1, mtime = 0;
    };
    std::map<std::string, OnDisk> disk;
    for (const auto& e : std::filesystem::directory_iterator(s.areaDir)) {
        struct stat st;
        if (stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            disk[e.path().filename().string()] = OnDisk{int64_t(st.st_size), int64_t(st.st_mtime)};
    }
    sqlite3* db = tv::bench::OpenPeer(path);
    Check(db, sqlite3_exec(db, "CREATE TABLE f(id INTEGER PRIMARY KEY, area INT, name TEXT, size INT, date INT,"
                               " uploader TEXT, descr TEXT);"
                               "CREATE UNIQUE INDEX f_k1 ON f(area, name); CREATE UNIQUE INDEX f_k2 ON f(name, area);"
                               "CREATE INDEX f_k3 ON f(area, date); CREATE INDEX f_k4 ON f(uploader);"
                               "CREATE VIRTUAL TABLE w USING fts5(name, descr);",
                           nullptr, nullptr, nullptr),
          "schema");
    sqlite3_stmt *ins = nullptr, *fts = nullptr;
    Check(db, sqlite3_prepare_v2(db, "INSERT INTO f(area, name, size, date, uploader, descr) VALUES(1, ?1, ?2, ?3, 'Sam Sysop', ?4)",
                                 -1, &ins, nullptr),
          "prepare");
    Check(db, sqlite3_prepare_v2(db, "INSERT INTO w(rowid, name, descr) VALUES(?1, ?2, ?3)", -1, &fts, nullptr), "prepare");
    Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
    int64_t added = 0;
    auto store = [&](const std::string& name, const std::string& desc) {
        auto it = disk.find(name);
        if (name.empty() || it == disk.end()) return;
        sqlite3_reset(ins);
        sqlite3_bind_text(ins, 1, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(ins, 2, it->second.size);
        sqlite3_bind_int64(ins, 3, it->second.mtime);
        sqlite3_bind_text(ins, 4, desc.data(), int(desc.size()), SQLITE_STATIC);
        Check(db, sqlite3_step(ins), "insert");
        sqlite3_reset(fts);
        sqlite3_bind_int64(fts, 1, sqlite3_last_insert_rowid(db));
        sqlite3_bind_text(fts, 2, name.data(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(fts, 3, desc.data(), int(desc.size()), SQLITE_STATIC);
        Check(db, sqlite3_step(fts), "insert fts");
        ++added;
    };
    std::ifstream in(s.listing, std::ios::binary);
    std::string name, desc;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        std::string n12 = l.substr(0, 12), d = l.size() > 35 ? l.substr(35, 42) : std::string();
        while (!n12.empty() && n12.back() == ' ') n12.pop_back();
        if (!d.empty() && d[0] == '|') d.erase(0, 2);
        if (!n12.empty()) {
            store(name, desc);
            name = n12;
            desc = d;
        } else {
            desc += " " + d;
        }
    }
    store(name, desc);
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    sqlite3_finalize(ins);
    sqlite3_finalize(fts);
    sqlite3_close(db);
    auto t1 = Clock::now();
    if (added != n) Fail("sqlite rows");
    return Seconds(t0, t1);
}

}  // namespace

// The median of five runs of a contender.
template <typename F>
double Median(F run) {
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) t.push_back(run());
    std::sort(t.begin(), t.end());
    return t[2];
}

int main(int argc, char** argv) {
    const int64_t n = argc > 1 ? std::atoll(argv[1]) : 20000;
    std::printf("tvFILE add pass over a generated area with FILES.BBS: files per second, median of 5 runs\n");
    tv::bench::TableHead("tvFILE files/s", "peer files/s");
    double tvTime[2] = {0, 0};
    for (int scale = 0; scale < 2; ++scale) {
        const int64_t files = n << scale;
        tv::bench::ScratchDir dir("bench_tvfile");
        Setup s = MakeHome(dir.path(), files);
        const double floor = Median([&] { return RunFloor(s, files); });
        const double sql = Median([&] { return RunSqlite(s, files); });
        const double ours = Median([&] { return RunTvFile(s, isam::kNetSingleUser, files); });
        tvTime[scale] = ours;
        const std::string tag = std::to_string(files) + " files";
        tv::bench::TableLine(("vs find + read, " + tag).c_str(), double(files) / ours, double(files) / floor);
        tv::bench::TableLine(("vs SQLite + FTS5, " + tag).c_str(), double(files) / ours, double(files) / sql);
        if (scale == 0) {
            const double share = Median([&] { return RunTvFile(s, isam::kNetShare, files); });
            tv::bench::TableLine(("SHARE driver vs SQLite, " + tag).c_str(), double(files) / share, double(files) / sql);
        }
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    const double growth = tvTime[1] / tvTime[0];
    std::printf("time at %lld files / time at %lld files: %.2f (at most 2.2)\n", static_cast<long long>(2 * n),
                static_cast<long long>(n), growth);
    return growth <= 2.2 ? 0 : 1;
}

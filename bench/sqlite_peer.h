// SQLite as the peer of the database benchmarks: a fresh file with the settings the comparisons
// use (no sync, no journal), and a check that ends the benchmark on any failure.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tv::bench {

inline void Check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

inline sqlite3* OpenPeer(const std::string& path) {
    sqlite3* db = nullptr;
    Check(db, sqlite3_open(path.c_str(), &db), "open");
    Check(db, sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;", nullptr, nullptr, nullptr),
          "pragma");
    return db;
}

}  // namespace tv::bench

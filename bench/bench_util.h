// What the benchmarks share: a mixing hash for reproducible data in random order, seconds between
// two clock readings, the stop after a failed engine call, a scratch directory and the lines of
// the result table.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "isam/engine.h"

namespace tv::bench {

using Clock = std::chrono::steady_clock;

inline uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "%s failed: engine error %d\n", what, int(isam::engine().IsamError));
    std::exit(1);
}

// The fatal stop of the services under test.
inline void FatalStop(std::string_view text, int code) {
    std::fprintf(stderr, "fatal: %.*s (%d)\n", int(text.size()), text.data(), code);
    std::exit(1);
}

// A made-up word of syllables, different for every i: the words of generated descriptions.
inline std::string VocabWord(uint64_t i) {
    static const char* const syl[] = {"ka", "lo", "mi", "nu", "pe", "ra", "si", "to", "ve", "zo",
                                      "bar", "cen", "dor", "fil", "gam", "hex", "jet", "mod", "net", "zip"};
    std::string w;
    uint64_t v = i + 20;
    while (v) {
        w += syl[v % 20];
        v /= 20;
    }
    return w;
}

// A fresh directory under the temporary directory, removed with everything in it at the end.
class ScratchDir {
public:
    explicit ScratchDir(const char* prefix) {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
        if (!mkdtemp(tmpl.data())) {
            std::fprintf(stderr, "cannot make a directory in %s\n", tmpl.c_str());
            std::exit(1);
        }
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The result table: operations per second of ours and of the peer, and their ratio.
inline void TableHead(const char* ours, const char* peer = "SQLite op/s") {
    std::printf("%-34s %14s %14s %8s\n", "operation", ours, peer, "ratio");
}
inline void TableLine(const char* what, double ours, double peer) {
    std::printf("%-34s %14.0f %14.0f %8.2f\n", what, ours, peer, ours / peer);
}

}  // namespace tv::bench

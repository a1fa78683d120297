// ExternalSort against GNU sort: 10 million 8-byte and 1 million 100-byte elements with a 16 MB
// budget, against "LC_ALL=C sort -S 16M --parallel=1" on the same data as fixed-width lines, in
// one run. Prints both times and the ratio.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pack/sort.h"
#include "tools/testing/temp_dir.h"

namespace fs = std::filesystem;

namespace {

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void Bench(size_t count, uint16_t size, const tv::testing::TempDir& dir) {
    std::mt19937_64 rng(size * 7919 + count);
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<char> data(count * size);
    for (char& c : data) c = alphabet[rng() % 62];

    // the same data as lines for GNU sort
    std::string lines;
    lines.reserve(count * (size + 1));
    for (size_t i = 0; i < count; ++i) {
        lines.append(&data[i * size], size);
        lines += '\n';
    }
    std::string in = dir.Root() + "/lines.txt", out = dir.Root() + "/sorted.txt";
    {
        FILE* f = std::fopen(in.c_str(), "wb");
        std::fwrite(lines.data(), 1, lines.size(), f);
        std::fclose(f);
    }
    auto t0 = std::chrono::steady_clock::now();
    std::string cmd = "LC_ALL=C sort -S 16M --parallel=1 -T " + dir.Root() + " -o " + out + " " + in;
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "sort failed\n");
        std::exit(1);
    }
    auto t1 = std::chrono::steady_clock::now();

    std::vector<char> sorted(count * size);
    size_t got = 0;
    auto t2 = std::chrono::steady_clock::now();
    int code = tv::pack::ExternalSort(
        16 << 20, size,
        [&] {
            for (size_t i = 0; i < count; ++i)
                if (!tv::pack::SortPutElement(&data[i * size])) return;
        },
        [size](const void* a, const void* b) { return std::memcmp(a, b, size) < 0; },
        [&] {
            while (got < count && tv::pack::SortGetElement(&sorted[got * size])) ++got;
        });
    auto t3 = std::chrono::steady_clock::now();
    if (code != 0 || got != count) {
        std::fprintf(stderr, "ExternalSort failed: %d\n", code);
        std::exit(1);
    }
    // the two results agree
    FILE* f = std::fopen(out.c_str(), "rb");
    std::string check(lines.size(), '\0');
    size_t n = std::fread(check.data(), 1, check.size(), f);
    std::fclose(f);
    bool same = n == check.size();
    for (size_t i = 0; same && i < count; ++i) same = std::memcmp(&check[i * (size + 1)], &sorted[i * size], size) == 0;
    double ours = Ms(t2, t3), theirs = Ms(t0, t1);
    std::printf("%zu elements of %u bytes: ExternalSort %.0f ms, GNU sort %.0f ms, ratio %.2f (goal <= 1.0)%s\n", count,
                size, ours, theirs, ours / theirs, same ? "" : "  RESULTS DIFFER");
    fs::remove(in);
    fs::remove(out);
}

}  // namespace

int main() {
    tv::testing::TempDir dir;  // the run files go to the current directory, this one
    Bench(10000000, 8, dir);
    Bench(1000000, 100, dir);
    return 0;
}

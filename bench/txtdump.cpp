// TXTDUMP against cp: a small home whose conference 0 holds a generated base of 60,000 messages
// (about 100 MB); the export of the whole base is timed against a cp of its data file, both run as
// programs writing over their earlier output, seven runs of each taken in turn. Prints the
// medians, their ratio and the peak resident size of TXTDUMP.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/descfiles.h"
#include "pack/msgbase.h"
#include "bench/run_program.h"
#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

namespace {

constexpr int kMessages = 60000;
constexpr int kRuns = 7;


std::string Text(std::mt19937& rng) {
    static const char* words[] = {"the", "modem", "board", "message", "network", "sysop", "file",
                                  "download", "echo", "conference", "reply", "quick", "baud", "node"};
    std::string t;
    size_t want = 300 + rng() % 2200;
    while (t.size() < want) {
        std::string line;
        while (line.size() < 60) line += std::string(words[rng() % std::size(words)]) + " ";
        t += line + "\r";
    }
    return t;
}

}  // namespace

int main(int, char** argv) {
    std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    tv::testing::TempDir home;
    tv::BoardConfigRec cfg{};
    cfg.Version = "400";
    cfg.NetworkType = 2;
    cfg.NumFileAreas = 8;
    cfg.NumConferences = 1;
    home.WriteFile("BBS/BOARDCFG.DAT", std::string(reinterpret_cast<const char*>(&cfg), sizeof cfg));
    tv::ConfDescRec conf{};
    conf.Name = "Main Board";
    conf.MsgPath = "C:\\MSGS\\";
    std::string rec(reinterpret_cast<const char*>(&conf), sizeof conf);
    rec.resize(tv::ConfDescRecSize(cfg.NumFileAreas));
    home.WriteFile("BBS/CONFDESC.DAT", rec);
    home.WriteFile("MSGS/README", "");
    std::string base = tv::msg::MsgBaseName(conf.MsgPath.view(), 0);

    std::mt19937 rng(7);
    tv::msg::MsgBaseBuilder b;
    if (b.Create(base) != 0) return std::fprintf(stderr, "cannot create %s\n", base.c_str()), 1;
    for (int i = 1; i <= kMessages; ++i) {
        tv::msg::MsgHeaderRec h{};
        h.Number = uint16_t(i);
        h.FromName = "Sender " + std::to_string(i % 97);
        h.ToName = i % 5 ? "All" : "Reader " + std::to_string(i % 89);
        h.Subject = "Subject of message " + std::to_string(i);
        h.Date = uint16_t(45000 + i / 100);
        h.Time = int32_t(i % 86400);
        h.Flags = uint16_t(i % 17 == 0 ? tv::msg::kMsgDeleted : i % 7 == 0 ? tv::msg::kMsgPrivate : 0);
        h.ReplyTo = uint16_t(i % 3 ? 0 : i - 1);
        if (b.Add(h, Text(rng)) != 0) return std::fprintf(stderr, "cannot write the base\n"), 1;
    }
    if (b.Finish() != 0) return std::fprintf(stderr, "cannot finish the base\n"), 1;

    std::string datLinux;
    tv::dos::ToLinuxPath(base + ".DAT", datLinux);
    std::string out = home.Linux("OUT.TXT"), copy = home.Linux("COPY.DAT");
    std::vector<std::string> env{"TVHOME=C:\\BBS", "TVDRIVES=C=" + home.Root()};
    std::filesystem::current_path(home.Linux("BBS"));

    std::vector<double> dumpMs, cpMs;
    long peakKb = 0;
    // Both outputs exist before the first timed run, so every run writes over an earlier one.
    tv::bench::RunMs({"cp", datLinux, copy}, "", {});
    tv::bench::RunMs({bin + "/TXTDUMP", "0", "1", out}, "", env);
    // Each run starts with the disk quiet: an output written a moment ago would still be on its
    // way there, and writing over it would wait for that.
    for (int r = 0; r < kRuns; ++r) {
        auto cp = [&] {
            ::sync();
            cpMs.push_back(tv::bench::RunMs({"cp", datLinux, copy}, "", {}));
        };
        if (r % 2) cp();  // in turn first and second
        ::sync();
        tv::bench::ProgramRun run = tv::bench::RunProgram({bin + "/TXTDUMP", "0", "1", out}, "", env);
        dumpMs.push_back(run.ms);
        peakKb = std::max(peakKb, run.peakKb);
        if (r % 2 == 0) cp();
    }
    double mb = double(std::filesystem::file_size(datLinux)) / 1e6;
    double dump = tv::bench::Median(dumpMs), cpm = tv::bench::Median(cpMs);
    std::printf("%s: %d messages, %.1f MB data file, export %.1f MB\n", argv[0], kMessages, mb,
                double(std::filesystem::file_size(out)) / 1e6);
    std::printf("medians of %d: cp %.1f ms, TXTDUMP %.1f ms, ratio %.2f (goal at most 1.2), TXTDUMP peak resident %ld KB\n",
                kRuns, cpm, dump, dump / cpm, peakKb);
    return 0;
}

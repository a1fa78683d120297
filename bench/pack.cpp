// tvPACK against cp: the large sample home (conference 1 holds 60,000 messages, about 100 MB,
// 10% deleted, 20% addressed to 5,000 users) is packed by the program with and without /R, each
// against a cp of the message files in the same run: seven runs of each, taken in turn, and the
// medians compared. The ratio to cp plus the removal of the copy it replaces (the pack also
// erases the old data) is shown beside it.
// Prints the peak resident size of the program too. The phases of one pack are
// then timed in process through the packer's status texts.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "isam/engine.h"
#include "pack/packconf.h"
#include "bench/run_program.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"
#include "tools/testing/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 7;

// Records when each phase of a pack begins.
class PhaseClock : public tv::pack::PackUi {
public:
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<std::string, Clock::time_point>> marks;
    void Status(std::string_view text) override { marks.push_back({std::string(text), Clock::now()}); }
    void UserBar(uint32_t done, uint32_t) override {
        if (done == 1) marks.push_back({"Relinking mail chains", Clock::now()});
    }
};

// Every addressee exists; the heads are not stored (the program's run includes that cost).
class AllUsers : public tv::pack::ChainHeads {
public:
    bool UserExists(int32_t) override { return true; }
    void SetChainHead(int32_t, uint16_t, uint16_t) override {}
};

}  // namespace

int main(int, char** argv) {
    std::string bin = fs::absolute(fs::path(argv[0])).parent_path();
    tv::testing::TempDir dir;
    tv::mkhome::Home home;
    home.driveRoot = dir.Root();
    home.large = true;
    std::ostringstream log;
    if (tv::mkhome::LayOut(home, log) != 0) {
        std::fprintf(stderr, "cannot lay out the large home\n");
        return 1;
    }
    const std::string homeDir = dir.Root() + "/BBS", msgs = homeDir + "/MSGS";
    const std::string saved = dir.Root() + "/SAVED", scratch = dir.Root() + "/SCRATCH";
    fs::create_directories(saved);
    fs::create_directories(scratch);
    for (const char* f : {"MSG1.DAT", "MSG1.IX"}) fs::copy_file(msgs + "/" + f, saved + "/" + f);
    // The base as a sysop's would be: made afresh, and on the disk before the run (a base written
    // a moment ago would still be on its way there when the pack erases it, and the erase would
    // wait for that).
    auto restore = [&] {
        for (const char* f : {"MSG1.DAT", "MSG1.IX"}) {
            fs::remove(msgs + "/" + f);
            fs::copy_file(saved + "/" + f, msgs + "/" + f);
        }
        for (auto& e : fs::directory_iterator(homeDir))
            if (e.path().extension() == ".REB") fs::remove(e.path());
        ::sync();
    };
    std::printf("message data: %.1f MB\n", double(fs::file_size(saved + "/MSG1.DAT")) / 1e6);
    const std::vector<std::string> env = {"TVDRIVES=C=" + dir.Root()};

    // The pack writes the new files and gives back the old data file. Its peer does the same with
    // cp: a copy of the message files into an empty folder, and the removal of the copy that the
    // new one replaces (a cp over the old copy would also start writing it out at its close). The
    // cp alone is shown too.
    const std::string scratch2 = dir.Root() + "/SCRATCH2";
    fs::create_directories(scratch2);
    for (const char* f : {"MSG1.DAT", "MSG1.IX"}) fs::copy_file(saved + "/" + f, scratch2 + "/" + f);
    std::string into = scratch, old = scratch2;
    for (bool renumber : {false, true}) {
        std::vector<double> packMs, cpMs, peerMs;
        long peakKb = 0;
        for (int i = 0; i < kRuns; ++i) {
            restore();
            std::vector<std::string> args = {bin + "/tvPACK", "1", "/K:65520"};
            if (renumber) args.push_back("/R");
            auto peer = [&] {
                ::sync();
                double cp = tv::bench::RunMs({"cp", msgs + "/MSG1.DAT", msgs + "/MSG1.IX", into + "/"}, homeDir, env);
                double rm = tv::bench::RunMs({"rm", old + "/MSG1.DAT", old + "/MSG1.IX"}, homeDir, env);
                cpMs.push_back(cp);
                peerMs.push_back(cp + rm);
                std::swap(into, old);
            };
            if (i % 2) peer();  // in turn first and second, so neither always finds the other's pages
            ::sync();
            tv::bench::ProgramRun run = tv::bench::RunProgram(args, homeDir, env);
            packMs.push_back(run.ms);
            peakKb = std::max(peakKb, run.peakKb);
            if (i % 2 == 0) peer();
        }
        double pack = tv::bench::Median(packMs), copy = tv::bench::Median(peerMs), cpOnly = tv::bench::Median(cpMs);
        std::printf("tvPACK 1 /K:65520%-3s median of %d: %6.1f ms; cp of the message files %6.1f ms: ratio %.2f (goal <= 1.5); "
                    "cp + rm of the old copy %6.1f ms: ratio %.2f; peak resident %ld KB\n",
                    renumber ? " /R" : "", kRuns, pack, cpOnly, pack / cpOnly, copy, pack / copy, peakKb);
    }

    // The phases of one pack with renumbering, in process.
    restore();
    fs::current_path(homeDir);
    tv::isam::BTInitIsam(tv::isam::kNetSingleUser, tv::isam::kBufferHeapLimited);
    tv::pack::PackOptions opts;
    opts.renumber = true;
    PhaseClock ui;
    AllUsers users;
    tv::pack::ConferencePacker p(opts, ui, &users);
    tv::pack::PackConfInfo conf{1, 1, "C:\\BBS\\MSGS\\", "C:\\BBS\\ATTACH\\", 0};
    std::vector<uint8_t> lo(tv::pack::kNumberTableSize), hi(tv::pack::kNumberTableSize);
    tv::pack::PackPointerSlot slot{1, lo.data(), hi.data()};
    auto t0 = PhaseClock::Clock::now();
    if (!p.BuildOldNumberTables(conf)) return 1;
    p.BuildRenumberMap(slot);
    if (!p.PackConference(conf)) {
        std::fprintf(stderr, "pack failed: %s\n", p.Fatal().c_str());
        return 1;
    }
    auto t1 = PhaseClock::Clock::now();
    ui.marks.push_back({"end", t1});
    for (size_t i = 0; i + 1 < ui.marks.size(); ++i)
        std::printf("  %-40s %7.1f ms\n", ui.marks[i].first.c_str(),
                    std::chrono::duration<double, std::milli>(ui.marks[i + 1].second - ui.marks[i].second).count());
    std::printf("  %-40s %7.1f ms (kept %u, dropped %u)\n", "whole pack", std::chrono::duration<double, std::milli>(t1 - t0).count(),
                p.Kept(), p.Dropped());
    fs::current_path("/");
    return 0;
}

// tvPACK against cp: the large sample home (conference 1 holds 60,000 messages, about 100 MB,
// 10% deleted, 20% addressed to 5,000 users) is packed by the program with and without /R, each
// against a cp of the message files in the same run (best of three). The phases of one pack are
// timed in process through the packer's status texts.
#include <sys/wait.h>
#include <spawn.h>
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

extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;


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
    auto restore = [&] {
        for (const char* f : {"MSG1.DAT", "MSG1.IX"})
            fs::copy_file(saved + "/" + f, msgs + "/" + f, fs::copy_options::overwrite_existing);
        for (auto& e : fs::directory_iterator(homeDir))
            if (e.path().extension() == ".REB") fs::remove(e.path());
    };
    std::printf("message data: %.1f MB\n", double(fs::file_size(saved + "/MSG1.DAT")) / 1e6);
    const std::vector<std::string> env = {"TVDRIVES=C=" + dir.Root()};

    for (bool renumber : {false, true}) {
        double best = 1e30, bestCp = 1e30;
        for (int i = 0; i < kRuns; ++i) {
            restore();
            bestCp = std::min(bestCp, tv::bench::RunMs({"cp", msgs + "/MSG1.DAT", msgs + "/MSG1.IX", scratch + "/"}, homeDir, env));
            std::vector<std::string> args = {bin + "/tvPACK", "1", "/K:65520"};
            if (renumber) args.push_back("/R");
            best = std::min(best, tv::bench::RunMs(args, homeDir, env));
        }
        std::printf("tvPACK 1 /K:65520%s: %.0f ms, cp: %.0f ms, ratio %.2f (goal <= 2)\n", renumber ? " /R" : "", best, bestCp,
                    best / bestCp);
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

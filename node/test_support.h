// The node manager's test frame: a sample BBS home with NODEINFO.DAT and AUTONODE.DAT opened as
// tvNODE opens them, a clean kit with a fake clock, fatal stops that are recorded, and the end of
// the program caught.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/errorlog.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "isam/engine.h"
#include "node/manager.h"
#include "node/shell.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/commands.h"
#include "platform/kit/script.h"
#include "platform/runtime.h"
#include "tools/mkhome/mkhome.h"
#include "toolui/desktop.h"

namespace tv::node::testing {

// The end of the program, thrown by the halt hook.
struct Halted {
    int code;
};
inline void ThrowHalt(int code) { throw Halted{code}; }

// What the typed-file layer reported as fatal; the hook returns, so the operation answers false.
inline std::vector<std::string>& FatalTexts() {
    static std::vector<std::string> texts;
    return texts;
}
inline void RecordFatal(std::string_view text, int) { FatalTexts().emplace_back(text); }

// A fake clock that tells the test of every sleep (the lock retries' waits among them).
class HookClock : public FakeClock {
public:
    std::function<void(int n, int64_t ms)> onSleep;
    int sleeps = 0;
    void SleepMs(int64_t ms) override {
        FakeClock::SleepMs(ms);
        ++sleeps;
        if (onSleep) onSleep(sleeps, ms);
    }
};

// The files of the sample home that tvNODE reads, laid out once for the whole test program and
// copied into a fresh drive C: for each test.
class NodeHome : public tv::testing::TempDir {
public:
    NodeHome() {
        static const Files files = [] {
            Files f;
            mkhome::TempHome sample;
            f.config = sample.ReadFile("BBS/BOARDCFG.DAT");
            f.nodes = sample.ReadFile("BBS/NODEINFO.DAT");
            f.home = sample.home();
            return f;
        }();
        dos::SetDrives("C=" + Root());
        WriteFile("BBS/BOARDCFG.DAT", files.config);
        WriteFile("BBS/NODEINFO.DAT", files.nodes);
        home_ = files.home;
        home_.driveRoot = Root();
        std::filesystem::current_path(HomeLinux());
    }
    const mkhome::Home& home() const { return home_; }
    std::string HomeLinux() const { return Root() + "/BBS"; }

private:
    struct Files {
        std::string config, nodes;
        mkhome::Home home;
    };
    mkhome::Home home_;
};

// A node record as the home's NODEINFO.DAT holds it now.
inline NodeInfoRec FileNodeOf(const NodeHome& home, int n) {
    NodeInfoRec rec{};
    std::string data = home.ReadFile("BBS/NODEINFO.DAT");
    if (data.size() >= size_t(n + 2) * kNodeInfoRecSize)
        std::memcpy(&rec, data.data() + size_t(n + 1) * kNodeInfoRecSize, sizeof rec);
    return rec;
}

class NodeTest : public ::testing::Test {
protected:
    // Cuts NODEINFO.DAT to `records` records, starts the engine with the sample network type
    // (DOS SHARE, so record locks matter) and opens the files.
    void Open(int records = kNodeInfoRecords, bool withAutoNodes = true) {
        if (records != kNodeInfoRecords) {
            std::string data = home.ReadFile("BBS/NODEINFO.DAT");
            data.resize(size_t(records) * kNodeInfoRecSize);
            home.WriteFile("BBS/NODEINFO.DAT", data);
        }
        isam::IsamUnitInit();
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        ASSERT_GT(isam::BTInitIsam(board().Config.NetworkType, isam::kBufferHeapLimited), 0);
        ASSERT_EQ(OpenNodeInfoForManager(manager().nodeCount), NodeInfoOpen::Ok);
        if (withAutoNodes) {
            ASSERT_TRUE(OpenAutoNodes(manager().autonodes));
        }
        ASSERT_TRUE(ReadNodeInfoMaster(false));
    }
    void SetUp() override {
        FatalTexts().clear();
        SetFatalReport(RecordFatal);
        rt::SetHaltHook(ThrowHalt);
    }
    void TearDown() override {
        CloseTypedFile(manager().autonodes.file);
        CloseNodeInfo();
        manager() = NodeManager{};
        toolui::RestoreStartScreen();  // forgets what a test saved
        SetFatalReport(nullptr);
        rt::SetHaltHook(nullptr);
        dos::SetFaultHook(nullptr);
        keyboard().SetSource(nullptr);
        isam::IsamUnitInit();
    }

    NodeInfoRec FileNode(int n) const { return FileNodeOf(home, n); }
    NodeInfoMasterRec FileMaster() const {
        NodeInfoMasterRec m{};
        std::memcpy(&m, home.ReadFile("BBS/NODEINFO.DAT").data(), sizeof m);
        return m;
    }
    // Changes a node record in the file, as another node would.
    void PutNode(int n, const NodeInfoRec& rec) {
        std::string data = home.ReadFile("BBS/NODEINFO.DAT");
        std::memcpy(data.data() + size_t(n + 1) * kNodeInfoRecSize, &rec, sizeof rec);
        home.WriteFile("BBS/NODEINFO.DAT", data);
    }
    void SetNode(int n, uint8_t status, int32_t flags, const char* caller = "") {
        NodeInfoRec rec = FileNode(n);
        rec.Status = status;
        rec.Flags = flags;
        rec.CallerName = caller;
        PutNode(n, rec);
    }

    kit::KitTest kit;         // clean screen and keyboard, fake clock
    HookClock clock;          // installed over the kit's
    ScopedClock useClock{clock};
    NodeHome home;            // the current directory is the home
};

// Keeps a copy of the screen each time a modal loop asks for input, so that a test sees the
// boxes that are gone by the time it looks.
class ScreenShots {
public:
    ScreenShots() {
        kit::DefaultHooks().keyReader = [this](uint16_t&) {
            std::string all;
            for (int r = 1; r <= screen().Rows(); ++r) all += screen().GetRow(r) + "\n";
            if (shots.empty() || shots.back() != all) shots.push_back(all);
            return false;
        };
    }
    ~ScreenShots() { kit::DefaultHooks().keyReader = nullptr; }
    bool Saw(std::string_view text) const {
        for (const auto& s : shots)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> shots;
};

// Input that arrives at given times of the test's clock, as a sysop at the keyboard gives it:
// each step waits until its time (counted from the start of the script), runs its action, and
// then gives its key (none for 0). Once the steps are done every read gives Esc, so that no
// screen waits for ever.
class TimedInput : public Keyboard::Source {
public:
    struct Step {
        int64_t atMs;
        uint16_t key;
        std::function<void()> action;
    };
    // Installs the script as the keyboard's source (removed by the destructor).
    static TimedInput& Install(std::vector<Step> steps) {
        auto src = std::make_unique<TimedInput>(std::move(steps));
        TimedInput& ref = *src;
        keyboard().SetSource(std::move(src));
        return ref;
    }
    explicit TimedInput(std::vector<Step> steps) : steps_(std::move(steps)), start_(clock().LocalMs()) {}
    bool Poll(uint16_t& key) override {
        while (next_ < steps_.size() && clock().LocalMs() - start_ >= steps_[next_].atMs) {
            Step& s = steps_[next_++];
            if (s.action) s.action();
            if (s.key) {
                key = s.key;
                return true;
            }
        }
        if (next_ < steps_.size() || keyboard().Pending() > 0) return false;
        if (++extra_ > 100) {
            std::fputs("TimedInput: the screens still wait for keys after the script ended\n", stderr);
            std::abort();
        }
        key = kit::kKeyEsc;
        return true;
    }
    bool Done() const { return next_ == steps_.size(); }

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
    int64_t start_;
    int extra_ = 0;
};

// Runs `f` and gives the exit code it ended the program with; -1 when it returned.
template <class F>
int ExitCodeOf(F f) {
    try {
        f();
    } catch (const Halted& h) {
        return h.code;
    }
    return -1;
}

}  // namespace tv::node::testing

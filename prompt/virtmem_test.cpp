#include "prompt/virtmem.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/xmem.h"
#include "tools/testing/temp_dir.h"

namespace tv::prompt {
namespace {

namespace fs = std::filesystem;

// A fresh directory as drive C:, a fresh emulated machine, and no hooks left behind.
struct Store : ::testing::Test {
    testing::TempDir dir;
    void SetUp() override { xmem::Install(xmem::Machine{}); }
    void TearDown() override {
        dos::SetFaultHook(nullptr);
        xmem::SetFaultHook(nullptr);
        xmem::Install(xmem::Machine{});
    }
    // Files whose name ends in ".$$$" in the directory.
    std::vector<std::string> SwapFiles() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir.Root()))
            if (e.path().extension() == ".$$$") names.push_back(e.path().filename().string());
        return names;
    }
};

struct Config {
    const char* name;
    VmBackend backend;
    uint16_t size;       // EMS pages or XMS kilobytes
    uint16_t frames, pageSize, capacity;
    uint16_t maxBlock;   // largest block the test allocates (besides whole pages)
    size_t maxLive;      // live blocks, kept low enough that the free records always fit
};

uint16_t SetupFor(VirtMem& vm, const Config& c) {
    switch (c.backend) {
    case VmBackend::Heap: return 0;
    case VmBackend::Ems: return vm.SetupEms(c.size, c.capacity);
    case VmBackend::Xms: return vm.SetupXms(c.size, c.frames, c.pageSize, c.capacity);
    case VmBackend::Disk: return vm.SetupDisk("TVPROMPT.$$$", c.frames, c.pageSize, c.capacity);
    }
    return 1;
}

const Config kConfigs[] = {
    {"heap", VmBackend::Heap, 0, 0, 0, 0, 400, 300},
    {"ems", VmBackend::Ems, 32, 0, 0, 1000, 2000, 600},
    {"xms", VmBackend::Xms, 600, 5, 4096, 1000, 4096, 600},
    {"xms-small", VmBackend::Xms, 16, 3, 510, 100, 512, 60},  // page size rounds up to 512
    {"disk", VmBackend::Disk, 0, 5, 4096, 1000, 400, 600},
    {"disk-small", VmBackend::Disk, 0, 2, 256, 400, 256, 150},
};

// Random allocations, frees, reads and rewrites against a map of what every block must hold.
// Along the way: an allocation succeeds exactly when its size is at most MaxAvail, and (on the
// memory backends, whose figure does not follow a drive) MemAvail is what set-up left less the
// live bytes. At the end everything is freed, and the store is back where it started.
TEST_F(Store, BehavesLikeAMapOnEveryBackend) {
    for (const Config& c : kConfigs) {
        SCOPED_TRACE(c.name);
        VirtMem vm;
        ASSERT_EQ(SetupFor(vm, c), 0);
        ASSERT_EQ(vm.Backend(), c.backend);
        const bool paged = c.backend != VmBackend::Heap;
        const bool exactAvail = c.backend == VmBackend::Ems || c.backend == VmBackend::Xms;
        const uint16_t page = vm.PageSize();
        const int64_t startAvail = vm.MemAvail();
        std::mt19937 rng(12345);
        std::map<VmHandle, std::string> model;
        std::vector<VmHandle> live;
        int64_t liveBytes = 0;
        VmHandle firstHandle = 0;
        uint16_t firstSize = 0;
        int fulls = 0;

        auto fill = [&](VmHandle h, size_t n) {
            std::string s(n, '\0');
            for (char& ch : s) ch = char(rng());
            std::memcpy(vm.Deref(h), s.data(), n);
            vm.MarkDirty(h);
            model[h] = s;
        };
        auto check = [&](VmHandle h) {
            const std::string& want = model[h];
            const char* got = static_cast<const char*>(vm.Deref(h));
            ASSERT_NE(got, nullptr);
            ASSERT_EQ(std::string(got, want.size()), want) << "handle " << std::hex << h;
        };
        auto freeAt = [&](size_t i) {
            VmHandle h = live[i];
            check(h);
            uint16_t n = uint16_t(model[h].size());
            vm.Free(h, n);
            EXPECT_EQ(h, kNilHandle);
            model.erase(live[i]);
            liveBytes -= n;
            live[i] = live.back();
            live.pop_back();
        };

        for (int op = 0; op < 6000; ++op) {
            unsigned pick = rng() % 100;
            if (pick < 45 && live.size() < c.maxLive) {
                uint16_t n = uint16_t(1 + rng() % c.maxBlock);
                if (paged && rng() % 20 == 0) n = page;  // now and then a whole page
                if (paged) n = std::min(n, page);
                int64_t maxAvail = vm.MaxAvail();
                VmHandle h = 0;
                bool ok = vm.Alloc(h, n);
                if (paged) { ASSERT_EQ(ok, n <= maxAvail) << "size " << n << " MaxAvail " << maxAvail; }
                if (!ok) {
                    ++fulls;
                    continue;
                }
                ASSERT_NE(h, kNilHandle);
                ASSERT_EQ(model.count(h), 0u) << "handle given twice";
                if (!firstHandle) firstHandle = h, firstSize = n;
                fill(h, n);
                live.push_back(h);
                liveBytes += n;
            } else if (pick < 75 && !live.empty()) {
                freeAt(rng() % live.size());
            } else if (!live.empty()) {
                VmHandle h = live[rng() % live.size()];
                check(h);
                if (rng() % 2) fill(h, model[h].size());
            }
            if (exactAvail) { ASSERT_EQ(vm.MemAvail(), startAvail - liveBytes) << "op " << op; }
            if (::testing::Test::HasFatalFailure()) return;
        }
        for (VmHandle h : live) check(h);
        while (!live.empty()) freeAt(rng() % live.size());
        if (exactAvail) { EXPECT_EQ(vm.MemAvail(), startAvail); }
        if (exactAvail) { EXPECT_GT(fulls, 0) << "the store never filled up"; }
        if (paged) {
            VmHandle h = 0;
            ASSERT_TRUE(vm.Alloc(h, firstSize));
            EXPECT_EQ(h, firstHandle) << "the freed store does not start where it started";
        }
    }
}

TEST_F(Store, HeapBackendFollowsTheMemoryBudget) {
    VirtMem vm;
    EXPECT_EQ(vm.Backend(), VmBackend::Heap);
    ScopedMemBudget budget(1000);
    EXPECT_EQ(vm.MemAvail(), 1000);
    VmHandle a = 0, b = 0;
    ASSERT_TRUE(vm.Alloc(a, 600));
    EXPECT_EQ(vm.MemAvail(), 400);
    EXPECT_FALSE(vm.Alloc(b, 600));
    EXPECT_EQ(vm.Deref(kNilHandle), nullptr);
    VmHandle foreign = a + 7;
    vm.Free(foreign, 10);  // not a block of this store: nothing happens
    EXPECT_EQ(foreign, kNilHandle);
    EXPECT_EQ(vm.MemAvail(), 400);
    vm.Free(a, 600);
    EXPECT_EQ(vm.MemAvail(), 1000);
    EXPECT_TRUE(vm.Alloc(b, 600));
    vm.Free(b, 600);
}

// What set-up leaves: the free-record pages are taken, and so is the rest before the allocation
// point.
TEST_F(Store, FiguresAfterSetup) {
    VirtMem vm;
    ASSERT_EQ(vm.SetupEms(32, 1000), 0);
    // 1,000 records of 8 bytes in page 1; 31 pages and the rest of page 1 are free
    EXPECT_EQ(vm.MemAvail(), 31 * 16384 + 16384 - 8000);
    EXPECT_EQ(vm.MaxAvail(), 16384);
    ASSERT_EQ(vm.SetupXms(600, 5, 4096, 1000), 0);
    // 150 pages; 512 records fill page 1, 488 records take 3,904 bytes of page 2
    EXPECT_EQ(vm.MemAvail(), 148 * 4096 + 4096 - 3904);
    ASSERT_EQ(vm.SetupXms(8, 2, 4096, 0), 0);  // two pages, no free records
    VmHandle a = 0, b = 0, c = 0;
    ASSERT_TRUE(vm.Alloc(a, 4096));
    EXPECT_EQ(vm.MaxAvail(), 4096);  // page 2 is still to come
    ASSERT_TRUE(vm.Alloc(b, 4000));
    EXPECT_EQ(vm.MaxAvail(), 96);    // the last page's rest
    EXPECT_EQ(vm.MemAvail(), 96);
    EXPECT_FALSE(vm.Alloc(c, 97));
    EXPECT_TRUE(vm.Alloc(c, 96));
    EXPECT_EQ(vm.MemAvail(), 0);
}

TEST_F(Store, BlocksNeverCrossAPage) {
    for (bool disk : {false, true}) {
        VirtMem vm;
        ASSERT_EQ(disk ? vm.SetupDisk("TVPROMPT.$$$", 5, 4096, 1000) : vm.SetupXms(600, 5, 4096, 1000), 0);
        VmHandle a = 0, b = 0;
        EXPECT_FALSE(vm.Alloc(a, 4097));
        EXPECT_FALSE(vm.Alloc(a, 0));
        ASSERT_TRUE(vm.Alloc(a, 100));
        ASSERT_TRUE(vm.Alloc(b, 4096));
        EXPECT_EQ(b, (a & 0xFFFF0000) + 0x10000) << "a whole page is the next fresh page";
    }
}

TEST_F(Store, FreedBlocksMergeAndGoBackToTheAllocationPoint) {
    VirtMem vm;
    ASSERT_EQ(vm.SetupXms(600, 5, 4096, 10), 0);  // the blocks all lie in page 1
    VmHandle h[5];
    for (VmHandle& x : h) ASSERT_TRUE(vm.Alloc(x, 100));
    const VmHandle first = h[0], second = h[1], last = h[4];
    const int64_t avail = vm.MemAvail();

    // The last block goes back to the allocation point, not to a free record: a larger block
    // comes from the same place.
    vm.Free(h[4], 100);
    VmHandle x = 0;
    ASSERT_TRUE(vm.Alloc(x, 150));
    EXPECT_EQ(x, last);
    vm.Free(x, 150);
    EXPECT_EQ(vm.MemAvail(), avail + 100);

    // Two neighbours, freed in either order, are one free record that holds both; with the
    // block between them a third joins.
    const struct { int a, b, c; } orders[] = {{0, 1, -1}, {1, 0, -1}, {0, 2, 1}, {2, 0, 1}};
    for (auto o : orders) {
        int n = o.c < 0 ? 2 : 3;
        vm.Free(h[o.a], 100);
        vm.Free(h[o.b], 100);
        if (o.c >= 0) vm.Free(h[o.c], 100);
        VmHandle y = 0;
        ASSERT_TRUE(vm.Alloc(y, uint16_t(100 * n)));
        EXPECT_EQ(y, first) << o.a << o.b << o.c;
        // Put the blocks back as they were.
        vm.Free(y, uint16_t(100 * n));
        for (int i = 0; i < n; ++i) ASSERT_TRUE(vm.Alloc(h[i], 100));
        EXPECT_EQ(h[0], first);
        EXPECT_EQ(h[1], second);
    }
}

TEST_F(Store, FreeAllLeavesTheStoreAsItWasSetUp) {
    for (VmBackend backend : {VmBackend::Ems, VmBackend::Xms, VmBackend::Disk, VmBackend::Heap}) {
        SCOPED_TRACE(int(backend));
        VirtMem vm;
        uint16_t e = backend == VmBackend::Ems    ? vm.SetupEms(32, 1000)
                     : backend == VmBackend::Xms  ? vm.SetupXms(600, 5, 4096, 1000)
                     : backend == VmBackend::Disk ? vm.SetupDisk("TVPROMPT.$$$", 5, 4096, 1000)
                                                  : kVmOk;
        ASSERT_EQ(e, kVmOk);
        const int64_t fresh = vm.MemAvail();
        std::vector<VmHandle> h(3000);
        for (VmHandle& x : h) ASSERT_TRUE(vm.Alloc(x, 161));
        const VmHandle first = h[0];
        vm.FreeAll();
        if (backend == VmBackend::Heap) {
            EXPECT_EQ(vm.Deref(first), nullptr);
            continue;
        }
        EXPECT_EQ(vm.MemAvail(), fresh);
        VmHandle again = 0;
        ASSERT_TRUE(vm.Alloc(again, 161));
        EXPECT_EQ(again, first);
    }
}

// Counts the page transfers of the swap file or of extended memory.
struct Transfers {
    int reads = 0, writes = 0;
};

TEST_F(Store, LeastRecentlyUsedFrameGivesWayAndOnlyChangedPagesAreWritten) {
    for (VmBackend backend : {VmBackend::Xms, VmBackend::Disk}) {
        SCOPED_TRACE(int(backend));
        VirtMem vm;
        ASSERT_EQ(backend == VmBackend::Disk ? vm.SetupDisk("TVPROMPT.$$$", 5, 4096, 0) : vm.SetupXms(600, 5, 4096, 0), 0);
        VmHandle page[7];
        for (int p = 1; p <= 6; ++p) ASSERT_TRUE(vm.Alloc(page[p], 4096));
        Transfers t;
        dos::SetFaultHook([&](dos::Op op, const std::string&, uint32_t&) -> uint16_t {
            if (op == dos::Op::Read) ++t.reads;
            if (op == dos::Op::Write) ++t.writes;
            return 0;
        });
        xmem::SetFaultHook([&](xmem::Op op) -> uint8_t {
            if (op == xmem::Op::XmsMoveOut) ++t.reads;
            if (op == xmem::Op::XmsMoveIn) ++t.writes;
            return 0;
        });
        auto touch = [&](int p, bool change) {
            char* b = static_cast<char*>(vm.Deref(page[p]));
            ASSERT_NE(b, nullptr);
            if (change) {
                std::memset(b, '0' + p, 4096);
                vm.MarkDirty(page[p]);
            }
        };
        for (int p = 1; p <= 5; ++p) touch(p, p % 2 == 1);  // pages 1, 3 and 5 change
        EXPECT_EQ(t.reads, 5);
        EXPECT_EQ(t.writes, 0);
        // Each page that comes in pushes out the least recently used: 1 (changed), 2, 3
        // (changed), 4.
        const struct { int page, reads, writes; } steps[] = {{6, 6, 1}, {1, 7, 1}, {2, 8, 2}, {3, 9, 2}};
        for (auto s : steps) {
            touch(s.page, false);
            EXPECT_EQ(t.reads, s.reads) << s.page;
            EXPECT_EQ(t.writes, s.writes) << s.page;
        }
        for (int p : {6, 1, 2, 3}) touch(p, false);  // all in frames: no transfer
        EXPECT_EQ(t.reads, 9);
        for (int p : {1, 3}) {
            const char* b = static_cast<const char*>(vm.Deref(page[p]));
            EXPECT_EQ(std::string(b, 4096), std::string(4096, char('0' + p))) << p;
        }
        dos::SetFaultHook(nullptr);
        xmem::SetFaultHook(nullptr);
    }
}

TEST_F(Store, UseOrderHoldsBeyondSixtyFiveThousandUses) {
    int reads = 0;  // before the store, whose end still calls the hook that counts into it
    VirtMem vm;
    ASSERT_EQ(vm.SetupXms(600, 5, 4096, 0), 0);
    VmHandle page[7];
    for (int p = 1; p <= 6; ++p) ASSERT_TRUE(vm.Alloc(page[p], 4096));
    for (int i = 0; i < 70000; ++i) vm.Deref(page[1 + i % 4]);  // ends with 4: 1 is the oldest
    vm.Deref(page[5]);
    xmem::SetFaultHook([&](xmem::Op op) -> uint8_t {
        reads += op == xmem::Op::XmsMoveOut;
        return 0;
    });
    vm.Deref(page[6]);  // replaces 1
    for (int p : {2, 3, 4, 5}) vm.Deref(page[p]);
    EXPECT_EQ(reads, 1);
    vm.Deref(page[1]);
    EXPECT_EQ(reads, 2);
}

TEST_F(Store, SetupErrorsLeaveTheHeapBackend) {
    const struct {
        const char* what;
        xmem::Machine machine;
        size_t budget;   // 0 = none
        xmem::Op failing;
        bool fail;
        int backend;     // 1 EMS, 2 XMS, 3 disk
        uint16_t frames, pageSize, capacity, kb;
        uint16_t code;
    } cases[] = {
        {"one frame", {}, 0, {}, false, 2, 1, 4096, 10, 600, kVmBadGeometry},
        {"page size 0", {}, 0, {}, false, 2, 5, 0, 10, 600, kVmBadGeometry},
        {"disk, one frame", {}, 0, {}, false, 3, 1, 4096, 10, 0, kVmBadGeometry},
        {"disk, page size 0", {}, 0, {}, false, 3, 5, 0, 10, 0, kVmBadGeometry},
        {"no EMS driver", {false, 32, true, 600}, 0, {}, false, 1, 0, 0, 10, 32, kVmNoDriver},
        {"no XMS driver", {true, 32, false, 600}, 0, {}, false, 2, 5, 4096, 10, 600, kVmNoDriver},
        {"no free EMS pages", {true, 0, true, 600}, 0, {}, false, 1, 0, 0, 10, 32, kVmNoMemory},
        {"EMS allocation fails", {}, 0, xmem::Op::EmsAllocate, true, 1, 0, 0, 10, 32, kVmNoMemory},
        {"no extended memory", {true, 32, true, 0}, 0, {}, false, 2, 5, 4096, 10, 600, kVmNoMemory},
        {"XMS query fails", {}, 0, xmem::Op::XmsQueryFree, true, 2, 5, 4096, 10, 600, kVmNoMemory},
        {"XMS allocation fails", {}, 0, xmem::Op::XmsAllocate, true, 2, 5, 4096, 10, 600, kVmXmsAllocFailed},
        {"EMS tables", {}, 40, {}, false, 1, 0, 0, 10, 32, kVmNoHeap},
        {"XMS frame buffers", {}, 3 * 4096, {}, false, 2, 5, 4096, 10, 600, kVmNoHeap},
        {"disk frame buffers", {}, 3 * 4096, {}, false, 3, 5, 4096, 10, 0, kVmNoHeap},
        {"EMS capacity", {true, 1, true, 600}, 0, {}, false, 1, 0, 0, 2100, 32, kVmNoRecords},
        {"XMS capacity", {}, 0, {}, false, 2, 5, 4096, 1000, 8, kVmNoRecords},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        xmem::Install(c.machine);
        xmem::Op failing = c.failing;
        xmem::SetFaultHook([&](xmem::Op op) -> uint8_t { return c.fail && op == failing ? 0x8F : 0; });
        VirtMem vm;
        uint16_t e;
        {
            std::optional<ScopedMemBudget> budget;
            if (c.budget) budget.emplace(c.budget);
            e = c.backend == 1   ? vm.SetupEms(c.kb, c.capacity)
                : c.backend == 2 ? vm.SetupXms(c.kb, c.frames, c.pageSize, c.capacity)
                                 : vm.SetupDisk("TVPROMPT.$$$", c.frames, c.pageSize, c.capacity);
        }
        EXPECT_EQ(e, c.code);
        EXPECT_EQ(vm.Backend(), VmBackend::Heap);
        EXPECT_TRUE(SwapFiles().empty());
        uint16_t freePages = 0, total = 0;
        xmem::SetFaultHook(nullptr);
        if (c.machine.emsPresent && xmem::EmsFreePages(freePages, total) == 0) { EXPECT_EQ(freePages, total); }
        uint16_t largest = 0, all = 0;
        if (c.machine.xmsPresent && xmem::XmsQueryFree(largest, all) == 0) { EXPECT_EQ(largest, c.machine.xmsKb); }
    }
}

TEST_F(Store, SwapFileOnAReadOnlyOrFullDrive) {
    const struct {
        dos::Op op;
        uint16_t error;      // the hook's error, or 0 for a short write
        uint16_t code;
    } cases[] = {
        {dos::Op::Create, dos::kAccessDenied, dos::kAccessDenied},
        {dos::Op::Write, 0, kVmWriteFault},
    };
    for (auto c : cases) {
        dos::SetFaultHook([&](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
            if (op != c.op) return 0;
            if (c.error) return c.error;
            count = 100;
            return 0;
        });
        VirtMem vm;
        EXPECT_EQ(vm.SetupDisk("TVPROMPT.$$$", 5, 4096, 1000), c.code);
        dos::SetFaultHook(nullptr);
        EXPECT_EQ(vm.Backend(), VmBackend::Heap);
        EXPECT_TRUE(SwapFiles().empty());
        VmHandle h = 0;
        EXPECT_TRUE(vm.Alloc(h, 161));  // the heap serves
        vm.Free(h, 161);
    }
}

TEST_F(Store, SwapFilesAreUniqueAndGoAwayWithTheStore) {
    {
        VirtMem a, b;
        ASSERT_EQ(a.SetupDisk("TVPROMPT.$$$", 5, 4096, 1000), 0);
        ASSERT_EQ(b.SetupDisk("TVPROMPT.$$$", 5, 4096, 1000), 0);
        EXPECT_NE(a.SwapFile(), b.SwapFile());
        EXPECT_EQ(SwapFiles().size(), 2u);
        for (const std::string& name : {a.SwapFile(), b.SwapFile()}) {
            EXPECT_EQ(name.size(), 12u) << name;
            EXPECT_EQ(name.substr(0, 4), "TVPR") << name;
            EXPECT_TRUE(dos::IsShortName(name)) << name;
        }
        // A later set-up replaces the file; Done removes it.
        ASSERT_EQ(a.SetupXms(600, 5, 4096, 1000), 0);
        EXPECT_EQ(SwapFiles().size(), 1u);
        EXPECT_TRUE(a.SwapFile().empty());
    }
    EXPECT_TRUE(SwapFiles().empty());
    // A name with a folder keeps the folder.
    fs::create_directory(dir.Linux("WORK"));
    VirtMem c;
    ASSERT_EQ(c.SetupDisk("C:\\WORK\\SWAP.$$$", 2, 512, 10), 0);
    EXPECT_EQ(c.SwapFile().substr(0, 12), "C:\\WORK\\SWAP");
    EXPECT_TRUE(dos::FileExists(c.SwapFile()));
    c.Done();
    EXPECT_TRUE(fs::is_empty(dir.Linux("WORK")));
}

// Once the chain has run, the store's exit procedure is out of it: put in again, it is in the
// next chain (as it is in every run of a test program that repeats its tests).
TEST_F(Store, TheExitChainShutsTheProgramsStoreDown) {
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        InstallVirtMemExit();
        InstallVirtMemExit();  // once in the chain, however often it is put in
        ASSERT_EQ(virtMem().SetupDisk("TVPROMPT.$$$", 5, 4096, 1000), 0);
        EXPECT_EQ(SwapFiles().size(), 1u);
        rt::RunExitChain();
        EXPECT_TRUE(SwapFiles().empty());
        EXPECT_EQ(virtMem().Backend(), VmBackend::Heap);
    }
}

TEST_F(Store, TheProgramsStoreShutsDownAtExit) {
    // The memory drivers outlive the program's store.
    EXPECT_EXIT(
        {
            if (virtMem().SetupEms(32, 1000) == 0) std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            if (virtMem().SetupXms(600, 5, 4096, 1000) == 0) std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(Store, TheSwapFileGoesAtExitAndOnSignals) {
    EXPECT_EXIT(
        {
            virtMem().SetupDisk("TVPROMPT.$$$", 5, 4096, 1000);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(SwapFiles().empty());
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EXIT(
            {
                virtMem().SetupDisk("TVPROMPT.$$$", 5, 4096, 1000);
                if (SwapFiles().size() == 1) raise(sig);
            },
            ::testing::KilledBySignal(sig), "");
        EXPECT_TRUE(SwapFiles().empty()) << sig;
    }
}

struct Halted {
    int code;
};

// A page that cannot be brought in, written back or mapped is a critical error: its message on
// the standard output, exit code 1.
TEST_F(Store, CriticalErrors) {
    rt::SetHaltHook([](int code) { throw Halted{code}; });
    const struct {
        const char* what;
        int backend;
        std::string message;
    } cases[] = {
        {"swap file read", 3, "\r\nVirtMem Critical Error: 30\r\n"},
        {"swap file write-back", 3, "\r\nVirtMem Critical Error: 101\r\n"},
        {"extended memory move", 2, "\r\nVirtMem Critical Error: 167\r\n"},
        {"expanded memory map", 1, "\r\nVirtMem Critical Error: 160\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        VirtMem vm;
        ASSERT_EQ(c.backend == 1 ? vm.SetupEms(32, 10)
                  : c.backend == 2 ? vm.SetupXms(600, 2, 4096, 0)
                                   : vm.SetupDisk("TVPROMPT.$$$", 2, 4096, 0),
                  0);
        VmHandle h[3];
        for (VmHandle& x : h) ASSERT_TRUE(vm.Alloc(x, 4096));
        for (int i = 0; i < 2; ++i) {
            vm.Deref(h[i]);
            vm.MarkDirty(h[i]);
        }
        bool writeBack = std::string(c.what).find("write") != std::string::npos;
        dos::SetFaultHook([&](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
            if (writeBack && op == dos::Op::Write) count = 10;
            if (!writeBack && op == dos::Op::Read) return dos::kReadFault;
            return 0;
        });
        xmem::SetFaultHook([](xmem::Op op) -> uint8_t {
            return op == xmem::Op::XmsMoveIn ? xmem::kXmsBadLength : op == xmem::Op::EmsMap ? 0x80 : 0;
        });
        // On EMS a page that is in no frame yet needs a map.
        VmHandle more[3];
        if (c.backend == 1) {
            for (VmHandle& x : more) ASSERT_TRUE(vm.Alloc(x, 16384));
        }
        ::testing::internal::CaptureStdout();
        int code = -1;
        try {
            vm.Deref(c.backend == 1 ? more[2] : h[2]);
        } catch (Halted halted) {
            code = halted.code;
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(code, 1);
        dos::SetFaultHook(nullptr);
        xmem::SetFaultHook(nullptr);
    }
    // A full free-record array while freeing. While a terminal shows the screen, a line written
    // then would vanish with the screen: it is written once the terminal is given back.
    struct Shown : ScreenBackend {
        void Show(const Screen&) override {}
    };
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "at a terminal" : "without a terminal");
        VirtMem vm;
        ASSERT_EQ(vm.SetupXms(600, 2, 4096, 2), 0);
        VmHandle h[6];
        for (VmHandle& x : h) ASSERT_TRUE(vm.Alloc(x, 100));
        vm.Free(h[0], 100);
        vm.Free(h[2], 100);
        if (terminal) screen().SetBackend(std::make_unique<Shown>());
        ::testing::internal::CaptureStdout();
        int code = -1;
        try {
            vm.Free(h[4], 100);
        } catch (Halted halted) {
            code = halted.code;
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), terminal ? "" : "\r\nVirtMem Critical Error: 204\r\n");
        EXPECT_EQ(code, 1);
        screen().SetBackend(nullptr);
        ::testing::internal::CaptureStderr();
        FlushHeldConsoleLines();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), terminal ? "VirtMem Critical Error: 204\n" : "");
    }
    rt::SetHaltHook(nullptr);
}

}  // namespace
}  // namespace tv::prompt

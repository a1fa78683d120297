#include "pack/repair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

namespace tv::pack {
namespace {

struct Slot {
    std::vector<uint8_t> lo = std::vector<uint8_t>(kNumberTableSize), hi = std::vector<uint8_t>(kNumberTableSize);
    PackPointerSlot s{0, lo.data(), hi.data()};
    // identity, then the given changes
    Slot(uint16_t base, std::initializer_list<std::pair<uint16_t, uint16_t>> moves) {
        s.base = base;
        for (uint32_t o = 0; o < kNumberTableSize; ++o) s.Set(o, uint16_t(o));
        for (auto [o, n] : moves) s.Set(o, n);
    }
};

class LogUi : public PackUi {
public:
    std::vector<std::string> lines;
    void Log(std::string_view t) override { lines.emplace_back(t); }
};

TEST(RebuildFile, RoundTrip) {
    testing::TempDir dir;
    Slot a(12, {{340, 17}, {65520, 9}});
    LogUi ui;
    ASSERT_TRUE(WriteRebuildFile(a.s, ui));
    EXPECT_EQ(dir.ReadFile("MSG12.REB").size(), kRebuildFileSize);
    Slot b(0, {});
    ASSERT_TRUE(ReadRebuildFile("MSG12.REB", b.s, ui));
    EXPECT_EQ(b.s.base, 12);
    EXPECT_EQ(b.s.New(340), 17);
    EXPECT_EQ(b.s.New(65520), 9);
    dir.WriteFile("MSG13.REB", "short");
    EXPECT_FALSE(ReadRebuildFile("MSG13.REB", b.s, ui));
    EXPECT_EQ(ui.lines, std::vector<std::string>{"Error reading rebuild fileMSG13.REB"});
}

TEST(RepairPointerFiles, RewritesLinesOfRenumberedBases) {
    testing::TempDir dir;
    dir.WriteFile("SYSOP.MPF",
                  "12,340\r\n13,340\r\n12 5 extra\r\n; 12,340\r\n12,70000\r\n12,65533\r\n12,65535\r\n"
                  "12,34x\r\n12,abc\r\n");
    dir.WriteFile("OTHER.MPF", "13,340\r\n");
    dir.WriteFile("TEMP.MPF", "12,340\r\n");
    dir.WriteFile("ZED.MPF", "12,340\r\n");
    auto before = std::filesystem::last_write_time(dir.Linux("OTHER.MPF"));
    std::filesystem::last_write_time(dir.Linux("OTHER.MPF"), before - std::chrono::hours(48));
    before = std::filesystem::last_write_time(dir.Linux("OTHER.MPF"));
    Slot s(12, {{340, 17}, {5, 2}, {65520, 9}});
    LogUi ui;
    std::string fatal;
    uint16_t code = 0;
    ASSERT_TRUE(RepairPointerFiles({s.s}, ui, fatal, code)) << fatal;
    // a message number above the tables goes the way of the last one in them
    // (65535, the highest a Word holds, too); a line whose words are not both numbers is no pointer
    EXPECT_EQ(dir.ReadFile("SYSOP.MPF"),
              "12,17\r\n13,340\r\n12,2\r\n; 12,340\r\n12,70000\r\n12,9\r\n12,9\r\n12,34x\r\n12,abc\r\n");
    EXPECT_EQ(dir.ReadFile("OTHER.MPF"), "13,340\r\n");
    EXPECT_EQ(std::filesystem::last_write_time(dir.Linux("OTHER.MPF")), before);
    EXPECT_EQ(dir.ReadFile("ZED.MPF"), "12,17\r\n");
    EXPECT_FALSE(dir.Exists("TEMP.MPF"));
}

TEST(RepairPointerFiles, FullDiskLeavesTheOriginal) {
    testing::TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "12,340\r\n";
    dir.WriteFile("SYSOP.MPF", text);
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && path.find("TEMP.MPF") != std::string::npos) count /= 2;
        return 0;
    });
    Slot s(12, {{340, 17}});
    LogUi ui;
    std::string fatal;
    uint16_t code = 0;
    bool ok = RepairPointerFiles({s.s}, ui, fatal, code);
    dos::SetFaultHook({});
    EXPECT_FALSE(ok);
    EXPECT_EQ(fatal, "Error creating TEMP.MPF file");
    EXPECT_EQ(dir.ReadFile("SYSOP.MPF"), text);
    EXPECT_FALSE(dir.Exists("TEMP.MPF"));
}

// A pointer file that cannot be read to its end (a bad sector past its first 64 KB) is not
// replaced by the part that was read, alone or staged for a batch.
TEST(RepairPointerFiles, AFileThatCannotBeReadWholeIsLeftAsItWas) {
    for (bool staging : {false, true}) {
        SCOPED_TRACE(staging ? "staged" : "alone");
        testing::TempDir dir;
        std::string text;
        for (int i = 0; i < 9000; ++i) text += "12,340\r\n";  // past the reader's 64 KB
        dir.WriteFile("SYSOP.MPF", text);
        int reads = 0;
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
            return op == dos::Op::Read && path.find("SYSOP.MPF") != std::string::npos && ++reads == 2 ? 30 : 0;
        });
        Slot s(12, {{340, 17}});
        LogUi ui;
        std::string fatal;
        uint16_t code = 0;
        std::vector<Replacement> staged;
        bool ok = RepairPointerFiles({s.s}, ui, fatal, code, staging ? &staged : nullptr);
        dos::SetFaultHook({});
        EXPECT_FALSE(ok);
        EXPECT_EQ(fatal, "Error reading SYSOP.MPF file");
        EXPECT_EQ(code, 30);  // the read's own DOS code
        EXPECT_TRUE(dir.ReadFile("SYSOP.MPF") == text);
        EXPECT_TRUE(staged.empty());
        EXPECT_FALSE(dir.Exists("TEMP.MPF"));
        EXPECT_FALSE(dir.Exists("SYSOP.MP$"));
    }
}

// USERCONF.DAT for 100 conferences (one block of 100, block records of 513 bytes).
std::string UserConf(const std::vector<std::vector<std::pair<uint16_t, uint16_t>>>& users, uint8_t badType = 0) {
    std::string f(2, '\0');
    PutLE16(&f[0], 100);
    int32_t number = 1;
    for (auto& lastRead : users) {
        std::string ixr(7, '\0');
        PutLE16(&ixr[0], 7);
        ixr[2] = 0;
        PutLE32(&ixr[3], uint32_t(f.size() + 7));
        f += ixr;
        std::string blk(513, '\0');
        PutLE16(&blk[0], 513);
        blk[2] = 1;
        PutLE32(&blk[3], uint32_t(number++));
        PutLE16(&blk[7], 0);
        PutLE32(&blk[9], uint32_t(f.size()));
        for (auto [conf, n] : lastRead) PutLE16(&blk[13 + 5 * conf + 1], n);
        f += blk;
    }
    if (badType) {
        std::string r(5, '\0');
        PutLE16(&r[0], 5);
        r[2] = char(badType);
        f += r;
    }
    return f;
}

TEST(RepairLastRead, MapsTheLastReadNumbersOfTheSlotsBases) {
    testing::TempDir dir;
    dir.WriteFile("USERS/USERCONF.DAT", UserConf({{{12, 340}, {13, 340}}, {{12, 65530}, {30, 5}}}));
    Slot a(12, {{340, 17}}), b(30, {{5, 1}});
    LogUi ui;
    std::string fatal;
    uint16_t code = 0;
    ASSERT_TRUE(RepairLastRead("USERS", 100, {a.s, b.s}, ui, fatal, code)) << fatal;
    // 65530 lies above the tables: it goes the way of 65520, which this map leaves as it is
    EXPECT_EQ(dir.ReadFile("USERS/USERCONF.DAT"), UserConf({{{12, 17}, {13, 340}}, {{12, 65520}, {30, 1}}}));
}

// Over 1024 conferences a user has several block records: a base's map changes its conference's
// Word in the one block that holds it, and the same place in no other block (2000 conferences:
// blocks of 1000; conference 1000 is the first of block 1, not conference 0 of block 0).
TEST(RepairLastRead, EachBaseIsMappedInItsOwnBlockOnly) {
    const uint32_t confs = 2000, perBlock = 1000, blockSize = 13 + 5 * perBlock, indexSize = 3 + 4 * 2;
    auto userConf = [&](const std::map<uint32_t, uint16_t>& lastRead) {
        std::string f(2, '\0');
        PutLE16(&f[0], uint16_t(confs));
        std::string ixr(indexSize, '\0');
        PutLE16(&ixr[0], uint16_t(indexSize));
        f += ixr;
        for (uint16_t block = 0; block < 2; ++block) {
            std::string blk(blockSize, '\0');
            PutLE16(&blk[0], uint16_t(blockSize));
            blk[2] = 1;
            PutLE32(&blk[3], 1);
            PutLE16(&blk[7], block);
            PutLE32(&blk[9], uint32_t(f.size()));
            for (auto [conf, n] : lastRead)
                if (conf / perBlock == block) PutLE16(&blk[13 + 5 * (conf % perBlock) + 1], n);
            f += blk;
        }
        return f;
    };
    testing::TempDir dir;
    dir.WriteFile("USERS/USERCONF.DAT", userConf({{0, 340}, {999, 340}, {1000, 340}, {1999, 340}}));
    Slot first(1000, {{340, 17}}), last(999, {{340, 5}});
    LogUi ui;
    std::string fatal;
    uint16_t code = 0;
    ASSERT_TRUE(RepairLastRead("USERS", confs, {first.s, last.s}, ui, fatal, code)) << fatal;
    EXPECT_TRUE(dir.ReadFile("USERS/USERCONF.DAT") == userConf({{0, 340}, {999, 5}, {1000, 17}, {1999, 340}}));
}

TEST(RepairLastRead, RefusesDamagedOrMissingFiles) {
    testing::TempDir dir;
    Slot a(12, {{340, 17}});
    LogUi ui;
    std::string fatal;
    uint16_t code = 0;
    EXPECT_FALSE(RepairLastRead("USERS", 100, {a.s}, ui, fatal, code));
    EXPECT_EQ(fatal, "Unable to open the user conference database.");
    dir.WriteFile("USERS/USERCONF.DAT", UserConf({{{12, 340}}}, 2));
    EXPECT_FALSE(RepairLastRead("USERS", 100, {a.s}, ui, fatal, code));
    EXPECT_EQ(fatal, "Error encountered in USERCONF.DAT, please run tvREPAIR");
    // A record whose length is not its type's size: walking on by it would pass over the next
    // users (their last-read numbers left unmapped, the run ending as if all went well) or read a
    // block out of the middle of another record.
    const std::string good = UserConf({{{12, 340}}, {{12, 340}}, {{12, 340}}});
    const struct { uint32_t at; uint16_t length; } damaged[] = {
        {9, 513 + 7 + 513},  // the first block's length takes in the second user
        {9, 513 - 5},
        {2, 7 + 513},        // the first index record's
    };
    for (auto d : damaged) {
        std::string f = good;
        PutLE16(&f[d.at], d.length);
        dir.WriteFile("USERS/USERCONF.DAT", f);
        fatal.clear();
        EXPECT_FALSE(RepairLastRead("USERS", 100, {a.s}, ui, fatal, code)) << d.at << " " << d.length;
        EXPECT_EQ(fatal, "Error encountered in USERCONF.DAT, please run tvREPAIR") << d.at << " " << d.length;
    }
}

TEST(RepairBatch, NewFilesReplaceTheOldInOneStepAndTheRebuildFilesGo) {
    testing::TempDir dir;
    // 600 users: user 504's Word of conference 8 straddles the pieces the copy is made in
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> before(600, {{8, 340}, {9, 340}}), after(600, {{8, 17}, {9, 340}});
    dir.WriteFile("USERS/USERCONF.DAT", UserConf(before));
    dir.WriteFile("SYSOP.MPF", "8,340\r\n9,340\r\n");
    dir.WriteFile("OTHER.MPF", "9,340\r\n");
    dir.WriteFile("MSG8.REB", "x");
    Slot s(8, {{340, 17}});
    LogUi ui;
    std::string fatal;
    uint16_t code = 0;
    uint32_t changed = 0;
    ASSERT_TRUE(RepairBatch("USERS", 100, {s.s}, true, {"MSG8.REB"}, ui, fatal, code, &changed)) << fatal;
    EXPECT_EQ(changed, 600u);
    EXPECT_EQ(dir.ReadFile("USERS/USERCONF.DAT"), UserConf(after));
    EXPECT_EQ(dir.ReadFile("SYSOP.MPF"), "8,17\r\n9,340\r\n");
    EXPECT_EQ(dir.ReadFile("OTHER.MPF"), "9,340\r\n");
    for (const char* left : {"MSG8.REB", "TVPACK.REN", "TVPACK.RE$", "USERS/USERCONF.$$$", "SYSOP.MP$", "TEMP.MPF"})
        EXPECT_FALSE(dir.Exists(left)) << left;
    EXPECT_TRUE(ui.lines.empty());

    // A list left by a run that stopped halfway through it is completed; its new files are used.
    dir.WriteFile("SYSOP.MP$", "8,1\r\n");
    dir.WriteFile("MSG9.REB", "x");
    dir.WriteFile("TVPACK.REN", "R|OTHER.MP$|OTHER.MPF\r\nR|SYSOP.MP$|SYSOP.MPF\r\nD|MSG9.REB\r\n");
    EXPECT_TRUE(StoppedRunLeftovers("USERS"));
    EXPECT_EQ(FinishReplaceList("USERS", ui), ReplaceListLeft::Completed);
    EXPECT_EQ(dir.ReadFile("SYSOP.MPF"), "8,1\r\n");
    EXPECT_EQ(dir.ReadFile("OTHER.MPF"), "9,340\r\n");  // its rename was already done
    EXPECT_FALSE(dir.Exists("MSG9.REB"));
    EXPECT_FALSE(dir.Exists("TVPACK.REN"));
    // A list that cannot be read (a bad sector) is not an empty one: it and its new files stay,
    // and a later run completes it.
    dir.WriteFile("SYSOP.MP$", "8,2\r\n");
    dir.WriteFile("TVPACK.REN", "R|SYSOP.MP$|SYSOP.MPF\r\n");
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        return op == dos::Op::Read && path.ends_with("TVPACK.REN") ? 30 : 0;
    });
    EXPECT_EQ(FinishReplaceList("USERS", ui), ReplaceListLeft::Kept);
    dos::SetFaultHook({});
    EXPECT_EQ(dir.ReadFile("SYSOP.MPF"), "8,1\r\n");
    EXPECT_TRUE(dir.Exists("SYSOP.MP$"));
    EXPECT_TRUE(dir.Exists("TVPACK.REN"));
    EXPECT_EQ(FinishReplaceList("USERS", ui), ReplaceListLeft::Completed);
    EXPECT_EQ(dir.ReadFile("SYSOP.MPF"), "8,2\r\n");
    EXPECT_FALSE(dir.Exists("TVPACK.REN"));
    // Without a list, the new files of a run that stopped before it are only thrown away.
    dir.WriteFile("USERS/USERCONF.$$$", "half");
    dir.WriteFile("ALICE.MP$", "half");
    dir.WriteFile("MSG8.RE$", "half");
    EXPECT_EQ(FinishReplaceList("USERS", ui), ReplaceListLeft::None);
    EXPECT_FALSE(StoppedRunLeftovers("USERS"));
    EXPECT_EQ(dir.ReadFile("USERS/USERCONF.DAT"), UserConf(after));
}

// A copy of USERCONF.DAT that is not written whole (a disk that fills, a close the share fails)
// never replaces it: the users' conference records behind the cut would be lost.
TEST(RepairBatch, AUserConfCopyNotWrittenWholeLeavesTheOriginal) {
    const struct {
        const char* what;
        dos::Op op;
    } faults[] = {{"write cut short", dos::Op::Write}, {"close fails", dos::Op::Close}};
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        testing::TempDir dir;
        const std::string before = UserConf(std::vector<std::vector<std::pair<uint16_t, uint16_t>>>(600, {{8, 340}}));
        dir.WriteFile("USERS/USERCONF.DAT", before);
        Slot s(8, {{340, 17}});
        LogUi ui;
        std::string fatal;
        uint16_t code = 0;
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
            if (op != f.op || !path.ends_with("USERCONF.$$$")) return 0;
            if (op == dos::Op::Close) return dos::kWriteFault;
            count /= 2;
            return 0;
        });
        const bool ok = RepairBatch("USERS", 100, {s.s}, false, {}, ui, fatal, code);
        dos::SetFaultHook({});
        EXPECT_FALSE(ok);
        EXPECT_EQ(fatal, "Unable to write USERCONF.DAT.");
        EXPECT_TRUE(dir.ReadFile("USERS/USERCONF.DAT") == before);
        EXPECT_FALSE(dir.Exists("USERS/USERCONF.$$$"));
        EXPECT_FALSE(dir.Exists("TVPACK.REN"));
    }
}

// A replacement of the list that fails (the pointer file held by another program) keeps the list
// and the new files it names: the run ends as a failure and the next one completes the repair,
// where without the list it would throw the new files away and the old numbers would stay.
TEST(RepairBatch, AReplacementThatFailsKeepsTheListForTheNextRun) {
    testing::TempDir dir;
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> before(3, {{8, 340}}), after(3, {{8, 17}});
    dir.WriteFile("USERS/USERCONF.DAT", UserConf(before));
    dir.WriteFile("SYSOP.MPF", "8,340\r\n");
    dir.WriteFile("MSG8.REB", "x");
    Slot s(8, {{340, 17}});
    LogUi ui;
    std::string fatal;
    uint16_t code = 0;
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        return op == dos::Op::Rename && path.ends_with("SYSOP.MP$") ? dos::kAccessDenied : 0;
    });
    const bool ok = RepairBatch("USERS", 100, {s.s}, true, {"MSG8.REB"}, ui, fatal, code);
    dos::SetFaultHook({});
    EXPECT_FALSE(ok);
    EXPECT_EQ(fatal, "Unable to complete TVPACK.REN, run tvPACK again.");
    EXPECT_TRUE(dir.Exists("TVPACK.REN"));
    EXPECT_TRUE(dir.Exists("SYSOP.MP$"));
    EXPECT_EQ(dir.ReadFile("SYSOP.MPF"), "8,340\r\n");
    // the next run
    EXPECT_TRUE(StoppedRunLeftovers("USERS"));
    EXPECT_EQ(FinishReplaceList("USERS", ui), ReplaceListLeft::Completed);
    EXPECT_EQ(dir.ReadFile("SYSOP.MPF"), "8,17\r\n");
    EXPECT_EQ(dir.ReadFile("USERS/USERCONF.DAT"), UserConf(after));
    for (const char* left : {"MSG8.REB", "TVPACK.REN", "SYSOP.MP$", "USERS/USERCONF.$$$"})
        EXPECT_FALSE(dir.Exists(left)) << left;
}

// The slots of a batch come in the order of the conferences packed, and their base numbers need
// not ascend (conference 1 may keep base 8, conference 2 base 9 or the other way round): where a
// user's block straddles the pieces the copy is made in, every Word of it is still mapped whole.
TEST(RepairBatch, SlotsInAnyOrderMapEveryWordOfABlockAcrossThePieces) {
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> before(600, {{8, 340}, {9, 340}}),
        after(600, {{8, 17}, {9, 20}});
    for (bool descending : {false, true}) {
        testing::TempDir dir;
        dir.WriteFile("USERS/USERCONF.DAT", UserConf(before));
        Slot eight(8, {{340, 17}}), nine(9, {{340, 20}});
        LogUi ui;
        std::string fatal;
        uint16_t code = 0;
        std::vector<PackPointerSlot> slots = descending ? std::vector{nine.s, eight.s} : std::vector{eight.s, nine.s};
        ASSERT_TRUE(RepairBatch("USERS", 100, slots, false, {}, ui, fatal, code)) << fatal;
        EXPECT_TRUE(dir.ReadFile("USERS/USERCONF.DAT") == UserConf(after)) << descending;
    }
}

TEST(ConfsPerBlock, SplitsIntoBlocksOfAtMost1024) {
    EXPECT_EQ(ConfsPerBlock(100), 100u);
    EXPECT_EQ(ConfsPerBlock(1024), 1024u);
    EXPECT_EQ(ConfsPerBlock(2000), 1000u);
    EXPECT_EQ(ConfsPerBlock(2049), 683u);
}

}  // namespace
}  // namespace tv::pack

#include "common/dbwrapper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/typedfile.h"
#include "isam/btree.h"
#include "isam/engine.h"
#include "isam/fileblock.h"
#include "isam/keys.h"
#include "isam/locking.h"
#include "isam/varrec.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/records.h"
#include "platform/screen.h"
#include "tools/testing/temp_dir.h"

namespace tv {
namespace {

struct ItemRec {
    le32s Id;          // key 1, the primary key
    PString<10> Code;  // key 2, unique; empty = no key
    PString<10> Tag;   // key 3, duplicates allowed
    le32s Count;       // no key
    uint8_t Pad[10];
};
static_assert(sizeof(ItemRec) == 40);

class ItemDb : public TDbWrapper {
public:
    void GetKeyDefs(uint16_t& RecSize, int& KeyCount, isam::KeyDescrSet& Keys) override {
        RecSize = sizeof(ItemRec);
        KeyCount = 3;
        Keys[1] = {5, 0};
        Keys[2] = {10, 0};
        Keys[3] = {10, 1};
    }
    void BuildKey(std::string& Key, const void* Rec, int KeyNr) override {
        const ItemRec& r = *static_cast<const ItemRec*>(Rec);
        switch (KeyNr) {
        case 1: Key = isam::PackStrKey(isam::LongToKey(r.Id)); break;
        case 2: Key = r.Code.str(); break;
        case 3: Key = r.Tag.str(); break;
        default: Key.clear();
        }
    }
    static std::string IdKey(int32_t id) { return isam::PackStrKey(isam::LongToKey(id)); }
};

std::vector<std::string> g_fatal;
void RecordFatal(std::string_view text, int) { g_fatal.emplace_back(text); }

class ActingClock : public FakeClock {
public:
    std::function<void(int)> onSleep;
    int sleeps = 0;  // the wrapper's retry waits; the engine's own lock attempts wait 64 ms
    void SleepMs(int64_t ms) override {
        FakeClock::SleepMs(ms);
        if (ms < 500) return;
        EXPECT_LE(ms, 999);
        ++sleeps;
        if (onSleep) onSleep(sleeps);
    }
};

ItemRec Item(int32_t id, const char* code, const char* tag, int32_t count = 0) {
    ItemRec r{};
    r.Id = id;
    r.Code = code;
    r.Tag = tag;
    r.Count = count;
    return r;
}

class DbWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        isam::IsamUnitInit();
        ASSERT_GT(isam::BTInitIsam(isam::kNetShare, isam::kBufferHeapLimited), 0);
        g_fatal.clear();
        SetFatalReport(RecordFatal);
        screen().Clear();
        ASSERT_TRUE(db_.Init("C:\\ITEMS", kDbNetMode, 1, sizeof(ItemRec)));
    }
    void TearDown() override {
        db_.Done();
        SetFatalReport(nullptr);
        isam::IsamUnitInit();
    }
    bool Add(const ItemRec& r) {
        int32_t ref = 0;
        return db_.AddRecord(ref, &r);
    }
    bool Has(int key, const std::string& k) {
        int32_t ref = 0;
        return db_.FindKey(key, ref, k);
    }
    int32_t RefOf(int32_t id) {
        int32_t ref = 0;
        return db_.FindKey(1, ref, ItemDb::IdKey(id)) ? ref : 0;
    }

    testing::TempDir dir_;
    ActingClock clock_;
    ScopedClock use_{clock_};
    ItemDb db_;
};

TEST_F(DbWrapperTest, AFileOfLongerRecordsIsRefusedAtOpen) {
    isam::KeyDescrSet keys{};
    keys[1] = {5, 0};
    isam::CreateFileBlock("C:\\WIDE", 400, 1, keys);
    ASSERT_TRUE(isam::engine().IsamSucceeded);
    ItemDb other;
    EXPECT_FALSE(other.Init("C:\\WIDE", kDbNetMode, 1, sizeof(ItemRec)));  // never read into 40 bytes
    EXPECT_EQ(isam::engine().IsamError, isam::kErrDefect);
    EXPECT_EQ(other.Fileblock(), nullptr);
}

// A long path whose file names the engine cuts (61 characters: ".DA", ".IX", ".DI"): the
// database found under those names is opened, never made anew over its records.
TEST_F(DbWrapperTest, ADatabaseWhoseNamesAreCutIsOpenedNotMadeAgain) {
    const std::string folder = "C:\\FOLDER01\\FOLDER02\\FOLDER03\\FOLDER04\\FOLDER05\\";
    for (size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
        ASSERT_EQ(dos::MkDir(folder.substr(0, at)), 0);
    const std::string name = folder + "LONGITEMSDATA";
    ASSERT_EQ(name.size(), 61u);
    ASSERT_EQ(isam::MakeFileblockNames(name).dat, name + ".DA");
    for (int run = 0; run < 2; ++run) {
        ItemDb db;
        ASSERT_TRUE(db.Init(name, kDbNetMode, 1, sizeof(ItemRec))) << run;
        int32_t ref = 0;
        const ItemRec r = Item(run + 1, "", "A");
        ASSERT_TRUE(db.AddRecord(ref, &r)) << run;
        EXPECT_EQ(db.KeyCount(1), run + 1);
        db.Done();
    }
    EXPECT_TRUE(g_fatal.empty());
}

// A path whose cut names would meet (62 characters: the data and dialog files both ".D"; 63: all
// three ".") is refused as a path that cannot be: on one file, the dialog's locks and writes met
// the records ("Unable lock database after 50 retries!").
TEST_F(DbWrapperTest, ADatabaseWhoseCutNamesWouldMeetIsRefused) {
    const std::string folder = "C:\\FOLDER01\\FOLDER02\\FOLDER03\\FOLDER04\\FOLDER05\\";
    for (size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
        ASSERT_EQ(dos::MkDir(folder.substr(0, at)), 0);
    for (const char* base : {"LONGITEMSDATA2", "LONGITEMSDATA23", "LONGITEMSDATA234"}) {
        const std::string name = folder + base;
        ItemDb db;
        EXPECT_FALSE(db.Init(name, kDbNetMode, 1, sizeof(ItemRec))) << name;
        EXPECT_EQ(isam::engine().IsamError, isam::kErrInvalidPath) << name;
        EXPECT_TRUE(g_fatal.empty()) << name << ": " << (g_fatal.empty() ? "" : g_fatal[0]);
        g_fatal.clear();
        isam::Fileblock* fb = nullptr;
        isam::OpenFileBlock(fb, name, false, false, false, true);
        EXPECT_EQ(fb, nullptr);
        EXPECT_EQ(isam::engine().IsamError, isam::kErrInvalidPath) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Linux("FOLDER01/FOLDER02/FOLDER03/FOLDER04/FOLDER05")));
}

// A database made when missing, on a disk that fills up while its files are made: nothing of it
// stays for the next start, which would otherwise find a data file and never make it again.
TEST_F(DbWrapperTest, ADatabaseThatCouldNotBeMadeWholeIsMadeAgainNextTime) {
    for (const char* file : {"NEW.DAT", "NEW.IX"}) {
        bool cut = false;
        dos::SetFaultHook([&cut, file](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
            if (op == dos::Op::Write && path.ends_with(file) && !cut) {
                cut = true;
                count /= 2;
            }
            return 0;
        });
        ItemDb db;
        EXPECT_FALSE(db.Init("C:\\NEW", kDbNetMode, 1, sizeof(ItemRec))) << file;
        dos::SetFaultHook(nullptr);
        EXPECT_FALSE(dir_.Exists("NEW.DAT")) << file;
        EXPECT_FALSE(dir_.Exists("NEW.IX")) << file;

        ASSERT_TRUE(db.Init("C:\\NEW", kDbNetMode, 1, sizeof(ItemRec))) << file;
        int32_t ref = 0;
        const ItemRec r = Item(7, "", "A");
        EXPECT_TRUE(db.AddRecord(ref, &r)) << file;
        EXPECT_EQ(db.KeyCount(1), 1) << file;
        db.Done();
        for (const char* made : {"C:\\NEW.DAT", "C:\\NEW.IX", "C:\\NEW.DIA"}) dos::Delete(made);
    }
}

TEST_F(DbWrapperTest, AddRefusesAnyTakenUniqueKeyBeforeChangingAnything) {
    ASSERT_TRUE(Add(Item(1, "RED", "A")));
    ASSERT_TRUE(Add(Item(2, "", "A")));  // an empty unique key is no key
    EXPECT_FALSE(Add(Item(1, "BLUE", "B")));  // primary key taken
    EXPECT_FALSE(Add(Item(3, "RED", "C")));   // key 2 taken
    EXPECT_TRUE(Add(Item(4, "", "A")));       // duplicates allowed on key 3
    EXPECT_EQ(db_.KeyCount(1), 3);
    EXPECT_EQ(db_.KeyCount(2), 1);
    EXPECT_EQ(db_.KeyCount(3), 3);
    EXPECT_FALSE(Has(2, "BLUE"));
    EXPECT_FALSE(Has(3, "C"));
    EXPECT_FALSE(Has(1, ItemDb::IdKey(3)));
    EXPECT_EQ(db_.Fileblock()->Data().Count, 3);
    EXPECT_TRUE(g_fatal.empty());
}

TEST_F(DbWrapperTest, NonKeyChangeLeavesTheIndexUntouched) {
    ASSERT_TRUE(Add(Item(1, "RED", "A", 5)));
    ASSERT_TRUE(Add(Item(2, "GREEN", "B", 6)));
    db_.Done();
    std::string ix = dir_.ReadFile("ITEMS.IX"), dat = dir_.ReadFile("ITEMS.DAT");
    ASSERT_TRUE(db_.Init("C:\\ITEMS", kDbNetMode, 1, sizeof(ItemRec)));
    ItemRec old = Item(1, "RED", "A", 5), changed = Item(1, "RED", "A", 99);
    db_.UpdateRecord(RefOf(1), &old, &changed);
    db_.Done();
    EXPECT_TRUE(dir_.ReadFile("ITEMS.IX") == ix);
    EXPECT_FALSE(dir_.ReadFile("ITEMS.DAT") == dat);
    ASSERT_TRUE(db_.Init("C:\\ITEMS", kDbNetMode, 1, sizeof(ItemRec)));
    ItemRec back{};
    db_.GetRec(RefOf(1), &back);
    EXPECT_EQ(back.Count, 99);
}

TEST_F(DbWrapperTest, KeysFollowTheirFieldsThroughUpdates) {
    ASSERT_TRUE(Add(Item(1, "", "A")));
    ItemRec v1 = Item(1, "", "A"), v2 = Item(1, "GOLD", "B"), v3 = Item(1, "", "B");
    db_.UpdateRecord(RefOf(1), &v1, &v2);  // empty to set: added; A to B: moved
    EXPECT_TRUE(Has(2, "GOLD"));
    EXPECT_TRUE(Has(3, "B"));
    EXPECT_FALSE(Has(3, "A"));
    db_.UpdateRecord(RefOf(1), &v2, &v3);  // set to empty: deleted
    EXPECT_FALSE(Has(2, "GOLD"));
    EXPECT_EQ(db_.KeyCount(2), 0);

    // RewriteRecord reads the stored record first; UpdateByKey goes by the primary key.
    ItemRec stale = Item(1, "X", "X"), v4 = Item(1, "SILVER", "B");
    EXPECT_TRUE(db_.RewriteRecord(&stale, &v4));
    EXPECT_EQ(stale.Code.str(), "");  // the stored record was read into it
    EXPECT_TRUE(Has(2, "SILVER"));
    ItemRec v5 = Item(1, "IRON", "B");
    EXPECT_TRUE(db_.UpdateByKey(ItemDb::IdKey(1), &v5));
    EXPECT_FALSE(db_.UpdateByKey(ItemDb::IdKey(7), &v5));
    EXPECT_TRUE(Has(2, "IRON"));
    EXPECT_FALSE(Has(2, "SILVER"));

    db_.DeleteRecord(RefOf(1), &v5);
    EXPECT_EQ(db_.KeyCount(1) + db_.KeyCount(2) + db_.KeyCount(3), 0);
    EXPECT_TRUE(g_fatal.empty());
}

TEST_F(DbWrapperTest, NestedLocksTakeOneFileblockLock) {
    ItemDb other;  // another node on the same database
    ASSERT_TRUE(other.Init("C:\\ITEMS", kDbNetMode, 1, sizeof(ItemRec)));
    db_.Lock();
    db_.Lock();
    EXPECT_EQ(db_.LockCount(), 2);
    EXPECT_TRUE(db_.Fileblock()->Net->Locked);
    isam::LockFileBlock(other.Fileblock());
    EXPECT_EQ(isam::IsamErrorKind(), 2);
    db_.Unlock();
    EXPECT_TRUE(db_.Fileblock()->Net->Locked);
    isam::LockFileBlock(other.Fileblock());
    EXPECT_FALSE(isam::engine().IsamSucceeded);
    db_.Unlock();
    EXPECT_FALSE(db_.Fileblock()->Net->Locked);
    db_.Unlock();  // one too many changes nothing
    EXPECT_EQ(db_.LockCount(), 0);
    other.Lock();
    EXPECT_TRUE(other.Fileblock()->Net->Locked);
    other.Unlock();
    other.Done();
}

TEST_F(DbWrapperTest, LockConflictIsRetriedWithACountThenFatal) {
    ItemDb other;
    ASSERT_TRUE(other.Init("C:\\ITEMS", kDbNetMode, 1, sizeof(ItemRec)));
    screen().PutText(1, 60, "clock 12:00:00 here", 0x30);
    std::vector<Cell> before = screen().Save(1, 65, 1, 16);
    std::vector<std::string> shown;
    clock_.onSleep = [&](int n) {
        shown.push_back(screen().GetText(1, 65, 13));
        if (n == 2) other.Unlock();
    };
    other.Lock();
    db_.Lock();
    EXPECT_TRUE(db_.Fileblock()->Net->Locked);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Lock retry #0");
    EXPECT_EQ(shown[1], "Lock retry #1");
    EXPECT_EQ(screen().At(1, 65).attr, 0x30);
    EXPECT_EQ(screen().Save(1, 65, 1, 16), before);
    EXPECT_TRUE(g_fatal.empty());

    clock_.onSleep = nullptr;
    shown.clear();
    other.Lock();  // waits for nobody: db_ holds the lock for good
    EXPECT_EQ(clock_.sleeps, 2 + 50);
    ASSERT_EQ(g_fatal.size(), 1u);
    EXPECT_EQ(g_fatal[0], "Unable lock database after 50 retries!");
    EXPECT_EQ(screen().Save(1, 65, 1, 16), before);  // the counter's cells are back for the fatal box
    db_.Unlock();
    other.Done();
}

// A wait that ends in "not found" is over too: the counter's cells come back at once, and the next
// wait counts from 0 again.
TEST_F(DbWrapperTest, AWaitThatEndsInNotFoundPutsTheCellsBackAndCountsAgainFromZero) {
    ItemDb other;
    ASSERT_TRUE(other.Init("C:\\ITEMS", kDbNetMode, 1, sizeof(ItemRec)));
    screen().PutText(1, 60, "clock 12:00:00 here", 0x30);
    const std::vector<Cell> before = screen().Save(1, 65, 1, 16);
    std::vector<std::string> shown;
    clock_.onSleep = [&](int n) {
        shown.push_back(screen().GetText(1, 65, 13));
        if (n == 2 || n == 4) other.Unlock();
    };
    other.Lock();
    EXPECT_FALSE(Has(1, ItemDb::IdKey(7)));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(screen().Save(1, 65, 1, 16), before);

    screen().PutText(1, 60, "clock 12:00:05 here", 0x30);  // the screen moves on
    const std::vector<Cell> later = screen().Save(1, 65, 1, 16);
    other.Lock();
    EXPECT_FALSE(Has(1, ItemDb::IdKey(8)));
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[2], "Lock retry #0");
    EXPECT_EQ(screen().Save(1, 65, 1, 16), later);
    clock_.onSleep = nullptr;
    EXPECT_TRUE(g_fatal.empty());
    other.Done();
}

TEST_F(DbWrapperTest, FailedRecordWriteIsReportedAsUpdateFailure) {
    ASSERT_TRUE(Add(Item(1, "RED", "A")));
    int32_t ref = RefOf(1);
    ItemRec old = Item(1, "RED", "A"), changed = Item(1, "RED", "A", 3);
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && path.find("ITEMS.DAT") != std::string::npos) count = 0;  // disk full
        return 0;
    });
    db_.UpdateRecord(ref, &old, &changed);
    dos::SetFaultHook(nullptr);
    ASSERT_EQ(g_fatal.size(), 2u);
    EXPECT_EQ(g_fatal[0], "Unable to write database!");
    EXPECT_EQ(g_fatal[1], "Unable to update record!");

    // The packer's build words every hard failure as a lock failure.
    SetDbBuild(DbBuild::Packer);
    ItemRec rec{};
    db_.GetRec(999, &rec);  // beyond the data file
    SetDbBuild(DbBuild::Standard);
    ASSERT_EQ(g_fatal.size(), 3u);
    EXPECT_EQ(g_fatal[2], "Unable to lock database!");
}

TEST_F(DbWrapperTest, VariableLengthRecordsThroughTheWrapper) {
    std::string text(300, 'v');
    db_.Lock();
    int32_t ref = 0;
    db_.AddVarRec(ref, text.data());  // VarRecLength defaults to the record size: 40 bytes
    db_.Unlock();
    std::string back(isam::kMaxVarRecLen, '\0');
    uint16_t len = 0;
    db_.GetVarRec(ref, back.data(), len);
    EXPECT_EQ(len, 40);
    EXPECT_EQ(back.substr(0, 40), text.substr(0, 40));
    EXPECT_TRUE(g_fatal.empty());
}

// --- A stop at any moment --------------------------------------------------------------------------

// The files of a database, as a sysop would find them after a stop, and put back for the next.
std::map<std::string, std::string> DatabaseFiles(const testing::TempDir& dir) {
    std::map<std::string, std::string> files;
    for (auto& e : std::filesystem::directory_iterator(dir.Root()))
        if (e.path().stem() == "ITEMS") files[e.path().filename().string()] = dir.ReadFile(e.path().filename().string());
    return files;
}
void PutBack(const testing::TempDir& dir, const std::map<std::string, std::string>& files) {
    for (auto& e : std::filesystem::directory_iterator(dir.Root()))
        if (e.path().stem() == "ITEMS") std::filesystem::remove(e.path());
    for (const auto& [name, data] : files) dir.WriteFile(name, data);
}

// Every record of `items` is there once, and each of its keys leads to it; no other key is left.
void ExpectWhole(ItemDb& db, const std::vector<ItemRec>& items, const std::string& what) {
    int codes = 0;
    for (const ItemRec& item : items) {
        int32_t ref = 0;
        ASSERT_TRUE(db.FindKey(1, ref, ItemDb::IdKey(item.Id))) << what << ": item " << int32_t(item.Id);
        ItemRec stored{};
        db.GetRec(ref, &stored);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stored), sizeof stored),
                  std::string(reinterpret_cast<const char*>(&item), sizeof item))
            << what << ": item " << int32_t(item.Id);
        if (!item.Code.empty()) {
            ++codes;
            int32_t byCode = 0;
            EXPECT_TRUE(db.FindKey(2, byCode, item.Code.str()) && byCode == ref) << what << ": code " << item.Code.str();
        }
        std::string tag = item.Tag.str();
        int32_t byTag = 0;
        bool found = db.SeekKey(3, byTag, tag);
        while (found && tag == item.Tag.str() && byTag != ref) found = db.NextKey(3, byTag, tag);
        EXPECT_TRUE(found && byTag == ref) << what << ": tag " << item.Tag.str() << " of item " << int32_t(item.Id);
    }
    isam::IsamClearError();
    EXPECT_EQ(db.KeyCount(1), int32_t(items.size())) << what;
    EXPECT_EQ(db.KeyCount(2), codes) << what;
    EXPECT_EQ(db.KeyCount(3), int32_t(items.size())) << what;
}

// A database made when missing, stopped at any moment (the power goes, the program is killed):
// the next start opens it whole or makes it anew, and never finds a data file it must refuse.
TEST_F(DbWrapperTest, ADatabaseMadeWhenAStopComesOpensOrIsMadeAgainNextTime) {
    auto make = [] {
        ItemDb db;
        if (!db.Init("C:\\ITEMS", kDbSaveMode | kDbNetMode, 1, sizeof(ItemRec))) return 1;
        db.Done();
        return 0;
    };
    db_.Done();
    int moments = 0;
    PutBack(dir_, {});
    ASSERT_EQ(tv::testing::RunStoppedAt(0, make, &moments), 0);
    ASSERT_GE(moments, 3);
    for (int stop = 1; stop <= moments; ++stop) {
        PutBack(dir_, {});
        ASSERT_EQ(tv::testing::RunStoppedAt(stop, make), 99) << stop;
        ItemDb db;
        ASSERT_TRUE(db.Init("C:\\ITEMS", kDbSaveMode | kDbNetMode, 1, sizeof(ItemRec)))
            << "stop " << stop << ": error " << isam::engine().IsamError;
        int32_t ref = 0;
        const ItemRec item = Item(1, "ONE", "A");
        EXPECT_TRUE(db.AddRecord(ref, &item)) << stop;
        ExpectWhole(db, {item}, "stop " + std::to_string(stop));
        db.Done();
    }
    EXPECT_TRUE(g_fatal.empty());
}

// In save mode the files are whole after every engine call, but adding a record or changing one
// takes several. Stopped at any moment in between, the record is finished by the same add or
// change made again, as the program does when it runs again: every key leads to its record.
TEST_F(DbWrapperTest, AnAddOrAChangeStoppedAtAnyMomentIsFinishedWhenMadeAgain) {
    db_.Done();
    const std::vector<ItemRec> start = {Item(1, "RED", "A"), Item(2, "OLD", "A"), Item(3, "", "B")};
    const ItemRec added = Item(9, "NEW", "N"), changed = Item(2, "RENEWED", "B", 5);
    const struct { const char* what; bool add; } cases[] = {{"add", true}, {"change", false}};
    for (auto c : cases) {
        PutBack(dir_, {});
        {
            ItemDb db;
            ASSERT_TRUE(db.Init("C:\\ITEMS", kDbSaveMode | kDbNetMode, 1, sizeof(ItemRec)));
            for (const ItemRec& item : start) {
                int32_t ref = 0;
                ASSERT_TRUE(db.AddRecord(ref, &item));
            }
            db.Done();
        }
        const auto before = DatabaseFiles(dir_);
        auto change = [&] {
            ItemDb db;
            if (!db.Init("C:\\ITEMS", kDbSaveMode | kDbNetMode, 1, sizeof(ItemRec))) return 1;
            int32_t ref = 0;
            ItemRec old = Item(2, "", "");
            // an add made again finds the record there when the first one got it whole
            if (c.add) db.AddRecord(ref, &added);
            else db.RewriteRecord(&old, &changed);
            db.Done();
            return 0;
        };
        std::vector<ItemRec> want = start;
        if (c.add) want.push_back(added);
        else want[1] = changed;
        int moments = 0;
        ASSERT_EQ(tv::testing::RunStoppedAt(0, change, &moments), 0) << c.what;
        ASSERT_GE(moments, 4) << c.what;
        for (int stop = 1; stop <= moments; ++stop) {
            const std::string what = std::string(c.what) + ", stop " + std::to_string(stop);
            PutBack(dir_, before);
            ASSERT_EQ(tv::testing::RunStoppedAt(stop, change), 99) << what;
            ASSERT_EQ(tv::testing::RunStoppedAt(0, change), 0) << what;
            ItemDb db;
            ASSERT_TRUE(db.Init("C:\\ITEMS", kDbNetMode, 1, sizeof(ItemRec))) << what;
            ExpectWhole(db, want, what);
            db.Done();
        }
    }
    EXPECT_TRUE(g_fatal.empty()) << (g_fatal.empty() ? "" : g_fatal.front());
}

}  // namespace
}  // namespace tv

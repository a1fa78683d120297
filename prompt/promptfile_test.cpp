#include "prompt/promptfile.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/dosfs.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "prompt/virtmem.h"
#include "tools/testing/temp_dir.h"

namespace tv::prompt {
namespace {

using namespace std::string_literals;

// One 161-byte record: the length byte, the text, then `fill` bytes.
std::string Record(const std::string& text, char fill = '\0', int lengthByte = -1) {
    std::string rec(161, fill);
    rec[0] = char(lengthByte >= 0 ? lengthByte : int(text.size()));
    rec.replace(1, text.size(), text);
    return rec;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string Texts(PromptStore& s) {
    std::string out;
    for (PromptKind k : {PromptKind::Regular, PromptKind::Rip})
        for (uint16_t n = 1; n <= s.Count(); ++n) out += s.Text(k, n) + "|";
    return out;
}

struct PromptFileTest : ::testing::Test {
    testing::TempDir dir;
    PromptStore store;
    void TearDown() override { dos::SetFaultHook(nullptr); }
    // The names of the files in the folder, for a look at what a save left behind.
    std::string Names() {
        std::vector<std::string> names;
        dos::SearchRec s;
        for (uint16_t e = dos::FindFirst("C:\\*.*", 0, s); e == 0; e = dos::FindNext(s)) names.push_back(s.Name);
        std::sort(names.begin(), names.end());
        std::string out;
        for (auto& n : names) out += n + " ";
        return out;
    }
};

TEST_F(PromptFileTest, BinaryFormRecordsAndRoundTrip) {
    const std::string longest(160, 'L');
    // Five records: two regular prompts, two RIP prompts, and an odd last one that is ignored. The
    // bytes after a text are not part of it; a damaged length byte reads as 160.
    dir.WriteFile("A.PRM", Record("Hello", 'x') + Record(longest) + Record("\x1B[2J rip\x12" "1Aa\x12") +
                               Record("long length", 'y', 200) + Record("odd one out"));
    ASSERT_EQ(LoadPrompts("C:\\A.PRM", FileForm::Binary, store), LoadOutcome::Loaded);
    ASSERT_EQ(store.Count(), 2);
    EXPECT_EQ(store.Text(PromptKind::Regular, 1), "Hello");
    EXPECT_EQ(store.Text(PromptKind::Regular, 2), longest);
    EXPECT_EQ(store.Text(PromptKind::Rip, 1), "\x1B[2J rip\x12" "1Aa\x12");
    EXPECT_EQ(store.Text(PromptKind::Rip, 2), "long length" + std::string(149, 'y'));

    // Written back: 2N records, each the length byte, the text and zeros, nothing of the longer
    // old file left; no file of the save's own stays beside it.
    ASSERT_EQ(SavePrompts("C:\\A.PRM", FileForm::Binary, store).outcome, SaveOutcome::Saved);
    EXPECT_EQ(dir.ReadFile("A.PRM"), Record("Hello") + Record(longest) + Record("\x1B[2J rip\x12" "1Aa\x12") +
                                         Record("long length" + std::string(149, 'y')));
    EXPECT_EQ(Names(), "A.PRM ");
}

TEST_F(PromptFileTest, TextFormLines) {
    const struct {
        std::string prompt, line;
    } cases[] = {
        {"Hello  ", "Hello~~"},
        {"\x1B[2J", "^[[2J"},
        {"^A", "^^A"},
        {"@0E@Press [Enter]: @07@", "@0E@Press [Enter]: @07@"},
        {"", ""},
        {std::string(160, '\x01'), Repeat("^A", 160)},  // 320 characters on the line, never cut
    };
    for (auto& c : cases) {
        store.Allocate(1);
        store.SetText(PromptKind::Regular, 1, c.prompt);
        store.SetText(PromptKind::Rip, 1, "rip");
        ASSERT_EQ(SavePrompts("C:\\T.ASC", FileForm::Text, store).outcome, SaveOutcome::Saved);
        EXPECT_EQ(dir.ReadFile("T.ASC"), c.line + "\r\nrip\r\n") << c.line;
        ASSERT_EQ(LoadPrompts("C:\\T.ASC", FileForm::Text, store), LoadOutcome::Loaded);
        EXPECT_EQ(store.Text(PromptKind::Regular, 1), c.prompt) << c.line;
    }

    // Lines of any length are read, their prompts cut to 160; LF alone ends a line too; an odd
    // last line is ignored.
    dir.WriteFile("L.ASC", std::string(300, 'a') + "\nsecond~\r\n^[[0m\r\nlast^^Z\r\nodd\r\n");
    ASSERT_EQ(LoadPrompts("C:\\L.ASC", FileForm::Text, store), LoadOutcome::Loaded);
    EXPECT_EQ(Texts(store), std::string(160, 'a') + "|second |\x1B[0m|last^Z|");

    // Fewer than two lines load nothing and empty the store.
    for (std::string text : {""s, "one line\r\n"s, "\x1A" "after the end\r\nof the file\r\n"s}) {
        dir.WriteFile("E.ASC", text);
        EXPECT_EQ(LoadPrompts("C:\\E.ASC", FileForm::Text, store), LoadOutcome::Empty) << text;
        EXPECT_EQ(store.Count(), 0);
        ASSERT_EQ(LoadPrompts("C:\\L.ASC", FileForm::Text, store), LoadOutcome::Loaded);
    }
    dir.WriteFile("E.PRM", Record("only one"));
    EXPECT_EQ(LoadPrompts("C:\\E.PRM", FileForm::Binary, store), LoadOutcome::Empty);
    EXPECT_EQ(store.Count(), 0);
}

// Random prompts through both forms: binary to text to binary gives the same file again, except
// where a prompt ends in '~' before any blanks at its end (it comes back with blanks there), which
// the prompts here do not.
TEST_F(PromptFileTest, RandomPromptsThroughBothForms) {
    std::mt19937 rng(28);
    const int n = 700;
    std::string file;
    for (int i = 0; i < 2 * n; ++i) {
        std::string text(rng() % 161, '\0');
        for (char& c : text) c = char(rng() % 4 == 0 ? "^~ \x1B\\[A"[rng() % 7] : rng() % 256);
        size_t last = text.find_last_not_of(' ');
        if (last != std::string::npos && text[last] == '~') text[last] = '.';
        file += Record(text);
    }
    dir.WriteFile("R.PRM", file);
    ASSERT_EQ(LoadPrompts("C:\\R.PRM", FileForm::Binary, store), LoadOutcome::Loaded);
    ASSERT_EQ(SavePrompts("C:\\R.ASC", FileForm::Text, store).outcome, SaveOutcome::Saved);
    ASSERT_EQ(LoadPrompts("C:\\R.ASC", FileForm::Text, store), LoadOutcome::Loaded);
    ASSERT_EQ(store.Count(), n);
    ASSERT_EQ(SavePrompts("C:\\S.PRM", FileForm::Binary, store).outcome, SaveOutcome::Saved);
    EXPECT_TRUE(dir.ReadFile("S.PRM") == file);
}

TEST_F(PromptFileTest, ProgressAndTheStatusWindowStep) {
    dir.WriteFile("P.PRM", Record("a") + Record("b") + Record("c") + Record("d"));
    std::vector<std::string> seen;
    FileSteps steps;
    steps.begin = [&] {
        seen.push_back("begin, count " + std::to_string(store.Count()));
        return true;
    };
    steps.progress = [&](int64_t total, int64_t done) {
        seen.push_back(std::to_string(done) + "/" + std::to_string(total));
    };
    // The binary load opens its window before it takes the store's memory, the text load after.
    ASSERT_EQ(LoadPrompts("C:\\P.PRM", FileForm::Binary, store, steps), LoadOutcome::Loaded);
    EXPECT_EQ(seen, (std::vector<std::string>{"begin, count 0", "1/4", "2/4", "3/4", "4/4"}));
    seen.clear();
    ASSERT_EQ(SavePrompts("C:\\P.ASC", FileForm::Text, store, steps).outcome, SaveOutcome::Saved);
    EXPECT_EQ(seen, (std::vector<std::string>{"begin, count 2", "1/4", "2/4", "3/4", "4/4"}));
    seen.clear();
    ASSERT_EQ(LoadPrompts("C:\\P.ASC", FileForm::Text, store, steps), LoadOutcome::Loaded);
    EXPECT_EQ(seen, (std::vector<std::string>{"begin, count 2", "3/12", "6/12", "9/12", "12/12"}));

    // No status window: nothing is read, nothing is written over.
    steps.begin = [] { return false; };
    EXPECT_EQ(LoadPrompts("C:\\P.PRM", FileForm::Binary, store, steps), LoadOutcome::Stopped);
    EXPECT_EQ(store.Count(), 0);
    ASSERT_EQ(LoadPrompts("C:\\P.ASC", FileForm::Text, store), LoadOutcome::Loaded);
    EXPECT_EQ(SavePrompts("C:\\P.PRM", FileForm::Binary, store, steps).outcome, SaveOutcome::Stopped);
    EXPECT_EQ(dir.ReadFile("P.PRM"), Record("a") + Record("b") + Record("c") + Record("d"));
    EXPECT_EQ(Names(), "P.ASC P.PRM ");
}

TEST_F(PromptFileTest, LoadFailures) {
    dir.WriteFile("A.PRM", Record("a") + Record("b"));
    dir.WriteFile("A.ASC", std::string(200, 'a') + "\r\n" + std::string(200, 'b') + "\r\n");
    ASSERT_EQ(LoadPrompts("C:\\A.PRM", FileForm::Binary, store), LoadOutcome::Loaded);
    // A file that cannot be opened leaves the prompts loaded before.
    EXPECT_EQ(LoadPrompts("C:\\NONE.PRM", FileForm::Binary, store), LoadOutcome::NotOpened);
    EXPECT_EQ(LoadPrompts("C:\\NONE.ASC", FileForm::Text, store), LoadOutcome::NotOpened);
    EXPECT_EQ(Texts(store), "a|b|");

    // A read that fails, or stops short, empties the store.
    for (uint32_t cut : {0u, 100u}) {
        dos::SetFaultHook([cut](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
            if (op != dos::Op::Read) return 0;
            if (cut == 0) return dos::kReadFault;
            count = std::min(count, cut);
            return 0;
        });
        EXPECT_EQ(LoadPrompts("C:\\A.PRM", FileForm::Binary, store), LoadOutcome::ReadFailed) << cut;
        EXPECT_EQ(store.Count(), 0);
        EXPECT_EQ(LoadPrompts("C:\\A.ASC", FileForm::Text, store), LoadOutcome::ReadFailed);
        dos::SetFaultHook(nullptr);
    }

    // Room for the regular prompts but not for the RIP ones; and none at all.
    std::string big;
    for (int i = 0; i < 200; ++i) big += Record("p");
    dir.WriteFile("BIG.PRM", big);
    const size_t kind = 100 * sizeof(VmHandle) + 100 * 161;  // an array and its blocks
    const struct {
        size_t budget;
        LoadOutcome outcome;
    } room[] = {{kind - 1, LoadOutcome::NoRegularRoom}, {2 * kind - 1, LoadOutcome::NoRipRoom}, {2 * kind, LoadOutcome::Loaded}};
    for (auto& c : room) {
        ScopedMemBudget budget(c.budget);
        EXPECT_EQ(LoadPrompts("C:\\BIG.PRM", FileForm::Binary, store), c.outcome) << c.budget;
        store.Clear();
        EXPECT_EQ(MemAvail(), c.budget);  // what the store took is back
    }
}

TEST_F(PromptFileTest, SaveFailuresLeaveTheOldFile) {
    dir.WriteFile("A.PRM", Record("old a") + Record("old b"));
    ASSERT_EQ(LoadPrompts("C:\\A.PRM", FileForm::Binary, store), LoadOutcome::Loaded);
    store.SetText(PromptKind::Regular, 1, "new a");

    SaveResult r = SavePrompts("C:\\NODIR\\A.PRM", FileForm::Binary, store);
    EXPECT_EQ(r.outcome, SaveOutcome::NotCreated);
    EXPECT_EQ(r.ioError, dos::kPathNotFound);
    r = SavePrompts("C:\\NODIR\\A.ASC", FileForm::Text, store);
    EXPECT_EQ(r.outcome, SaveOutcome::NotCreated);
    EXPECT_EQ(r.ioError, dos::kPathNotFound);

    // A full disk: the new file stops short, the old one stays, the save's own file goes.
    dir.WriteFile("A.ASC", "old a\r\nold b\r\n");
    for (FileForm form : {FileForm::Binary, FileForm::Text}) {
        for (bool failing : {false, true}) {
            dos::SetFaultHook([failing](dos::Op op, const std::string&, uint32_t& count) -> uint16_t {
                if (op != dos::Op::Write) return 0;
                if (failing) return dos::kWriteFault;
                count = count > 10 ? 10 : count;
                return 0;
            });
            const bool binary = form == FileForm::Binary;
            r = SavePrompts(binary ? "C:\\A.PRM" : "C:\\A.ASC", form, store);
            dos::SetFaultHook(nullptr);
            EXPECT_EQ(r.outcome, SaveOutcome::WriteFailed);
            EXPECT_EQ(r.ioError, failing ? dos::kWriteFault : 101);
            EXPECT_EQ(dir.ReadFile("A.PRM"), Record("old a") + Record("old b"));
            EXPECT_EQ(dir.ReadFile("A.ASC"), "old a\r\nold b\r\n");
            EXPECT_EQ(Names(), "A.ASC A.PRM ");
        }
    }
}

TEST_F(PromptFileTest, SaveOverAFileANodeHoldsOpen) {
    dir.WriteFile("A.PRM", Record("old a") + Record("old b") + Record("old c") + Record("old d"));
    ASSERT_EQ(LoadPrompts("C:\\A.PRM", FileForm::Binary, store), LoadOutcome::Loaded);
    ASSERT_EQ(store.Allocate(1), PromptStore::Alloc::Ok);
    store.SetText(PromptKind::Regular, 1, "new");
    store.SetText(PromptKind::Rip, 1, "new rip");

    dos::Handle door = dos::kNoHandle;
    ASSERT_EQ(dos::Open("C:\\A.PRM", dos::kReadOnly | dos::kDenyNone, door), 0);
    ASSERT_EQ(SavePrompts("C:\\A.PRM", FileForm::Binary, store).outcome, SaveOutcome::Saved);
    // The node's handle reads the new prompts: the file was written in place.
    char rec[161];
    uint32_t done = 0;
    ASSERT_EQ(dos::ReadAt(door, 161, rec, 161, done), 0);
    EXPECT_EQ(std::string(rec, 161), Record("new rip"));
    dos::Close(door);
    EXPECT_EQ(dir.ReadFile("A.PRM"), Record("new") + Record("new rip"));
    EXPECT_EQ(Names(), "A.PRM ");
}

// Written in place, a file that cannot be closed (its last writes lost) is a failed save.
TEST_F(PromptFileTest, ASaveInPlaceWhoseCloseFailsIsAFailure) {
    dir.WriteFile("A.PRM", Record("old a") + Record("old b"));
    ASSERT_EQ(LoadPrompts("C:\\A.PRM", FileForm::Binary, store), LoadOutcome::Loaded);
    store.SetText(PromptKind::Regular, 1, "new a");
    dos::Handle door = dos::kNoHandle;
    ASSERT_EQ(dos::Open("C:\\A.PRM", dos::kReadOnly | dos::kDenyNone, door), 0);
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        return op == dos::Op::Close && path.ends_with("A.PRM") ? dos::kWriteFault : 0;
    });
    const SaveResult r = SavePrompts("C:\\A.PRM", FileForm::Binary, store);
    dos::SetFaultHook(nullptr);
    dos::Close(door);
    EXPECT_EQ(r.outcome, SaveOutcome::WriteFailed);
    EXPECT_EQ(r.ioError, dos::kWriteFault);
}

// More prompts than the file a node holds open: the file must grow while it is written in place.
// A disk that cannot take the growth leaves the node's prompts as they were.
TEST_F(PromptFileTest, AFileANodeHoldsOpenThatCannotGrowKeepsItsPrompts) {
    const std::string old = Record("old a") + Record("old b") + Record("old rip a") + Record("old rip b");
    dir.WriteFile("A.PRM", old);
    dir.WriteFile("B.ASC", "new a\r\nnew b\r\nnew c\r\nrip a\r\nrip b\r\nrip c\r\n");
    ASSERT_EQ(LoadPrompts("C:\\B.ASC", FileForm::Text, store), LoadOutcome::Loaded);
    ASSERT_EQ(store.Count(), 3);

    dos::Handle door = dos::kNoHandle;
    ASSERT_EQ(dos::Open("C:\\A.PRM", dos::kReadOnly | dos::kDenyNone, door), 0);
    // The disk takes the first write to the file only in part.
    bool cut = false;
    dos::SetFaultHook([&cut](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && path.ends_with("A.PRM") && !cut) {
            cut = true;
            count = std::min<uint32_t>(count, 161);
        }
        return 0;
    });
    const SaveResult r = SavePrompts("C:\\A.PRM", FileForm::Binary, store);
    dos::SetFaultHook(nullptr);
    dos::Close(door);
    EXPECT_EQ(r.outcome, SaveOutcome::WriteFailed);
    EXPECT_EQ(dir.ReadFile("A.PRM"), old);
    EXPECT_EQ(Names(), "A.PRM B.ASC ");

    // With room the same save goes in.
    ASSERT_EQ(dos::Open("C:\\A.PRM", dos::kReadOnly | dos::kDenyNone, door), 0);
    EXPECT_EQ(SavePrompts("C:\\A.PRM", FileForm::Binary, store).outcome, SaveOutcome::Saved);
    dos::Close(door);
    EXPECT_EQ(dir.ReadFile("A.PRM"), Record("new a") + Record("new b") + Record("new c") + Record("rip a") +
                                         Record("rip b") + Record("rip c"));
}

// A signal that ends tvPROMPT in the middle of a save (Ctrl+C, a closed window) leaves the old
// prompts or the new, never a mix of both (written over a file a node holds open, the signal
// comes into effect once the file is written), and no side file of the save.
TEST_F(PromptFileTest, AnEndingSignalMidSaveLeavesTheOldPromptsOrTheNew) {
    std::string old;
    for (int i = 0; i < 400; ++i) old += Record("old " + std::to_string(i));
    dir.WriteFile("A.PRM", old);
    ASSERT_EQ(LoadPrompts("C:\\A.PRM", FileForm::Binary, store), LoadOutcome::Loaded);
    ASSERT_EQ(store.Count(), 200);
    store.SetText(PromptKind::Regular, 1, "new first");
    store.SetText(PromptKind::Rip, 200, "new last");
    std::string saved = old;
    saved.replace(0, 161, Record("new first"));
    saved.replace(399 * 161, 161, Record("new last"));
    const struct {
        bool nodeHolds;  // the file is written in place
        bool inPlace;    // the signal comes at a write of the file itself, else of the side file
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        dir.WriteFile("A.PRM", old);
        EXPECT_EXIT(
            {
                dos::Handle door = dos::kNoHandle;
                if (c.nodeHolds && dos::Open("C:\\A.PRM", dos::kReadOnly | dos::kDenyNone, door) != 0) std::exit(2);
                int writes = 0;
                dos::SetFaultHook([&writes, c](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
                    if (op == dos::Op::Write && path.ends_with("A.PRM") == c.inPlace && ++writes == 2) raise(SIGTERM);
                    return 0;
                });
                SavePrompts("C:\\A.PRM", FileForm::Binary, store);
                std::exit(3);
            },
            ::testing::KilledBySignal(SIGTERM), "");
        const std::string now = dir.ReadFile("A.PRM");
        EXPECT_TRUE(now == old || now == saved) << c.nodeHolds << c.inPlace;
        EXPECT_EQ(Names(), "A.PRM ") << c.nodeHolds << c.inPlace;
    }
}

TEST_F(PromptFileTest, TheStoreGivesBackTheBlocksOfAFileOfAnySize) {
    // pages of 512 bytes hold three prompts, and there are free records for eight pages only
    ASSERT_EQ(virtMem().SetupDisk("TVPROMPT.$$$", 2, 512, 8), kVmOk);
    const int64_t fresh = virtMem().MemAvail();
    rt::SetHaltHook([](int code) { throw code; });  // a critical error of the store
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(store.Allocate(40), PromptStore::Alloc::Ok);
        store.SetText(PromptKind::Rip, 40, "last");
        EXPECT_EQ(store.Text(PromptKind::Rip, 40), "last");
        EXPECT_NO_THROW(store.Clear());
        EXPECT_EQ(virtMem().MemAvail(), fresh);
    }
    rt::SetHaltHook(nullptr);
    virtMem().Done();
}

TEST(PromptFileNames, ChangeExtension) {
    EXPECT_EQ(ChangeExtension("C:\\BBS\\LANG\\TORVALE.PRM", "DEF"), "C:\\BBS\\LANG\\TORVALE.DEF");
    EXPECT_EQ(ChangeExtension("C:\\BBS.OLD\\TORVALE", "ASC"), "C:\\BBS.OLD\\TORVALE.ASC");
    EXPECT_EQ(ChangeExtension("X.Y.Z", "PRM"), "X.Y.PRM");
}

}  // namespace
}  // namespace tv::prompt

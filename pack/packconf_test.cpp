#include "pack/packconf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <set>

#include "isam/engine.h"
#include "platform/dosfs.h"
#include "tools/testing/temp_dir.h"

// The one allocation of this program that fails on purpose: the n-th of at least 256 bytes (the
// tables that grow with a base) from the moment it is set (0 = none), as under a memory limit.
// The program's tests share it (tvpack_test.cpp).
long g_allocationToFail = 0;

// Out of line, so that the compiler does not pair the C library's calls with new and delete.
[[gnu::noinline]] static void* RawAlloc(size_t size) { return std::malloc(size ? size : 1); }
[[gnu::noinline]] static void RawFree(void* p) { std::free(p); }

void* operator new(size_t size) {
    if (size >= 256 && g_allocationToFail > 0 && --g_allocationToFail == 0) throw std::bad_alloc();
    if (void* p = RawAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& n) noexcept { return operator new(size, n); }
void operator delete(void* p) noexcept { RawFree(p); }
void operator delete(void* p, size_t) noexcept { RawFree(p); }
void operator delete[](void* p) noexcept { RawFree(p); }
void operator delete[](void* p, size_t) noexcept { RawFree(p); }

namespace tv::pack {
namespace {

using msg::MsgHeaderRec;

struct M {
    uint16_t num;
    uint16_t flags = 0;
    int32_t toUser = 0;
    uint16_t date = 45000;
    std::string text = "hello\r";
    std::string attach = {};
    bool dead = false;
    bool indexed = true;
    std::string garbageBefore = {};  // bytes in the data file in front of the header
    uint16_t replyTo = 0;
};

MsgHeaderRec Header(const M& m) {
    MsgHeaderRec h{};
    if (m.dead)
        msg::MarkDead(h);
    else
        msg::MarkLive(h);
    h.Number = m.num;
    h.Flags = m.flags;
    h.ToUser = m.toUser;
    h.Date = m.date;
    h.FromName = "Sender";
    h.Subject = "Subject " + std::to_string(m.num);
    h.TextLength = uint16_t(m.text.size());
    h.AttachName = m.attach;
    h.ReplyTo = m.replyTo;
    h.ChainPrev = 7;  // stale links that packing must replace
    h.ChainNext = 7;
    return h;
}

// Writes MSG1.DAT with the messages in the given order and MSG1.IX with the indexed ones in
// number order.
void Lay(const testing::TempDir& dir, const std::vector<M>& ms) {
    std::string dat;
    std::map<uint16_t, uint32_t> index;
    for (const M& m : ms) {
        dat += m.garbageBefore;
        if (m.indexed && !index.count(m.num)) index[m.num] = uint32_t(dat.size());
        MsgHeaderRec h = Header(m);
        dat.append(reinterpret_cast<const char*>(&h), sizeof h);
        dat += m.text;
    }
    std::string ix(6, '\0');
    PutLE16(&ix[0], 6);
    PutLE16(&ix[2], uint16_t(index.size()));
    PutLE16(&ix[4], index.empty() ? 1 : uint16_t(index.rbegin()->first + 1));
    for (auto [num, off] : index) {
        char e[6];
        PutLE16(e, num);
        PutLE32(e + 2, off);
        ix.append(e, 6);
    }
    dir.WriteFile("MSG1.DAT", dat);
    dir.WriteFile("MSG1.IX", ix);
}

std::vector<M> Numbered(uint16_t n) {
    std::vector<M> v;
    for (uint16_t i = 1; i <= n; ++i) v.push_back({i});
    return v;
}

struct Base {
    msg::MsgStatusRec status{};
    std::vector<msg::MsgIndexRec> entries;
    std::vector<msg::Message> messages;
    std::vector<uint16_t> Numbers() const {
        std::vector<uint16_t> v;
        for (auto& e : entries) v.push_back(e.Number);
        return v;
    }
    const MsgHeaderRec& ByNumber(uint16_t n) const {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].Number == n) return messages[i].header;
        static MsgHeaderRec none{};
        return none;
    }
};

Base ReadBase() {
    Base b;
    EXPECT_EQ(msg::ReadMsgBase("MSG1", b.status, b.entries, b.messages), 0);
    return b;
}

class FakeHeads : public ChainHeads {
public:
    std::set<int32_t> users{1, 2, 3};
    std::map<int32_t, uint16_t> heads;
    std::vector<std::pair<int32_t, uint16_t>> calls;
    bool UserExists(int32_t u) override { return users.count(u) > 0; }
    void SetChainHead(int32_t u, uint16_t base, uint16_t n) override {
        EXPECT_EQ(base, 1);
        heads[u] = n;
        calls.push_back({u, n});
    }
};

// A started engine for one packer, as the program starts one before it packs.
struct FreshEngine {
    FreshEngine() {
        isam::IsamUnitInit();
        EXPECT_GE(isam::BTInitIsam(isam::kNetSingleUser, isam::kBufferHeapLimited), 8);
    }
    ~FreshEngine() { isam::IsamUnitInit(); }
};

struct Packer {
    FreshEngine engine;
    PackOptions opts;
    PackUi ui;
    FakeHeads heads;
    PackConfInfo conf{1, 1, "", "ATT", 0};
    ConferencePacker p{opts, ui, &heads};
    // Runs the tables and, when they ask for it, the pack; returns whether a pack ran.
    bool Run() {
        bool needs = p.BuildOldNumberTables(conf);
        EXPECT_EQ(p.Fatal(), "");
        if (!needs) return false;
        EXPECT_TRUE(p.PackConference(conf)) << p.Fatal();
        return true;
    }
};

TEST(PackConference, CleanBaseIsLeftAlone) {
    testing::TempDir dir;
    Lay(dir, Numbered(5));
    std::string before = dir.ReadFile("MSG1.DAT");
    Packer k;
    EXPECT_FALSE(k.Run());
    EXPECT_EQ(k.p.LastNumber(), 5u);
    EXPECT_EQ(dir.ReadFile("MSG1.DAT"), before);
}

TEST(PackConference, KeepCountAgeAndDeletedDecideWhatStays) {
    const struct {
        uint32_t keep;
        uint32_t daysOld;
        bool renumber;
        std::vector<uint16_t> numbers;
        bool keepGiven = true;    // /K on the command line; else the conference's own count
        uint16_t confKeep = 0;    // ConfDescRec.KeepCount, 0 for 65520
    } cases[] = {
        {3, 0, false, {8, 9, 10}},
        {3, 0, true, {1, 2, 3}},
        {65520, 0, false, {1, 2, 4, 5, 6, 7, 8, 9, 10}},  // 3 is deleted
        {65520, 10, false, {6, 7, 8, 9, 10}},             // 1..5 are older than ten days
        {65520, 10, true, {1, 2, 3, 4, 5}},
        {0, 0, false, {6, 7, 8, 9, 10}, false, 5},        // the conference keeps five
        {0, 0, true, {1, 2, 3, 4, 5}, false, 5},
        {0, 0, false, {1, 2, 4, 5, 6, 7, 8, 9, 10}, false, 0},
        {3, 0, false, {8, 9, 10}, true, 5},               // /K goes before the conference's count
    };
    for (auto c : cases) {
        testing::TempDir dir;
        auto ms = Numbered(10);
        for (auto& m : ms) m.date = uint16_t(45000 + m.num);
        ms[2].flags = msg::kMsgDeleted;
        Lay(dir, ms);
        Packer k;
        k.opts.keepGiven = c.keepGiven;
        k.opts.keepCount = c.keepGiven ? c.keep : kMaxKeep;
        k.conf.keepCount = c.confKeep;
        k.opts.daysOld = c.daysOld;
        k.opts.cutoff = 45016 - int32_t(c.daysOld);
        k.opts.renumber = c.renumber;
        EXPECT_TRUE(k.Run());
        Base b = ReadBase();
        EXPECT_EQ(b.Numbers(), c.numbers) << c.keep << " " << c.daysOld << " " << c.confKeep;
        EXPECT_EQ(b.status.Count, c.numbers.size());
        EXPECT_EQ(b.status.NextNumber, c.numbers.back() + 1);
        EXPECT_EQ(k.p.Dropped(), 10 - c.numbers.size());
        EXPECT_FALSE(dir.Exists("MSG1.SAV"));
        // the texts travel with their headers
        for (auto& m : b.messages) EXPECT_EQ(m.text, "hello\r");
    }
}

// Without renumbering the numbers already given out stay given out: a new message must not get
// the number of one that was packed away, which callers have read and the mail network has sent.
TEST(PackConference, WithoutRenumberingTheNextNumberStaysAboveTheRemovedMessages) {
    const struct {
        const char* what;
        std::vector<uint16_t> deleted, dead;
        bool renumber;
        std::vector<uint16_t> numbers;
        uint16_t next;
    } cases[] = {
        {"the newest two deleted", {9, 10}, {}, false, {1, 2, 3, 4, 5, 6, 7, 8}, 11},
        {"all deleted", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, false, {}, 11},
        {"the newest one dead", {}, {10}, false, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 11},
        {"renumbered", {9, 10}, {}, true, {1, 2, 3, 4, 5, 6, 7, 8}, 9},
        {"all deleted, renumbered", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, true, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        auto ms = Numbered(10);
        for (uint16_t n : c.deleted) ms[n - 1].flags = msg::kMsgDeleted;
        for (uint16_t n : c.dead) ms[n - 1].dead = true;
        Lay(dir, ms);
        Packer k;
        k.opts.renumber = c.renumber;
        ASSERT_TRUE(k.Run());
        Base b = ReadBase();
        EXPECT_EQ(b.Numbers(), c.numbers);
        EXPECT_EQ(b.status.NextNumber, c.next);
    }
}

// The next number of a base packed before is kept too, when the messages above it are gone from
// the data file: the next pack of the nightly run must not give numbers out again.
TEST(PackConference, ASecondPackKeepsTheNextNumberOfTheFirst) {
    testing::TempDir dir;
    auto ms = Numbered(10);
    for (auto& m : ms) m.date = uint16_t(45000 + m.num);
    ms[8].flags = ms[9].flags = msg::kMsgDeleted;
    Lay(dir, ms);
    {
        Packer k;
        ASSERT_TRUE(k.Run());
    }
    ASSERT_EQ(ReadBase().status.NextNumber, 11);
    Packer k;
    k.opts.daysOld = 10;
    k.opts.cutoff = 45002;  // message 1 is too old
    ASSERT_TRUE(k.Run());
    Base b = ReadBase();
    EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(b.status.NextNumber, 11);
}

// A base whose numbers reached 65535 has its next number gone round to 0: every number is given
// out. The next pack must read it so, also once message 65535 is gone from the data file.
TEST(PackConference, ANextNumberGoneRoundPast65535StaysSo) {
    testing::TempDir dir;
    std::vector<M> ms;
    for (uint32_t n = 65530; n <= 65535; ++n) ms.push_back({uint16_t(n)});
    ms[5].flags = msg::kMsgDeleted;  // 65535
    ms[4].date = 44000;              // 65534, too old for the second pack
    Lay(dir, ms);
    {
        Packer k;
        ASSERT_TRUE(k.Run());
    }
    ASSERT_EQ(ReadBase().status.NextNumber, 0);
    Packer k;
    k.opts.daysOld = 10;
    k.opts.cutoff = 44500;
    ASSERT_TRUE(k.Run());
    Base b = ReadBase();
    EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{65530, 65531, 65532, 65533}));
    EXPECT_EQ(b.status.NextNumber, 0);  // not 65535 again, nor 65534
}

TEST(PackConference, RenumberMapKeepsPointersOnTheirMessages) {
    testing::TempDir dir;
    Lay(dir, Numbered(10));
    Packer k;
    k.opts.keepGiven = true;
    k.opts.keepCount = 3;
    k.opts.renumber = true;
    ASSERT_TRUE(k.p.BuildOldNumberTables(k.conf));
    std::vector<uint8_t> lo(kNumberTableSize), hi(kNumberTableSize);
    PackPointerSlot slot{1, lo.data(), hi.data()};
    k.p.BuildRenumberMap(slot);
    const struct { uint32_t old; uint16_t now; } cases[] = {
        {0, 0}, {7, 0}, {8, 1}, {9, 2}, {10, 3}, {11, 3}, {65520, 3}, {65521, 3}, {65535, 3},
    };
    for (auto c : cases) EXPECT_EQ(slot.New(c.old), c.now) << c.old;
}

// An index that lists no message beside a data file that holds some (a driver made it anew) says
// nothing of what to keep: the base is left as it is, also with renumbering.
TEST(PackConference, AnIndexThatListsNothingLeavesTheBaseAlone) {
    for (bool renumber : {false, true}) {
        testing::TempDir dir;
        auto ms = Numbered(4);
        for (auto& m : ms) m.indexed = false;
        Lay(dir, ms);
        std::string before = dir.ReadFile("MSG1.DAT");
        Packer k;
        k.opts.renumber = renumber;
        EXPECT_FALSE(k.Run()) << renumber;
        EXPECT_EQ(dir.ReadFile("MSG1.DAT"), before) << renumber;
        EXPECT_FALSE(dir.Exists("MSG1.SAV"));
    }
}

TEST(PackConference, RenumberWithGapsUsesTheMap) {
    testing::TempDir dir;
    auto ms = Numbered(6);
    ms[1].flags = msg::kMsgDeleted;  // 2
    ms[3].flags = msg::kMsgDeleted;  // 4
    // a message the index does not know, numbered between two kept ones
    ms.push_back({5, 0, 0, 45000, "orphan\r", {}, false, false});
    Lay(dir, ms);
    Packer k;
    k.opts.renumber = true;
    ASSERT_TRUE(k.Run());
    Base b = ReadBase();
    EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(b.ByNumber(3).Subject.str(), "Subject 5");
    EXPECT_EQ(b.messages[2].text, "hello\r");  // the indexed 5, not the orphan copy
}

// A message of the data file that the index does not list (added by a node after the keep pass
// read the index, or an entry the index lost) is kept with renumbering as without it: numbered
// after the kept ones.
TEST(PackConference, RenumberKeepsAMessageTheIndexDoesNotList) {
    testing::TempDir dir;
    auto ms = Numbered(6);
    ms[2].indexed = false;                                          // 3, between kept ones
    ms.push_back({9, 0, 0, 45000, "added\r", {}, false, false});        // behind the last indexed
    ms.push_back({9, 0, 0, 45000, "second copy\r", {}, false, false});  // the first copy is taken
    Lay(dir, ms);
    Packer k;
    k.opts.renumber = true;
    ASSERT_TRUE(k.Run());
    Base b = ReadBase();
    EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(b.ByNumber(3).Subject.str(), "Subject 4");
    EXPECT_EQ(b.ByNumber(6).Subject.str(), "Subject 3");
    EXPECT_EQ(b.ByNumber(7).Subject.str(), "Subject 9");
    EXPECT_EQ(b.messages[6].text, "added\r");
    EXPECT_EQ(b.status.NextNumber, 8);
    EXPECT_EQ(k.p.Dropped(), 0u);
}

// A reply keeps referring to the message it answers: renumbered, the reference is that message's
// new number, or none when that message went (its old number now names another message, and the
// drivers export the reference to the mail network).
TEST(PackConference, RepliesReferToTheirMessagesAfterRenumbering) {
    const struct {
        bool renumber;
        std::map<uint16_t, uint16_t> replyTo;  // message (its new number) -> the one it refers to
    } cases[] = {
        {false, {{2, 1}, {5, 3}, {6, 4}, {9, 12}, {10, 8}, {21, 20}}},
        {true, {{1, 0}, {3, 0}, {4, 2}, {7, 0}, {8, 6}, {10, 9}}},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        auto ms = Numbered(10);
        ms[2].flags = msg::kMsgDeleted;  // 3
        ms[1].replyTo = 1;               // 2 answers 1, which the keep count drops
        ms[4].replyTo = 3;               // 5 answers the deleted 3
        ms[5].replyTo = 4;
        ms[8].replyTo = 12;              // a number the base never gave out
        ms[9].replyTo = 8;
        // two messages a node added after the index was read, the second answering the first
        ms.push_back({20, 0, 0, 45000, "added\r", {}, false, false});
        ms.push_back({21, 0, 0, 45000, "reply\r", {}, false, false, {}, 20});
        Lay(dir, ms);
        Packer k;
        k.opts.keepGiven = true;
        k.opts.keepCount = 8;
        k.opts.renumber = c.renumber;
        ASSERT_TRUE(k.Run());
        Base b = ReadBase();
        for (auto [n, to] : c.replyTo) EXPECT_EQ(b.ByNumber(n).ReplyTo, to) << "message " << n << " renumber " << c.renumber;
        EXPECT_EQ(b.ByNumber(c.renumber ? 5 : 7).ReplyTo, 0) << "a message that answers none";
    }
}

// The window's new high message is the highest number of the packed base.
TEST(PackConference, TheNewHighMessageIsTheHighestNumberKept) {
    struct HighUi : PackUi {
        uint32_t high = 0;
        void NewHigh(uint32_t n) override { high = n; }
    };
    for (bool renumber : {false, true}) {
        testing::TempDir dir;
        Lay(dir, Numbered(10));
        FreshEngine engine;
        PackOptions opts;
        opts.keepGiven = true;
        opts.keepCount = 3;
        opts.renumber = renumber;
        HighUi ui;
        FakeHeads heads;
        PackConfInfo conf{1, 1, "", "ATT", 0};
        ConferencePacker p{opts, ui, &heads};
        ASSERT_TRUE(p.BuildOldNumberTables(conf));
        ASSERT_TRUE(p.PackConference(conf)) << p.Fatal();
        EXPECT_EQ(ui.high, renumber ? 3u : 10u);
    }
}

TEST(PackConference, DataOutOfOrderDuplicatesDeadAndDamagedHeaders) {
    testing::TempDir dir;
    std::vector<M> ms = {{5}, {3}, {4}, {1, msg::kMsgDeleted}};
    ms.push_back({4, 0, 0, 45000, "second copy\r", {}, false, false});
    ms.push_back({9, 0, 0, 45000, "dead\r", {}, true, true});        // the index points at it
    ms.push_back({7, 0, 0, 45000, "dead too\r", {}, true, false});
    M damaged{8, 0, 0, 45000, "xx\r", {}, false, false};
    ms.push_back(damaged);
    ms.push_back({6, 0, 0, 45000, "after a boundary\r", {}, false, true, std::string(254, 'x')});
    Lay(dir, ms);
    // the damaged header claims more text than a message may hold
    std::string dat = dir.ReadFile("MSG1.DAT");
    size_t at = dat.find("Subject 8") - 179;  // the subject's text follows its length byte
    PutLE16(&dat[at + 290], 65521);
    dir.WriteFile("MSG1.DAT", dat);
    Packer k;
    ASSERT_TRUE(k.Run());
    Base b = ReadBase();
    EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{3, 4, 5, 6}));
    EXPECT_EQ(b.ByNumber(4).TextLength, 6);  // the first copy
    EXPECT_EQ(b.ByNumber(6).Subject.str(), "Subject 6");
    EXPECT_EQ(k.p.Damaged(), 1u);
    EXPECT_EQ(b.status.NextNumber, 10);  // above the dead 9 and 7: their numbers were given out
}

// A listed header that claims more text than a message may hold is no message to keep: it takes
// no place among the messages a keep count keeps, and no number of the renumbered ones; nor does
// the scan of a stopped run's old data take the messages behind it for its text.
TEST(PackConference, ADamagedHeaderIsNoMessageToKeep) {
    const struct {
        bool resumed, renumber;
        uint32_t keep;
        std::vector<uint16_t> numbers;
    } cases[] = {
        {false, false, 2, {3, 5}}, {false, true, 2, {1, 2}}, {false, true, 65520, {1, 2, 3, 4}},
        {true, false, 2, {3, 5}},  {true, true, 2, {1, 2}},  {true, true, 65520, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.resumed ? "resumed " : "") << (c.renumber ? "/R " : "") << c.keep);
        testing::TempDir dir;
        Lay(dir, Numbered(5));
        std::string dat = dir.ReadFile("MSG1.DAT");
        size_t at = dat.find("Subject 4") - 179;  // message 4's header, damaged
        PutLE16(&dat[at + 290], 65521);
        dir.WriteFile("MSG1.DAT", dat);
        if (c.resumed) {  // a run that stopped before its first write
            ASSERT_EQ(dos::Rename("MSG1.DAT", "MSG1.SAV"), 0);
            dir.WriteFile("MSG1.DAT", "");
            dir.WriteFile("MSG1.IX", std::string(6, '\0'));
        }
        Packer k;
        k.opts.keepGiven = true;
        k.opts.keepCount = c.keep;
        k.opts.renumber = c.renumber;
        ASSERT_TRUE(k.Run());
        Base b = ReadBase();
        EXPECT_EQ(b.Numbers(), c.numbers);
        EXPECT_EQ(b.status.NextNumber, c.renumber ? c.numbers.back() + 1 : 6);
    }
}

// A header whose text length is damaged but still within what a message may hold reaches over the
// headers of the messages behind it; the index says where those lie, so they are not copied away
// inside its text. An index entry that leads into the middle of a text (no header there) cuts
// nothing.
TEST(PackConference, ATextThatRunsIntoAListedHeaderEndsThere) {
    for (bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "a stale entry into a text" : "a text over two headers");
        testing::TempDir dir;
        auto ms = Numbered(5);
        ms[0].flags = msg::kMsgDeleted;  // so that the base is packed
        Lay(dir, ms);
        std::string dat = dir.ReadFile("MSG1.DAT"), ix = dir.ReadFile("MSG1.IX");
        const uint32_t second = GetLE32(&ix[6 * 2 + 2]), fifth = GetLE32(&ix[6 * 5 + 2]);
        if (stale)
            PutLE32(&ix[6 * 4 + 2], second + msg::kMsgHeaderSize + 2);
        else
            PutLE16(&dat[second + 290], uint16_t(fifth - (second + msg::kMsgHeaderSize)));
        dir.WriteFile("MSG1.DAT", dat);
        dir.WriteFile("MSG1.IX", ix);
        Packer k;
        ASSERT_TRUE(k.Run());
        Base b = ReadBase();
        EXPECT_EQ(b.Numbers(), (std::vector<uint16_t>{2, 3, 4, 5}));
        for (auto& m : b.messages) EXPECT_EQ(m.text, "hello\r") << m.header.Number;
    }
}

TEST(PackConference, RelinksEveryAddresseesChain) {
    testing::TempDir dir;
    const uint16_t mail = msg::kMsgAddressed;
    std::vector<M> ms = {
        {1, mail, 1},                          // user 1: alone, at position 0
        {2, mail, 2}, {3, mail, 2},            // user 2: three in a ring, one deleted between
        {4, uint16_t(mail | msg::kMsgDeleted), 2},
        {5, mail, 2},
        {6, uint16_t(mail | msg::kMsgDeleted), 3},  // user 3: only a deleted message
        {7, uint16_t(mail | msg::kMsgReceived), 1},  // received: not chained
        {8, mail, 99},                              // no such user
    };
    Lay(dir, ms);
    dir.WriteFile("REBMSG.IX", "left by a run that stopped");
    Packer k;
    k.heads.heads[3] = 6;
    ASSERT_TRUE(k.Run());
    EXPECT_FALSE(dir.Exists("REBMSG.DAT"));
    EXPECT_FALSE(dir.Exists("REBMSG.IX"));
    Base b = ReadBase();
    auto links = [&](uint16_t n) {
        return std::pair<int, int>(b.ByNumber(n).ChainPrev, b.ByNumber(n).ChainNext);
    };
    EXPECT_EQ(links(1), std::make_pair(1, 1));
    EXPECT_EQ(links(2), std::make_pair(5, 3));
    EXPECT_EQ(links(3), std::make_pair(2, 5));
    EXPECT_EQ(links(5), std::make_pair(3, 2));
    EXPECT_EQ(links(7), std::make_pair(0, 0));
    EXPECT_EQ(links(8), std::make_pair(0, 0));
    EXPECT_EQ(k.heads.heads[1], 1);
    EXPECT_EQ(k.heads.heads[2], 2);
    EXPECT_EQ(k.heads.heads[3], 0);
}

// Unread mail dropped by the keep rules takes its addressee's chain head with it: left, the head
// would name a message that is gone, or with renumbering another user's message.
TEST(PackConference, DroppedMailClearsItsAddresseesChainHead) {
    const uint16_t mail = msg::kMsgAddressed;
    for (bool renumber : {false, true}) {
        testing::TempDir dir;
        Lay(dir, {{1, mail, 3}, {2, mail, 3}, {3, mail, 1}, {4, mail, 1}});
        Packer k;
        k.opts.keepGiven = true;
        k.opts.keepCount = 2;
        k.opts.renumber = renumber;
        k.heads.heads[3] = 1;
        ASSERT_TRUE(k.Run());
        EXPECT_EQ(k.heads.heads[3], 0) << renumber;
        EXPECT_EQ(k.heads.heads[1], renumber ? 1 : 3) << renumber;
    }
}

TEST(PackConference, ChainsForeseenByTheKeepPassAreWrittenWithTheCopy) {
    const uint16_t mail = msg::kMsgAddressed;
    for (bool orphan : {false, true}) {
        testing::TempDir dir;
        std::vector<M> ms = {{1}, {2, mail, 1}, {3, msg::kMsgDeleted}, {4, mail, 1}, {6, mail, 1}, {7, mail, 2}};
        // a message of user 1 that the index does not know: the relink puts it in his ring
        if (orphan) ms.insert(ms.begin() + 4, M{5, mail, 1, 45000, "orphan\r", {}, false, false});
        Lay(dir, ms);
        Packer k;
        ASSERT_TRUE(k.p.BuildOldNumberTables(k.conf));
        int dataWrites = 0;
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
            if (op == dos::Op::Write && path.size() >= 8 && path.compare(path.size() - 8, 8, "MSG1.DAT") == 0) ++dataWrites;
            return 0;
        });
        bool ok = k.p.PackConference(k.conf);
        dos::SetFaultHook({});
        ASSERT_TRUE(ok) << k.p.Fatal();
        Base b = ReadBase();
        auto links = [&](uint16_t n) {
            return std::pair<int, int>(b.ByNumber(n).ChainPrev, b.ByNumber(n).ChainNext);
        };
        if (orphan) {
            EXPECT_EQ(links(4), std::make_pair(2, 5));
            EXPECT_EQ(links(5), std::make_pair(4, 6));
            EXPECT_EQ(links(6), std::make_pair(5, 2));
            EXPECT_GT(dataWrites, 1);  // the links around the orphan are put right afterwards
        } else {
            EXPECT_EQ(links(4), std::make_pair(2, 6));
            EXPECT_EQ(links(6), std::make_pair(4, 2));
            EXPECT_EQ(dataWrites, 1);  // one write of all the kept messages, links and all
        }
        EXPECT_EQ(links(2).first, 6);  // the ring closes from the highest to the lowest
        EXPECT_EQ(links(7), std::make_pair(7, 7));
        EXPECT_EQ(links(1), std::make_pair(0, 0));
        EXPECT_EQ(k.heads.heads[1], 2);
        EXPECT_EQ(k.heads.heads[2], 7);
    }
}

TEST(PackConference, AttachmentsAreErasedOnlyInsideTheirDirectory) {
    testing::TempDir dir;
    dir.WriteFile("ATT/FILE.ZIP", "z");
    dir.WriteFile("ATT/KEEP.ZIP", "z");
    dir.WriteFile("OUTSIDE.TXT", "o");
    dir.WriteFile("ATT/RECV.ZIP", "z");
    const uint16_t del = msg::kMsgDeleted, recv = msg::kMsgPrivate | msg::kMsgReceived;
    std::vector<M> ms = {
        {1, del, 0, 45000, "a\r", "FILE.ZIP"},
        {2, del, 0, 45000, "a\r", "..\\OUTSIDE.TXT"},
        {3, del, 0, 45000, "a\r", "C:\\OUTSIDE.TXT"},
        {4, 0, 0, 45000, "a\r", "KEEP.ZIP"},
        {5, recv, 0, 45000, "a\r", "RECV.ZIP"},
    };
    Lay(dir, ms);
    Packer k;
    k.opts.killReceivedAttachments = true;
    ASSERT_TRUE(k.Run());
    EXPECT_FALSE(dir.Exists("ATT/FILE.ZIP"));
    EXPECT_FALSE(dir.Exists("ATT/RECV.ZIP"));
    EXPECT_TRUE(dir.Exists("OUTSIDE.TXT"));
    EXPECT_TRUE(dir.Exists("ATT/KEEP.ZIP"));
    EXPECT_EQ(ReadBase().Numbers(), (std::vector<uint16_t>{4, 5}));  // /E not given

    // a conference without an attachment directory erases nothing in the home
    testing::TempDir home;
    home.WriteFile("CONFDESC.DAT", "c");
    Lay(home, {{1, del, 0, 45000, "a\r", "CONFDESC.DAT"}, {2}});
    Packer n;
    n.conf.attachPath = "";
    ASSERT_TRUE(n.Run());
    EXPECT_TRUE(home.Exists("CONFDESC.DAT"));
}

TEST(PackConference, FailurePutsTheOldFilesBack) {
    const struct {
        dos::Op op;
        const char* file;
        const char* message;
        bool heldOpen = false;  // no fault: another program holds the old index open
        bool indexUnread = false;  // the copy of the old index kept in memory could not be read
    } cases[] = {
        {dos::Op::Write, "MSG1.DAT", "Unable to WRITE to the DAT file."},
        {dos::Op::Write, "MSG1.IX", "Unable to WRITE to the IX file."},
        {dos::Op::Create, "MSG1.IX", "FATAL ERROR: Unable to CREATE file.  DATABASE: MSG1."},
        {dos::Op::Delete, "MSG1.IX", "FATAL ERROR: Unable to DELETE file.  DATABASE: MSG1.", true},
        {dos::Op::Open, "MSG1.SAV", "FATAL ERROR: Unable to OPEN file.  DATABASE: MSG1.", false, true},
        {dos::Op::Delete, "MSG1.IX", "FATAL ERROR: Unable to DELETE file.  DATABASE: MSG1.", true, true},
    };
    for (auto c : cases) {
        testing::TempDir dir;
        auto ms = Numbered(30);
        ms[4].flags = msg::kMsgDeleted;
        Lay(dir, ms);
        std::string dat = dir.ReadFile("MSG1.DAT"), ix = dir.ReadFile("MSG1.IX");
        Packer k;
        ASSERT_TRUE(k.p.BuildOldNumberTables(k.conf));
        dos::Handle other = dos::kNoHandle;
        if (c.heldOpen) {
            ASSERT_EQ(dos::Open("MSG1.IX", dos::kReadOnly | dos::kDenyNone, other), 0);
        }
        bool fired = c.heldOpen;  // one failure; the disk has room again once the new files are gone
        bool unread = !c.indexUnread;
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
            if (!unread && op == dos::Op::Open && path.size() >= 7 && path.compare(path.size() - 7, 7, "MSG1.IX") == 0) {
                unread = true;  // too many open files
                return dos::kTooManyOpenFiles;
            }
            if (fired || op != c.op || path.size() < strlen(c.file) ||
                path.compare(path.size() - strlen(c.file), std::string::npos, c.file) != 0)
                return 0;
            fired = true;
            if (op == dos::Op::Create || op == dos::Op::Open) return dos::kAccessDenied;
            count = count > 10 ? count - 10 : 0;  // the disk is full
            return 0;
        });
        bool ok = k.p.PackConference(k.conf);
        dos::SetFaultHook({});
        if (other != dos::kNoHandle) dos::Close(other);
        EXPECT_FALSE(ok) << c.file;
        EXPECT_EQ(k.p.Fatal(), c.message);
        EXPECT_EQ(dir.ReadFile("MSG1.DAT"), dat) << c.file;
        EXPECT_EQ(dir.ReadFile("MSG1.IX"), ix) << c.file;
        EXPECT_FALSE(dir.Exists("MSG1.SAV")) << c.file;
    }
}

// On a network share the last data of a file may fail to reach it only at its close. A new data
// file or index whose close fails ends the pack with the old data kept as the .SAV (erasing it
// would leave messages only in a file that may not hold them), and packing again ends as an
// uninterrupted pack.
TEST(PackConference, ANewFileWhoseCloseFailsKeepsTheOldData) {
    auto lay = [](const testing::TempDir& dir) {
        auto ms = Numbered(30);
        ms[4].flags = msg::kMsgDeleted;
        Lay(dir, ms);
    };
    std::string wantDat, wantIx;
    {
        testing::TempDir dir;
        lay(dir);
        Packer k;
        ASSERT_TRUE(k.Run());
        wantDat = dir.ReadFile("MSG1.DAT");
        wantIx = dir.ReadFile("MSG1.IX");
    }
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"MSG1.DAT", "Unable to WRITE to the DAT file."},
        {"MSG1.IX", "Unable to WRITE to the IX file."},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        lay(dir);
        const std::string oldDat = dir.ReadFile("MSG1.DAT");
        {
            Packer k;
            ASSERT_TRUE(k.p.BuildOldNumberTables(k.conf));
            bool created = false, fired = false;
            dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
                if (!path.ends_with(c.file)) return 0;
                if (op == dos::Op::Create) created = true;  // the new file
                if (op != dos::Op::Close || !created || fired) return 0;
                fired = true;
                return dos::kWriteFault;
            });
            const bool ok = k.p.PackConference(k.conf);
            dos::SetFaultHook({});
            EXPECT_TRUE(fired) << c.file;
            EXPECT_FALSE(ok) << c.file;
            EXPECT_EQ(k.p.Fatal(), c.message);
            EXPECT_EQ(k.p.FatalCode(), dos::kWriteFault) << c.file;
            ASSERT_TRUE(dir.Exists("MSG1.SAV")) << c.file;
            EXPECT_EQ(dir.ReadFile("MSG1.SAV"), oldDat) << c.file;
        }
        Packer again;
        EXPECT_TRUE(again.Run()) << c.file;
        EXPECT_TRUE(dir.ReadFile("MSG1.DAT") == wantDat) << c.file;
        EXPECT_TRUE(dir.ReadFile("MSG1.IX") == wantIx) << c.file;
        EXPECT_FALSE(dir.Exists("MSG1.SAV")) << c.file;
    }
}

// A failed allocation anywhere in the pack (the tables grow with the base) ends it as a failed
// write does, with its text and never by the exception, and leaves the base as a failed write or
// a stop would: packing again ends as an uninterrupted pack.
TEST(PackConference, AFailedAllocationEndsThePackAsAFailedWrite) {
    auto lay = [](const testing::TempDir& dir) {
        auto ms = Numbered(200);
        for (size_t i = 0; i < ms.size(); i += 7) ms[i].flags = msg::kMsgDeleted;
        for (size_t i = 3; i < ms.size(); i += 5) {
            ms[i].flags |= msg::kMsgAddressed;
            ms[i].toUser = int32_t(1 + i % 3);
        }
        Lay(dir, ms);
    };
    std::string wantDat, wantIx;
    {
        testing::TempDir dir;
        lay(dir);
        Packer k;
        k.opts.renumber = true;
        ASSERT_TRUE(k.Run());
        wantDat = dir.ReadFile("MSG1.DAT");
        wantIx = dir.ReadFile("MSG1.IX");
    }
    int failures = 0;
    for (long at = 1;; ++at) {
        testing::TempDir dir;
        lay(dir);
        bool ok = false, failed = false;
        {
            Packer k;
            k.opts.renumber = true;
            ASSERT_TRUE(k.p.BuildOldNumberTables(k.conf));
            g_allocationToFail = at;
            EXPECT_NO_THROW(ok = k.p.PackConference(k.conf)) << at;
            failed = g_allocationToFail == 0;
            g_allocationToFail = 0;
            if (!ok) {
                EXPECT_EQ(k.p.Fatal(), "Insufficient memory to allocate buffers.") << at;
            }
        }
        if (!failed) break;
        ++failures;
        if (!ok) {
            Packer again;
            again.opts.renumber = true;
            again.Run();
        }
        EXPECT_TRUE(dir.ReadFile("MSG1.DAT") == wantDat) << at;
        EXPECT_TRUE(dir.ReadFile("MSG1.IX") == wantIx) << at;
        EXPECT_FALSE(dir.Exists("MSG1.SAV")) << at;
        if (HasFailure()) return;
    }
    EXPECT_GE(failures, 10);
}

// ... and one while the old numbers are read stops the run before the base is touched, the base's
// files closed.
TEST(PackConference, AFailedAllocationWhileTheOldNumbersAreReadStopsTheRun) {
    int stops = 0;
    for (bool resume : {false, true}) {
        for (long at = 1;; ++at) {
            testing::TempDir dir;
            Lay(dir, Numbered(200));
            if (resume) {
                ASSERT_EQ(dos::Rename("MSG1.DAT", "MSG1.SAV"), 0);
            }
            Packer k;
            g_allocationToFail = at;
            bool needs = true;
            EXPECT_NO_THROW(needs = k.p.BuildOldNumberTables(k.conf)) << at;
            const bool failed = g_allocationToFail == 0;
            g_allocationToFail = 0;
            if (!failed) break;
            EXPECT_FALSE(needs) << at;
            // (an open that cannot have its memory passes the conference over, as any failed open)
            if (!k.p.Fatal().empty()) {
                EXPECT_EQ(k.p.Fatal(), "Unable to allocate old message indexes") << at;
                ++stops;
            }
            EXPECT_EQ(dos::Delete(resume ? "MSG1.SAV" : "MSG1.DAT"), 0) << "left open " << at;
            EXPECT_EQ(dos::Delete("MSG1.IX"), 0) << "left open " << at;
        }
    }
    EXPECT_GE(stops, 2);
}

TEST(PackConference, RebuildDatabaseFailureEndsThePackWithTheOldFilesBack) {
    const struct {
        dos::Op op;
        const char* file;
        const char* message;
    } cases[] = {
        {dos::Op::Create, "REBMSG.IX", "Unable to create temporary REBUILD database."},
        {dos::Op::Write, "REBMSG.DAT", "Unable to add index to REBUILD database."},
    };
    for (auto c : cases) {
        testing::TempDir dir;
        auto ms = Numbered(6);
        ms[1].flags = msg::kMsgDeleted;
        ms[3].flags = msg::kMsgAddressed;
        ms[3].toUser = 1;
        Lay(dir, ms);
        std::string dat = dir.ReadFile("MSG1.DAT"), ix = dir.ReadFile("MSG1.IX");
        Packer k;
        ASSERT_TRUE(k.p.BuildOldNumberTables(k.conf));
        auto endsWith = [](const std::string& path, const char* name) {
            return path.size() >= strlen(name) && path.compare(path.size() - strlen(name), std::string::npos, name) == 0;
        };
        // A write fails only once REBMSG is open, so that creating it works.
        bool armed = c.op == dos::Op::Create;
        dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
            if (op == dos::Op::Open && endsWith(path, "REBMSG.IX")) armed = true;
            return armed && op == c.op && endsWith(path, c.file) ? dos::kAccessDenied : 0;
        });
        bool ok = k.p.PackConference(k.conf);
        dos::SetFaultHook({});
        EXPECT_FALSE(ok) << c.file;
        EXPECT_EQ(k.p.Fatal(), c.message);
        EXPECT_TRUE(k.p.FatalIsIsam());
        EXPECT_NE(k.p.FatalCode(), 0);
        EXPECT_EQ(dir.ReadFile("MSG1.DAT"), dat) << c.file;
        EXPECT_EQ(dir.ReadFile("MSG1.IX"), ix) << c.file;
        EXPECT_FALSE(dir.Exists("MSG1.SAV"));
        EXPECT_FALSE(dir.Exists("REBMSG.DAT")) << c.file;
        EXPECT_FALSE(dir.Exists("REBMSG.IX")) << c.file;
    }
}

TEST(PackConference, LeftoverSavIsTakenAsTheOldData) {
    testing::TempDir dir;
    auto ms = Numbered(4);
    ms[0].flags = msg::kMsgDeleted;
    Lay(dir, ms);
    Packer k;
    ASSERT_TRUE(k.p.BuildOldNumberTables(k.conf));
    // an earlier run stopped after the rename and left a partial new data file
    ASSERT_EQ(dos::Rename("MSG1.DAT", "MSG1.SAV"), 0);
    dir.WriteFile("MSG1.DAT", "partial");
    ASSERT_TRUE(k.p.PackConference(k.conf)) << k.p.Fatal();
    EXPECT_EQ(ReadBase().Numbers(), (std::vector<uint16_t>{2, 3, 4}));
    EXPECT_FALSE(dir.Exists("MSG1.SAV"));
}

TEST(PackConference, LeftoverSavDecidesWhatIsKept) {
    for (bool renumber : {false, true}) {
        testing::TempDir dir;
        auto ms = Numbered(6);
        ms[0].flags = msg::kMsgDeleted;
        ms.push_back({4, 0, 0, 45000, "second copy\r", {}, false, false});
        Lay(dir, ms);
        // a run that stopped before its first write: the partial new index holds no entry
        ASSERT_EQ(dos::Rename("MSG1.DAT", "MSG1.SAV"), 0);
        dir.WriteFile("MSG1.DAT", "");
        dir.WriteFile("MSG1.IX", std::string(6, '\0'));
        Packer k;
        k.opts.renumber = renumber;
        ASSERT_TRUE(k.Run());
        Base b = ReadBase();
        std::vector<uint16_t> want = {2, 3, 4, 5, 6};
        if (renumber) want = {1, 2, 3, 4, 5};
        EXPECT_EQ(b.Numbers(), want);
        EXPECT_EQ(b.messages[0].header.Subject.str(), "Subject 2") << renumber;
        EXPECT_EQ(b.messages[2].text, "hello\r") << renumber;  // the first copy of 4
        EXPECT_FALSE(dir.Exists("MSG1.SAV"));
    }
}

// The index beside a leftover .SAV is the stopped run's; the old one is gone. A failure leaves the
// old data as the .SAV, so that the next pack scans it again: a data file put back without its index
// would show no message, and no pack would take it.
TEST(PackConference, FailureAfterALeftoverSavLeavesItForTheNextPack) {
    testing::TempDir dir;
    auto ms = Numbered(4);
    ms[0].flags = msg::kMsgDeleted;
    Lay(dir, ms);
    std::string dat = dir.ReadFile("MSG1.DAT");
    Packer k;
    ASSERT_TRUE(k.p.BuildOldNumberTables(k.conf));
    // the run that stopped left the old data as .SAV and a partial new index and data file
    ASSERT_EQ(dos::Rename("MSG1.DAT", "MSG1.SAV"), 0);
    dir.WriteFile("MSG1.DAT", "partial");
    dir.WriteFile("MSG1.IX", std::string("\6\0\0\0\0\0\2\0\0\0\0\0", 12));
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t& count) -> uint16_t {
        if (op == dos::Op::Write && path.find("MSG1.DAT") != std::string::npos) count = 0;
        return 0;
    });
    bool ok = k.p.PackConference(k.conf);
    dos::SetFaultHook({});
    EXPECT_FALSE(ok);
    EXPECT_EQ(dir.ReadFile("MSG1.SAV"), dat);
    EXPECT_FALSE(dir.Exists("MSG1.DAT"));
    EXPECT_FALSE(dir.Exists("MSG1.IX"));  // the partial index would point into the wrong messages
    Packer again;
    EXPECT_TRUE(again.Run());
    EXPECT_EQ(ReadBase().Numbers(), (std::vector<uint16_t>{2, 3, 4}));
    EXPECT_FALSE(dir.Exists("MSG1.SAV"));
}

TEST(PackConference, DuplicateNumbersInTheIndexStopThePack) {
    testing::TempDir dir;
    Lay(dir, Numbered(3));
    std::string ix = dir.ReadFile("MSG1.IX");
    std::memcpy(&ix[14], &ix[20], 4);  // entries 2 and 3 both point at message 3
    dir.WriteFile("MSG1.IX", ix);
    Packer k;
    EXPECT_FALSE(k.p.BuildOldNumberTables(k.conf));
    EXPECT_EQ(k.p.Fatal(), "Duplicate message numbers found, please run Tvrepair before packing this conference");
}

}  // namespace
}  // namespace tv::pack

namespace tv::pack {
namespace {

// Packing against a model of what it keeps: random bases (numbers with gaps, deleted, old,
// received private and dead messages, mail to users and to none, replies) packed with random
// options; the kept messages, their numbers, texts, replies and mail chains and the next number
// are what the keep rules say.
TEST(PackConference, RandomBasesMatchAModelOfTheKeepRules) {
    std::mt19937 rng(81);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    const uint16_t mail = msg::kMsgAddressed;
    for (int round = 1; round <= 25 && !::testing::Test::HasFatalFailure(); ++round) {
        testing::TempDir dir;
        std::vector<M> ms;
        uint16_t number = 0;
        for (uint32_t i = 0, n = 1 + pick(120); i < n; ++i) {
            number = uint16_t(number + 1 + (pick(5) == 0 ? pick(30) : 0));
            M m{number};
            if (pick(7) == 0) m.flags |= msg::kMsgDeleted;
            if (pick(4) == 0) {
                m.flags |= mail;
                m.toUser = int32_t(pick(5) == 0 ? 99 : 1 + pick(3));
            }
            if (pick(6) == 0) m.flags |= msg::kMsgPrivate;
            if (pick(6) == 0) m.flags |= msg::kMsgReceived;
            m.date = uint16_t(45000 + pick(200));
            m.text = std::string(pick(300), char('a' + number % 26)) + "\r";
            m.dead = pick(25) == 0;
            if (pick(3) == 0) m.replyTo = uint16_t(pick(number + 5u));
            ms.push_back(m);
        }
        Lay(dir, ms);
        Packer k;
        k.opts.keepGiven = pick(2);
        k.opts.keepCount = 1 + pick(uint32_t(ms.size()) + 10);
        k.opts.daysOld = pick(2) ? 0 : 1 + pick(100);
        k.opts.cutoff = 45200 - int32_t(k.opts.daysOld);
        k.opts.renumber = pick(2);
        k.opts.killReceivedPrivate = pick(2);
        const std::string what = "round " + std::to_string(round);

        // The model: from the newest down, each message the rules keep, up to the keep count.
        std::vector<M> kept;
        for (auto it = ms.rbegin(); it != ms.rend(); ++it) {
            if (k.opts.keepGiven && kept.size() >= k.opts.keepCount) break;
            if (it->dead || (it->flags & msg::kMsgDeleted)) continue;
            if (k.opts.daysOld > 0 && int32_t(it->date) < k.opts.cutoff) continue;
            if ((it->flags & msg::kMsgPrivate) && (it->flags & msg::kMsgReceived) && k.opts.killReceivedPrivate) continue;
            kept.insert(kept.begin(), *it);
        }
        std::map<uint16_t, uint16_t> newNumber;
        for (size_t i = 0; i < kept.size(); ++i) newNumber[kept[i].num] = k.opts.renumber ? uint16_t(i + 1) : kept[i].num;

        const bool packed = k.Run();  // a base with nothing to remove is left as it is
        ASSERT_EQ(k.p.Fatal(), "") << what;
        Base b = ReadBase();
        std::vector<uint16_t> want;
        for (const M& m : kept) want.push_back(newNumber[m.num]);
        ASSERT_EQ(b.Numbers(), want) << what;
        EXPECT_EQ(b.status.Count, kept.size()) << what;
        EXPECT_EQ(b.status.NextNumber, k.opts.renumber ? kept.size() + 1 : ms.back().num + 1u) << what;
        std::map<int32_t, std::vector<uint16_t>> chains;  // user -> his chained messages' new numbers
        for (const M& m : kept)
            if ((m.flags & mail) && !(m.flags & msg::kMsgReceived) && m.toUser >= 1 && m.toUser <= 3)
                chains[m.toUser].push_back(newNumber[m.num]);
        for (size_t i = 0; i < kept.size(); ++i) {
            const M& m = kept[i];
            const msg::MsgHeaderRec& h = b.messages[i].header;
            const std::string where = what + " message " + std::to_string(m.num);
            EXPECT_EQ(b.messages[i].text, m.text) << where;
            EXPECT_EQ(h.Flags, m.flags) << where;
            EXPECT_EQ(h.Date, m.date) << where;
            EXPECT_EQ(h.Subject.str(), "Subject " + std::to_string(m.num)) << where;
            const uint16_t reply = !k.opts.renumber ? m.replyTo : newNumber.count(m.replyTo) ? newNumber[m.replyTo] : 0;
            EXPECT_EQ(h.ReplyTo, reply) << where;
            uint16_t prev = 0, next = 0;
            if (auto c = chains.find(m.toUser); c != chains.end() && (m.flags & mail) && !(m.flags & msg::kMsgReceived)) {
                const std::vector<uint16_t>& ring = c->second;
                const size_t at = size_t(std::find(ring.begin(), ring.end(), newNumber[m.num]) - ring.begin());
                prev = ring[(at + ring.size() - 1) % ring.size()];
                next = ring[(at + 1) % ring.size()];
            }
            EXPECT_EQ(h.ChainPrev, packed ? prev : 7) << where;
            EXPECT_EQ(h.ChainNext, packed ? next : 7) << where;
        }
        for (const auto& [user, ring] : chains) {
            if (packed) {
                EXPECT_EQ(k.heads.heads[user], ring.front()) << what << " user " << user;
            }
        }
    }
}

}  // namespace
}  // namespace tv::pack

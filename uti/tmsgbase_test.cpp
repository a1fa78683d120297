#include "uti/tmsgbase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>

#include "isam/engine.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "tools/testing/temp_dir.h"
#include "uti/frame.h"

namespace tv::uti {
namespace {

using tv::testing::TempDir;

// A fake clock that lets the test act while the program waits.
class HookClock : public FakeClock {
public:
    std::function<void()> onSleep;
    void SleepMs(int64_t ms) override {
        FakeClock::SleepMs(ms);
        if (onSleep) onSleep();
    }
};

// A started driver frame with the DOS SHARE locks on a small home: C:\BBS\ with three
// conferences whose message bases lie in C:\MSGS\.
class UtiFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        BoardConfigRec cfg{};
        cfg.Version = "400";
        cfg.NetworkType = isam::kNetShare;
        cfg.NumFileAreas = 8;
        cfg.NumConferences = 3;
        dir.WriteFile("BBS/BOARDCFG.DAT", std::string(reinterpret_cast<const char*>(&cfg), sizeof cfg));
        std::string confs;
        for (const char* name : {"Main Board", "Second", "Third"}) {
            ConfDescRec c{};
            c.Name = name;
            c.MsgPath = "C:\\MSGS\\";
            std::string rec(reinterpret_cast<const char*>(&c), sizeof c);
            rec.resize(729);
            confs += rec;
        }
        dir.WriteFile("BBS/CONFDESC.DAT", confs);
        dir.WriteFile("MSGS/README", "");
        setenv("TVHOME", "C:\\BBS", 1);
        isam::IsamUnitInit();
        UtiStart();
        isam::IsamUnitInit();
        isam::BTInitIsam(isam::kNetShare, isam::kBufferHeapLimited);
    }
    void TearDown() override {
        if (uti().confDesc != dos::kNoHandle) dos::Close(uti().confDesc);
        uti().confDesc = dos::kNoHandle;
        isam::IsamUnitInit();
        unsetenv("TVHOME");
    }
    // The base of conference n, written with the given numbers (text "n\r" each).
    std::string WriteBase(uint16_t n, const std::vector<uint16_t>& numbers, uint16_t next = 0) {
        ConfDescRec conf;
        ReadConfDesc(n, conf);
        std::string base = msg::MsgBaseName(conf.MsgPath.view(), n);
        msg::MsgBaseBuilder b;
        EXPECT_EQ(b.Create(base), 0);
        for (uint16_t num : numbers) {
            msg::MsgHeaderRec h{};
            h.Number = num;
            EXPECT_EQ(b.Add(h, std::to_string(num) + "\r"), 0);
        }
        EXPECT_EQ(b.Finish(), 0);
        if (next) EditStatus(base, [&](msg::MsgStatusRec& s) { s.NextNumber = next; });
        return base;
    }
    // Changes the status record of a base's index in place.
    template <class F> void EditStatus(const std::string& base, F change) {
        dos::Handle ix;
        ASSERT_EQ(dos::Open(base + ".IX", 0x42, ix), 0);
        msg::MsgStatusRec s;
        msg::ReadMsgStatus(ix, s);
        change(s);
        msg::WriteMsgStatus(ix, s);
        dos::Close(ix);
    }
    std::string ReadDos(const std::string& path) {
        std::string data;
        dos::ReadWholeFile(path, data);
        return data;
    }

    TempDir dir;
};

TEST_F(UtiFrameTest, MissingBaseIsCreatedWithANewStatusRecord) {
    ConfDescRec conf;
    ReadConfDesc(1, conf);
    std::string base = msg::MsgBaseName(conf.MsgPath.view(), 1);
    dos::Delete(base + ".IX");
    dos::Delete(base + ".DAT");
    auto mb = TMsgBase::Init(1);
    ASSERT_TRUE(mb);
    EXPECT_EQ(mb->BaseName(), base);
    EXPECT_EQ(ReadDos(base + ".IX"), std::string("\x06\x00\x00\x00\x01\x00", 6));
    EXPECT_TRUE(dos::FileExists(base + ".DAT"));
    EXPECT_EQ(ReadDos(base + ".DAT"), "");
    mb.reset();
    EXPECT_EQ(ReadDos(base + ".IX").size(), 6u);
}

TEST_F(UtiFrameTest, BaseThatCannotBeOpenedIsNeitherCreatedNorTruncated) {
    ConfDescRec conf;
    ReadConfDesc(2, conf);
    std::string base = msg::MsgBaseName(conf.MsgPath.view(), 2);
    dos::Delete(base + ".IX");
    ASSERT_EQ(dos::MkDir(base + ".IX"), 0);  // a directory where the index should be
    EXPECT_FALSE(TMsgBase::Init(2));
    EXPECT_EQ(uti().MsgStatus, kMsgNoFiles);
    EXPECT_TRUE(dos::DirExists(base + ".IX"));

    ASSERT_EQ(dos::RmDir(base + ".IX"), 0);
    WriteBase(2, {1, 2});
    EditStatus(base, [](msg::MsgStatusRec& s) { s.EntrySize = 8; });
    EXPECT_FALSE(TMsgBase::Init(2));
    EXPECT_EQ(uti().MsgStatus, kMsgBadEntrySize);
    EXPECT_EQ(ReadDos(base + ".IX").size(), 18u);
}

TEST_F(UtiFrameTest, NextNumberBehindTheLastEntryIsRepaired) {
    std::string base = WriteBase(0, {10, 25, 40}, 12);
    auto mb = TMsgBase::Init(0);
    ASSERT_TRUE(mb);
    msg::MsgStatusRec s;
    mb->ReadMsgStatusRec(s);
    EXPECT_EQ(s.NextNumber, 41);
    EXPECT_EQ(mb->LockDepth(), 0);
    mb.reset();
    EXPECT_EQ(GetLE16(ReadDos(base + ".IX").data() + 4), 41);

    WriteBase(0, {10, 25, 40}, 50);  // ahead of the last entry: left alone
    mb = TMsgBase::Init(0);
    mb->ReadMsgStatusRec(s);
    EXPECT_EQ(s.NextNumber, 50);
}

// Once message 65535 is written the next number has gone round to 0; a base packed since holds
// lower numbers only, and the next number must not come down to them.
TEST_F(UtiFrameTest, NextNumberGoneRoundPast65535IsNotRepairedDown) {
    for (std::vector<uint16_t> numbers : {std::vector<uint16_t>{10, 40}, std::vector<uint16_t>{10, 65535}}) {
        std::string base = WriteBase(0, numbers);
        EditStatus(base, [](msg::MsgStatusRec& s) { s.NextNumber = 0; });
        msg::MsgStatusRec s;
        auto mb = TMsgBase::Init(0);
        ASSERT_TRUE(mb);
        mb->ReadMsgStatusRec(s);
        EXPECT_EQ(s.NextNumber, 0) << numbers.back();
        mb.reset();
        EXPECT_EQ(GetLE16(ReadDos(base + ".IX").data() + 4), 0) << numbers.back();
    }
}

TEST_F(UtiFrameTest, RepairIsWrittenWhileTheIndexIsLocked) {
    // Another node that adds a message takes the same lock; it must not come between the read of
    // the status record and the write of the repaired one.
    std::string base = WriteBase(0, {10, 25, 40}, 12);
    dos::Handle other;
    ASSERT_EQ(dos::Open(base + ".IX", 0x42, other), 0);
    std::vector<uint16_t> lockSeenByOther;
    dos::SetFaultHook([&](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        if (op == dos::Op::Write && path.size() >= 3 && path.compare(path.size() - 3, 3, ".IX") == 0) {
            uint16_t e = dos::Lock(other, 0, 1);
            if (e == 0) dos::Unlock(other, 0, 1);
            lockSeenByOther.push_back(e);
        }
        return 0;
    });
    auto mb = TMsgBase::Init(0);
    dos::SetFaultHook(nullptr);
    ASSERT_TRUE(mb);
    EXPECT_EQ(lockSeenByOther, std::vector<uint16_t>{dos::kLockViolation});
    EXPECT_EQ(mb->LockDepth(), 0);
    EXPECT_EQ(dos::Lock(other, 0, 1), 0);
    dos::Close(other);
}

TEST_F(UtiFrameTest, SeekFindsTheFirstNumberAtLeastTheWantedOne) {
    WriteBase(0, {10, 12, 20});
    auto mb = TMsgBase::Init(0);
    ASSERT_TRUE(mb);
    const struct {
        uint16_t want;
        bool found;
        int32_t pos;
    } cases[] = {{0, true, 1}, {10, true, 1}, {11, true, 2}, {15, true, 3}, {20, true, 3}, {25, false, 4}};
    for (const auto& c : cases) {
        int32_t pos = mb->SeekMsgNumber(c.want);
        EXPECT_EQ(uti().MsgFound, c.found) << c.want;
        EXPECT_EQ(pos, c.pos) << c.want;
    }
    msg::MsgHeaderRec h;
    EXPECT_EQ(mb->SearchMsgIndex(15, h), 3);
    EXPECT_EQ(uti().MsgStatus, kMsgLaterFound);
    EXPECT_EQ(mb->SearchMsgIndex(25, h), 4);
    EXPECT_EQ(uti().MsgStatus, kMsgNoneLater);
    EXPECT_EQ(mb->SearchMsgIndex(12, h), 2);
    EXPECT_TRUE(uti().MsgFound);
    EXPECT_EQ(h.Number, 12);

    int32_t pos = 3;
    mb->NextMsg(pos);
    EXPECT_FALSE(uti().MsgFound);
    EXPECT_EQ(uti().MsgStatus, kMsgPastEnd);

    uint8_t buf[16];
    uint32_t got = 0;
    ASSERT_TRUE(mb->ReadMsgText(2, h, buf, 0, sizeof buf, got));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "12\r");
    ASSERT_TRUE(mb->ReadMsgText(2, h, buf, 1, 1, got));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "2");
    EXPECT_FALSE(mb->ReadMsgText(0, h, buf, 0, sizeof buf, got));
    EXPECT_EQ(uti().MsgStatus, kMsgNoCurrent);
    EXPECT_FALSE(mb->ReadMsgText(9, h, buf, 0, sizeof buf, got));
    EXPECT_EQ(uti().MsgStatus, kMsgShort);
}

// A text whose length reaches over the next message's header (a damaged length) ends where that
// header begins, so the next message is not read again as part of it; an entry that leads into
// the middle of a text (no header there) cuts nothing.
TEST_F(UtiFrameTest, ATextEndsAtTheNextMessagesHeader) {
    for (bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "a stale next entry" : "a length over the next headers");
        std::string base = WriteBase(0, {10, 12, 20});
        dos::Handle ix, dat;
        ASSERT_EQ(dos::Open(base + ".IX", 0x42, ix), 0);
        ASSERT_EQ(dos::Open(base + ".DAT", 0x42, dat), 0);
        msg::MsgIndexRec first, second;
        ASSERT_EQ(msg::ReadMsgEntry(ix, 1, first), 0);
        ASSERT_EQ(msg::ReadMsgEntry(ix, 2, second), 0);
        if (stale) {
            second.Offset = uint32_t(first.Offset) + msg::kMsgHeaderSize + 1;
            ASSERT_EQ(msg::WriteMsgEntry(ix, 2, second), 0);
        } else {
            msg::MsgHeaderRec h;
            ASSERT_EQ(msg::ReadMsgHeaderAt(dat, first.Offset, h), 0);
            h.TextLength = uint16_t(2 * (msg::kMsgHeaderSize + 3) + 3);
            ASSERT_EQ(msg::WriteMsgHeaderAt(dat, first.Offset, h), 0);
        }
        dos::Close(ix);
        dos::Close(dat);
        auto mb = TMsgBase::Init(0);
        ASSERT_TRUE(mb);
        std::vector<uint8_t> buf(msg::kMaxMsgText);
        msg::MsgHeaderRec h;
        uint32_t got = 0;
        const uint8_t* text = mb->ReadMsgTextView(1, h, buf.data(), msg::kMaxMsgText, got);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), got), "10\r");
        EXPECT_EQ(h.TextLength, 3);
    }
}

// Entries of zeros after the last one (a write a power cut left unfinished) are no messages: the
// search does not lose the messages before them, also when it asks for number 0 (an export of the
// whole base), which such an entry must not match.
TEST_F(UtiFrameTest, SeekIsNotMisledByAZeroedTail) {
    std::string base = WriteBase(0, {10, 12, 20});
    dos::Handle ix;
    ASSERT_EQ(dos::Open(base + ".IX", 0x42, ix), 0);
    uint32_t size = 0, done = 0;
    ASSERT_EQ(dos::FileSize(ix, size), 0);
    ASSERT_EQ(dos::WriteAt(ix, size, std::string(36, '\0').data(), 36, done), 0);
    dos::Close(ix);
    auto mb = TMsgBase::Init(0);
    ASSERT_TRUE(mb);
    for (auto [want, pos] : {std::pair{12, 2}, {11, 2}, {20, 3}, {1, 1}, {0, 1}}) {
        EXPECT_EQ(mb->SeekMsgNumber(uint16_t(want)), pos) << want;
        EXPECT_TRUE(uti().MsgFound) << want;
    }
}

TEST_F(UtiFrameTest, LockHeldForAWhileShowsTheCounterThenGoesOn) {
    std::string base = WriteBase(0, {1});
    auto mb = TMsgBase::Init(0);
    ASSERT_TRUE(mb);
    dos::Handle other;
    ASSERT_EQ(dos::Open(base + ".IX", 0x42, other), 0);
    ASSERT_EQ(dos::Lock(other, 0, 1), 0);

    screen().PutText(1, 60, "ABCDEFGHIJKLMNOPQRSTU", 0x07);
    HookClock clock;
    ScopedClock scoped(clock);
    std::vector<std::string> seen;
    bool held = true;
    clock.onSleep = [&] {
        std::string cells = screen().GetText(1, 65, 16);
        if (seen.empty() || seen.back() != cells) seen.push_back(cells);
        if (held && clock.SleptMs() >= 3000) {
            dos::Unlock(other, 0, 1);
            held = false;
        }
    };
    mb->LockMsgBase();
    EXPECT_EQ(mb->LockDepth(), 1);
    EXPECT_THAT(seen, ::testing::Contains(::testing::StartsWith("Lock retry #1")));
    EXPECT_THAT(seen, ::testing::Contains(::testing::StartsWith("Lock retry #2")));
    EXPECT_EQ(screen().At(1, 65).attr, 0x07);
    EXPECT_EQ(screen().GetText(1, 60, 21), "ABCDEFGHIJKLMNOPQRSTU");
    // the other handle now waits for us
    EXPECT_EQ(dos::Lock(other, 0, 1), dos::kLockViolation);
    mb->LockMsgBase();  // nested: no second lock
    mb->UnlockMsgBase();
    EXPECT_EQ(dos::Lock(other, 0, 1), dos::kLockViolation);
    mb->UnlockMsgBase();
    EXPECT_EQ(dos::Lock(other, 0, 1), 0);
    dos::Close(other);
}

TEST_F(UtiFrameTest, LockHeldForGoodIsFatal) {
    std::string base = WriteBase(0, {1});
    auto mb = TMsgBase::Init(0);
    ASSERT_TRUE(mb);
    dos::Handle other;
    ASSERT_EQ(dos::Open(base + ".IX", 0x42, other), 0);
    ASSERT_EQ(dos::Lock(other, 0, 1), 0);
    HookClock clock;
    ScopedClock scoped(clock);
    EXPECT_EXIT(
        {
            std::cout.rdbuf(std::cerr.rdbuf());
            mb->LockMsgBase();
        },
        ::testing::ExitedWithCode(1),
        "MESSAGE DATABASE \\(Conference 0\\) : Error locking message database \\(10335=BTREE ERROR -> Record lock attempt failed\\. 10335");
    dos::Close(other);
}

// The reader against a model of the base: random searches, seeks, steps and text reads (whole,
// from an offset, cut to a maximum, and through the reader's own window) on a base of numbers with
// gaps, texts of every size up to the largest and dead messages between them, while another node
// adds messages at its end.
TEST_F(UtiFrameTest, ReadsMatchAModelOfTheBaseWhileAnotherNodeAdds) {
    std::mt19937 rng(61);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    struct Msg {
        uint16_t number;
        std::string text;
    };
    std::vector<Msg> model;
    auto text = [&](uint16_t number) {
        const uint32_t len = pick(40) == 0 ? msg::kMaxMsgText - pick(2) : pick(8) == 0 ? 0 : pick(3000);
        std::string t(len, '\0');
        for (uint32_t i = 0; i < len; ++i) t[i] = char((number * 7 + i * 13) & 0xFF);
        return t;
    };
    ConfDescRec conf;
    ReadConfDesc(1, conf);
    const std::string base = msg::MsgBaseName(conf.MsgPath.view(), 1);
    {
        msg::MsgBaseBuilder b;
        ASSERT_EQ(b.Create(base), 0);
        uint16_t number = 0;
        for (int i = 0; i < 300; ++i) {
            number = uint16_t(number + 1 + (pick(4) == 0 ? pick(200) : 0));
            msg::MsgHeaderRec h{};
            h.Number = number;
            std::string t = text(number);
            if (pick(10) == 0) {  // a dead message: no entry, its bytes stay in the data file
                msg::MarkDead(h);
                ASSERT_EQ(b.Add(h, t), 0);
                continue;
            }
            ASSERT_EQ(b.Add(h, t), 0);
            model.push_back({number, t});
        }
        ASSERT_EQ(b.Finish(), 0);
    }
    auto mb = TMsgBase::Init(1);
    ASSERT_TRUE(mb);
    dos::Handle ix, dat;
    ASSERT_EQ(dos::Open(base + ".IX", 0x42, ix), 0);
    ASSERT_EQ(dos::Open(base + ".DAT", 0x42, dat), 0);
    // Another node adds a message at the end, as the BBS does: header and text, then the entry
    // and the status record under the lock.
    auto addMessage = [&] {
        const uint16_t number = uint16_t(model.back().number + 1 + pick(3));
        msg::MsgHeaderRec h{};
        msg::MarkLive(h);
        h.Number = number;
        const std::string t = text(number);
        h.TextLength = uint16_t(t.size());
        uint32_t at = 0;
        ASSERT_EQ(dos::FileSize(dat, at), 0);
        ASSERT_EQ(msg::WriteMsgHeaderAt(dat, at, h), 0);
        uint32_t done = 0;
        if (!t.empty()) {
            ASSERT_EQ(dos::WriteAt(dat, at + msg::kMsgHeaderSize, t.data(), uint32_t(t.size()), done), 0);
        }
        ASSERT_TRUE(isam::IsamLockRegion(0, 1, ix, isam::kLockTimeOut, isam::kLockRetryDelay));
        msg::MsgStatusRec s;
        ASSERT_EQ(msg::ReadMsgStatus(ix, s), 0);
        msg::MsgIndexRec e{};
        e.Number = number;
        e.Offset = at;
        s.Count = uint16_t(s.Count + 1);
        ASSERT_EQ(msg::WriteMsgEntry(ix, uint32_t(model.size() + 1), e), 0);
        s.NextNumber = uint16_t(number + 1);
        ASSERT_EQ(msg::WriteMsgStatus(ix, s), 0);
        ASSERT_TRUE(isam::IsamUnlockRegion(0, 1, ix));
        model.push_back({number, t});
    };
    // The position of the first message numbered at least n (1-based), model.size() + 1 when none.
    auto firstAtLeast = [&](uint16_t n) {
        auto it = std::lower_bound(model.begin(), model.end(), n, [](const Msg& m, uint16_t v) { return m.number < v; });
        return int32_t(it - model.begin()) + 1;
    };
    std::vector<uint8_t> buf(msg::kMaxMsgText);
    int32_t walk = 0;  // the position a reader steps on from, 0 = none
    for (int op = 1; op <= 3000 && !HasFatalFailure(); ++op) {
        const std::string where = "op " + std::to_string(op);
        const uint32_t what = pick(100);
        msg::MsgHeaderRec h{};
        uint32_t got = 0;
        if (what < 5) {
            addMessage();
        } else if (what < 25) {
            const uint16_t n = pick(3) ? model[pick(uint32_t(model.size()))].number : uint16_t(pick(model.back().number + 50));
            const int32_t want = firstAtLeast(n);
            const bool exact = want <= int32_t(model.size()) && model[size_t(want - 1)].number == n && n != 0;
            const int32_t pos = mb->SearchMsgIndex(n, h);
            ASSERT_EQ(pos, want) << where << ": SearchMsgIndex " << n;
            ASSERT_EQ(uti().MsgFound, exact) << where << ": SearchMsgIndex " << n;
            if (exact) {
                ASSERT_EQ(h.Number, n) << where;
            } else {
                ASSERT_EQ(uti().MsgStatus, want <= int32_t(model.size()) ? kMsgLaterFound : kMsgNoneLater) << where;
            }
        } else if (what < 40) {
            const uint16_t n = uint16_t(pick(model.back().number + 50));
            const int32_t want = firstAtLeast(n);
            ASSERT_EQ(mb->SeekMsgNumber(n), want) << where << ": SeekMsgNumber " << n;
            ASSERT_EQ(uti().MsgFound, want <= int32_t(model.size())) << where << ": SeekMsgNumber " << n;
            walk = uti().MsgFound ? want : 0;
        } else if (what < 70) {  // a few steps with the texts read through the window, as an export does
            if (walk == 0) walk = 1;
            for (int step = 1 + int(pick(20)); step > 0 && walk <= int32_t(model.size()); --step) {
                const Msg& m = model[size_t(walk - 1)];
                const uint32_t maximum = pick(5) == 0 ? pick(4000) : msg::kMaxMsgText;
                const uint8_t* p = mb->ReadMsgTextView(walk, h, buf.data(), maximum, got);
                ASSERT_NE(p, nullptr) << where << ": ReadMsgTextView " << walk << " status " << uti().MsgStatus;
                ASSERT_EQ(h.Number, m.number) << where;
                ASSERT_EQ(std::string(reinterpret_cast<const char*>(p), got), m.text.substr(0, maximum))
                    << where << ": ReadMsgTextView " << walk;
                mb->NextMsg(walk);
                ASSERT_EQ(uti().MsgFound, walk <= int32_t(model.size())) << where << ": NextMsg " << walk;
            }
            if (walk > int32_t(model.size())) walk = 0;
        } else {
            const int32_t pos = 1 + int32_t(pick(uint32_t(model.size())));
            const Msg& m = model[size_t(pos - 1)];
            const uint32_t skip = pick(4) ? pick(uint32_t(m.text.size()) + 10) : 0;
            const uint32_t maximum = pick(3) ? pick(5000) : msg::kMaxMsgText;
            ASSERT_TRUE(mb->ReadMsgText(pos, h, buf.data(), skip, maximum, got)) << where << ": ReadMsgText " << pos;
            ASSERT_EQ(h.Number, m.number) << where;
            const std::string want = skip < m.text.size() ? m.text.substr(skip, maximum) : std::string();
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(buf.data()), got), want)
                << where << ": ReadMsgText " << pos << " from " << skip << " up to " << maximum;
        }
    }
    dos::Close(ix);
    dos::Close(dat);
}

}  // namespace
}  // namespace tv::uti

#include "uti/tmsgbase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>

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
// search does not lose the messages before them.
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
    for (auto [want, pos] : {std::pair{12, 2}, {11, 2}, {20, 3}, {1, 1}}) {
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

}  // namespace
}  // namespace tv::uti

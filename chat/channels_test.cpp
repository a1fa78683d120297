/*
 * Tests the channel file, its lock and the moves between areas against real files in a temporary
 * home. The fixture writes three configured channels, which become records 251 to 253, and keeps
 * its own session with an open CHAT.DAT. Simulated nodes have sessions of their own, and InNode or
 * ScopedChat selects the one that the code under test works on. Tests prepare and inspect records
 * through the fixture's session, and after most moves check that the lock was given back.
 */
#include "chat/channels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chat/chatfile.h"
#include "chat/test_support.h"
#include "common/checkedmem.h"
#include "common/typedfile.h"
#include "platform/clock.h"
#include "platform/dosfs.h"

namespace tv::chat {
namespace {

using testing::ChatNode;
using testing::ChatTest;
using testing::InNode;

ChannelRec Channel(const char* name, const char* file, std::initializer_list<uint16_t> profileBits = {1},
                   uint8_t type = kAreaPublic, uint16_t limit = 0) {
    ChannelRec r;
    // Whatever is not set below stays zero: no users, no moderator, no join file and no action
    // set.
    std::memset(&r, 0, sizeof r);
    r.Name = name;
    r.FileName = file;
    r.Topic = std::string("About ") + name;
    r.ChannelType = type;
    r.UserLimit = limit;
    for (uint16_t b : profileBits) BitSet(r.SecuritySet, b);
    return r;
}

// Gives the records as the bytes they have on disk, both to write a CHANNELS.DAT and to compare a
// whole record at once.
std::string Records(const std::vector<ChannelRec>& recs) {
    std::string s;
    for (const auto& r : recs) s.append(reinterpret_cast<const char*>(&r), sizeof r);
    return s;
}

// The next event in node's chat file that another node wrote (a node reads its own events too).
bool NextFromOthers(ChatNode& node, ChatRec& ev) {
    // Reading goes on from where the node's chat file stands, so each call consumes events. The
    // node's own are dropped, and false means that nothing from another node was left.
    while (node.session.chatFile->GetRec(ev))
        if (ev.FromNode != node.session.ownNode) return true;
    return false;
}

class ChannelTest : public ChatTest {
protected:
    // CHANNELS.DAT of the sysop: the main channel, a games room for profile bit 2 and a garden
    // channel for both profiles.
    void SetUp() override {
        // The order matters: these become areas 251, 252 and 253, the numbers the tests use
        // directly.
        home_.WriteFile(ChatFile("CHANNELS.DAT"),
                        Records({Channel("Main Channel", "MAIN"), Channel("Games Room", "GAMES", {2}),
                                 Channel("Gardening", "GARDEN", {1, 2})}));
        ASSERT_TRUE(CreateChannelFile());
        ASSERT_TRUE(OpenChannelFile());
    }
    // Reads record `area` through the fixture's own hold on CHAT.DAT.
    ChannelRec Stored(uint16_t area) {
        // A test may have another node's session selected, whose handle and lock state must not be
        // used or changed here.
        ScopedChat use(base_);
        ChannelRec r;
        EXPECT_TRUE(ReadChannelRec(area, r));
        return r;
    }
    void Store(uint16_t area, const ChannelRec& r) {
        ScopedChat use(base_);
        // Takes the lock as a real change would. If a session still held the file, this would fail
        // instead of overwriting its work.
        ASSERT_TRUE(LockChannelFile());
        ASSERT_TRUE(WriteChannelRec(area, r));
        ASSERT_TRUE(UnlockChannelFile());
    }
    // True when another node could lock the whole of CHAT.DAT now.
    bool ChannelFileFree() {
        // A handle of its own is needed: asking through the session that holds the lock would be
        // granted at once by its locked flag.
        dos::Handle h;
        EXPECT_EQ(dos::Open(ChatDir() + "CHAT.DAT", kFileModeShared, h), 0);
        uint32_t size = 0;
        dos::FileSize(h, size);
        bool free = dos::Lock(h, 0, size) == 0;
        if (free) dos::Unlock(h, 0, size);
        dos::Close(h);
        return free;
    }
};

// Three configured channels after 251 node areas give 254 records. The list is then replaced to
// show that a second creation neither fails nor copies again.
TEST_F(ChannelTest, ANewSystemGetsTheNodesAreasFollowedByTheConfiguredChannels) {
    const std::string chatDat = home_.ReadFile(ChatFile("CHAT.DAT"));
    ASSERT_EQ(chatDat.size(), 254u * 245);
    EXPECT_EQ(chatDat.substr(0, 251 * 245), std::string(251 * 245, '\0'));
    EXPECT_EQ(chatDat.substr(251 * 245), home_.ReadFile(ChatFile("CHANNELS.DAT")));
    EXPECT_EQ(Stored(kMainChannel).Name.str(), "Main Channel");

    // A second node that finds it made leaves it alone.
    home_.WriteFile(ChatFile("CHANNELS.DAT"), Records({Channel("Other", "OTHER")}));
    EXPECT_TRUE(CreateChannelFile());
    EXPECT_EQ(home_.ReadFile(ChatFile("CHAT.DAT")), chatDat);
}

TEST_F(ChannelTest, WithoutChannelsOnlyTheNodesAreasAndAnUnreadableListMakesNothing) {
    ScopedChat use(base_);
    // The fixture's SetUp already made and opened the file, so it has to be closed and deleted
    // before creation can be tried afresh.
    CloseChannelFile();
    dos::Delete(ChatDir() + "CHAT.DAT");
    // A list that a configuration program holds deny-all cannot be read: CHAT.DAT is not made.
    dos::Handle excl;
    // Deny-all makes the open inside CreateChannelFile fail while the file still exists, which is
    // a different case from a missing list: the first must create nothing, the second creates the
    // 251 node areas alone.
    ASSERT_EQ(dos::Open(ChatDir() + "CHANNELS.DAT", dos::kReadWrite | dos::kDenyAll, excl), 0);
    EXPECT_FALSE(CreateChannelFile());
    EXPECT_FALSE(home_.Exists(ChatFile("CHAT.DAT")));
    dos::Close(excl);
    dos::Delete(ChatDir() + "CHANNELS.DAT");
    EXPECT_TRUE(CreateChannelFile());
    EXPECT_EQ(home_.ReadFile(ChatFile("CHAT.DAT")).size(), 251u * 245);
}

// Each case gives a name, the partial flag, a profile bit and the expected area. The search for
// "ga" shows the profile at work: bit 1 may not see Games Room and gets Gardening, 253, while bit
// 2 gets 252. "LEE" reaches node area 1 only because no channel name contains it.
TEST_F(ChannelTest, FindAreaTakesTheFirstChannelTheProfileMayEnterThenTheNodesAreas) {
    SetNodeInUse(1, 7);
    ChannelRec annsArea = Channel("Ann Lee", "CHAN1", {}, kAreaPrivate);
    Store(1, annsArea);
    Store(9, Channel("Hidden Node", "CHAN9", {}, kAreaPrivate));  // node 9 is not in use
    const struct {
        const char* name;
        bool partial;
        uint16_t profileBit;
        int area;  // -1: none
    } cases[] = {
        {"main channel", false, 1, 251}, {"MAIN", false, 1, -1},   {"main", true, 1, 251},
        {"ga", true, 1, 253},            {"ga", true, 2, 252},     {"games room", false, 1, -1},
        {"ROOM", true, 2, 252},          {"ann", true, 1, 251},  // chANNel      {"ann lee", false, 0, 1},
        {"lee", false, 1, -1},           {"LEE", true, 1, 1},           {"hidden", true, 1, -1},  {"", true, 1, -1},
        {"Gardening", false, 2, 253},    {"n", true, 1, 251},
    };
    for (const auto& c : cases) {
        base_.profileBit = c.profileBit;
        uint16_t area = 0;
        ChannelRec rec;
        // The profile bit is set in the fixture's session, so the search has to run in that one.
        ScopedChat use(base_);
        const bool found = FindArea(c.name, area, rec, c.partial);
        EXPECT_EQ(found, c.area >= 0) << c.name << " " << c.partial << " " << c.profileBit;
        if (found && c.area >= 0) {
            EXPECT_EQ(area, c.area) << c.name;
            EXPECT_EQ(rec.Name.str(), Stored(area).Name.str());
        }
    }
}

TEST_F(ChannelTest, AFreeNodesAreaBecomesItsOwnNodesAreaOnTheFirstJoin) {
    ChatNode mary(7, "mary-ann o'neil");
    InNode in(mary);
    // Puts a name record for node 7 in place, which the join then completes with the area's name
    // and number.
    PutInChat(7, "mary-ann o'neil", 40);
    // Starts as true so that the check below proves that JoinArea clears it.
    bool full = true;
    std::unique_ptr<TChatFile> file;
    ASSERT_TRUE(JoinArea(file, 7, full, false));
    EXPECT_FALSE(full);
    ASSERT_TRUE(file);
    const ChannelRec r = Stored(7);
    EXPECT_EQ(r.FileName.str(), "CHAN7");
    EXPECT_EQ(r.Name.str(), "Mary-ann O'neil");
    EXPECT_EQ(r.Topic.str(), "Mary-ann O'neil's area");
    EXPECT_EQ(r.ChannelType, kAreaPrivate);
    EXPECT_EQ(r.UserCount, 1);
    EXPECT_EQ(r.UserLimit, 0);
    EXPECT_TRUE(home_.Exists(ChatFile("CHAN7.DAT")));
    EXPECT_EQ(mary.session.currentArea, 7);
    EXPECT_FALSE(mary.session.moderated);
    NameRec own;
    ASSERT_TRUE(GetName(7, own));
    EXPECT_EQ(own.AreaName.str(), "Mary-ann O'neil");
    EXPECT_EQ(own.AreaNumber, 7);
    ASSERT_EQ(mary.door.prompts.size(), 1u);
    EXPECT_EQ(mary.door.prompts[0].number, 32914);
    EXPECT_EQ(mary.door.prompts[0].sub1, "Mary-ann O'neil");
    EXPECT_TRUE(ChannelFileFree());

    // The arrival was announced to whoever reads the area's file from its start.
    auto reader = OpenChatFile(r);
    ASSERT_TRUE(reader);
    const std::string bytes = home_.ReadFile(ChatFile("CHAN7.DAT"));
    // The first event lies behind 4 bytes at the start of the file and is 38 bytes long, so at
    // least 42 bytes are needed before it can be copied out.
    ASSERT_GE(bytes.size(), 4u + 38);
    ChatRec ev{};
    std::memcpy(&ev, bytes.data() + 4, 38);
    EXPECT_EQ(ev.Action, kEvJoined);
    EXPECT_EQ(ev.FromNode, 7);
    EXPECT_EQ(ev.To, kToEverybody);
    EXPECT_EQ(ev.FromName.str(), "mary-ann o'neil");
}

// Node 5 asks for area 7, which is free but not its own. The refusal comes before a chat file is
// opened, so neither the record nor the disk changes.
TEST_F(ChannelTest, AFreeAreaOfAnotherNodeIsNotTaken) {
    ChatNode bob(5, "Bob");
    InNode in(bob);
    bool full = false;
    std::unique_ptr<TChatFile> file;
    EXPECT_FALSE(JoinArea(file, 7, full, false));
    EXPECT_FALSE(file);
    EXPECT_EQ(Stored(7).ChannelType, kAreaFree);
    EXPECT_FALSE(home_.Exists(ChatFile("CHAN5.DAT")));
    EXPECT_TRUE(ChannelFileFree());
    // A record that cannot be read (beyond the file) is no area either; the lock is given back.
    EXPECT_FALSE(JoinArea(file, 400, full, false));
    EXPECT_TRUE(ChannelFileFree());
    EXPECT_EQ(bob.session.currentArea, 0);
}

// One user at a limit of 1 makes the channel full. ChangeArea still returns true, since staying
// put is a normal outcome, so the test looks at the area, the counts and the prompt instead.
TEST_F(ChannelTest, AFullChannelLeavesTheCallerWhereHeWas) {
    ChannelRec games = Stored(252);
    games.UserLimit = 1;
    games.UserCount = 1;
    Store(252, games);
    ChatNode ann(3, "Ann");
    InNode in(ann);
    ASSERT_TRUE(ChangeArea(ann.session.chatFile, kMainChannel, true, false));
    // Drops the prompts of the first join, so that only the refusal is compared.
    ann.door.prompts.clear();
    EXPECT_TRUE(ChangeArea(ann.session.chatFile, 252, true, false));
    EXPECT_EQ(ann.door.PromptNumbers(), std::vector<uint16_t>{32913});
    EXPECT_EQ(ann.session.currentArea, kMainChannel);
    ASSERT_TRUE(ann.session.chatFile);
    EXPECT_EQ(ann.session.chatFile->AreaName(), "Main Channel");
    EXPECT_EQ(Stored(252).UserCount, 1);
    EXPECT_EQ(Stored(kMainChannel).UserCount, 1);
    // The limit is tested before the chat file is opened, so no file may have been made.
    EXPECT_FALSE(home_.Exists(ChatFile("GAMES.DAT")));
    EXPECT_TRUE(ChannelFileFree());
    EXPECT_TRUE(ann.door.logged.empty());
}

TEST_F(ChannelTest, MovingBetweenChannelsCountsAndAnnouncesOnBothSides) {
    ChatNode ann(3, "Ann"), bob(4, "Bob");
    {
        InNode in(bob);
        // Bob joins first, so his chat file is open before Ann's arrival is written and he can
        // read it as a new event.
        ASSERT_TRUE(ChangeArea(bob.session.chatFile, kMainChannel, true, false));
    }
    InNode in(ann);
    ASSERT_TRUE(ChangeArea(ann.session.chatFile, kMainChannel, true, false));
    EXPECT_EQ(Stored(kMainChannel).UserCount, 2);
    ChatRec ev;
    ASSERT_TRUE(NextFromOthers(bob, ev));
    EXPECT_EQ(ev.Action, kEvJoined);
    EXPECT_EQ(ev.FromNode, 3);

    int loaded = 0;
    // Counts the calls: a completed move must load the action set once.
    ann.session.loadActionSet = [&] { ++loaded; };
    ASSERT_TRUE(ChangeArea(ann.session.chatFile, 253, true, false));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(ann.session.currentArea, 253);
    EXPECT_EQ(ann.session.channel.Name.str(), "Gardening");
    EXPECT_EQ(Stored(kMainChannel).UserCount, 1);
    EXPECT_EQ(Stored(253).UserCount, 1);
    ASSERT_TRUE(NextFromOthers(bob, ev));
    EXPECT_EQ(ev.Action, kEvLeftArea);
    EXPECT_EQ(ev.FromNode, 3);
    EXPECT_TRUE(home_.Exists(ChatFile("MAIN.DAT")));  // Bob is still there

    // The last one out of a channel erases its file, and the channel update finds it gone.
    ChannelRec garden = Stored(253);
    // Leaving lowers 5 only to 4. The 0 expected below can come only from UpdateChannelRec, which
    // finds the erased file gone.
    garden.UserCount = 5;  // a count left wrong by a node that went down
    Store(253, garden);
    // The quiet flag leaves out the event for the others, not the caller's own prompt, hence the
    // checks for no event at Bob's side and for prompt 32914 at Ann's.
    ASSERT_TRUE(ChangeArea(ann.session.chatFile, kMainChannel, true, true));
    EXPECT_FALSE(home_.Exists(ChatFile("GARDEN.DAT")));
    EXPECT_EQ(Stored(253).UserCount, 0);
    EXPECT_EQ(Stored(kMainChannel).UserCount, 2);
    EXPECT_FALSE(NextFromOthers(bob, ev));  // a quiet join is not announced
    EXPECT_EQ(ann.door.PromptNumbers().back(), 32914);
    ann.door.prompts.clear();
    // Asking for the area he is already in changes nothing and gives prompt 32916 alone.
    EXPECT_TRUE(ChangeArea(ann.session.chatFile, kMainChannel, true, false));
    EXPECT_EQ(ann.door.PromptNumbers(), std::vector<uint16_t>{32916});
    EXPECT_TRUE(ChannelFileFree());
}

TEST_F(ChannelTest, JoiningAModeratedChannelNamesItsModerator) {
    // The moderator's name comes from node 4's name record, so that node must be known before Ann
    // joins.
    PutInChat(4, "Mod Erator", 12);
    ChannelRec garden = Stored(253);
    garden.ChannelType = kAreaModerated;
    garden.ModeratorNode = 4;
    Store(253, garden);
    ChatNode ann(3, "Ann");
    InNode in(ann);
    ASSERT_TRUE(ChangeArea(ann.session.chatFile, 253, true, false));
    EXPECT_TRUE(ann.session.moderated);
    EXPECT_EQ(ann.session.moderatorNode, 4);
    // The normal arrival prompt comes first and the moderator prompt second.
    ASSERT_EQ(ann.door.prompts.size(), 2u);
    EXPECT_EQ(ann.door.prompts[1].number, 32915);
    EXPECT_EQ(ann.door.prompts[1].sub1, "Mod Erator");
}

// Each case sets the type and the user count, then gives what must remain. With one user left,
// channel 253 turns from moderated to public, while node area 4 is wiped to zeros; with more users
// the type stays and only the count falls by one.
TEST_F(ChannelTest, TheLastLeaverEndsTheModerationAndClearsANodesArea) {
    const struct {
        uint16_t area;
        uint8_t type;
        uint16_t users;
        uint8_t typeAfter;
        uint16_t usersAfter;
        bool cleared;
    } cases[] = {
        {253, kAreaModerated, 1, kAreaPublic, 0, false},
        {253, kAreaModerated, 2, kAreaModerated, 1, false},
        {4, kAreaPrivateModerated, 1, kAreaFree, 0, true},
        {4, kAreaPrivateModerated, 3, kAreaPrivateModerated, 2, false},
        {4, kAreaPrivate, 0, kAreaFree, 0, true},  // a count already at 0 stays there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area * 100 + c.users);
        ChatNode mod(4, "Mod Erator");
        InNode in(mod);
        // Area 4 is still free or was cleared by an earlier case, so its record is built anew,
        // while channel 253 keeps its name and file from the list.
        ChannelRec rec = c.area == 4 ? Channel("Mod Erator", "CHAN4", {}, c.type) : Stored(c.area);
        rec.ChannelType = c.type;
        rec.ModeratorNode = 4;
        Store(c.area, rec);
        ASSERT_TRUE(ChangeArea(mod.session.chatFile, c.area, true, true));
        const bool moderated = c.type == kAreaModerated || c.type == kAreaPrivateModerated;
        ASSERT_EQ(mod.session.moderated, moderated);
        rec = Stored(c.area);
        // The join has just counted this node in, so the count under test is put in place
        // afterwards.
        rec.UserCount = c.users;
        Store(c.area, rec);
        int ended = 0;
        mod.session.endModeration = [&] { ++ended; };
        LeaveChat();
        // The callback is due only when the session is moderated and the leaving node is the
        // moderator, which here is node 4 itself.
        EXPECT_EQ(ended, moderated ? 1 : 0);
        EXPECT_EQ(mod.session.currentArea, 0);
        EXPECT_FALSE(mod.session.chatFile);
        const ChannelRec after = Stored(c.area);
        EXPECT_EQ(after.ChannelType, c.typeAfter);
        EXPECT_EQ(after.UserCount, c.usersAfter);
        // The moderator is dropped exactly when the count reaches 0.
        EXPECT_EQ(after.ModeratorNode, c.usersAfter == 0 ? 0 : 4);
        EXPECT_EQ(Records({after}) == std::string(245, '\0'), c.cleared);
        EXPECT_TRUE(ChannelFileFree());
        EXPECT_TRUE(mod.door.logged.empty());
    }
}

TEST_F(ChannelTest, LockMisuseIsAFatalChatError) {
    ChatNode ann(3, "Ann");
    // This session starts without an open CHAT.DAT, which is what the first error needs.
    InNode in(ann, false);
    EXPECT_FALSE(LockChannelFile());
    ASSERT_EQ(ann.door.logged.size(), 1u);
    EXPECT_EQ(ann.door.logged[0], "Lock called before open! (error 999)");
    EXPECT_TRUE(ann.session.done);

    // Reset so that the second error has to set it again.
    ann.session.done = false;
    ASSERT_TRUE(OpenChannelFile());
    // The file is open now but not locked, so the lock count is 0 where UpdateChannelRec demands
    // 1.
    UpdateChannelRec(kMainChannel, ChatDir() + "MAIN.DAT");
    ASSERT_EQ(ann.door.logged.size(), 2u);
    EXPECT_EQ(ann.door.logged[1], "Lock Count error in UpdateChannelRec");
    EXPECT_TRUE(ann.session.done);

    // Locks do not nest: a second lock is granted at once and one unlock ends it.
    ASSERT_TRUE(LockChannelFile());
    // The second lock returns early without raising the count, so the single unlock below frees
    // the file.
    ASSERT_TRUE(LockChannelFile());
    EXPECT_EQ(ann.session.channels.lockCount, 1);
    EXPECT_FALSE(ChannelFileFree());
    ASSERT_TRUE(UnlockChannelFile());
    EXPECT_EQ(ann.session.channels.lockCount, 0);
    EXPECT_TRUE(ChannelFileFree());
}

TEST_F(ChannelTest, AnAreaWhoseChatFileCannotBeOpenedIsAnInternalError) {
    ChatNode ann(3, "Ann");
    InNode in(ann);
    // Refuses only the creation of MAIN.DAT, with error 5 as the log shows; a result of 0 lets
    // every other operation through.
    dos::SetFaultHook([](dos::Op op, const std::string& path, uint32_t&) -> uint16_t {
        return op == dos::Op::Create && path.find("MAIN.DAT") != std::string::npos ? dos::kAccessDenied : 0;
    });
    EXPECT_FALSE(ChangeArea(ann.session.chatFile, kMainChannel, true, false));
    dos::SetFaultHook({});
    // The reports climb from the inside out: the open itself, then JoinArea with 414, then
    // ChangeArea with 418. The count stays 0 because the record is written only after a successful
    // open.
    const std::vector<std::string> want = {"Unable to open chat file: \"" + ChatDir() + "MAIN.DAT\" (error 5)",
                                           "Internal Error 414", "Internal Error 418"};
    EXPECT_EQ(ann.door.logged, want);
    EXPECT_EQ(Stored(kMainChannel).UserCount, 0);
    EXPECT_EQ(ann.session.currentArea, 0);
    EXPECT_TRUE(ChannelFileFree());
}

// A fake clock that runs a step of the test at its n-th sleep.
class ActingClock : public FakeClock {
public:
    // The number of the sleep after which act runs; 0 never matches, since the check comes after a
    // sleep.
    int at = 0;
    std::function<void()> act;
    void SleepMs(int64_t ms) override {
        FakeClock::SleepMs(ms);
        if (Sleeps() == at && act) act();
    }
};

TEST_F(ChannelTest, AReadWaitsOutAnotherNodesLockOfTheWholeFile) {
    ActingClock acting;
    ScopedClock use(acting);
    dos::Handle other;
    ASSERT_EQ(dos::Open(ChatDir() + "CHAT.DAT", kFileModeShared, other), 0);
    // The range is the whole file, 254 records, held through a second handle so that it stands in
    // the way of the session's own.
    ASSERT_EQ(dos::Lock(other, 0, 254 * 245), 0);  // another node's join under way
    // The first read and the tries after sleeps 1 and 2 meet the lock; the one after sleep 3
    // succeeds, so exactly three sleeps are expected.
    acting.at = 3;
    acting.act = [&] { dos::Unlock(other, 0, 254 * 245); };
    ChannelRec rec;
    {
        ScopedChat inBase(base_);
        ASSERT_TRUE(ReadChannelRec(252, rec));
    }
    EXPECT_EQ(rec.Name.str(), "Games Room");
    EXPECT_EQ(acting.Sleeps(), 3);
    // A lock that stays gives up after the retries.
    ASSERT_EQ(dos::Lock(other, 0, 254 * 245), 0);
    ScopedChat inBase(base_);
    EXPECT_FALSE(ReadChannelRec(252, rec));
    // Adds to the 3 sleeps above: each retry costs one sleep, and the first try costs none.
    EXPECT_EQ(acting.Sleeps(), 3 + kLockRetries);
    dos::Close(other);
}

TEST_F(ChannelTest, WhoMayEnterANodesArea) {
    ChatNode ann(3, "Ann");
    ScopedChat use(ann.session);
    ann.session.currentArea = 6;
    // The invitation to area 5 is stored one bit higher, in bit 6.
    BitSet(ann.session.invitations, 5 + 1);
    const struct {
        uint16_t area;
        uint8_t type;
        bool may;
    } cases[] = {
        {252, kAreaPublic, true},  {300, kAreaFree, true},    {3, kAreaPrivate, true},
        {3, kAreaPublic, false},   {6, kAreaPrivateModerated, true}, {5, kAreaPrivate, true},
        {8, kAreaPrivate, false},  {5, kAreaFree, false},
    };
    for (const auto& c : cases) {
        ChannelRec r = Channel("x", "X", {}, c.type);
        EXPECT_EQ(CanJoinChannel(c.area, r), c.may) << c.area << " " << int(c.type);
    }
}

// Uses the base fixture, so the list comes from the sample home and not from ChannelTest. It also
// holds three channels, and each of the last two is tried with a profile that may not see it and
// then with one that may.
TEST_F(ChatTest, TheSampleHomesChannelsAreJoinableByTheirProfiles) {
    ASSERT_TRUE(CreateChannelFile());
    EXPECT_EQ(home_.ReadFile(ChatFile("CHAT.DAT")).size(), 254u * 245);
    ASSERT_TRUE(OpenChannelFile());
    const struct {
        const char* name;
        uint16_t profileBit;  // NEW 1, NORMAL 2, SYSOP 3
        int area;
    } cases[] = {{"main", 1, 251}, {"prog", 1, -1}, {"prog", 2, 252}, {"sysops", 2, -1}, {"sysops", 3, 253}};
    for (const auto& c : cases) {
        base_.profileBit = c.profileBit;
        uint16_t area = 0;
        ChannelRec rec;
        const bool found = FindArea(c.name, area, rec, true);
        EXPECT_EQ(found ? int(area) : -1, c.area) << c.name << " " << c.profileBit;
    }
}

}  // namespace
}  // namespace tv::chat

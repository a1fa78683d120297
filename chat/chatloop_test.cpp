#include "chat/chatloop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "chat/chatroom_support.h"
#include "chat/moderation.h"
#include "common/checkedmem.h"
#include "common/nodeinfo.h"
#include "platform/dosfs.h"

namespace tv::chat {
namespace {

using testing::RoomNode;
using testing::ChatRoomTest;
using testing::InNode;

using ChatLoopTest = ChatRoomTest;

TEST_F(ChatLoopTest, TalkReachesTheOthersAndNotTheSender) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn"), dave(3, "Dave Ortiz");
    Enter(bob, 3);
    Enter(carol, 4);
    Enter(dave, 5);
    for (RoomNode* n : {&bob, &carol, &dave}) Shown(*n);  // the joins

    Say(bob, "hello, both of you");
    EXPECT_EQ(Shown(carol), "Bob Keller: hello, both of you\n");
    EXPECT_EQ(Shown(dave), "Bob Keller: hello, both of you\n");
    EXPECT_EQ(Shown(bob), "");  // its own event is read and passed over
    EXPECT_EQ(carol.door.othersText, std::vector<std::string>{"hello, both of you"});

    // Nobody else hears a caller alone in his channel; he is told so.
    {
        ScopedChat use(dave.session);
        ASSERT_TRUE(ChangeArea(dave.session.chatFile, 252, true, false));
    }
    dave.door.Forget();
    Say(dave, "anybody?");
    EXPECT_TRUE(dave.door.Showed(32803));
    EXPECT_EQ(Shown(bob), "Dave Ortiz has left the channel.\n");
}

TEST_F(ChatLoopTest, TheFirstPollComesAtOnceAndTheNextAfterARandomInterval) {
    RoomNode bob(1, "Bob Keller");
    Enter(bob, 3);
    ScopedChat use(bob.session);
    EXPECT_EQ(TimerRemainingTicks(bob.session.pollTimer), 1);
    const int32_t poll = board().Config.ChatPollTicks;
    int32_t lowest = 2 * poll, highest = 0;
    for (int i = 0; i < 200; ++i) {
        clock_.Advance(37 * i + 3);  // polls at all sorts of hundredths
        const int32_t t = NextPollTicks();
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
    }
    EXPECT_GE(lowest, poll);
    EXPECT_LE(highest, 2 * poll - 1);
    EXPECT_LT(lowest, highest);
    // A pass before the timer runs out reads nothing; the pass after it reads and restarts it.
    IdlePass();
    const int32_t left = TimerRemainingTicks(bob.session.pollTimer);
    EXPECT_GE(left, poll - 1);
    EXPECT_LE(left, 2 * poll);
}

TEST_F(ChatLoopTest, LinesAreCommandsPrivateLinesTheChatScreenOrTalk) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn");
    Enter(bob, 3);
    Enter(carol, 4);
    Shown(bob);
    Shown(carol);
    const size_t shownBefore = bob.door.displayed.size();
    auto screens = [&] { return bob.door.displayed.size() - shownBefore; };
    const struct {
        const char* line;
        std::vector<uint16_t> prompts;  // what Bob is shown
        const char* sub1;               // @SUB1@ of the last of them
        const char* carolSees;
        size_t screens;  // chat screens shown so far
    } cases[] = {
        {"//hello", {32891}, "", "", 0},                                  // no partner yet
        {"/", {32775}, "", "", 0},
        {"/ /", {32775}, "", "", 0},
        {"/ where is the word", {}, "", "", 0},                           // no word: dropped
        {"/carol how are you?", {32820}, "Carol Dunn", "Bob Keller (private): how are you?\n", 0},
        {"//fine, I hope", {32820}, "Carol Dunn", "Bob Keller (private): fine, I hope\n", 0},
        {"/car", {32820}, "Carol Dunn", "Bob Keller (private): \n", 0},  // no message
        {"/zelda are you there", {32917}, "zelda are you there", "", 0},
        {"//again", {32891}, "", "", 0},                                  // the partner was cleared
        {"?", {}, "", "", 1},
        {"\"?\"", {}, "", "", 2},
        {"?!", {}, "", "Bob Keller: ?!\n", 2},
        {"", {32774, 32804, 32775}, "", "", 2},
    };
    for (const auto& c : cases) {
        bob.door.Forget();
        Say(bob, c.line);
        EXPECT_EQ(bob.door.PromptNumbers(), c.prompts) << c.line;
        if (c.prompts.size() == 1 && *c.sub1) {
            EXPECT_EQ(bob.door.prompts.back().sub1, c.sub1) << c.line;
        }
        EXPECT_EQ(Shown(carol), c.carolSees) << c.line;
        EXPECT_EQ(screens(), c.screens) << c.line;
        EXPECT_FALSE(bob.session.done) << c.line;
    }
    EXPECT_EQ(bob.door.subs[2], "Public");
    // A private line keeps its colours: the event's text is wrapped in them.
    Say(bob, "/carol x");
    ChatRec rec;
    {
        ScopedChat use(carol.session);
        ASSERT_TRUE(carol.session.chatFile->GetRec(rec));
    }
    EXPECT_EQ(rec.Action, kEvPrivate);
    EXPECT_EQ(rec.To, 2);
    EXPECT_EQ(rec.Text.str(), "@1F@x@07@");
    for (const char* quit : {"/QUIT", "/exit"}) {
        bob.session.done = false;
        Say(bob, quit);
        EXPECT_TRUE(bob.session.done) << quit;
    }
}

TEST_F(ChatLoopTest, AProfaneLineIsRefusedAndTheRingStaysAsItWas) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn");
    Enter(bob, 3);
    Enter(carol, 4);
    for (RoomNode* n : {&bob, &carol}) {
        ScopedChat use(n->session);
        ASSERT_TRUE(ChangeArea(n->session.chatFile, 252, true, false));  // Programmers: a word list
    }
    Shown(carol);
    Say(bob, "a fine line");
    const std::string ring = home_.ReadFile(ChatFile("PROG.DAT")), log = home_.ReadFile(ChatFile("PROG.LOG"));
    bob.door.Forget();
    Say(bob, "what the HECK is this");
    EXPECT_EQ(bob.door.PromptNumbers(), std::vector<uint16_t>{32890});
    EXPECT_EQ(home_.ReadFile(ChatFile("PROG.DAT")), ring);
    EXPECT_EQ(home_.ReadFile(ChatFile("PROG.LOG")), log);
    EXPECT_EQ(Shown(carol), "Bob Keller: a fine line\n");
}

TEST_F(ChatLoopTest, NoEventIsShownWhileTheCallerTypes) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn");
    Enter(bob, 3);
    Enter(carol, 4);
    Turn(bob);
    Turn(carol);
    Say(carol, "are you there?");
    bob.door.Forget();
    bob.door.keyWaiting = true;  // Bob has begun a line
    {
        ScopedChat use(bob.session);
        clock_.Advance(3000);
        EXPECT_FALSE(IdleWaiting());
    }
    bob.door.keyWaiting = false;
    bob.door.input = {"just a moment"};
    Turn(bob);  // his line is read first ...
    EXPECT_EQ(bob.door.TakeScreen(), "> just a moment\n");
    Turn(bob);  // ... and the event is shown at the next poll
    EXPECT_EQ(bob.door.TakeScreen(), "> \b\b  \b\bCarol Dunn: are you there?\n> \b\b  \b\b> ");
    EXPECT_EQ(Shown(carol), "Bob Keller: just a moment\n");
}

TEST_F(ChatLoopTest, LeavingClearsTheNameAndTheActivityAndCountsTheUserOut) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn");
    Enter(carol, 4);
    LogIn(bob, 3);
    bob.door.input = {"hello", "/QUIT"};
    {
        ScopedChat use(bob.session);
        RunChat("Bob Keller");
    }
    EXPECT_TRUE(bob.door.input.empty());
    EXPECT_EQ(bob.door.prompts.back().number, 32892);
    EXPECT_EQ(Shown(carol), "Bob Keller has joined the channel.\nBob Keller: hello\n"
                            "Bob Keller has left the chat.\n");
    NameRec name;
    ASSERT_TRUE(GetName(1, name));
    const NameRec zero{};
    EXPECT_EQ(std::memcmp(&name, &zero, sizeof name), 0);
    NodeInfoRec node;
    ASSERT_TRUE(ReadNodeRec(1, node, false));
    EXPECT_EQ(node.Activity, kActNone);
    ASSERT_TRUE(ReadNodeInfoMaster(false));
    EXPECT_EQ(nodeInfo().master.ChatUsers, 1);  // two at Bob's entry, Carol is left
    ChannelRec main;
    {
        ScopedChat use(carol.session);
        ASSERT_TRUE(ReadChannelRec(kMainChannel, main));
    }
    EXPECT_EQ(main.UserCount, 1);

    // The count of users in group chat never goes below 0.
    ASSERT_TRUE(ReadNodeInfoMaster(true));
    nodeInfo().master.ChatUsers = 0;
    ASSERT_TRUE(WriteNodeInfoMaster());
    {
        ScopedChat use(carol.session);
        FinishChatSession();
    }
    ASSERT_TRUE(ReadNodeInfoMaster(false));
    EXPECT_EQ(nodeInfo().master.ChatUsers, 0);
}

// A node that came up after this one last read NODEINFO's master record (a caller started by
// hand marks his node then) is counted all the same: nobody is told he is alone while he is not.
TEST_F(ChatLoopTest, EnteringCountsANodeThatCameUpMeanwhile) {
    RoomNode bob(1, "Bob Keller"), carol(2, "Carol Dunn");
    Enter(carol, 4);
    LogIn(bob, 3);
    BitClear(nodeInfo().master.ActiveNodes, 2);  // Bob's copy, read before Carol's node came up
    bob.door.input = {"hello", "/QUIT"};
    {
        ScopedChat use(bob.session);
        RunChat("Bob Keller");
    }
    EXPECT_FALSE(bob.door.Showed(32803));
    EXPECT_EQ(Shown(carol), "Bob Keller has joined the channel.\nBob Keller: hello\n"
                            "Bob Keller has left the chat.\n");
}

TEST_F(ChatLoopTest, ANameInUseMakesTheCallerChooseOneNobodyHas) {
    RoomNode carol(2, "Carol Dunn"), bob(1, "Carol Dunn");
    Enter(carol, 4);
    LogIn(bob, 3);
    // Empty lines are asked again; an abbreviation of a chat name, a user's name and another
    // user's alias are refused.
    bob.door.input = {"", "car", "alice MARTIN", "nick6", "zed smith"};
    {
        ScopedChat use(bob.session);
        ASSERT_TRUE(StartChatSession("Carol Dunn"));
    }
    EXPECT_EQ(bob.session.ownName, "Zed Smith");
    EXPECT_EQ(bob.door.PromptNumbers(),
              (std::vector<uint16_t>{32918, 32919, 32918, 32919, 32918, 32919, 32918, 32919}));
    EXPECT_EQ(bob.door.prompts[0].sub1, "Carol Dunn");
    EXPECT_EQ(bob.door.prompts[2].sub1, "car");
    EXPECT_EQ(bob.door.prompts[4].sub1, "alice MARTIN");
    EXPECT_EQ(bob.door.prompts[6].sub1, "nick6");
    EXPECT_EQ(bob.door.readLengths, (std::vector<size_t>{25, 25, 25, 25, 25}));
    NameRec name;
    ASSERT_TRUE(GetName(1, name));
    EXPECT_EQ(name.ChatName.str(), "Zed Smith");
    EXPECT_EQ(name.UserNumber, 3);
    NodeInfoRec node;
    ASSERT_TRUE(ReadNodeRec(1, node, false));
    EXPECT_EQ(node.Activity, kActGroupChat);

    // A caller who hangs up instead of choosing does not enter chat.
    RoomNode dave(3, "Carol Dunn");
    LogIn(dave, 5);
    dave.door.online = false;
    ScopedChat use(dave.session);
    EXPECT_FALSE(StartChatSession("Carol Dunn"));
    ASSERT_TRUE(GetName(3, name));
    EXPECT_TRUE(name.ChatName.empty());
}

TEST_F(ChatLoopTest, TheChatDirectoryIsMadeFirstAndItsFilesAreForTheSystemsNodesOnly) {
    board().Config.ChatPath = "C:\\BBS\\CHAT2\\";
    RoomNode bob(1, "Bob Keller");
    LogIn(bob, 3);
    {
        ScopedChat use(bob.session);
        RunChat("Bob Keller");  // no channels there: the main channel cannot be joined
    }
    EXPECT_TRUE(bob.door.Showed(32776));
    struct stat st;
    ASSERT_EQ(stat((home_.HomeLinux() + "/CHAT2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0770u);
    for (const char* f : {"CHAT.DAT", "CHTNAMES.DAT"}) {
        ASSERT_EQ(stat((home_.HomeLinux() + "/CHAT2/" + f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0660u) << f;
    }

    // The event file of a channel too.
    board().Config.ChatPath = "C:\\BBS\\CHAT\\";
    RoomNode carol(2, "Carol Dunn");
    LogIn(carol, 4);
    int checked = 0;
    carol.door.onRead = [&] {
        ++checked;
        ASSERT_EQ(stat((home_.HomeLinux() + "/CHAT/MAIN.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0660u);
    };
    carol.door.input = {"/QUIT"};
    ScopedChat use(carol.session);
    RunChat("Carol Dunn");
    EXPECT_EQ(checked, 1);
}

TEST_F(ChatLoopTest, RecountingSetsEachChannelsCountAndClearsStaleNames) {
    // Nodes 1 and 2 in the main channel, 3 left behind by an earlier caller, 4 in personal chat.
    PutInChat(1, "Bob Keller", 3, kMainChannel);
    PutInChat(2, "Carol Dunn", 4, kMainChannel);
    PutInChat(3, "Dave Ortiz", 5, kMainChannel);
    PutInChat(4, "Erin Walsh", 6, 0);
    NameRec erin;
    ASSERT_TRUE(GetName(4, erin));
    erin.AreaName = kPersonalChat;
    ASSERT_TRUE(PutName(4, erin));
    SetNodeInUse(3, 9);  // another caller is on node 3 now
    ASSERT_TRUE(CreateChannelFile());
    ASSERT_TRUE(OpenChannelFile());
    ChannelRec main;
    ASSERT_TRUE(ReadChannelRec(kMainChannel, main));
    main.UserCount = 7;
    ASSERT_TRUE(LockChannelFile());
    ASSERT_TRUE(WriteChannelRec(kMainChannel, main));
    ReleaseChannelFile();

    ASSERT_TRUE(ReadNodeInfoMaster(false));
    RecountChatUsers();
    ASSERT_TRUE(ReadChannelRec(kMainChannel, main));
    EXPECT_EQ(main.UserCount, 2);
    NameRec dave;
    ASSERT_TRUE(GetName(3, dave));
    EXPECT_TRUE(dave.ChatName.empty());
    ASSERT_TRUE(ReadNodeInfoMaster(false));
    EXPECT_EQ(nodeInfo().master.ChatUsers, 3);  // the personal chat counts as chat
}

}  // namespace
}  // namespace tv::chat

/*
 * Drives the chat's commands between simulated callers and checks what comes back. A test puts
 * nodes into areas, runs a command word on one of them, compares the prompt numbers its door
 * recorded, and then reads the events the other nodes received. The command functions take no
 * session argument, so they run while an InNode or ScopedChat for the right session is in scope.
 * The nodes meet in shared state, namely the board's options and the name, node and channel
 * records and chat files, so the order of steps within a test matters. A sysop command takes two
 * steps: the sender writes an event, and the test hands it to ReceiveSysopCommand under the
 * target's session.
 */
#include "chat/commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chat/chatfile.h"
#include "chat/chattext.h"
#include "chat/door_services.h"
#include "chat/test_support.h"
#include "common/checkedmem.h"
#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/users.h"

namespace tv::chat {
namespace {

using testing::ChatNode;
using testing::ChatTest;
using testing::InNode;
using Prompts = std::vector<uint16_t>;

// An abbreviation goes to the first word in the table it fits, so the short entries pin the
// table's order: "t" is TALK while TOPIC needs "to", and "un" is UNIGNORE while UNINVITE needs
// "uninv". Putting a new word ahead of these can change what callers' short forms do.
TEST(ChatCommands, WordsMatchInTableOrderAndSysopWordsOnlyInFull) {
    ChatSession s;
    ScopedChat use(s);
    const struct {
        const char* word;
        uint8_t caller, sysop;  // the code for an ordinary caller and for a sysop
    } cases[] = {
        {"?", kCmdChatScreen, kCmdChatScreen},  {"?help", kCmdChatScreen, kCmdChatScreen},
        {"e", kCmdExit, kCmdExit},              {"exit", kCmdExit, kCmdExit},
        {"EXITS", 0, 0},                        {"q", kCmdExit, kCmdExit},
        {"j", kCmdJoin, kCmdJoin},              {"c", kCmdCls, kCmdCls},
        {"ch", kCmdChannel, kCmdChannel},       {"CHANNEL", kCmdChannel, kCmdChannel},
        {"n", kCmdName, kCmdName},              {"ne", kCmdNext, kCmdNext},
        {"l", kCmdList, kCmdList},              {"lo", 0, 0},  // no abbreviation of LOGOFF
        {"u", kCmdUsers, kCmdUsers},            {"un", kCmdUnignore, kCmdUnignore},
        {"uninv", kCmdUninvite, kCmdUninvite},  {"t", kCmdTalk, kCmdTalk},
        {"to", kCmdTopic, kCmdTopic},           {"r", kCmdRespond, kCmdRespond},
        {"a", kCmdAction, kCmdAction},          {"as", kCmdAsk, kCmdAsk},
        {"g", kCmdGuest, kCmdGuest},            {"h", kCmdHelp, kCmdHelp},
        {"hi", kCmdHilite, kCmdHilite},         {"i", kCmdIgnore, kCmdIgnore},
        {"inv", kCmdInvite, kCmdInvite},        {"m", kCmdModerate, kCmdModerate},
        {"p", kCmdPage, kCmdPage},              {"s", kCmdSkipNext, kCmdSkipNext},
        {"w", kCmdWhoAmI, kCmdWhoAmI},          {"whon", kCmdWhoNext, kCmdWhoNext},
        {"LOGOFF", 0, kCmdSysLogOff},           {"logoffnow", 0, kCmdSysLogOff},
        {"lockout", 0, kCmdSysLockOut},         {"remove", 0, kCmdSysRemove},
        {"rem", 0, 0},                          {"endchat", 0, kCmdSysEndChat},
        {"ENDCHATX", 0, kCmdSysEndChat},        {"endch", 0, 0},
        {"sysjoin", 0, kCmdSysJoin},            {"sy", 0, 0},
        {"", 0, 0},                             {"x", 0, 0},
        {"bob", 0, 0},  // a private line to Bob
    };
    // Both lookups of a word differ only in securityFlags, so a difference between the two codes
    // can come only from the sysop right. The flag is set afresh for each lookup because the
    // session is shared by all rows.
    for (const auto& c : cases) {
        s.securityFlags = 0;
        EXPECT_EQ(LookupChatCommand(c.word), c.caller) << c.word;
        s.securityFlags = kSecSysop;
        EXPECT_EQ(LookupChatCommand(c.word), c.sysop) << c.word << " (sysop)";
    }
    // The two modes are opposites in length. With true the typed text must contain the whole word
    // at its start, so "logoffx" passes and "log" is too short; with false the typed text must be
    // a beginning of the word, so "log" passes and "logoffx" is too long. That is why "logoffnow"
    // is LOGOFF for a sysop while "EXITS" is nothing.
    EXPECT_TRUE(MatchCommandWord("logoffx", "LOGOFF", true));
    EXPECT_FALSE(MatchCommandWord("log", "LOGOFF", true));
    EXPECT_TRUE(MatchCommandWord("log", "LOGOFF", false));
    EXPECT_FALSE(MatchCommandWord("logoffx", "LOGOFF", false));
}

// Spaces are trimmed only at the ends of a part, so "ann lee" stays one name. An empty part ends
// the list instead of being skipped: "ann,,bob" loses Bob, and a leading comma leaves no names at
// all.
TEST(ChatCommands, NameListsStopAtTheFirstEmptyPart) {
    EXPECT_EQ(NameList(" ann lee , Bob,carl "), (std::vector<std::string>{"ANN LEE", "BOB", "CARL"}));
    EXPECT_EQ(NameList("ann,,bob"), std::vector<std::string>{"ANN"});
    EXPECT_EQ(NameList(",ann"), std::vector<std::string>{});
    EXPECT_EQ(NameList(""), std::vector<std::string>{});
}

// Fixture for the tests that need several nodes on one board. Its helpers are static and take the
// node to act for, so a test can switch between callers from line to line.
class CommandTest : public ChatTest {
protected:
    // GoogleTest calls this before each test body, so the channels are made before a node enters
    // one.
    void SetUp() override { MakeChannels(); }

    // The events addressed to n that it can read now.
    static std::vector<ChatRec> EventsFor(ChatNode& n) {
        // Reading uses up the events: a second call returns only what was written since the first.
        // Tests rely on this and also call it just to discard earlier events. It reads the file
        // the node's session has open now, so it must be called while the node is still in the
        // area where the events were written.
        InNode in(n);
        std::vector<ChatRec> v;
        ChatRec ev;
        while (n.session.chatFile->GetRec(ev)) {
            // A node's own broadcasts are left out, but an event addressed to its number is kept
            // whoever wrote it. Records that fail this test have been read all the same and don't
            // come back.
            if (ev.To == n.session.ownNode || (ev.To == kToEverybody && ev.FromNode != n.session.ownNode))
                v.push_back(ev);
        }
        return v;
    }
    // Reduces events to their codes in order of arrival, so one comparison checks their number,
    // kind and order.
    static std::vector<uint8_t> Actions(const std::vector<ChatRec>& v) {
        std::vector<uint8_t> a;
        for (const auto& e : v) a.push_back(e.Action);
        return a;
    }
    // Runs a command line's word and argument on n.
    static Prompts Run(ChatNode& n, const char* word, const char* argument = "") {
        // The session stays switched until the return value has been built. Prompts are cleared
        // before the command and not after it, so the result holds this command's prompts only,
        // and the caller can still look into n.door.prompts for their texts. The other recordings
        // of the door, such as displayed, go on growing from call to call.
        InNode in(n);
        n.door.prompts.clear();
        RunChatCommand(LookupChatCommand(word), argument);
        return n.door.PromptNumbers();
    }
    // Moves n to area, quietly.
    static void Move(ChatNode& n, uint16_t area) {
        InNode in(n);
        // ASSERT_TRUE leaves only this helper when it fails: the failure is recorded, but the
        // calling test goes on with the node in its old area.
        ASSERT_TRUE(ChangeArea(n.session.chatFile, area, true, true));
    }
    // Reads the record, changes two fields and writes it back, so that whatever else the node's
    // record holds is kept. The node must therefore have a readable record already.
    static void SetActivity(uint16_t node, uint8_t activity, const char* caller) {
        NodeInfoRec rec;
        ASSERT_TRUE(ReadNodeRec(node, rec, true));
        rec.Activity = activity;
        rec.CallerName = caller;
        ASSERT_TRUE(WriteNodeRec(node, rec));
    }
};

TEST_F(CommandTest, LockOutSetsTheCallersUserFlagAndLogsHimOff) {
    ChatNode sam(1, "Sam Sysop"), bob(2, "Bob"), carl(3, "Carl");
    Enter(sam);
    // Bob is in another channel than Sam, so the event reaches him only if it is written to the
    // file of the target's area and not of the sender's.
    Enter(bob, 1, 252);
    Enter(carl);
    sam.session.securityFlags = kSecSysop;
    // Drops what was shown so far, because Bob's prompts are compared as a whole further down.
    bob.door.prompts.clear();
    // The session keeps a pointer to this local record, and the lockout is checked in it. It
    // starts with one flag set to show that locking out adds its flag and leaves the others: the
    // result is kUserChatPage | kUserLockedOut.
    UsersRec bobsRecord{};
    bobsRecord.UserFlags = kUserChatPage;
    bob.session.user = &bobsRecord;

    // An ordinary caller's "/LOCKOUT bob" is no command: a private line to a user LOCKOUT.
    EXPECT_EQ(Run(carl, "lockout", "bob"), Prompts{});
    {
        InNode in(carl);
        EXPECT_EQ(LookupChatCommand("lockout"), kCmdNone);
    }

    EXPECT_EQ(Run(sam, "lockout", "bob"), Prompts{32896});
    // The sysop's confirmation carries the name as he typed it, "bob" and not "Bob", and the
    // number of the node it was matched to.
    EXPECT_EQ(sam.door.prompts[0].sub1, "bob");
    EXPECT_EQ(sam.door.subs[2], "2");
    const std::vector<ChatRec> got = EventsFor(bob);  // through Bob's channel's file
    ASSERT_EQ(Actions(got), std::vector<uint8_t>{kEvSysopCommand});
    // The command travels in Arg alone; the event has no text.
    EXPECT_EQ(got[0].Arg, kCmdLockOut);
    EXPECT_EQ(got[0].Text.len, 0);
    {
        InNode in(bob);
        ReceiveSysopCommand(got[0]);
    }
    EXPECT_EQ(int32_t(bobsRecord.UserFlags), kUserChatPage | kUserLockedOut);
    EXPECT_EQ(bob.door.logOffs, std::vector<int>{3});
    EXPECT_TRUE(bob.session.done);
    EXPECT_EQ(bob.door.PromptNumbers(), Prompts{32895});

    // The other three at their targets.
    const struct {
        const char* word;
        // The prompt the sysop gets and the one the target gets. The stacked column holds the
        // command lines queued for the target.
        uint16_t sent, shown;
        bool done, loggedOff;
        std::vector<std::string> stacked;
        uint16_t area = kMainChannel;
    } cases[] = {
        {"logoff", 32894, 32893, true, true, {}},
        {"remove", 32898, 32897, false, false, {"/JOIN"}, 252},
        {"remove", 32898, 32897, false, false, {}},  // in the main channel already: JOIN would take him away
        {"endchat", 32900, 32899, true, false, {}},
    };
    for (const auto& c : cases) {
        ChatNode dan(4, "Dan");
        Enter(dan, 0, c.area);
        // Dan is new in each round, but his prompts from entering must go before the target's
        // single prompt is compared.
        dan.door.prompts.clear();
        EXPECT_EQ(Run(sam, c.word, "dan"), Prompts{c.sent}) << c.word;
        const std::vector<ChatRec> ev = EventsFor(dan);
        ASSERT_EQ(ev.size(), 1u) << c.word;
        InNode in(dan);
        ReceiveSysopCommand(ev[0]);
        EXPECT_EQ(dan.door.PromptNumbers(), Prompts{c.shown}) << c.word;
        EXPECT_EQ(dan.session.done, c.done) << c.word;
        EXPECT_EQ(dan.door.logOffs.size(), c.loggedOff ? 1u : 0u) << c.word;
        EXPECT_EQ(dan.door.stacked, c.stacked) << c.word;
        ASSERT_TRUE(ChangeArea(dan.session.chatFile, 253, true, true));  // out of Sam's channel
    }
    // Empties Carl's queue, so that the check after the two failed commands sees only what they
    // might have written to the main channel.
    EventsFor(carl);
    // Nobody by that name, or the sysop himself: nothing is sent.
    EXPECT_EQ(Run(sam, "endchat", "zed"), Prompts{32823});
    // The sysop's own name gives the same prompt as an unknown one, so he can't aim these commands
    // at himself.
    EXPECT_EQ(Run(sam, "endchat", "sam"), Prompts{32823});
    EXPECT_TRUE(EventsFor(carl).empty());
}

// Complements the REMOVE rows above, where the move is left to a stacked "/JOIN". Here the area
// has already changed when ReceiveSysopCommand returns, and nothing is stacked.
TEST_F(CommandTest, RemoveTakesTheCallerToTheMainChannelAlsoWhereJoinAloneAsksForAChannel) {
    // Without the JOIN toggle a JOIN alone only asks which channel: the move is made at once.
    board().Config.ChatOptions = 0;
    ChatNode sam(1, "Sam Sysop"), dan(4, "Dan");
    Enter(sam);
    Enter(dan, 0, 252);
    sam.session.securityFlags = kSecSysop;
    // Gives Dan the floor in channel 252, so the last check can show that being removed takes it
    // from him as an ordinary change of channel does.
    dan.session.hasFloor = true;
    EXPECT_EQ(Run(sam, "remove", "dan"), Prompts{32898});
    const std::vector<ChatRec> ev = EventsFor(dan);
    ASSERT_EQ(ev.size(), 1u);
    InNode in(dan);
    ReceiveSysopCommand(ev[0]);
    EXPECT_EQ(dan.session.currentArea, kMainChannel);
    const Prompts shown = dan.door.PromptNumbers();
    // Only the first two prompts are pinned: the notice of the removal must come before the one of
    // the joining. Checking the size first keeps the two index accesses below within the vector.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], 32897);
    EXPECT_EQ(shown[1], 32914);
    EXPECT_TRUE(dan.door.stacked.empty());
    EXPECT_FALSE(dan.session.hasFloor);
}

TEST_F(CommandTest, InviteAllInvitesEverybodyWhoIsNotThereAlready) {
    ChatNode ann(1, "Ann"), bob(2, "Bob"), carl(3, "Carl"), dora(4, "Dora"), eve(5, "Eve");
    Enter(ann, 2, 1);  // her own area
    Enter(bob, 1, 1);  // already with her
    Enter(carl);
    Enter(dora, 2, 252);
    Enter(eve);
    // Personal chat is marked in the name record by its AreaName together with area number 0.
    // Changing the record is enough, since the inviting node looks there for where a user is.
    NameRec evesRec;
    ASSERT_TRUE(GetName(5, evesRec));
    evesRec.AreaName = kPersonalChat;  // and then into personal chat
    evesRec.AreaNumber = 0;
    ASSERT_TRUE(PutName(5, evesRec));
    // Called to use up Bob's earlier events; the vector itself isn't looked at again.
    const std::vector<ChatRec> before = EventsFor(bob);

    EXPECT_EQ(Run(ann, "invite", "all"), Prompts{32832});
    EXPECT_TRUE(EventsFor(bob).empty());
    // Carl is in the main channel and Dora in 252, so one command has to write to the files of two
    // areas. Each gets exactly one event, while Ann sees a single prompt for the whole command.
    for (ChatNode* n : {&carl, &dora}) {
        const std::vector<ChatRec> ev = EventsFor(*n);
        ASSERT_EQ(Actions(ev), std::vector<uint8_t>{kEvInvited}) << n->session.ownName;
        EXPECT_EQ(ev[0].FromNode, 1);
        EXPECT_EQ(ev[0].FromName.str(), "Ann");
    }
    EXPECT_TRUE(EventsFor(eve).empty());
    EXPECT_TRUE(ann.door.lines.empty());

    // UNINVITE ALL reaches those in the area too.
    EXPECT_EQ(Run(ann, "uninvite", "ALL"), Prompts{32833});
    EXPECT_EQ(Actions(EventsFor(bob)), std::vector<uint8_t>{kEvUninvited});
    EXPECT_EQ(Actions(EventsFor(carl)), std::vector<uint8_t>{kEvUninvited});

    // Outside one's own area neither works; UNINVITE does for a moderator.
    EXPECT_EQ(Run(carl, "invite", "all"), Prompts{32838});
    EXPECT_EQ(Run(carl, "uninvite", "all"), (Prompts{32839, 32840}));
    carl.session.moderated = true;
    // Node 3 is Carl himself. With moderated set and his own number as moderatorNode he counts as
    // the moderator, and the same command that was just refused goes through.
    carl.session.moderatorNode = 3;
    EXPECT_EQ(Run(carl, "uninvite", "all"), Prompts{32833});
}

// The rows run on the same nodes without reading events in between, so the totals below add up
// over all rows: Bert has two invitations, from "zed, bert" and "bert,,carl", and Carl one, from
// the first row. The ambiguous "b" invites nobody.
TEST_F(CommandTest, InvitingByName) {
    ChatNode ann(1, "Ann"), bob(2, "Bob"), bert(3, "Bert"), carl(4, "Carl");
    Enter(ann, 2, 1);
    Enter(bob, 1, 1);
    Enter(bert);
    Enter(carl, 1, 252);
    const struct {
        const char* argument;
        Prompts prompts;
        // For a user who was found this is his chat name. For no match or several it is the whole
        // argument as typed, so "zed, bert" appears in full although only "zed" failed; the list
        // then goes on to Bert.
        std::vector<std::string> sub1;
    } cases[] = {
        {"carl", {32835}, {"Carl"}},
        {"bob", {32834}, {"Bob"}},          // already here
        {"ann", {32837}, {"ann"}},          // herself
        {"b", {32824}, {"b"}},              // Bob or Bert
        {"zed, bert", {32823, 32835}, {"zed, bert", "Bert"}},
        {"bert,,carl", {32835}, {"Bert"}},  // the empty part ends the list
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(ann, "invite", c.argument), c.prompts) << c.argument;
        std::vector<std::string> sub1;
        for (const auto& p : ann.door.prompts) sub1.push_back(p.sub1);
        EXPECT_EQ(sub1, c.sub1) << c.argument;
    }
    EXPECT_EQ(Actions(EventsFor(carl)), std::vector<uint8_t>{kEvInvited});
    EXPECT_EQ(Actions(EventsFor(bert)), (std::vector<uint8_t>{kEvInvited, kEvInvited}));
    // Unlike INVITE, UNINVITE takes a name that is already in the area. Bob's only event is this
    // one, which also shows that the refused invitation wrote nothing to him.
    EXPECT_EQ(Run(ann, "uninvite", "bob"), Prompts{32836});
    EXPECT_EQ(Actions(EventsFor(bob)), std::vector<uint8_t>{kEvUninvited});

    // A caller in personal chat reads no events: the inviter is told so and nothing is written.
    NameRec r;
    ASSERT_TRUE(GetName(3, r));
    r.AreaName = kPersonalChat;
    r.AreaNumber = 0;
    ASSERT_TRUE(PutName(3, r));
    for (const char* command : {"invite", "uninvite"}) {
        EXPECT_EQ(Run(ann, command, "bert"), Prompts{32874}) << command;
        ASSERT_FALSE(ann.door.prompts.empty());
        EXPECT_EQ(ann.door.prompts[0].sub1, "Bert");
    }
    EXPECT_TRUE(EventsFor(bert).empty());
}

TEST_F(CommandTest, ANameMustBeFreeAsItWillBeStored) {
    board().Config.ChatOptions = kChatAliases;
    // Declared ahead of the nodes because Ann's session gets a pointer to it; locals are destroyed
    // in reverse order, so it outlives her.
    TUsersDatabase db;
    ASSERT_TRUE(db.Init());
    ChatNode ann(1, "Ann"), bob(2, std::string(25, 'B'));
    Enter(ann);
    Enter(bob);
    ann.session.users = &db;
    UsersRec alice;
    ASSERT_EQ(FoundUserNumber(db, "Alice Martin", alice), 2);
    {
        // Ann is Alice Martin's caller (user 2): her own name and alias are hers to use.
        NameRec own;
        // The name record's user number ties a node to an account. With 2 in it, "Alice Martin"
        // and "nick1" belong to the caller herself, and the check for names in use must let them
        // pass.
        ASSERT_TRUE(GetName(1, own));
        own.UserNumber = 2;
        ASSERT_TRUE(PutName(1, own));
    }
    // Prompt 32883 is the accepted change, 32881 and 32882 are refusals, and 0 stands for no
    // prompt at all. Accepted names take effect at once, so the rows must stay in order: Ann
    // becomes nick1, then Alice Martin, then Annie.
    const struct {
        std::string name;
        uint16_t prompt;
    } cases[] = {
        {"Sam Sysop", 32881},                       // another user's name
        {"sam sysop", 32881},
        {"nick6", 32882},                           // another user's alias
        {"nick1", 32883},                           // her own alias
        {"BBBBBBBBBBBBBBBBBBBBBBBBB", 32882},       // Bob's chat name
        {std::string(25, 'b') + "xyz", 32882},      // the same once cut to 25
        {"", 0},
        {"Alice Martin", 32883},                    // her own
        {"Annie", 32883},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(ann, "name", c.name.c_str()), c.prompt ? Prompts{c.prompt} : Prompts{}) << c.name;
    }
    EXPECT_EQ(ann.session.ownName, "Annie");
    NameRec own;
    ASSERT_TRUE(GetName(1, own));
    EXPECT_EQ(own.ChatName.str(), "Annie");
    std::vector<ChatRec> ev = EventsFor(bob);
    // Three of the nine rows succeed, so there are three events; refused names announce nothing.
    // FromName is the name before the change and Text the new one, which lets readers follow the
    // chain from "Ann" to "Annie".
    ASSERT_EQ(Actions(ev), (std::vector<uint8_t>{kEvNameChanged, kEvNameChanged, kEvNameChanged}));
    EXPECT_EQ(ev[0].FromName.str(), "Ann");
    EXPECT_EQ(ev[0].Text.str(), "nick1");
    EXPECT_EQ(ev[2].FromName.str(), "Alice Martin");
    EXPECT_EQ(ev[2].Text.str(), "Annie");
    // A long new name is stored cut to 25.
    EXPECT_EQ(Run(ann, "name", "Annabella Maria Theresa Long"), Prompts{32883});
    EXPECT_EQ(ann.session.ownName, "Annabella Maria Theresa L");
    // Without chat aliases nobody changes his name.
    board().Config.ChatOptions = 0;
    EXPECT_EQ(Run(ann, "name", "Zed"), Prompts{32880});
    EXPECT_EQ(ann.session.ownName, "Annabella Maria Theresa L");
}

TEST_F(CommandTest, ChannelsPastTheFirst250AreJoinedAsTheOthers) {
    ChatNode ann(1, "Ann");
    Enter(ann);
    ann.session.profileBit = 2;
    const uint16_t areas[] = {501, 502, 3250};
    {
        InNode in(ann);
        ChannelRec main;
        ASSERT_TRUE(ReadChannelRec(kMainChannel, main));
        for (uint16_t area : areas) {
            // Starting from the main channel's record carries over its access settings, so these
            // channels are open to whoever may use that one. Only the name and the file name are
            // made different, as the join goes by name and each channel needs its own chat file.
            ChannelRec far = main;
            far.Name = "Far " + std::to_string(area);
            far.FileName = "FAR" + std::to_string(area);
            ASSERT_TRUE(WriteChannelRec(area, far));
        }
    }
    for (uint16_t area : areas) {
        EXPECT_EQ(Run(ann, "join", ("far " + std::to_string(area)).c_str()), Prompts{32914}) << area;
        EXPECT_EQ(ann.session.currentArea, area);
    }
}

TEST_F(CommandTest, JoinFindsTheTargetAndChecksTheInvitation) {
    ChatNode ann(1, "Ann"), bob(2, "Bob");
    Enter(ann);
    Enter(bob, 1, 2);  // Bob in his own area
    ann.session.profileBit = 2;
    ann.session.conference.DisplayPath = home_.home().homeDos + "DISPLAY\\";
    int whoIsHere = 0, endings = 0;
    ann.session.showWhoIsHere = [&] { ++whoIsHere; };
    ann.session.endModeration = [&] { ++endings; };
    // Puts every mark of standing on her, so that a join can be seen to clear or keep them. The 9
    // only has to be other than zero.
    auto standing = [&] {
        ann.session.guest = ann.session.hasFloor = ann.session.hasAsked = true;
        ann.session.floorHolder = 9;
    };
    // Leaves hasAsked out; the loop below checks it separately.
    auto cleared = [&] { return !ann.session.guest && !ann.session.hasFloor && !ann.session.floorHolder; };

    board().Config.ChatOptions = 0;
    standing();
    EXPECT_EQ(Run(ann, "j"), Prompts{32921});
    EXPECT_FALSE(cleared());  // this refusal keeps the standing
    // The standing (guest, floor, ask) belongs to the channel: it goes only with a change of area.
    const struct {
        const char* argument;
        Prompts prompts;
        uint16_t area;
    } cases[] = {
        {"main", {32813}, kMainChannel},      // already there
        {"zzz", {32810}, kMainChannel},
        {"bob", {32811}, kMainChannel},       // Bob's area without an invitation
        {"sysops", {32810}, kMainChannel},    // not for profile 2
        {"prog", {32914}, 252},               // its join file, then who is here
        {"ax", {32810}, 252},                 // no area "ax"; her name begins with "A", not "a"
        {"Ax", {32914}, 1},                   // so this is her own area
        {"main", {32914}, kMainChannel},
    };
    // Each row starts in the area where the one before ended, so the area column is a path: main,
    // 252 with "prog", area 1 with "Ax", and back to main. Moving a row changes what the later
    // ones test. Standing is set again each time because a successful move clears it.
    for (const auto& c : cases) {
        standing();
        const uint16_t before = ann.session.currentArea;
        EXPECT_EQ(Run(ann, "join", c.argument), c.prompts) << c.argument;
        EXPECT_EQ(ann.session.currentArea, c.area) << c.argument;
        EXPECT_EQ(cleared(), c.area != before) << c.argument;
        EXPECT_EQ(ann.session.hasAsked, c.area == before) << c.argument;
    }
    // Displays add up over the rows, yet only the Programmers channel has shown a file, named
    // after its FileName with JOIN added.
    EXPECT_EQ(ann.door.displayed, std::vector<std::string>{home_.home().homeDos + "DISPLAY\\PROGJOIN"});
    // Three of the rows changed the area, and the hook ran once for each of them; the refused
    // joins didn't call it.
    EXPECT_EQ(whoIsHere, 3);

    // A full channel turns her away: neither its join file nor who is there is shown.
    {
        InNode in(ann);
        ChannelRec prog;
        ASSERT_TRUE(ReadChannelRec(252, prog));
        // A limit of 1 with one user counted makes the channel full without another node having to
        // enter it.
        prog.UserLimit = prog.UserCount = 1;
        ASSERT_TRUE(WriteChannelRec(252, prog));
    }
    standing();
    EXPECT_EQ(Run(ann, "join", "prog"), Prompts{32913});
    EXPECT_EQ(ann.session.currentArea, kMainChannel);
    EXPECT_FALSE(cleared());  // she stays, and so does her standing
    EXPECT_EQ(ann.door.displayed.size(), 1u);
    EXPECT_EQ(whoIsHere, 3);

    // Invited to Bob's area she may go there; a moderator ends his moderation first.
    BitSet(ann.session.invitations, 3);
    ann.session.moderated = true;
    ann.session.moderatorNode = 1;
    EXPECT_EQ(Run(ann, "join", "bob"), Prompts{32914});
    EXPECT_EQ(ann.session.currentArea, 2);
    EXPECT_EQ(endings, 1);

    // JOIN alone toggles between the main channel and her own area.
    board().Config.ChatOptions = kChatJoinToggle;
    // From Bob's area the first JOIN goes to the main channel; only from there does the next one
    // lead to her own area.
    Run(ann, "join");
    EXPECT_EQ(ann.session.currentArea, kMainChannel);
    Run(ann, "join");
    EXPECT_EQ(ann.session.currentArea, 1);
    // SYSJOIN is quiet: Bob hears nothing of her arrival.
    ann.session.securityFlags = kSecSysop;
    EventsFor(bob);
    Run(ann, "sysjoin", "bob");
    EXPECT_EQ(ann.session.currentArea, 2);
    EXPECT_EQ(Actions(EventsFor(bob)), std::vector<uint8_t>{});
}

TEST_F(CommandTest, ListsShowWhereEachUserIsAsTheCallerMaySee) {
    ChatNode ann(1, "Ann"), bob(2, "bob stone"), carl(3, "Carl"), dora(4, "Dora"), eve(5, "Eve");
    Enter(ann, 2);
    Enter(bob, 1, 252);
    Enter(carl, 0, 253);  // Sysops: not for profile 2
    Enter(dora, 2, 4);    // her own area
    Enter(eve, 2);
    NameRec evesRec;
    ASSERT_TRUE(GetName(5, evesRec));
    evesRec.AreaName = kPersonalChat;
    evesRec.AreaNumber = 0;
    ASSERT_TRUE(PutName(5, evesRec));
    ann.session.profileBit = 2;
    BitSet(ann.session.highlighted, 3);  // node 2
    BitSet(ann.session.ignored, 5);      // node 4

    // Two heading prompts and four rows for five users: Carl is left out, because his channel is
    // closed to Ann's profile. Pausing is switched on for the listing and off again after it.
    EXPECT_EQ(Run(ann, "list"), (Prompts{32799, 32800, 32801, 32801, 32801, 32801}));
    EXPECT_EQ(ann.door.pauses, (std::vector<bool>{true, false}));
    InNode in(ann);
    ann.door.prompts.clear();
    // Row by row, the five values as the prompt receives them.
    struct Row : testing::RecordingDoor {
        std::vector<std::string> rows;
        void ShowPrompt(uint16_t number, bool) override {
            if (number == 32801) rows.push_back(subs[1] + "|" + subs[2] + "|" + subs[3] + "|" + subs[4] + "|" + subs[5]);
        }
    } door;
    ann.session.door = &door;
    DoList();
    // The columns arrive already padded, the node to 4 and the names to 25 characters. Dora's
    // private area appears under a general label and not by its owner. Bob's highlight is added
    // after "Inv", while Dora, who is ignored, shows "Ign" alone.
    EXPECT_EQ(door.rows, (std::vector<std::string>{
                             "1   |" + PadRight("Ann", 25) + "|F|" + PadRight("Main Channel", 25) + "|Inv",
                             "2   |" + PadRight("bob stone", 25) + "|M|" + PadRight("Programmers", 25) + "|Inv, Hil",
                             "4   |" + PadRight("Dora", 25) + "|F|" + PadRight("Private Channel", 25) + "|Ign",
                             "5   |" + PadRight("Eve", 25) + "|F|" + PadRight("Personal Chat", 25) + "|",
                         }));
    // The session must get its own door back before the local one is destroyed, since ann lives
    // longer.
    ann.session.door = &ann.door;
}

TEST_F(CommandTest, UsersAndChannels) {
    ChatNode ann(1, "Ann"), bob(2, "Bob"), carl(3, "Carl");
    Enter(ann, 2);
    Enter(bob, 1, 2);    // his own (private) area
    Enter(carl, 0, 253);
    // DoUsers takes the names from the node records and not from the chat, and puts them in mixed
    // case: "ANN LEE" becomes "Ann Lee". The activity decides the text: with 6 the area is named,
    // with 2 Carl is entering a message although he has a chat area, and 9 leaves the column
    // blank.
    SetActivity(1, 6, "ANN LEE");
    SetActivity(2, 6, "bob stone");
    SetActivity(3, 2, "carl moreau");
    SetNodeInUse(7, 77);  // logged in, not in chat
    SetActivity(7, 9, "dan ortiz");
    ann.session.profileBit = 2;
    struct Rows : testing::RecordingDoor {
        std::vector<std::string> rows;
        void ShowPrompt(uint16_t number, bool) override {
            // Both listings write to the same vector, users through 32816 and channels through
            // 32809, so it is cleared before each further listing.
            if (number == 32816) rows.push_back(subs[1] + "|" + subs[2] + "|" + subs[3]);
            if (number == 32809) rows.push_back(subs[1] + "|" + subs[2] + "|" + subs[3] + "|" + subs[4]);
        }
    } door;
    InNode in(ann);
    ann.session.door = &door;
    DoUsers();
    EXPECT_EQ(door.rows, (std::vector<std::string>{
                             "1   |" + PadRight("Ann Lee", 25) + "|" + PadRight("Group Chat (Main Channel)", 32),
                             "2   |" + PadRight("Bob Stone", 25) + "|" + PadRight("Group Chat (Private Channel)", 32),
                             "3   |" + PadRight("Carl Moreau", 25) + "|" + PadRight("Entering msg", 32),
                             "7   |" + PadRight("Dan Ortiz", 25) + "|" + std::string(32, ' '),
                         }));
    // Channels the profile may see, then the nodes' areas: Bob's private one only once invited.
    door.rows.clear();
    DoChannel();
    const std::string main = PadRight("Main Channel", 25) + "|" + PadRight("Anything goes", 30) + "|" +
                             PadRight("Public", 12) + "|1";
    const std::string prog = PadRight("Programmers", 25) + "|" + PadRight("Code and compilers", 30) + "|" +
                             PadRight("Public", 12) + "|0";
    // The Programmers channel is listed with a count of 0, so an empty channel isn't hidden; the
    // Sysops channel is missing because profile 2 may not enter it.
    EXPECT_EQ(door.rows, (std::vector<std::string>{main, prog}));
    BitSet(ann.session.invitations, 3);
    door.rows.clear();
    DoChannel();
    ASSERT_EQ(door.rows.size(), 3u);
    EXPECT_EQ(door.rows[2], PadRight("Bob", 25) + "|" + PadRight("Bob's area", 30) + "|" + PadRight("Private", 12) + "|1");
    ann.session.door = &ann.door;
}

TEST_F(CommandTest, TopicsHilitesIgnoresAndTheSmallCommands) {
    ChatNode ann(1, "Ann"), bob(2, "Bob"), carl(3, "Carl");
    Enter(ann, 2, 252);
    Enter(bob, 1, 252);
    Enter(carl, 0, 3);

    board().Config.ChatOptions = kChatUserTopics;
    EXPECT_EQ(Run(ann, "topic", "  Templates and more templates, and then some  "), Prompts{32818});
    // The topic is trimmed first and then cut to 30 characters, so the stored text ends in the
    // space after the comma. The event further down carries the trimmed text uncut.
    EXPECT_EQ(ann.door.prompts[0].sub1, "Templates and more templates, ");
    EXPECT_EQ(ann.session.channel.Topic.str(), "Templates and more templates, ");
    {
        // Reads the channel through another session, which shows that the topic was written to the
        // record and not only changed in Ann's copy.
        ScopedChat use(base_);
        ChannelRec rec;
        ASSERT_TRUE(ReadChannelRec(252, rec));
        EXPECT_EQ(rec.Topic.str(), "Templates and more templates, ");
    }
    std::vector<ChatRec> ev = EventsFor(bob);
    ASSERT_EQ(Actions(ev), std::vector<uint8_t>{kEvTopic});
    EXPECT_EQ(ev[0].Text.str(), "Templates and more templates, and then some");
    EXPECT_EQ(Run(ann, "topic", "   "), Prompts{32886});
    EXPECT_EQ(Run(carl, "topic", "mine"), Prompts{32879});  // his own area
    board().Config.ChatOptions = 0;
    EXPECT_EQ(Run(ann, "topic", "x"), Prompts{32879});
    Move(ann, kMainChannel);
    EXPECT_EQ(Run(ann, "topic", "x"), Prompts{32819});
    Move(ann, 252);
    // Bit 4 is node 3, so Bob is invited to Carl's area before he is moved there.
    BitSet(bob.session.invitations, 4);
    Move(bob, 3);
    board().Config.ChatOptions = kChatUserTopics;
    EXPECT_EQ(Run(bob, "topic", "x"), Prompts{32817});  // another node's area

    // HILITE flips, IGNORE and UNIGNORE set and clear.
    EXPECT_EQ(Run(ann, "hilite", "bob, carl"), (Prompts{32825, 32825}));
    EXPECT_TRUE(BitTest(ann.session.highlighted, 3) && BitTest(ann.session.highlighted, 4));
    // The names are handled one by one: Carl was highlighted a moment ago and is now switched off,
    // Ann may not highlight herself, and zed matches nobody, which again shows the whole list as
    // typed.
    EXPECT_EQ(Run(ann, "hi", "carl,ann,zed"), (Prompts{32826, 32828, 32823}));
    EXPECT_EQ(ann.door.prompts[2].sub1, "carl,ann,zed");
    EXPECT_FALSE(BitTest(ann.session.highlighted, 4));
    EXPECT_EQ(Run(ann, "ignore", "bob"), Prompts{32829});
    EXPECT_EQ(ann.door.prompts[0].sub1, "Bob");
    // A second IGNORE gives the same answer and leaves the bit set; a flip as in HILITE would have
    // cleared it.
    EXPECT_EQ(Run(ann, "ignore", "bob"), Prompts{32829});
    EXPECT_TRUE(BitTest(ann.session.ignored, 3));
    EXPECT_EQ(Run(ann, "unignore", "BOB"), Prompts{32830});
    EXPECT_FALSE(BitTest(ann.session.ignored, 3));
    EXPECT_EQ(Run(ann, "ignore", "ann"), Prompts{32831});
    EXPECT_EQ(Run(ann, "unignore"), Prompts{32920});
    EXPECT_EQ(ann.door.prompts[0].sub1, "/Ignore and /Unignore");

    EXPECT_EQ(Run(ann, "whoami"), Prompts{32864});
    EXPECT_EQ(ann.door.prompts[0].sub1, "Ann");
    EXPECT_EQ(ann.door.subs[2], "1");
    // The same command is tried before and after the right to page is given: first there is only
    // the refusal, then the sysop is paged and no prompt appears.
    EXPECT_EQ(Run(ann, "page"), Prompts{32901});
    ann.session.securityFlags = kSecMayPage;
    EXPECT_EQ(Run(ann, "page"), Prompts{});
    EXPECT_EQ(ann.door.sysopPages, 1);
    Run(ann, "cls");
    EXPECT_EQ(ann.door.clears, 1);
    int moderation = 0;
    // GUEST isn't handled by the command code itself but passed to this hook, which must receive
    // the code and the argument unchanged.
    ann.session.moderationCommand = [&](uint8_t code, std::string_view arg) {
        EXPECT_EQ(code, kCmdGuest);
        EXPECT_EQ(arg, "bob");
        ++moderation;
    };
    Run(ann, "guest", "bob");
    EXPECT_EQ(moderation, 1);
    EXPECT_FALSE(ann.session.done);
    Run(ann, "quit");
    EXPECT_TRUE(ann.session.done);
}

TEST_F(CommandTest, PrivateLinesReachTheirTargetWhereverHeIs) {
    ChatNode ann(1, "Ann"), bob(2, "Bob"), carl(3, "Carl");
    Enter(ann);
    Enter(bob);
    Enter(carl, 0, 252);
    {
        InNode in(ann);
        SendPrivateLine("@1F@hi bob@07@", 2);
        SendPrivateLine("@1F@hi carl@07@", 3);
        SendPrivateLine("nobody", 251);
    }
    // Two prompts for three lines: node 251 is beyond the highest node, so that line is dropped
    // without a word to the sender.
    EXPECT_EQ(ann.door.PromptNumbers(), (Prompts{32820, 32820}));
    EXPECT_EQ(ann.door.prompts[1].sub1, "Carl");
    // Bob shares Ann's channel and Carl sits in 252, yet each finds exactly his own line, with its
    // colour codes unchanged.
    std::vector<ChatRec> ev = EventsFor(bob);
    ASSERT_EQ(Actions(ev), std::vector<uint8_t>{kEvPrivate});
    EXPECT_EQ(ev[0].Text.str(), "@1F@hi bob@07@");
    ev = EventsFor(carl);
    ASSERT_EQ(Actions(ev), std::vector<uint8_t>{kEvPrivate});
    EXPECT_EQ(ev[0].Text.str(), "@1F@hi carl@07@");
    EXPECT_EQ(ev[0].To, 3);
    // Nobody reads events for a caller in personal chat.
    NameRec r;
    ASSERT_TRUE(GetName(3, r));
    r.AreaName = kPersonalChat;
    r.AreaNumber = 0;
    ASSERT_TRUE(PutName(3, r));
    ann.door.prompts.clear();
    {
        InNode in(ann);
        SendPrivateLine("lost", 3);
    }
    // The sender gets 32821 in place of the usual confirmation 32820, so she knows that the line
    // did not arrive.
    EXPECT_EQ(ann.door.PromptNumbers(), Prompts{32821});
}

TEST_F(CommandTest, TheChatScreenAndHelpFitTheCaller) {
    ChatNode ann(1, "Ann"), sam(2, "Sam Sysop");
    Enter(ann);
    Enter(sam);
    ann.session.conference.HelpPath = home_.home().homeDos + "HELP\\";
    sam.session.conference.HelpPath = home_.home().homeDos + "HELP\\";
    sam.session.securityFlags = kSecSysop;
    // Which screen "?" shows depends on the caller: Ann gets CHAT in the main channel and CHATMOD
    // in her own area, while Sam, who is both sysop and moderator, gets CHATSYS, so the sysop's
    // screen takes precedence.
    Run(ann, "?");
    Run(ann, "help");
    Run(sam, "?");  // also the main channel's moderator
    Move(ann, 1);
    Run(ann, "?");
    const std::string help = home_.home().homeDos + "HELP\\";
    EXPECT_EQ(ann.door.displayed, (std::vector<std::string>{help + "CHAT.BBS", help + "CHATHLP.BBS", help + "CHATMOD.BBS"}));
    EXPECT_EQ(sam.door.displayed, std::vector<std::string>{help + "CHATSYS.BBS"});
    // Ann had three files shown, and each one switched pausing on before and off after, which
    // makes six entries.
    EXPECT_EQ(ann.door.pauses, (std::vector<bool>{true, false, true, false, true, false}));
    // From here on the door shows no files, and the caller gets a prompt instead of silence.
    ann.door.showFiles = false;
    EXPECT_EQ(Run(ann, "?"), Prompts{32922});
}

}  // namespace
}  // namespace tv::chat

/*
 * Plays out a moderated channel among several nodes: who may start a moderation, how askers queue
 * for the floor, who may talk, and what remains once the moderation ends. The nodes share a chat
 * file, and commands and event handlers work on the session that a ScopedChat has made current, so
 * the tests switch sessions to act for one caller after another. What one node writes takes effect
 * at another when Shown works through that node's waiting events; an ask therefore needs Shown on
 * the moderator before Shown on the asker can give the answer.
 */
#include "chat/moderation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/chatroom_support.h"
#include "common/checkedmem.h"
#include "common/config.h"
#include "platform/memory.h"

namespace tv::chat {
namespace {

using testing::RoomNode;
using testing::ChatRoomTest;

class ModerationTest : public ChatRoomTest {
protected:
    // Reads the area's record through n's session. A failed read is reported but does not stop the
    // test; r starts zeroed, so later comparisons still work on defined values.
    ChannelRec Stored(RoomNode& n, uint16_t area) {
        ScopedChat use(n.session);
        ChannelRec r{};
        EXPECT_TRUE(ReadChannelRec(area, r));
        return r;
    }
    // The next event in n's chat file that another node wrote.
    static bool NextFromOthers(RoomNode& n, ChatRec& rec) {
        ScopedChat use(n.session);
        // Reading moves n's place in the file forward, so a record taken here no longer reaches
        // n's event handler. A test that checks raw events this way should not also expect Shown
        // on the same node to display them.
        while (n.session.chatFile->GetRec(rec))
            if (rec.FromNode != n.session.ownNode) return true;
        return false;
    }
    static void Run(RoomNode& n, void (*command)(std::string_view), std::string_view argument = {}) {
        // Forgetting first means that the prompts and lines a test looks at afterwards come from
        // this command alone, which is what lets it compare the whole PromptNumbers list.
        n.door.Forget();
        ScopedChat use(n.session);
        command(argument);
    }
};

// The rows give the rule as a table: 0 lets both the area's owner and the named moderator start, 1
// the owner alone, 2 the named moderator alone, 3 neither. Bob in the main channel is neither of
// the two, so even rule 0 refuses him.
TEST_F(ModerationTest, TheModerateRuleSaysWhoMayStart) {
    const struct {
        uint8_t rule;
        bool ownArea;  // in his own area, else in the main channel, whose named moderator is Sam
        const char* name;
        bool allowed;
    } cases[] = {
        {0, true, "Bob Keller", true},  {1, true, "Bob Keller", true},  {2, true, "Bob Keller", false},
        {3, true, "Bob Keller", false}, {0, false, "Sam Sysop", true},  {1, false, "Sam Sysop", false},
        {2, false, "Sam Sysop", true},  {3, false, "Sam Sysop", false}, {0, false, "Bob Keller", false},
    };
    for (const auto& c : cases) {
        board().Config.ModerateRule = c.rule;
        RoomNode n(1, c.name);
        Enter(n, std::string(c.name) == "Sam Sysop" ? 1 : 3);
        if (c.ownArea) {
            ScopedChat use(n.session);
            // A node's own area carries the node's number, so area 1 belongs to the caller on node
            // 1.
            ASSERT_TRUE(ChangeArea(n.session.chatFile, 1, true, false));
        }
        const uint16_t area = n.session.currentArea;
        Run(n, DoModerate);
        // Start and refusal have a prompt each. Checking both shows that exactly one of them
        // appeared.
        EXPECT_EQ(n.door.Showed(32847), c.allowed) << int(c.rule) << " " << c.name;
        EXPECT_EQ(n.door.Showed(32846), !c.allowed) << int(c.rule) << " " << c.name;
        ChannelRec rec = Stored(n, area);
        EXPECT_EQ(n.session.moderated, c.allowed);
        // Moderation keeps the private or public side of the type: private becomes private
        // moderated, public becomes moderated. A refused command must leave the stored type as it
        // was.
        EXPECT_EQ(rec.ChannelType, !c.allowed ? (c.ownArea ? kAreaPrivate : kAreaPublic)
                                   : c.ownArea ? kAreaPrivateModerated : kAreaModerated);
        EXPECT_EQ(rec.ModeratorNode, c.allowed ? 1 : 0);
        if (c.allowed) {
            // Ending is not a matter of the rule: a moderation of his own area he can always end.
            board().Config.ModerateRule = 2;
            // The same command starts and ends. Under rule 2 Bob could not start in his own area,
            // as the third row shows, so for him this success can come from the ending path alone.
            Run(n, DoModerate);
            EXPECT_FALSE(n.session.moderated);
            EXPECT_EQ(n.door.lines.back(), rec.Name.str() + " is no longer moderated.");
            rec = Stored(n, area);
            EXPECT_EQ(rec.ChannelType, c.ownArea ? kAreaPrivate : kAreaPublic);
            EXPECT_EQ(rec.ModeratorNode, 0);
        }
        ScopedChat use(n.session);
        // The next row enters node 1 again under another name or rule, so this session is closed
        // first. The ScopedChat is declared after n and is therefore released before the node goes
        // away.
        EndChatLoop();
        FinishChatSession();
    }
}

// Bob serves as a listening post here: the asks are made up and handed to Sam's handler, and Sam's
// answers are read as raw records through Bob's session.
TEST_F(ModerationTest, TheAskQueueTakesTwentySixAndAnswersEachAsker) {
    RoomNode sam(5, "Sam Sysop"), bob(1, "Bob Keller");
    Enter(sam, 1);
    Enter(bob, 3);
    Run(sam, DoModerate);
    ASSERT_TRUE(sam.session.moderated && sam.session.moderatorNode == 5);
    ChatRec rec;
    // Skips the events left by entering and by the start of the moderation, so that the next
    // record from another node is the answer to the first ask.
    while (NextFromOthers(bob, rec)) {
    }
    // Gives Sam's handler an ask as if the given node had written it. The asking node needs no
    // session of its own, which is how 26 askers fit into a test with two nodes.
    auto ask = [&](uint16_t node, const std::string& name) {
        ChatRec ev{};
        ev.FromNode = node;
        ev.To = kToEverybody;
        ev.Action = kEvAsk;
        ev.FromName = name;
        ScopedChat use(sam.session);
        HandleChatEvent(ev);
    };
    // Takes one event, so calls must follow the order in which Sam wrote the answers. Bob can read
    // an answer meant for another node because he looks at the record itself, not at what his
    // session would show.
    auto reply = [&](uint16_t node) {
        ChatRec r{};
        EXPECT_TRUE(NextFromOthers(bob, r));
        EXPECT_EQ(r.Action, kEvPrivate);
        EXPECT_EQ(r.To, node);
        EXPECT_EQ(r.FromName.str(), "Moderator");
        return r.Text.str();
    };
    // The bit for a node is its number plus one, so node 40 has bit 41. The refused asker must not
    // take a place either: the first of the 26 after him is still told that he is next.
    BitSet(sam.session.ignored, 40 + 1);
    ask(40, "Ignored One");
    EXPECT_EQ(reply(40), "You may not speak in this channel.");
    for (uint16_t i = 0; i < 26; ++i) {
        sam.door.Forget();
        ask(uint16_t(10 + i), "Asker " + std::to_string(i));
        const std::string text = reply(uint16_t(10 + i));
        // The head of the queue has its own wording; the others get a place counted from 1, so i =
        // 25 reads 26.
        if (i == 0) EXPECT_EQ(text, "You are next to speak.");
        else EXPECT_EQ(text, "You are waiting to speak; your place in the queue is " + std::to_string(i + 1));
        EXPECT_EQ(sam.door.prompts.back().number, 32793);
        EXPECT_EQ(sam.door.prompts.back().sub1, "Asker " + std::to_string(i));
    }
    // An asker the queue cannot take is let off his ask (event 12), so that he may ask again.
    auto letOff = [&](uint16_t node) {
        ChatRec r{};
        EXPECT_TRUE(NextFromOthers(bob, r));
        EXPECT_EQ(r.Action, kEvAskRemoved);
        EXPECT_EQ(r.To, node);
    };
    // The twenty-seventh ask. Its private answer comes before the let-off event, and the two reads
    // below depend on that order.
    ask(36, "Asker 26");
    EXPECT_EQ(reply(36), "Too many users are waiting; please ask again later.");
    letOff(36);
    {
        ScopedChat use(sam.session);
        EXPECT_EQ(QueueCount(), 26);
        // Positions count from 0, unlike the place told to the asker: "Asker 3" is the fourth in
        // line and has position 3. The lower-case spelling shows that case is ignored.
        EXPECT_EQ(QueuePosition("asker 3"), 3);
        // The queue is emptied so that the next refusal can't be put down to a full queue.
        FreeNameList();
        EXPECT_EQ(QueueCount(), 0);
    }
    {
        // With no memory to be had, the entry can't be made even though the queue is empty. The
        // asker gets a different text from that of a full queue, but is let off in the same way.
        ScopedMemBudget none(0);
        ask(37, "Asker 27");
    }
    EXPECT_EQ(reply(37), "Your request cannot be queued right now.");
    letOff(37);
    // Only the moderator answers: an ask at another node is passed over.
    ScopedChat use(bob.session);
    ChatRec ev{};
    ev.FromNode = 9;
    ev.To = kToEverybody;
    ev.Action = kEvAsk;
    HandleChatEvent(ev);
    EXPECT_EQ(QueueCount(), 0);
}

TEST_F(ModerationTest, AnAskerTurnedAwayByAFullQueueMayAskAgain) {
    RoomNode sam(5, "Sam Sysop"), bob(1, "Bob Keller");
    Enter(sam, 1);
    Enter(bob, 3);
    Run(sam, DoModerate);
    Shown(bob);
    {
        ScopedChat use(sam.session);
        // Fills the queue directly, without events, so no answers to these callers get into the
        // chat file and Bob's text below can be compared whole.
        for (uint16_t i = 0; i < 26; ++i) ASSERT_TRUE(AddNameToList("Waiting Caller " + std::to_string(i), uint16_t(20 + i)));
    }
    Run(bob, DoAsk);
    // This prompt appears as soon as the ask is sent, before the moderator has answered, so a
    // refused ask shows it too.
    EXPECT_EQ(bob.door.PromptNumbers(), std::vector<uint16_t>{32850});
    Shown(sam);
    EXPECT_EQ(Shown(bob), "Moderator (private): Too many users are waiting; please ask again later.\n");
    // The let-off event has cleared the mark that he asked. Left set, it would make his next DoAsk
    // give 32851, the prompt for asking twice.
    EXPECT_FALSE(bob.session.hasAsked);
    {
        ScopedChat use(sam.session);
        AskEntry* first = QueueHead();
        // RemoveNameFromList resets the pointer it is given, so the head goes into a variable
        // first. With 25 left, Bob's second ask gets place 26.
        RemoveNameFromList(first);
    }
    Run(bob, DoAsk);
    EXPECT_EQ(bob.door.PromptNumbers(), std::vector<uint16_t>{32850});
    Shown(sam);
    EXPECT_EQ(Shown(bob), "Moderator (private): You are waiting to speak; your place in the queue is 26\n");
    EXPECT_TRUE(bob.session.hasAsked);
}

TEST_F(ModerationTest, OnlyTheModeratorsGuestsAndTheFloorHolderMayTalk) {
    RoomNode sam(5, "Sam Sysop"), bob(1, "Bob Keller"), carol(2, "Carol Dunn");
    Enter(sam, 1);
    Enter(bob, 3);
    Enter(carol, 4);
    Run(sam, DoModerate);
    for (RoomNode* n : {&sam, &bob, &carol}) Shown(*n);
    // Bob's session learned this from Sam's event when Shown ran; he issued no moderation command
    // himself.
    EXPECT_TRUE(bob.session.moderated);
    EXPECT_EQ(bob.session.moderatorNode, 5);

    bob.door.Forget();
    Say(bob, "may I?");
    // The sequence of refusals: 32841 for talking without the floor, 32851 for asking twice, 32854
    // for NEXT from someone who is not the moderator.
    EXPECT_EQ(bob.door.PromptNumbers(), std::vector<uint16_t>{32841});
    Run(bob, DoAsk);
    EXPECT_EQ(bob.door.PromptNumbers(), std::vector<uint16_t>{32850});
    Run(bob, DoAsk);
    EXPECT_EQ(bob.door.PromptNumbers(), std::vector<uint16_t>{32851});
    Run(carol, DoAsk);
    Run(bob, DoNext);
    EXPECT_EQ(bob.door.PromptNumbers(), std::vector<uint16_t>{32854});
    // Sam takes both asks in one go, in the order they were written, so Bob is first and Carol
    // second.
    Shown(sam);
    EXPECT_EQ(Shown(bob), "Moderator (private): You are next to speak.\n");
    EXPECT_EQ(Shown(carol), "Moderator (private): You are waiting to speak; your place in the queue is 2\n");

    // Naming the next speaker does not take him off the queue: the NEXT that follows still gives
    // the floor to Bob.
    Run(sam, DoWhoNext);
    EXPECT_EQ(sam.door.prompts.back().sub1, "Bob Keller");
    Run(sam, DoNext);
    EXPECT_EQ(sam.door.PromptNumbers(), std::vector<uint16_t>{32852});
    EXPECT_EQ(Shown(bob), "You have the floor.\n");
    Say(bob, "many thanks");
    EXPECT_EQ(Shown(carol), "Bob Keller: many thanks\n");

    // NEXT takes the floor back and gives it to the next; with nobody waiting it only takes it back.
    Run(sam, DoNext);
    EXPECT_EQ(Shown(bob), "The floor is taken from you.\n");
    EXPECT_TRUE(Shown(carol).find("You have the floor.") != std::string::npos);
    bob.door.Forget();
    Say(bob, "one more thing");
    EXPECT_EQ(bob.door.PromptNumbers(), std::vector<uint16_t>{32841});
    Run(sam, DoNext);
    EXPECT_EQ(sam.door.PromptNumbers(), std::vector<uint16_t>{32853});
    EXPECT_EQ(Shown(carol), "The floor is taken from you.\n");
    EXPECT_FALSE(carol.session.hasFloor);

    // SKIPNEXT drops the first asker, who may then ask again.
    Run(bob, DoAsk);
    Shown(sam);
    Run(sam, DoSkipNext);
    EXPECT_EQ(sam.door.PromptNumbers(), std::vector<uint16_t>{32857});
    // Bob's mark is cleared when his own session handles the event, so Shown has to run before the
    // check.
    Shown(bob);
    EXPECT_FALSE(bob.session.hasAsked);
    Run(sam, DoSkipNext);
    EXPECT_EQ(sam.door.PromptNumbers(), std::vector<uint16_t>{32856});

    // A guest may always talk, until the moderator makes him a guest no more.
    Run(sam, DoGuest, "carol, nobody, sam");
    // One prompt for each name in the list, in order: Carol becomes a guest, "nobody" matches no
    // one, and the moderator cannot name himself.
    EXPECT_EQ(sam.door.PromptNumbers(), (std::vector<uint16_t>{32867, 32823, 32865}));
    EXPECT_EQ(Shown(carol), "You are now a guest of this channel and may speak.\n");
    Say(carol, "as a guest");
    EXPECT_EQ(Shown(bob), "Carol Dunn: as a guest\n");
    Run(carol, DoAsk);
    EXPECT_EQ(carol.door.PromptNumbers(), std::vector<uint16_t>{32849});
    // The same command takes guest status away again, so Carol, who was refused with 32849 as a
    // guest, can join the queue below.
    Run(sam, DoGuest, "CAROL");
    EXPECT_EQ(Shown(carol), "You are no longer a guest of this channel.\n");

    // The moderator's channel status shows who waits.
    Run(bob, DoAsk);
    Run(carol, DoAsk);
    Shown(sam);
    Shown(bob);
    Shown(carol);
    sam.door.Forget();
    Say(sam, "");
    EXPECT_NE(sam.door.shown.find("Users waiting to speak: 2\nBob Keller, and Carol Dunn\n"), std::string::npos)
        << sam.door.shown;

    // When the moderator leaves the chat the moderation ends for everybody.
    {
        ScopedChat use(sam.session);
        EndChatLoop();
    }
    // The end of the moderation is written before the leave, so the others are free to talk by the
    // time they see Sam go.
    EXPECT_EQ(Shown(bob), "Main Channel is no longer moderated.\nSam Sysop has left the chat.\n");
    EXPECT_FALSE(bob.session.moderated);
    const ChannelRec main = Stored(bob, kMainChannel);
    EXPECT_EQ(main.ChannelType, kAreaPublic);
    EXPECT_EQ(main.ModeratorNode, 0);
    Say(bob, "free again");
    // Carol's events have been waiting since before Sam left, so all three lines come out
    // together.
    EXPECT_EQ(Shown(carol), "Main Channel is no longer moderated.\nSam Sysop has left the chat.\nBob Keller: free again\n");
}

TEST_F(ModerationTest, AModeratorWhoTookAnotherChatNameStillEndsHisModeration) {
    // Sam, the main channel's named moderator, moderates it and then takes another chat name: the
    // moderation is still his to end, with MODERATE or by going to another channel.
    board().Config.ChatOptions = kChatAliases;
    for (const char* ending : {"/moderate", "/join programmers"}) {
        RoomNode sam(5, "Sam Sysop"), bob(1, "Bob Keller");
        Enter(sam, 1);
        Enter(bob, 3);
        Run(sam, DoModerate);
        ASSERT_TRUE(sam.session.moderated);
        Shown(bob);
        Say(sam, "/name Samuel");
        // Without a real change of name the rest would prove nothing, so this stops the test.
        ASSERT_EQ(sam.session.ownName, "Samuel");
        Shown(bob);
        sam.door.Forget();
        Say(sam, ending);
        EXPECT_FALSE(sam.door.Showed(32846)) << ending;
        EXPECT_FALSE(sam.session.moderated) << ending;
        const ChannelRec main = Stored(bob, kMainChannel);
        EXPECT_EQ(main.ChannelType, kAreaPublic) << ending;
        EXPECT_EQ(main.ModeratorNode, 0) << ending;
        EXPECT_NE(Shown(bob).find("Main Channel is no longer moderated."), std::string::npos) << ending;
        EXPECT_FALSE(bob.session.moderated) << ending;
        // Both nodes leave fully so that the second ending starts from a fresh entry on the same
        // node numbers.
        for (RoomNode* n : {&sam, &bob}) {
            ScopedChat use(n->session);
            EndChatLoop();
            FinishChatSession();
        }
    }
}

TEST_F(ModerationTest, AFloorHolderWhoLeftIsNotGivenTheFloorByTheNextNext) {
    // Bob had the floor, went to another channel and came back: his floor went with the leave, and
    // NEXT, which takes the floor back from its holder, must not hand it to him again.
    RoomNode sam(5, "Sam Sysop"), bob(1, "Bob Keller"), carol(2, "Carol Dunn");
    Enter(sam, 1);
    Enter(bob, 3);
    Enter(carol, 4);
    Run(sam, DoModerate);
    Shown(bob);
    Shown(carol);
    Run(bob, DoAsk);
    Shown(sam);
    Run(sam, DoNext);
    // Bob reads nothing between the answer to his ask and NEXT, so both lines arrive at once.
    ASSERT_EQ(Shown(bob), "Moderator (private): You are next to speak.\nYou have the floor.\n");
    Say(bob, "/join programmers");
    Shown(sam);
    Say(bob, "/join main");
    Shown(sam);
    Shown(carol);
    Run(carol, DoAsk);
    Shown(sam);
    Run(sam, DoNext);
    // An empty text rules out both mistakes: being given the floor again and being told that it is
    // taken from him.
    EXPECT_EQ(Shown(bob), "");
    EXPECT_FALSE(bob.session.hasFloor);
    EXPECT_NE(Shown(carol).find("You have the floor."), std::string::npos);
    Say(bob, "may I?");
    EXPECT_TRUE(bob.door.Showed(32841));
}

TEST_F(ModerationTest, AskersMayAskAgainWhenTheModerationStartsAnew) {
    // The queue goes with the moderation that ends: nobody still waits in it.
    RoomNode sam(5, "Sam Sysop"), bob(1, "Bob Keller");
    Enter(sam, 1);
    Enter(bob, 3);
    Run(sam, DoModerate);
    Shown(bob);
    Run(bob, DoAsk);
    Shown(sam);
    Shown(bob);
    // Ends the moderation while Bob is still queued and marked as having asked. The 32850 below
    // shows the mark went with it; WHONEXT then finds his new ask.
    Run(sam, DoModerate);
    Shown(bob);
    EXPECT_FALSE(bob.session.moderated);
    Run(sam, DoModerate);
    Shown(bob);
    ASSERT_TRUE(bob.session.moderated);
    Run(bob, DoAsk);
    EXPECT_EQ(bob.door.PromptNumbers(), std::vector<uint16_t>{32850});
    Shown(sam);
    Run(sam, DoWhoNext);
    EXPECT_EQ(sam.door.prompts.back().sub1, "Bob Keller");
}

TEST_F(ModerationTest, ALeaverIsTakenOutOfTheQueueAndTheQueueListIsWrapped) {
    RoomNode sam(5, "Sam Sysop");
    Enter(sam, 1);
    Run(sam, DoModerate);
    ScopedChat use(sam.session);
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(AddNameToList("Waiting Caller " + std::to_string(i), uint16_t(20 + i)));
    sam.door.Forget();
    // Shows one prompt for each entry ahead of node 23, here nodes 20, 21 and 22, and returns that
    // node's own entry. A node not in the queue, such as 99, gives null.
    AskEntry* e = ShowQueueBefore(23);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name.str(), "Waiting Caller 3");
    EXPECT_EQ(sam.door.PromptNumbers(), (std::vector<uint16_t>{32781, 32781, 32781}));
    RemoveNameFromList(e);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(QueueCount(), 8);
    EXPECT_EQ(ShowQueueBefore(99), nullptr);
    sam.door.Forget();
    ShowAskQueue();
    ASSERT_EQ(sam.door.lines.size(), 2u);
    for (const auto& l : sam.door.lines) EXPECT_LT(l.size(), 75u) << l;
    // Each name with its comma and space takes 18 characters, so four make 72 and a fifth would
    // pass the limit. The second line, with "and " before the last name, comes to 74.
    EXPECT_EQ(sam.door.lines[0], "Waiting Caller 0, Waiting Caller 1, Waiting Caller 2, Waiting Caller 4, ");
    EXPECT_EQ(sam.door.lines[1], "Waiting Caller 5, Waiting Caller 6, Waiting Caller 7, and Waiting Caller 8");
}

}  // namespace
}  // namespace tv::chat
